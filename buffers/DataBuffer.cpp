/*
 * Holds the part of a measuring buffer that all kinds share: the live block, the history of stored
 * blocks and the data file behind it. Three current pointers lead either to the live block or to a
 * history entry, and the accessors read through them. A live block is built as a byte image,
 * appended to the file, and remembered as the last one written; CloseDataFile writes one that is
 * still pending. The many small base methods are neutral defaults for kinds to replace. Clones
 * read the same file through a handle of their own.
 */
#include "buffers/DataBuffer.hpp"

#include "buffers/IntervalClock.hpp"
#include "platform/Clock.hpp"
#include "settings/DataNames.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <algorithm>

namespace k6120 {

// Tests a value against a stored condition. Kind 0 holds even without a value, while the others
// fail when there is none. Both limits are included: kind 4 with threshold 2 and upper bound 5
// accepts 2 and 5 but not 5.1. A kind not listed, such as 3, never holds.
bool ConditionHolds(const ConditionRecord& condition, double value)
{
    switch (condition.kind) {
    case 0: return true;
    case 1: return HasValue(value) && value <= condition.threshold;
    case 2: return HasValue(value) && value >= condition.threshold;
    case 4: return HasValue(value) && condition.threshold <= value && value <= condition.upperBound;
    default: return false;
    }
}

// The byte form reads kinds 1 and 2 as clear and set and ignores the threshold there: value 3
// fails kind 1 and holds for kind 2. Only kind 4 compares with the limits, both included.
bool ConditionHoldsForByte(const ConditionRecord& condition, std::uint8_t value)
{
    switch (condition.kind) {
    case 0: return true;
    case 1: return value == 0;
    case 2: return value != 0;
    case 4: return condition.threshold <= value && value <= condition.upperBound;
    default: return false;
    }
}

// Clears the status bits the caller wants ignored, then reports whether bits outside
// STATUS_BLOCKING_BITS remain. With ignoreIcp alone, status 0x06 loses 0x04 and keeps 0x02; adding
// ignoreOverloads clears that too, so the result is false.
bool StatusBlocks(bool ignoreIcp, bool ignoreOverloads, std::uint32_t status)
{
    if (ignoreIcp)
        status &= ~0x2cU;
    if (ignoreOverloads)
        status &= ~0x13U;
    return (status & ~STATUS_BLOCKING_BITS) != 0;
}

std::int32_t SettingsLineCount(const DataCellTypeParam& settings) { return settings.GetPointCount(); }

const Unit& DataBuffer::AbscissaUnit(std::int32_t abscissaKind)
{
    // Built once on first use and shared by all buffers, so the returned reference stays valid.
    static const std::array<Unit, ABSCISSA_KIND_COUNT> units = {
        Unit(UNIT_ID_NONE, PREFIX_NONE), Unit(UNIT_ID_SECOND, PREFIX_NONE), Unit(UNIT_ID_HZ, PREFIX_NONE),
        Unit(UNIT_ID_HZ, PREFIX_NONE), Unit(UNIT_ID_HZ, PREFIX_NONE), Unit(UNIT_ID_SECOND, PREFIX_NONE),
    };
    // A kind outside the table, including a negative one, gets the first entry, which has no unit.
    return abscissaKind >= 0 && abscissaKind < ABSCISSA_KIND_COUNT ? units[static_cast<std::size_t>(abscissaKind)]
                                                                    : units[0];
}

DataBuffer::DataBuffer() : m_dataFile(std::make_unique<DataFile>()), m_definition(MeasDefinition::Default())
{
    m_liveHeader.Init();
    // The accessors use the current pointers without testing them, so they must be set before
    // anything else reads the block.
    PointAtLive();
    m_liveHeader.lineCount = SettingsLineCount(GetLiveSettings());
    m_liveHeader.averages = 0;
    m_liveHeader.status = 0;
    m_liveHeader.elapsedSeconds = 0;
    ResetChannels();
}

DataBuffer::~DataBuffer()
{
    // The kind's part is gone here, so its Save and summary can no longer run: the kind's
    // destructor calls CloseDataFile first. What is left is only logged and recorded.
    try {
        if (m_pending != 0)
            appLog.WriteFormatted(1, L"DataBuffer::~DataBuffer: point %u: a pending block was not written", GetPointId());
        if (m_fileHasSettings != 0 && m_analyser != nullptr)
            m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
        m_dataFile->Close();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(1, L"DataBuffer::~DataBuffer: %hs", e.what());
    }
}

// ---- virtual operations with a base behaviour ----

bool DataBuffer::IsFrequencyResponse() const { return false; }
std::vector<SignalSet*> DataBuffer::GetComponents() { return {}; }
std::vector<SignalSet*> DataBuffer::GetTransforms() { return {}; }
bool DataBuffer::IsBinary() const { return false; }
std::vector<double*> DataBuffer::GetValueArrays() const { return m_valueArrays; }
std::uint32_t DataBuffer::ExtraRecordSize() const { return 0; }

std::vector<double*> DataBuffer::GetArrays() const
{
    // First arrays, then second ones: GetValueArray numbers them in the same order.
    std::vector<double*> arrays = GetValueArrays();
    arrays.insert(arrays.end(), m_secondValueArrays.begin(), m_secondValueArrays.end());
    return arrays;
}
bool DataBuffer::WriteExtraRecord(Stream& stream)
{
    (void)stream;
    return true;
}
const Unit* DataBuffer::GetUnit() const { return m_currentSettings->GetUnitConst(); }

std::vector<double> DataBuffer::ExpandToThresholds(std::span<const double> list) const
{
    // Repeats the last element until there is one for each threshold: {1, 2} with four thresholds
    // becomes {1, 2, 2, 2}. An empty list stays empty, and a list that is already long enough is
    // returned whole, not cut.
    const std::size_t count = m_thresholdValues.size();
    std::vector<double> result(list.begin(), list.end());
    if (result.empty() || result.size() >= count)
        return result;
    result.resize(count, list.back());
    return result;
}

double* DataBuffer::GetPrimaryArray() { return nullptr; }
void DataBuffer::Recompute() {}
void DataBuffer::ResetKind() {}
void DataBuffer::SetupUnits(bool highPrecision) { (void)highPrecision; }
void DataBuffer::SetupDisplay(const GraphPropertiesGlobals& globals) { (void)globals; }
bool DataBuffer::HasBlockData() const { return true; }
std::uint32_t DataBuffer::HasValueRecord() const { return 0; }
void DataBuffer::UpdateValueRecord() {}
// By default the value count doubles as the yes or no of HasValueRecord, with 0 meaning no record.
std::uint32_t DataBuffer::ValueRecordSize() const { return HasValueRecord(); }
void DataBuffer::FillValueRecord() {}
SignalSet* DataBuffer::GetMainSignalSet() { return nullptr; }
bool DataBuffer::SetCondition(const ConditionRecord& condition)
{
    (void)condition;
    return false;
}
bool DataBuffer::CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags)
{
    (void)ignoreIcp;
    (void)ignoreOverloads;
    (void)flags;
    // With no condition of its own a kind always passes, so CheckLinked returns false for a linked
    // buffer that keeps this default.
    return true;
}
double* DataBuffer::GetMainArray() { return nullptr; }
std::int32_t DataBuffer::GetMainArrayLength() const { return 0; }
bool DataBuffer::HasLines() const { return false; }
std::int32_t DataBuffer::GetLineCount() const { return 0; }
double DataBuffer::GetLineStep() const { return m_currentSettings->GetAxisStep(); }
double DataBuffer::GetXOrigin() const { return 0.0; }
bool DataBuffer::HasDistribution() const { return false; }
void DataBuffer::WriteTextReport(std::ostream& out) { (void)out; }
bool DataBuffer::IsValueKind() const { return false; }
bool DataBuffer::HasValueRange() const { return false; }
double DataBuffer::GetRangeMin() const { return 0.0; }
double DataBuffer::GetRangeMax() const { return 0.0; }
double DataBuffer::GetBlockDuration() const { return m_currentSettings->GetBlockDuration(); }
double DataBuffer::GetAveragingSpan(const DataCellTypeParam& settings) const
{
    // Only the averaging type is taken from the given settings; the base overload for a mode then
    // uses the current block's settings.
    return GetAveragingSpan(settings.GetSpecAvgValue());
}
double DataBuffer::GetAveragingSpan(std::int32_t mode) const { return m_currentSettings->GetTotalDurationForType(mode); }
double DataBuffer::GetReadingStep(std::int32_t mode) const { return m_currentSettings->GetAverageStep(mode); }
bool DataBuffer::HasExtraSeries() const { return false; }

