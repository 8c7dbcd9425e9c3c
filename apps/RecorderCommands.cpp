/*
 * Lists the records of a folder, checks typed names and speeds, and copies a range of blocks from
 * one open recorder project into another. Saving a selection runs as a chain: the name is checked,
 * the project is created on disk, a local target opens it, and the copy moves data and preview
 * side by side in chunks. When the open or the copy fails, the new project is deleted again. The
 * caller owns the source and must have it open before the copy starts.
 */
#include "apps/RecorderCommands.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cmath>
#include <cwctype>

using namespace k6120;

namespace recorder {

namespace {

std::wstring Lower(const std::wstring& text)
{
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return out;
}

}  // namespace

std::vector<RecordRow> ListRecords(const std::wstring& folder)
{
    std::vector<FindData> entries;
    ListEntriesCleaned(entries, folder, L"*");
    std::vector<RecordRow> rows;
    rows.reserve(entries.size());
    for (const FindData& entry : entries) {
        RecordRow row;
        row.name = entry.name;
        const std::wstring data = JoinPath3(folder, entry.name, L"data");
        const std::wstring header = JoinPath3(folder, entry.name, L"header");
        const std::wstring& timed = PathExists(data) ? data : header;
        platform::FileTime time;
        Tools::GetFileLocalTime(entry.isDir ? timed : JoinPath(folder, entry.name), time);
        row.time = time.ticks;
        // Single-file records skip the search for notices, since the test for a folder comes
        // first.
        row.notices = entry.isDir && RecorderProjectHasNotices(folder, entry.name);
        rows.push_back(std::move(row));
    }
    // Names that differ by case alone are equal in lower case, so the raw text decides: "Pump"
    // comes before "pump", as 'P' has the smaller code.
    std::stable_sort(rows.begin(), rows.end(), [](const RecordRow& a, const RecordRow& b) {
        const std::wstring la = Lower(a.name);
        const std::wstring lb = Lower(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return rows;
}

std::wstring NoticeMark(const std::wstring& word, bool notices)
{
    // Without the test for an empty word, a null character would stand between the brackets.
    if (!notices || word.empty()) {
        return {};
    }
    return L"(" + std::wstring(1, word[0]) + L")";
}

bool CopyRecordBlocks(ProjectRecorder& source, ProjectRecorder& target, std::uint64_t first, std::uint64_t last,
                      const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    if (!source.IsOpen() || !target.IsOpen()) {
        return false;
    }
    const RecordHeader header = source.GetHeader();
    target.SetHeader(&header);
    // A failed start returns at once. After it a failure just clears ok, so that the closes and
    // StopRecording at the end still run.
    if (target.StartRecordingAt(header.info, source.GetBlockTime(first), header.info.timeZoneBias) !=
        FileErrorCode::NoError) {
        return false;
    }
    // Data and preview are separate streams; both must stand on block first, or the copied preview
    // would belong to other blocks than the data.
    bool ok = source.ReopenData() == FileErrorCode::NoError && source.ReopenPreview() == FileErrorCode::NoError &&
              source.SeekBlock(first) && source.SeekPreview(first);
    const std::uint64_t blockSize = k6120::RecordFormat::GetBlockSize(header.info);
    const std::uint64_t frameSize = k6120::RecordFormat::GetPreviewFrameSize(header.info);
    // For first > last the unsigned count below could wrap, and the chunk size divides by
    // blockSize.
    if (ok && first <= last && blockSize > 0) {
        // Whole blocks per step, at least 64 KiB of data at a time.
        const std::uint64_t perStep = std::max<std::uint64_t>(1, (COPY_CHUNK_BYTES + blockSize - 1) / blockSize);
        // Both ends count, so blocks 10 to 59 make 50. With blocks of 3000 bytes perStep is (65536
        // + 2999) / 3000 = 22, and the loop moves 22, 22 and 6 blocks.
        const std::uint64_t total = last - first + 1;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> preview;
        for (std::uint64_t done = 0; ok && done < total;) {
            const std::uint64_t n = std::min(perStep, total - done);
            data.resize(n * blockSize);
            // A frame size of 0 leaves this buffer empty, and the preview is then neither read nor
            // written.
            preview.resize(n * frameSize);
            ok = source.ReadData(data.data(), static_cast<std::uint32_t>(data.size())) == FileErrorCode::NoError &&
                 (preview.empty() ||
                  source.ReadPreview(preview.data(), static_cast<std::uint32_t>(preview.size())) == FileErrorCode::NoError) &&
                 target.WriteData(data.data(), static_cast<std::uint32_t>(data.size())) &&
                 (preview.empty() || target.WritePreview(preview.data(), static_cast<std::uint32_t>(preview.size())));
            // A failed chunk is counted too, but the cleared ok ends the loop before progress
            // hears of it.
            done += n;
            if (ok && progress) {
                progress(done, total);
            }
        }
    }
    source.CloseData();
    source.ClosePreview();
    if (target.StopRecording(source.GetTail()) != FileErrorCode::NoError) {
        ok = false;
    }
    return ok;
}

// No separator (so no path, absolute or not), no leading point (so not ".."), no control
// character, no trailing point or blank.
int CheckRecordName(const std::wstring& name) { return CheckAnalyserName(name, RECORD_NAME_BYTES); }

int SaveSelection(ProjectRecorder& source, const std::wstring& folder, const std::wstring& name, std::uint64_t first,
                  std::uint64_t last)
{
    if (const int code = CheckRecordName(name); code != 0) {
        return code;
    }
    if (const int code = CreateRecorderProject(folder, name); code != FileErrorCode::NoError) {
        return code;
    }
    bool copied = false;
    {
        // The inner scope destroys the target before the project may be deleted below.
        ProjectRecorder target;
        if (target.Open(folder, name) == FileErrorCode::NoError) {
            copied = CopyRecordBlocks(source, target, first, last);
            target.Close();
        }
    }
    if (!copied) {
        DeleteRecorderProject(folder, name);
        appLog.WriteFormatted(0, L"recorder: selection of %s not saved as %s", source.GetName(), name);
        return FileErrorCode::Conversion;
    }
    return FileErrorCode::NoError;
}

// The result goes to speed on success alone; on false the caller's value is untouched. At a sample
// rate of 48000, -50 Hz gives 50, 24000 is accepted and 24001 refused.
bool ParseChangeSpeed(const std::wstring& text, std::int32_t sampleRate,
                      const std::function<double(const std::wstring&)>& parse, double& speed)
{
    double value = 0.0;
    // Whatever parse throws counts as a text that is no number.
    try {
        value = std::fabs(parse(text));
    } catch (...) {
        return false;
    }
    if (!std::isfinite(value) || !(value > 0.0) || sampleRate <= 0 || value > sampleRate / 2.0) {
        return false;
    }
    speed = value;
    return true;
}

}  // namespace recorder
