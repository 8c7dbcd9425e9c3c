/*
 * Keeps one recording as a folder of header, data, preview and tail files, and opens, records,
 * reads back and rewrites it. Open or SetLocation sets the folder and name from which the member
 * functions build their file paths. The record info in m_header is the shared key: block and frame
 * sizes, counts and times are all derived from it, so it has to match the files on disk. m_data
 * and m_preview are single streams that write after StartRecordingAt and read after ReopenData or
 * ReopenPreview. The free functions at the end work on a project by folder and name.
 */
#include "projects/ProjectRecorder.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The record folder: header, data, preview and tail files, and the rewrite of the tacho channel.
namespace k6120 {

namespace {

constexpr const wchar_t* FILE_HEADER = L"header";
constexpr const wchar_t* FILE_DATA = L"data";
constexpr const wchar_t* FILE_PREVIEW = L"preview";
constexpr const wchar_t* FILE_TAIL = L"tail";
constexpr const wchar_t* FILE_NOTICES = L"notices.txt";

// Writes bytes as the whole new content of a file, crash-safe (temporary file, sync, rename).
int ReplaceWithBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes)
{
    const std::error_code error = platform::ReplaceFileContents(platform::WideToUtf8(path), bytes, false);
    return error ? FileErrorCode::Write : FileErrorCode::NoError;
}

// The file is a 4-byte version followed by the header fields. Everything is serialised into memory
// first, so a failure there leaves the header already on disk untouched.
int WriteHeaderFile(const std::wstring& path, RecordHeader& header)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    const std::int32_t version = RECORD_HEADER_VERSION;
    if (!stream.Write(&version, 4) || !header.Write(stream)) {
        // Serialising can fail without the stream setting an error; Write then stands in so that
        // the failure is not returned as 0.
        return stream.error != 0 ? stream.error : FileErrorCode::Write;
    }
    stream.Detach();
    return ReplaceWithBytes(path, bytes);
}

int WriteTailFile(const std::wstring& path, const RecordTail& tail)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    if (!tail.Write(stream)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Write;
    }
    stream.Detach();
    return ReplaceWithBytes(path, bytes);
}

// Bits of the tacho byte of group g for pulses every `every` samples from sample 0.
std::uint8_t PulseBitsOfGroup(std::uint64_t group, std::uint64_t every)
{
    const std::uint64_t first = group * RecordFormat::SAMPLES_PER_GROUP;
    const std::uint64_t end = first + RecordFormat::SAMPLES_PER_GROUP;
    // Rounds first up to the next multiple of every, which must not be 0. With 8 samples per
    // group, group 1 starts at sample 8; for every = 5 this gives (8 + 4) / 5 * 5 = 10. Samples 10
    // and 15 then set bits 2 and 7, so the byte is 0x84.
    std::uint64_t sample = (first + every - 1) / every * every;
    std::uint8_t bits = 0;
    for (; sample < end; sample += every) {
        // Bit 0 stands for the earliest sample of the group.
        bits = static_cast<std::uint8_t>(bits | (1u << (sample - first)));
    }
    return bits;
}

}  // namespace

ProjectRecorder::ProjectRecorder() = default;
ProjectRecorder::~ProjectRecorder() = default;

std::wstring ProjectRecorder::FilePath(const wchar_t* file) const { return JoinPath3(m_folder, m_name, file); }

// Sets only the parts of the path: no file is touched and the open flag stays as it was. That is
// enough for SaveHeader, which is how a project without a header on disk gets its first one.
void ProjectRecorder::SetLocation(const std::wstring& folder, const std::wstring& name)
{
    m_folder = folder;
    m_name = name;
}