// ---- clone ----

std::unique_ptr<DataBuffer> DataBuffer::Clone() const
{
    // ShareStoredBlocks locks m_lock again on this thread, so it has to be a mutex that its owner
    // may lock twice.
    std::lock_guard guard(m_lock);
    std::unique_ptr<DataBuffer> clone = Create(&m_definition, m_analyser);
    if (clone)
        ShareStoredBlocks(*clone);
    return clone;
}

void DataBuffer::ShareStoredBlocks(DataBuffer& target) const
{
    // Takes both locks together without risk of deadlock, even when two threads lock the same pair
    // in opposite order.
    std::scoped_lock guard(m_lock, target.m_lock);
    // The clone reads through a descriptor of its own: the source may go on appending from
    // another thread, or be destroyed first, without moving or closing what the clone reads.
    std::unique_ptr<DataFile> file = m_dataFile->CloneForReading();
    if (!file) {
        appLog.WriteFormatted(1, L"DataBuffer::Clone: cannot open %s for reading", m_dataFile->Path());
        // An empty file object keeps m_dataFile usable without a null test; the clone still
        // receives the history below.
        file = std::make_unique<DataFile>();
    }
    // The target's pointers may lead into its old history, which AssignFrom replaces further down,
    // so they go back to the live block first.
    target.PointAtLive();
    target.m_dataFile = std::move(file);
    target.m_sharesDataFile = 1;
    // With no written settings and nothing pending, closing the clone neither writes a block nor
    // updates the project record.
    target.m_fileHasSettings = 0;
    target.m_pending = 0;
    target.m_lastWritten.reset();
    target.m_filesFolder = m_filesFolder;
    target.m_history.AssignFrom(m_history);
}