// Reads into locals and assigns the members only once the header has passed every check. A refused
// project therefore leaves the object closed, without folder or name, but with its former header
// values.
int ProjectRecorder::Open(const std::wstring& folder, const std::wstring& name)
{
    Close();
    const std::wstring path = JoinPath(folder, name);
    // A plain file in place of the project folder gets its own code, so that callers can tell it
    // from a folder whose header cannot be opened.
    if (IsFile(path)) {
        return FileErrorCode::BadVersionConvertable;
    }
    StreamFileBuffered file;
    if (!file.OpenRead(JoinPath(path, FILE_HEADER))) {
        return file.error != 0 ? file.error : FileErrorCode::FileDescriptor;
    }
    std::int32_t version = 0;
    if (!file.Read(&version, 4)) {
        return file.error != 0 ? file.error : FileErrorCode::Read;
    }
    // The version has to match exactly and is checked before the fields are read, because their
    // layout depends on it.
    if (version != RECORD_HEADER_VERSION) {
        return FileErrorCode::BadVersion;
    }
    RecordHeader header;
    if (!header.Read(file)) {
        return file.error != 0 ? file.error : FileErrorCode::Read;
    }
    // Every data and preview size comes from these two fields; a header that names an
    // impossible layout is refused here instead of sizing buffers from it later.
    if (!RecordFormat::IsSane(header.info)) {
        appLog.WriteFormatted(0, L"ProjectRecorder::Open: %s: groups per block %d, trailer %d", path,
                              static_cast<int>(header.info.groupsPerBlock), static_cast<int>(header.info.trailerSize));
        return FileErrorCode::StructSizeError;
    }
    m_header = header;
    m_folder = folder;
    m_name = name;
    m_flags[0] = 1;
    // The tail is optional: if it is missing or cannot be read in full, the default tail stays and
    // Open still succeeds. Reading into a local keeps half-read values out of m_tail.
    m_tail = RecordTail{};
    StreamFileBuffered tail;
    if (tail.OpenRead(FilePath(FILE_TAIL))) {
        RecordTail read;
        if (read.Read(tail)) {
            m_tail = read;
        }
    }
    return FileErrorCode::NoError;
}