// ---- channel records and current block ----

const SensorSettings& DataBuffer::GetSensor(std::uint32_t index) const
{
    const auto& sensors = m_currentChannels->sensors;
    // An index past the end gives the shared default, so callers get a valid reference for a
    // channel the block does not have.
    return index < sensors.size() ? sensors[index] : SensorSettings::Default();
}

const DcSensorSettings& DataBuffer::GetChannel(std::uint32_t index) const
{
    const auto& channels = m_currentChannels->dcChannels;
    return index < channels.size() ? channels[index] : DcSensorSettings::Default();
}

Unit DataBuffer::GetSensorUnit(std::uint32_t index) const
{
    const auto& sensors = m_currentChannels->sensors;
    return index < sensors.size() ? sensors[index].GetUnit() : Unit(UNIT_ID_NONE, PREFIX_NONE);
}

double* DataBuffer::GetValueArray(std::uint32_t index) const
{
    double* array = nullptr;
    // One index runs through both lists: with two first and two second arrays, index 3 gives the
    // second list's element 1. The subtraction cannot wrap, as it is reached only when the index
    // is at least the first list's size.
    if (index < m_valueArrays.size())
        array = m_valueArrays[index];
    else if (index - m_valueArrays.size() < m_secondValueArrays.size())
        array = m_secondValueArrays[index - m_valueArrays.size()];
    else
        return nullptr;
    // Skips the leading values, so the caller's element 0 is the first real one. A null array
    // stays null and is not offset.
    return array != nullptr ? array + m_leadingValues : nullptr;
}

void DataBuffer::PointAtLive()
{
    m_currentHeader = &m_liveHeader;
    m_currentSettings = &GetLiveSettings();
    m_currentChannels = &m_liveChannels;
}

void DataBuffer::PointAtEntry(std::size_t index)
{
    // The pointers lead into the history entry itself, so they hold only until that entry is
    // removed or replaced; go back with PointAtLive before that.
    const BlockEntry& entry = m_history.At(index);
    m_currentHeader = &entry.header;
    m_currentSettings = &entry.settings.Get();
    m_currentChannels = &entry.channels;
}

void DataBuffer::StoreCondition(const ConditionRecord& condition)
{
    m_condition = std::make_unique<ConditionRecord>(condition);
}

// ---- condition and status checks ----