// Needs a location but not an open project, and creates the folder if it is not there yet.
int ProjectRecorder::SaveHeader()
{
    if (m_folder.empty() || m_name.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    const std::wstring path = JoinPath(m_folder, m_name);
    if (!IsDir(path)) {
        FsError error;
        if (!create_dir_inoexist(&error, path)) {
            return FileErrorCode::DirNotCreated;
        }
    }
    return WriteHeaderFile(FilePath(FILE_HEADER), m_header);
}

// Leaves m_header and m_tail as they are and writes neither; a tail reaches the disk only through
// WriteTail.
void ProjectRecorder::Close()
{
    m_data.Close();
    m_preview.Close();
    m_flags[0] = 0;
    m_folder.clear();
    m_name.clear();
}

bool ProjectRecorder::SetHeader(const RecordHeader* header)
{
    if (header == nullptr) {
        return false;
    }
    m_header = *header;
    return true;
}

// Changes memory only, until SaveHeader runs. Block sizes, counts and times follow the new info at
// once, even for data that was recorded under the old one.
bool ProjectRecorder::SetRecordInfo(const RecordInfo* info)
{
    if (info == nullptr) {
        return false;
    }
    m_header.info = *info;
    return true;
}

bool ProjectRecorder::SetTrigger(const RecordTrigger* trigger)
{
    if (trigger == nullptr) {
        return false;
    }
    m_header.trigger = *trigger;
    return true;
}

bool ProjectRecorder::SetRecordSettings(const RecordSettings* settings)
{
    if (settings == nullptr) {
        return false;
    }
    m_header.settings = *settings;
    return true;
}

int ProjectRecorder::StartRecording(const RecordInfo& info)
{
    platform::FileTime now;
    std::int32_t bias = 0;
    GetLocalFileTimeWithBias(now, bias);
    return StartRecordingAt(info, now.ticks, bias);
}

// Needs an open project. The header goes to disk before the data and preview files are opened for
// writing, so the layout of the blocks is already described when the first one arrives.
int ProjectRecorder::StartRecordingAt(const RecordInfo& info, std::uint64_t startTime, std::int32_t bias)
{
    m_data.Close();
    m_preview.Close();
    if (!IsOpen()) {
        return FileErrorCode::Unknown;
    }
    m_header.info = info;
    m_header.info.startTime = startTime;
    m_header.info.timeZoneBias = bias;
    // Freezes the trigger as it stands at the start; a later SetTrigger changes trigger but not
    // startTrigger.
    m_header.startTrigger = m_header.trigger;
    if (const int code = SaveHeader(); code != FileErrorCode::NoError) {
        return code;
    }
    if (!m_data.OpenWrite(FilePath(FILE_DATA))) {
        return m_data.error;
    }
    if (!m_preview.OpenWrite(FilePath(FILE_PREVIEW))) {
        // Without a preview file nothing is recorded, so the data stream must not stay open for
        // WriteData.
        m_data.Close();
        return m_preview.error;
    }
    // Replaces the tail of an earlier recording with a default one, which stays on disk until
    // StopRecording writes the real values.
    m_tail = RecordTail{};
    return WriteTail();
}

int ProjectRecorder::WriteTail() { return WriteTailFile(FilePath(FILE_TAIL), m_tail); }

// Closes both streams before the tail is written. The tail is kept in memory even when there is no
// location to write it to.
int ProjectRecorder::StopRecording(const RecordTail& tail)
{
    m_data.Close();
    m_preview.Close();
    m_tail = tail;
    if (m_folder.empty() || m_name.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    return WriteTail();
}

// Turns m_data into a reading stream; a recording still writing through it ends here.
int ProjectRecorder::ReopenData()
{
    m_data.Close();
    if (!IsOpen()) {
        return FileErrorCode::Unknown;
    }
    return m_data.OpenRead(FilePath(FILE_DATA)) ? FileErrorCode::NoError : m_data.error;
}

int ProjectRecorder::ReopenPreview()
{
    m_preview.Close();
    if (!IsOpen()) {
        return FileErrorCode::Unknown;
    }
    return m_preview.OpenRead(FilePath(FILE_PREVIEW)) ? FileErrorCode::NoError : m_preview.error;
}

void ProjectRecorder::CloseData() { m_data.Close(); }
void ProjectRecorder::ClosePreview() { m_preview.Close(); }

int ProjectRecorder::ReadData(void* buffer, std::uint32_t bytes)
{
    return m_data.Read(buffer, bytes) ? FileErrorCode::NoError : m_data.error;
}

int ProjectRecorder::ReadPreview(void* buffer, std::uint32_t bytes)
{
    return m_preview.Read(buffer, bytes) ? FileErrorCode::NoError : m_preview.error;
}

bool ProjectRecorder::WriteData(const void* buffer, std::uint32_t bytes) { return m_data.Write(buffer, bytes); }
bool ProjectRecorder::WritePreview(const void* buffer, std::uint32_t bytes) { return m_preview.Write(buffer, bytes); }

// Blocks lie back to back from the start of the file, so with 4096-byte blocks block 3 begins at
// byte 12288. The size comes from the current header info.
bool ProjectRecorder::SeekBlock(std::uint64_t n)
{
    return m_data.SeekBegin(static_cast<std::int64_t>(n * RecordFormat::GetBlockSize(m_header.info)));
}

bool ProjectRecorder::SeekPreview(std::uint64_t n)
{
    return m_preview.SeekBegin(static_cast<std::int64_t>(n * RecordFormat::GetPreviewFrameSize(m_header.info)));
}

bool ProjectRecorder::GetDataPath(std::wstring& path) const
{
    path.clear();
    if (!IsOpen()) {
        return false;
    }
    path = FilePath(FILE_DATA);
    return true;
}

bool ProjectRecorder::GetPreviewPath(std::wstring& path) const
{
    path.clear();
    if (!IsOpen()) {
        return false;
    }
    path = FilePath(FILE_PREVIEW);
    return true;
}

// Asks the file system by path, so it works while m_data is closed. On failure size is 0.
bool ProjectRecorder::GetDataFileSize(std::uint64_t& size) const
{
    size = 0;
    std::wstring path;
    if (!GetDataPath(path) || !IsFile(path)) {
        return false;
    }
    size = FileSize(path);
    return true;
}

bool ProjectRecorder::GetPreviewFileSize(std::uint64_t& size) const
{
    size = 0;
    std::wstring path;
    if (!GetPreviewPath(path) || !IsFile(path)) {
        return false;
    }
    size = FileSize(path);
    return true;
}

bool ProjectRecorder::HasData() const
{
    std::uint64_t size = 0;
    return GetDataFileSize(size) && size > 0;
}

// Counts whole blocks only: 10000 bytes with 4096-byte blocks give 2, and the incomplete rest is
// ignored. The zero check guards the division.
std::uint64_t ProjectRecorder::GetBlockCount() const
{
    const std::uint64_t blockSize = RecordFormat::GetBlockSize(m_header.info);
    std::uint64_t size = 0;
    if (blockSize == 0 || !GetDataFileSize(size)) {
        return 0;
    }
    return size / blockSize;
}

// Takes the size from the open stream instead of the path, and gives 0 while m_data is closed.
std::uint64_t ProjectRecorder::GetBlockCountOfStream()
{
    const std::uint64_t blockSize = RecordFormat::GetBlockSize(m_header.info);
    if (blockSize == 0 || !m_data.IsOpen()) {
        return 0;
    }
    const std::int64_t size = m_data.Size();
    return size > 0 ? static_cast<std::uint64_t>(size) / blockSize : 0;
}

std::uint64_t ProjectRecorder::GetPreviewCount() const
{
    const std::uint64_t frameSize = RecordFormat::GetPreviewFrameSize(m_header.info);
    std::uint64_t size = 0;
    if (frameSize == 0 || !GetPreviewFileSize(size)) {
        return 0;
    }
    return size / frameSize;
}

std::uint64_t ProjectRecorder::GetDuration() const
{
    return GetBlockCount() * RecordFormat::GetBlockDuration(m_header.info);
}

std::uint64_t ProjectRecorder::GetBlockTime(std::uint64_t n) const
{
    return m_header.info.startTime + n * RecordFormat::GetBlockDuration(m_header.info);
}

// Depends on m_data being open: with the stream closed the block count is 0 and the result is
// simply the start time.
std::uint64_t ProjectRecorder::GetEndTime()
{
    return m_header.info.startTime + GetBlockCountOfStream() * RecordFormat::GetBlockDuration(m_header.info);
}

// Replaces the recorded tacho channel with an even pulse train. It rewrites the data file through
// a temporary file, then puts the speed reached into the preview. Both streams are closed
// afterwards, so callers have to reopen them before reading.
int ProjectRecorder::SetConstantSpeed(double speed, double* resultSpeed)
{
    if (!IsOpen()) {
        return FileErrorCode::Unknown;
    }
    // A pulse every rate / speed samples: a speed of 0, below 0 or not finite has no such train.
    if (!(speed > 0.0) || !std::isfinite(speed)) {
        return FileErrorCode::BadArg;
    }
    const RecordInfo& info = m_header.info;
    const std::int32_t rate = info.format.sampleRate;
    // Checked again because SetRecordInfo can have changed the info since Open, and the division
    // by the block size below relies on it.
    if (rate <= 0 || !RecordFormat::IsSane(info)) {
        return FileErrorCode::ValidityError;
    }
    // Pulses can only fall on whole samples, so the speed reached may differ from the one asked
    // for. A rate of 1000 and a speed of 300 give 3.33, rounded to 3, and a result of 333.33. A
    // speed of 3000 rounds to 0 and is raised to 1, which caps the result at 1000.
    const double samples = std::round(static_cast<double>(rate) / speed);
    const std::uint64_t every = samples < 1.0 ? 1 : static_cast<std::uint64_t>(samples);
    const double result = static_cast<double>(rate) / static_cast<double>(every);
    m_data.Close();
    m_preview.Close();

    const std::wstring dataPath = FilePath(FILE_DATA);
    StreamFile source;
    if (!source.OpenRead(dataPath)) {
        return source.error;
    }
    const std::uint64_t blockSize = RecordFormat::GetBlockSize(info);
    const std::int64_t size = source.Size();
    // The loop below copies whole blocks, so a file ending in a partial block is refused before
    // anything is written.
    if (size < 0 || static_cast<std::uint64_t>(size) % blockSize != 0) {
        return FileErrorCode::ValidityError;
    }
    const std::uint64_t blocks = static_cast<std::uint64_t>(size) / blockSize;
    const std::filesystem::path tmpPath = platform::TmpPathOf(platform::WideToUtf8(dataPath));
    StreamFile target;
    // An empty data file has no pulses to rewrite and stays as it is; the speed is still reported
    // and the preview step still runs.
    if (blocks > 0) {
        if (!target.OpenWrite(platform::Utf8ToWide(tmpPath.string()))) {
            return target.error;
        }
        std::vector<std::uint8_t> block(blockSize);
        const std::uint64_t groupSize = RecordFormat::GetFrameSize(info);
        bool front = false;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            if (!source.Read(block.data(), static_cast<std::uint32_t>(blockSize))) {
                return source.error;
            }
            // The trailer position is determined from the first block and then applied to the
            // whole file.
            if (b == 0) {
                front = IsTrailerInFront(block, info.trailerSize);
            }
            const std::uint64_t groupsStart = front ? info.trailerSize : 0;
            for (std::uint64_t g = 0; g < info.groupsPerBlock; ++g) {
                // The tacho byte is the last byte of its group. With a 16-byte trailer in front
                // and 10-byte groups, group 2 has it at 16 + 20 + 9 = 45.
                const std::uint64_t tachoAt = groupsStart + g * groupSize + groupSize - 1;
                // The group number runs on across blocks, so the pulse spacing does not restart at
                // a block boundary: with 100 groups per block, group 5 of block 2 is number 205.
                block[tachoAt] = PulseBitsOfGroup(b * info.groupsPerBlock + g, every);
            }
            if (!target.Write(block.data(), static_cast<std::uint32_t>(blockSize))) {
                return target.error;
            }
        }
        // The order matters: both files have to be finished and closed before the temporary one
        // takes the place of the data file. Until that swap, every error return leaves the
        // original data in place.
        source.Close();
        if (target.Commit() != 0) {
            return FileErrorCode::Write;
        }
        target.Close();
        if (platform::CommitReplace(tmpPath, platform::WideToUtf8(dataPath), false)) {
            return FileErrorCode::Write;
        }
    }
    if (resultSpeed != nullptr) {
        *resultSpeed = result;
    }
    // The preview gets the speed actually reached, not the one requested. By now the data file is
    // already rewritten and resultSpeed is filled, even if this step returns an error.
    if (RecordFormat::GetTachoCount(info) != 0) {
        return SetPreviewValue(static_cast<float>(result));
    }
    return FileErrorCode::NoError;
}

// Overwrites the first 4 bytes of each preview frame with value and copies the rest of the frame
// unchanged.
int ProjectRecorder::SetPreviewValue(float value)
{
    if (!IsOpen()) {
        return FileErrorCode::Unknown;
    }
    m_preview.Close();
    const std::uint64_t frameSize = RecordFormat::GetPreviewFrameSize(m_header.info);
    const std::wstring path = FilePath(FILE_PREVIEW);
    StreamFile source;
    if (!source.OpenRead(path)) {
        return source.error;
    }
    const std::int64_t size = source.Size();
    if (frameSize == 0 || size < 0 || static_cast<std::uint64_t>(size) % frameSize != 0) {
        return FileErrorCode::ValidityError;
    }
    // Whole frames in chunks of about 64 KiB, written to a synced temporary file that then
    // replaces the preview.
    const std::filesystem::path tmpPath = platform::TmpPathOf(platform::WideToUtf8(path));
    StreamFile target;
    if (!target.OpenWrite(platform::Utf8ToWide(tmpPath.string()))) {
        return target.error;
    }
    // Frames of 100 bytes give 655 per chunk, or 65500 bytes. A frame above 64 KiB would give 0,
    // so the minimum of 1 keeps the buffer from being empty and the loop from stalling.
    const std::uint64_t chunkFrames = std::max<std::uint64_t>(1, 65536 / frameSize);
    std::vector<std::uint8_t> chunk(chunkFrames * frameSize);
    for (std::uint64_t left = static_cast<std::uint64_t>(size); left > 0;) {
        // The file size and the chunk size are both multiples of the frame size, so each read ends
        // on a frame boundary, the last shorter one included.
        const std::uint64_t bytes = std::min<std::uint64_t>(left, chunk.size());
        if (!source.Read(chunk.data(), static_cast<std::uint32_t>(bytes))) {
            return source.error;
        }
        for (std::uint64_t at = 0; at < bytes; at += frameSize) {
            std::memcpy(chunk.data() + at, &value, 4);
        }
        if (!target.Write(chunk.data(), static_cast<std::uint32_t>(bytes))) {
            return target.error;
        }
        left -= bytes;
    }
    source.Close();
    if (target.Commit() != 0) {
        return FileErrorCode::Write;
    }
    target.Close();
    return platform::CommitReplace(tmpPath, platform::WideToUtf8(path), false) ? FileErrorCode::Write
                                                                               : FileErrorCode::NoError;
}

int CreateRecorderProject(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = JoinPath(folder, name);
    if (PathExists(path)) {
        return FileErrorCode::ItemExists;
    }
    FsError error;
    if (!create_dir_inoexist(&error, path)) {
        return FileErrorCode::DirNotCreated;
    }
    ProjectRecorder project;
    // SetLocation is used because Open would fail: there is no header to read yet.
    project.SetLocation(folder, name);
    const int code = project.SaveHeader();
    if (code != FileErrorCode::NoError) {
        // Removes the new folder again; otherwise a second attempt with the same name would end in
        // ItemExists.
        delete_dir(&error, path, nullptr);
    }
    return code;
}

// Copies the header alone, start time and settings included; recorded data, preview, tail and
// notices stay with the source. The source is opened first, so its error takes precedence over a
// name already in use.
int CopyRecorderProject(const std::wstring& folder, const std::wstring& newName, const std::wstring& sourceName)
{
    ProjectRecorder source;
    if (const int code = source.Open(folder, sourceName); code != FileErrorCode::NoError) {
        return code;
    }
    if (PathExists(JoinPath(folder, newName))) {
        return FileErrorCode::ItemExists;
    }
    ProjectRecorder target;
    target.SetHeader(&source.GetHeader());
    target.SetLocation(folder, newName);
    const int code = target.SaveHeader();
    source.Close();
    target.Close();
    return code;
}

// A project may also be a single file, the case Open answers with BadVersionConvertable, so both
// forms can be deleted. Either failure is reported as DirNotDeleted.
int DeleteRecorderProject(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = JoinPath(folder, name);
    FsError error;
    if (IsFile(path)) {
        return delete_file(&error, path) ? FileErrorCode::NoError : FileErrorCode::DirNotDeleted;
    }
    return delete_dir(&error, path, nullptr) ? FileErrorCode::NoError : FileErrorCode::DirNotDeleted;
}

int ClearRecorderProject(const std::wstring& folder, const std::wstring& name)
{
    FsError error;
    return clear_dir(&error, JoinPath(folder, name), FILE_HEADER, nullptr) ? FileErrorCode::NoError
                                                                            : FileErrorCode::DirNotDeleted;
}

std::wstring RecorderNoticesPath(const std::wstring& folder, const std::wstring& name)
{
    return JoinPath3(folder, name, FILE_NOTICES);
}

bool RecorderProjectHasNotices(const std::wstring& folder, const std::wstring& name)
{
    return IsFile(RecorderNoticesPath(folder, name));
}

// Answers without opening the project or reading its header. An empty data file, such as one left
// by a recording that stored nothing, counts as no data.
bool RecorderProjectHasData(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = JoinPath3(folder, name, FILE_DATA);
    return IsFile(path) && FileSize(path) > 0;
}

}  // namespace k6120