bool DataBuffer::CheckStatus(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const
{
    // Without a threshold buffer there is no status to look at, so the answer is false and flags
    // stay as they were.
    if (m_thresholdBuffer == nullptr)
        return false;
    return m_thresholdBuffer->CheckOwnStatus(ignoreIcp, ignoreOverloads, flags);
}

// Has two ways to answer. If other bits remain after the ignore masks, it adds
// STATUS_CONTROL_CELL_ERROR and returns false. Otherwise it adds the blocking bits and returns
// whether there were any. Flags are only added to, so the caller must clear them before the first
// check.
bool DataBuffer::CheckOwnStatus(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const
{
    std::uint32_t status = 0;
    {
        // Held just long enough to copy the status; the tests run on the copy.
        std::lock_guard guard(m_lock);
        status = m_liveHeader.status;
    }
    if (StatusBlocks(ignoreIcp, ignoreOverloads, status)) {
        flags |= STATUS_CONTROL_CELL_ERROR;
        return false;
    }
    const std::uint32_t blocking = status & STATUS_BLOCKING_BITS;
    flags |= blocking;
    return blocking != 0;
}

bool DataBuffer::CheckLinked(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const
{
    if (m_conditionBuffer == nullptr)
        return false;
    // The result is inverted: true means the linked buffer's condition does not hold.
    return !m_conditionBuffer->CheckCondition(ignoreIcp, ignoreOverloads, flags);
}

// An empty buffer counts as done. Otherwise the reading is done once the header has reached
// exactly the set number of averages, for example 16 of 16; failing that, m_counting decides.
bool DataBuffer::IsReadingDone() const
{
    if (m_filled == 0)
        return true;
    const std::uint32_t* averages = m_currentSettings->GetNumAvgConst();
    if (averages != nullptr && static_cast<std::int64_t>(*averages) == m_currentHeader->averages)
        return true;
    return m_counting != 0;
}

// The argument is both input and output: the caller passes the last time it saw. With 100 passed
// in, a block stamped 100 gives false, and one stamped 120 gives true and sets the argument to
// 120.
bool DataBuffer::GetNewBlockTime(std::uint64_t& time) const
{
    std::lock_guard guard(m_lock);
    if (m_filled == 0 || m_currentHeader->timeStamp == time)
        return false;
    time = m_currentHeader->timeStamp;
    return true;
}

// ---- data file ----

bool DataBuffer::OpenDataFile(const std::wstring& dataFolder, const std::wstring& filesFolder)
{
    m_history.Clear();
    // Finishes the previous file first, including a pending block, before the live header and the
    // folder are changed for the new one.
    CloseDataFile();
    PointAtLive();
    m_liveHeader.lineCount = SettingsLineCount(GetLiveSettings());
    m_filesFolder = filesFolder;
    m_sharesDataFile = 0;
    // A buffer made by Clone holds a read-only file; it needs a fresh object before it can append
    // blocks of its own.
    if (!m_dataFile || m_dataFile->IsReadOnly())
        m_dataFile = std::make_unique<DataFile>();
    // Open also fills the history from the blocks it finds, which is why the history was emptied
    // first.
    const bool opened =
        m_dataFile->Open(dataFolder, GetPointId(), GetLiveSettings(), m_liveChannels, m_history, &m_dataFileReport);
    if (m_dataFileReport.error != 0)
        appLog.WriteFormatted(1, L"DataBuffer::OpenDataFile: point %u: %s: %s; %zu whole blocks read, %lld bytes moved to %s",
            GetPointId(), m_dataFileReport.path, FileErrorText(m_dataFileReport.error), m_history.Count(),
            static_cast<long long>(m_dataFileReport.movedBytes),
            m_dataFileReport.sidePath.empty() ? std::wstring(L"no side file") : m_dataFileReport.sidePath);
    // The blocks read stay in the history whatever the result; a header cut short by the end of
    // the file (a write cut off from outside) ends the blocks like the end of the file does.
    return opened && m_dataFileReport.scanEnd != DataBufferHistory::ScanEnd::Damaged;
}

// Finishes the file in a fixed order: pending block, summary, project record, close. Writing the
// pending block sets m_fileHasSettings, so that block is still summarised in the same call. Once
// the flags are cleared, a second call only closes the file again.
void DataBuffer::CloseDataFile()
{
    if (m_pending != 0) {
        if (m_dataFile->IsOpen())
            WriteLiveBlock(true);
        // Cleared even if the write failed or no file was open: the block is then given up and not
        // tried again.
        m_pending = 0;
    }
    if (m_fileHasSettings != 0) {
        SummarizeBlock();
        if (m_analyser != nullptr)
            m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
        m_fileHasSettings = 0;
    }
    m_dataFile->Close();
    m_lastWritten.reset();
}

bool DataBuffer::BuildDataImage()
{
    m_saveBytes.clear();
    StreamMem image;
    image.AttachVector(&m_saveBytes);
    // Save reports its own byte count, which must match what reached the vector: a kind that
    // reports 400 bytes but wrote 396 is treated as failed.
    std::uint32_t written = 0;
    const bool saved = Save(image, written);
    image.Detach();
    return saved && written == m_saveBytes.size();
}

bool DataBuffer::WriteLiveBlock(bool writeNow)
{
    // Only marks the block; it reaches the file with a later call that passes true, or from
    // CloseDataFile.
    if (!writeNow) {
        m_pending = 1;
        return true;
    }
    // The data part is built in memory first, so a kind that fails half-way leaves nothing in
    // the file; the data file appends header, records and data with one write.
    if (!BuildDataImage()) {
        appLog.WriteFormatted(1, L"DataBuffer::WriteLiveBlock: point %u: the block's data could not be stored",
            GetPointId());
        GetIntervalClock().SetWriteFailed(true);
        return false;
    }
    // The header goes to the file with the block, so its size and point number must be final
    // before the append.
    m_liveHeader.dataBytes = DataSize(m_liveHeader.lineCount);
    // The file takes only blocks of its own point; a block taken over from another measurement
    // would otherwise end every later reading of the file.
    m_liveHeader.pointId = GetPointId();
    // The settings and channels of the last written block go along for comparison; the pointer is
    // null for the first block and after a deletion.
    if (!m_dataFile->AppendBlock(m_liveHeader, GetLiveSettings(), m_liveChannels, m_lastWritten.get(), m_saveBytes,
            &GetIntervalClock()))
        return false;
    if (!m_lastWritten)
        m_lastWritten = std::make_unique<BlockEntry>();
    // Updated only after a successful append, so after a failure it still describes the block that
    // is really last in the file.
    m_lastWritten->settings = GetLiveSettings();
    m_lastWritten->channels = m_liveChannels;
    m_fileHasSettings = 1;
    m_pending = 0;
    return true;
}

bool DataBuffer::SaveBlock(const std::wstring& dataFolder, std::uint64_t timeStamp, const std::wstring& filesFolder)
{
    m_filesFolder = filesFolder;
    m_dataFileReport = DataFile::OpenReport{};
    // Having nothing to store counts as success: no valid settings, a block already saved, or an
    // empty buffer.
    if (!m_definition.content.settings.valid || m_unsaved == 0 || m_filled == 0)
        return true;
    // When the buffer's own handle is open on the same file, the block goes through it: a
    // second handle would append behind the first one's recorded end, and the next live block
    // would then overwrite this one.
    DataFile own;
    DataFile* file = &own;
    const std::wstring path = utils::JoinPath(dataFolder, DataFile::FileName(GetPointId()));
    m_dataFileReport.path = path;
    if (m_dataFile->IsOpen() && !m_dataFile->IsReadOnly() && m_dataFile->Path() == path) {
        file = m_dataFile.get();
    } else {
        // The file is read before the block goes in: a block appended behind a damaged tail
        // would never be read again, so the tail is moved aside first.
        if (!own.OpenAppend(dataFolder, GetPointId(), GetLiveSettings(), m_liveChannels, &m_dataFileReport)) {
            appLog.WriteFormatted(1, L"DataBuffer::SaveBlock: point %u: the block was not stored, %s cannot be written (%s)",
                GetPointId(), path, FileErrorText(m_dataFileReport.error));
            return false;
        }
    }
    m_liveHeader.timeStamp = timeStamp;
    // A block that never got a start time takes the save time, so its start is not left at zero.
    if (m_liveHeader.startTime == 0)
        m_liveHeader.startTime = m_liveHeader.timeStamp;
    m_liveHeader.pointId = GetPointId();  // see WriteLiveBlock
    bool good = BuildDataImage();
    if (good) {
        // Settings and channel records are always stored with a block saved on its own.
        const DataCellTypeParam settings = GetLiveSettings();
        // The null pointer stands for "no previous block", which makes the file store settings and
        // channels in full.
        good = file->AppendBlock(m_liveHeader, settings, m_liveChannels, nullptr, m_saveBytes);
        // Falls back to a write error, so a failed append never leaves the report at 0.
        if (!good)
            m_dataFileReport.error = file->Error() != 0 ? file->Error() : static_cast<int>(FileErrorCode::Write);
    } else {
        m_dataFileReport.error = FileErrorCode::StructSizeError;
    }
    if (good) {
        SummarizeBlock();
        // Cleared only on success, so a failed block can be saved again.
        m_unsaved = 0;
        // Only a block that went through the buffer's own handle is the last one of the open file;
        // after a save through the separate handle, m_lastWritten must keep describing the old
        // one.
        if (file == m_dataFile.get()) {
            if (!m_lastWritten)
                m_lastWritten = std::make_unique<BlockEntry>();
            m_lastWritten->settings = GetLiveSettings();
            m_lastWritten->channels = m_liveChannels;
        }
    } else {
        appLog.WriteFormatted(1, L"DataBuffer::SaveBlock: point %u: the block could not be stored in %s (%s)", GetPointId(),
            file->Path(), FileErrorText(m_dataFileReport.error));
    }
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
    own.Close();
    return good;
}

bool DataBuffer::DeleteLastBlock(std::uint64_t time, const std::wstring& projectFolder)
{
    const std::size_t count = m_history.Count();
    // If the newest block does not carry this time there is nothing to delete, and that counts as
    // success.
    if (count == 0 || m_history.At(count - 1).header.timeStamp != time)
        return true;
    // Taken before RemoveLast, which drops the entry that holds it.
    const std::int64_t offset = m_history.At(count - 1).blockOffset;
    // The file is cut at the block's start and the next block is appended there: a cut that
    // left the write position behind would leave a gap that ends every later scan.
    if (!m_dataFile->Truncate(offset)) {
        appLog.WriteFormatted(1, L"DataBuffer::DeleteLastBlock: point %u: cannot cut %s", GetPointId(),
            m_dataFile->Path());
        return false;
    }
    // The picture and record folders of a block are named after its time stamp, inside a folder
    // for the point.
    const std::wstring name = MakeTimeStampName(platform::FileTime{time});
    const auto id = static_cast<std::int32_t>(GetPointId());
    DeleteDir(utils::JoinPath(utils::JoinPath(utils::JoinPath(projectFolder, L"images"), FormatIdName(IMAGES_FOLDER_FORMAT, id)), name),
        nullptr);
    DeleteDir(utils::JoinPath(utils::JoinPath(utils::JoinPath(projectFolder, L"records"), FormatIdName(RECORDS_FOLDER_FORMAT, id)), name),
        nullptr);
    MeasSettings& settings = GetMeasSettings();
    settings.flags = 0;
    settings.currentValues.ResetState();
    // The current pointers may lead into the entry removed next, so they are moved to the live
    // block first.
    if (!ShowsLiveBlock())
        PointAtLive();
    m_history.RemoveLast();
    // The newest block written through this buffer was the one removed: the next one stores
    // its settings and records again.
    m_lastWritten.reset();
    m_fileHasSettings = 0;
    const std::size_t left = m_history.Count();
    if (left > 0) {
        // Rebuilds the summaries from what is left: with three blocks, index 1 becomes the
        // previous values and index 2 the current ones. With one block only the current values are
        // filled, and with none they stay reset.
        if (left >= 2) {
            ReadingSummary previous;
            FillSummaryFrom(previous, m_history.At(left - 2));
            settings.SetBufferValues(previous);
        }
        FillSummaryFrom(settings.currentValues, m_history.At(left - 1));
    }
    if (m_analyser != nullptr)
        m_analyser->UpdateRecord(m_definition, ProjectAnalyserLink::UPDATE_EXTRAS);
    return true;
}

bool DataBuffer::ClearStoredData()
{
    if (m_analyser == nullptr)
        return false;
    const ReadingSummary& summary = GetMeasSettings().currentValues;
    // Asks to keep the summary only if it is usable and belongs to the block now shown, or if no
    // block is loaded to compare with.
    const bool keep = summary.IsUsable() && (m_filled == 0 || m_currentHeader->timeStamp == summary.time);
    return m_analyser->ClearPointData(m_definition, keep, false) == 0;
}

bool DataBuffer::ReadStoredBlock(std::size_t index, BlockReader& reader)
{
    // Refuses an index past the end before At is reached, so callers may pass an index from an
    // older, longer history.
    if (index >= m_history.Count())
        return false;
    return m_dataFile->ReadBlock(m_history.At(index), reader);
}

void DataBuffer::TimeRange(std::uint64_t& earliest, std::uint64_t& latest) const { m_history.TimeRange(earliest, latest); }

const DataCellTypeParam& GetBufferSettings(const DataBuffer& buffer) { return buffer.GetLiveSettings(); }

}  // namespace k6120
