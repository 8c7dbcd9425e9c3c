/*
 * Builds min/max curves of a recorded signal for at most one screen's worth of columns. Load takes
 * the layout from an open record and creates the entries, and SetView picks the range, the number
 * of columns and the source, then starts one worker thread. The worker widens the work arrays and
 * reports a count of finished columns under m_lock; Publish reads that count first and copies just
 * those columns, so the two threads don't meet on the same column. View fields and entry lists
 * have no lock, which is why SetView and Clear join the worker before changing them.
 */
#include "projects/RecordPreview.hpp"

#include "platform/Clock.hpp"
#include "projects/ProjectRecorder.hpp"
#include "sources/BlockDecoder.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/Stream.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/TextHelpers.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace k6120 {

namespace {

// Signed copy of the entry's column count, so that the 64-bit sample and block arithmetic doesn't
// mix signed and unsigned operands.
constexpr std::int64_t COLUMNS = static_cast<std::int64_t>(RecordPreviewEntry::COLUMNS);
constexpr double MAX_CODE = 8388607.0;

// Joins three bytes, lowest first, into a signed 24-bit code. The caller must have three readable
// bytes at p.
std::int32_t ReadCode(const std::uint8_t* p)
{
    std::int32_t code = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    // Bit 23 is the sign: FF FF FF reads as 16777215, and subtracting 16777216 gives -1. Without
    // this step negative samples would appear as large positive ones.
    if ((code & 0x800000) != 0) {
        code -= 1 << 24;
    }
    return code;
}

}  // namespace

// ---- entry

RecordPreviewEntry::RecordPreviewEntry(std::int32_t kind, std::int32_t channel)
    : kind(kind), channel(channel), workMin(COLUMNS), workMax(COLUMNS), shownMin(COLUMNS, 0.0), shownMax(COLUMNS, 0.0)
{
    ResetWork();
}

// The start values lie outside what a sample can reach, so the first Widen of a column sets both
// its minimum and its maximum. Starting at 0 would pull zero into curves that never touch it.
void RecordPreviewEntry::ResetWork()
{
    std::fill(workMin.begin(), workMin.end(), std::numeric_limits<double>::max());
    std::fill(workMax.begin(), workMax.end(), -std::numeric_limits<double>::max());
}

std::wstring RecordPreviewEntry::GetNote() const
{
    std::wstring note;
    if (icpError != 0) {
        note = utils::JoinNonEmpty(L", ", note, texts::Error.Icp);
    }
    if (overload != 0) {
        note = utils::JoinNonEmpty(L", ", note, texts::Error.Overload);
    }
    return note;
}

// ---- preview

RecordPreview::~RecordPreview() { Clear(); }

// Ends the worker and returns to an idle state. The workers test m_run between reads, so the join
// waits for the block or run in hand to finish.
void RecordPreview::Stop()
{
    m_run = false;
    // A worker that has already finished is still joinable. It must be joined here, because
    // assigning a new thread to a joinable std::thread in SetView would terminate the process.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_busy = false;
    // With the count at 0, a following Publish copies nothing and reports no columns until a new
    // worker makes progress.
    SetProgress(0);
}

void RecordPreview::SetProgress(std::int64_t value)
{
    std::lock_guard guard(m_lock);
    m_progress = value;
}

std::int64_t RecordPreview::GetProgress() const
{
    std::lock_guard guard(m_lock);
    return m_progress;
}

// The predicate is checked before waiting and after each wake-up, so an idle preview returns true
// at once. Finish clears m_busy under the same lock, which keeps its notification from slipping in
// between the check and the wait.
bool RecordPreview::WaitIdle(std::uint32_t ms) const
{
    std::unique_lock guard(m_lock);
    return m_idle.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !m_busy.load(); });
}

void RecordPreview::Clear()
{
    // The worker holds raw pointers to the entries and writes into the mark array, so it has to be
    // joined before these are released.
    Stop();
    m_ac.clear();
    m_dc.clear();
    m_tacho.clear();
    m_workMarks.clear();
    m_shownMarks.clear();
    m_dataPath.clear();
    m_previewPath.clear();
    m_blockCount = m_previewCount = m_samplesPerBlock = m_totalSamples = 0;
    m_blockSize = m_previewSize = 0;
    m_blockTicks = 0;
    m_viewFirst = m_viewLast = m_viewSamples = 0;
    m_firstBlock = m_lastBlock = m_blocksInView = 0;
    m_columns = 0;
    m_shown = 0;
    m_fromPreview = false;
    m_acChannels.clear();
    m_dcChannels.clear();
    m_groups = 0;
    m_sampleRate = 0;
    m_hasTacho = false;
}

// Walks the three lists as one, reducing the index by the size of each list passed. With 1 tacho,
// 2 DC and 3 AC entries, index 4 becomes 3, then 1, and returns m_ac[1]. The entry stays owned by
// the preview and is deleted by Clear.
RecordPreviewEntry* RecordPreview::GetEntry(std::size_t index)
{
    if (index < m_tacho.size()) {
        return m_tacho[index].get();
    }
    index -= m_tacho.size();
    if (index < m_dc.size()) {
        return m_dc[index].get();
    }
    index -= m_dc.size();
    return index < m_ac.size() ? m_ac[index].get() : nullptr;
}

const RecordPreviewEntry* RecordPreview::GetEntry(std::size_t index) const
{
    return const_cast<RecordPreview*>(this)->GetEntry(index);
}

int RecordPreview::GetFirstAcIndex() const
{
    return m_ac.empty() ? -1 : static_cast<int>(m_tacho.size() + m_dc.size());
}

std::vector<RecordPreviewEntry*> RecordPreview::AllEntries()
{
    std::vector<RecordPreviewEntry*> all;
    for (std::size_t i = 0; i < GetEntryCount(); ++i) {
        all.push_back(GetEntry(i));
    }
    return all;
}

// Replaces whatever was loaded before. Failure paths set m_error after Clear or rely on Clear
// leaving it alone, so the text survives for GetError while the rest is empty.
bool RecordPreview::Load(const ProjectRecorder* record, bool statusFirst)
{
    Clear();
    m_error.clear();
    if (record == nullptr) {
        m_error = L"invalid arg";
        return false;
    }
    if (!record->GetDataPath(m_dataPath) || !record->GetPreviewPath(m_previewPath)) {
        Clear();
        m_error = L"record not opened";
        return false;
    }
    const RecordInfo& info = record->GetHeader().info;
    if (!RecordFormat::IsSane(info)) {
        Clear();
        m_error = L"no data";
        return false;
    }
    m_blockCount = static_cast<std::int64_t>(record->GetBlockCount());
    m_previewCount = static_cast<std::int64_t>(record->GetPreviewCount());
    m_samplesPerBlock = static_cast<std::int64_t>(RecordFormat::GetSamplesPerBlock(info));
    m_totalSamples = m_blockCount * m_samplesPerBlock;
    m_blockSize = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(info));
    m_previewSize = static_cast<std::uint32_t>(RecordFormat::GetPreviewFrameSize(info));
    m_blockTicks = static_cast<std::int64_t>(RecordFormat::GetBlockDuration(info));
    if (m_totalSamples <= 0) {
        Clear();
        m_error = L"no data";
        return false;
    }
    // The marks get the full column capacity whatever the view is, so later views with fewer
    // columns need no resizing.
    m_workMarks.assign(RecordPreviewEntry::COLUMNS, 0);
    m_shownMarks.assign(RecordPreviewEntry::COLUMNS, 0);
    const RecordTail& tail = record->GetTail();
    // The entries are made in rising channel order, and m_acChannels and m_dcChannels grow in step
    // with them. Position k in a list is therefore the k-th recorded channel, not channel k: with
    // channels 0 and 2 on, m_ac[1] is channel 2.
    for (std::int32_t c = 0; c < 4; ++c) {
        if (RecordFormat::IsChannelOn(info, static_cast<std::uint32_t>(c))) {
            auto entry = std::make_unique<RecordPreviewEntry>(RecordPreviewEntry::Ac, c);
            entry->icpError = tail.groups[3][static_cast<std::size_t>(c)];
            entry->overload = tail.groups[4][static_cast<std::size_t>(c)];
            m_ac.push_back(std::move(entry));
            m_acChannels.push_back(c);
        }
    }
    for (std::int32_t c = 0; c < 4; ++c) {
        if (RecordFormat::IsDcChannelOn(info, static_cast<std::uint32_t>(c))) {
            auto entry = std::make_unique<RecordPreviewEntry>(RecordPreviewEntry::Dc, c);
            entry->overload = tail.groups[5][static_cast<std::size_t>(c)];
            m_dc.push_back(std::move(entry));
            m_dcChannels.push_back(c);
        }
    }
    if (RecordFormat::GetTachoCount(info) != 0) {
        m_tacho.push_back(std::make_unique<RecordPreviewEntry>(RecordPreviewEntry::Tacho, 0));
        m_hasTacho = true;
    }
    // The decoder follows the stored header, not the reader's editable copy.
    m_statusFirst = statusFirst;
    m_statusSize = info.trailerSize;
    m_groups = info.groupsPerBlock;
    m_sampleRate = RecordFormat::GetSampleRate(info);
    if (GetEntryCount() == 0) {
        m_error = L"no measurements in preview";
        Clear();
        return false;
    }
    // This starts the worker, so it has to come after the layout fields above, which the worker
    // reads without a lock.
    ShowAll();
    return true;
}

void RecordPreview::ShowAll()
{
    std::int64_t first = 0;
    std::int64_t last = m_totalSamples - 1;
    SetView(first, last);
}

// Joins the old worker, settles the range and starts a new one. Both arguments are corrected in
// place: for a record of 1000 samples, -50 and 5000 come back as 0 and 999.
bool RecordPreview::SetView(std::int64_t& first, std::int64_t& last)
{
    Stop();
    if (GetEntryCount() == 0 || m_totalSamples <= 0 || m_samplesPerBlock <= 0) {
        return false;
    }
    if (first < 0) {
        first = 0;
    }
    if (last >= m_totalSamples) {
        last = m_totalSamples - 1;
    }
    // An empty, reversed or single-sample range falls back to the whole record.
    if (first >= last) {
        first = 0;
        last = m_totalSamples - 1;
    }
    std::fill(m_workMarks.begin(), m_workMarks.end(), 0);
    for (RecordPreviewEntry* entry : AllEntries()) {
        entry->ResetWork();
    }
    m_shown = 0;
    m_viewFirst = first;
    m_viewLast = last;
    m_viewSamples = last - first + 1;
    // Blocks are included whole even if the view starts or ends inside them. With 1000 samples per
    // block, samples 1500 to 3200 need blocks 1 to 3, so m_blocksInView is 3.
    m_firstBlock = std::min(first / m_samplesPerBlock, m_blockCount - 1);
    m_lastBlock = std::min(last / m_samplesPerBlock, m_blockCount - 1);
    m_blocksInView = m_lastBlock - m_firstBlock + 1;
    // Up to 1000 blocks are decoded sample by sample, with one column per sample if the view is
    // shorter than 1000 samples. A longer view reads the preview file, but only if it has one
    // record per block; otherwise block numbers wouldn't match record positions and the data file
    // is used.
    if (m_blocksInView <= COLUMNS) {
        m_fromPreview = false;
        m_columns = std::min(m_viewSamples, COLUMNS);
    } else {
        m_columns = COLUMNS;
        m_fromPreview = m_previewCount == m_blockCount;
    }
    // Both flags are set before the thread exists. Set afterwards, the worker could find m_run
    // false and quit, or its Finish could be overwritten and leave the preview busy for good.
    m_run = true;
    m_busy = true;
    try {
        m_worker = std::thread([this] {
            // An exception that left the thread function would terminate the process, so it is
            // logged and turned into an idle preview with no finished columns.
            try {
                if (m_fromPreview) {
                    PreviewWorker();
                } else {
                    DataWorker();
                }
            } catch (const std::exception& e) {
                appLog.WriteFormatted(0, L"RecordPreview: the worker stopped (%hs)", e.what());
                m_run = false;
                Finish(0);
            }
        });
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"RecordPreview::SetView: the worker could not be started (%hs)", e.what());
        m_run = false;
        m_busy = false;
    }
    return true;
}

// Last step of a worker: the final count and the idle flag change together under the lock, so a
// waiter that sees the preview idle also sees the final count.
void RecordPreview::Finish(std::int64_t progress)
{
    {
        std::lock_guard guard(m_lock);
        m_progress = progress;
        m_busy = false;
    }
    m_idle.notify_all();
}

void RecordPreview::DataWorker()
{
    StreamFile file;
    if (!file.OpenRead(m_dataPath) || !file.SeekBegin(m_firstBlock * static_cast<std::int64_t>(m_blockSize))) {
        m_run = false;
        Finish(0);
        return;
    }
    std::vector<std::uint8_t> block(m_blockSize);
    const std::size_t acCount = m_acChannels.size();
    // A group holds 8 frames of 3 bytes per AC channel and one closing byte with 8 trigger bits,
    // one per frame. Two channels give 2 * 24 + 1 = 49 bytes.
    const std::size_t groupSize = acCount * 24 + 1;
    const std::size_t dataOffset = m_statusFirst ? m_statusSize : 0;
    const std::size_t statusOffset = m_statusFirst ? 0 : groupSize * m_groups;
    RecordPreviewEntry* tacho = m_tacho.empty() ? nullptr : m_tacho.front().get();
    std::vector<RecordPreviewEntry*> ac;
    for (auto& entry : m_ac) {
        ac.push_back(entry.get());
    }
    std::vector<double> dcValues(m_dc.size(), 0.0);
    // Counts samples from the record start, not the view start, because decoding begins at a block
    // boundary that may lie before the view.
    std::int64_t counter = m_firstBlock * m_samplesPerBlock;
    std::int64_t column = 0;
    bool stopped = false;
    // The speed of the trigger bits: the rate over the samples between two rising edges.
    double speed = 0.0;
    std::int64_t lastEdge = -1;
    std::uint8_t lastBit = 0;
    for (std::int64_t b = m_firstBlock; m_run.load() && b <= m_lastBlock && !stopped; ++b) {
        if (!file.Read(block.data(), m_blockSize)) {
            break;
        }
        const std::uint8_t* status = block.data() + statusOffset;
        // Each DC channel has a 16-bit word, high byte first, at an offset set by its channel
        // number: channel 3 uses bytes 13 and 14, within the 16 bytes required here. The value
        // holds for the whole block.
        for (std::size_t d = 0; d < m_dc.size() && m_statusSize >= 16; ++d) {
            const std::size_t at = 7 + 2 * static_cast<std::size_t>(m_dcChannels[d]);
            dcValues[d] = DcWordValue(static_cast<std::uint16_t>((status[at] << 8) | status[at + 1]));
        }
        const std::uint8_t* groups = block.data() + dataOffset;
        for (std::uint32_t g = 0; g < m_groups && !stopped; ++g) {
            const std::uint8_t* p = groups + static_cast<std::size_t>(g) * groupSize;
            const std::uint8_t marks = p[groupSize - 1];
            for (int frame = 0; frame < 8; ++frame, ++counter) {
                const std::uint8_t bit = static_cast<std::uint8_t>((marks >> frame) & 1);
                // A rising edge is a set bit after a clear one. At a rate of 1000, edges at
                // samples 100 and 150 give 1000 / 50 = 20. Samples before the view pass through
                // here too, so an edge there can already serve the first visible ones.
                if (bit != 0 && lastBit == 0) {
                    if (lastEdge >= 0 && counter > lastEdge && m_sampleRate > 0) {
                        speed = static_cast<double>(m_sampleRate) / static_cast<double>(counter - lastEdge);
                    }
                    lastEdge = counter;
                }
                lastBit = bit;
                const std::int64_t offset = counter - m_viewFirst;
                // Samples before the view need the explicit -1, because integer division rounds
                // toward zero: offset -1 with 1000 columns over 4000 samples would otherwise land
                // in column 0.
                column = offset >= 0 ? offset * m_columns / m_viewSamples : -1;
                if (column >= m_columns) {
                    stopped = true;
                    break;
                }
                if (column < 0) {
                    continue;
                }
                const auto c = static_cast<std::size_t>(column);
                if (bit != 0) {
                    m_workMarks[c] = bit;
                }
                if (tacho != nullptr) {
                    tacho->Widen(c, speed);
                }
                for (std::size_t d = 0; d < m_dc.size(); ++d) {
                    m_dc[d]->Widen(c, dcValues[d]);
                }
                const std::uint8_t* s = p + static_cast<std::size_t>(frame) * acCount * 3;
                for (std::size_t k = 0; k < acCount; ++k) {
                    // Scales the code so that 8388607 gives exactly RECORD_FULL_SCALE.
                    ac[k]->Widen(c, static_cast<double>(ReadCode(s + 3 * k)) * RECORD_FULL_SCALE / MAX_CODE);
                }
            }
        }
        // The next block may still widen the current column, so it is held back from Publish.
        SetProgress(stopped ? m_columns - 1 : std::max<std::int64_t>(column - 1, 0));
    }
    const bool complete = stopped || counter > m_viewLast;
    // After a stop or a failed read the last column may be partly filled, so the count stays below
    // it. A completed view releases all its columns.
    Finish(complete ? m_columns : std::max<std::int64_t>(column, 0));
}

void RecordPreview::PreviewWorker()
{
    StreamFile file;
    if (!file.OpenRead(m_previewPath) || !file.SeekBegin(m_firstBlock * static_cast<std::int64_t>(m_previewSize))) {
        m_run = false;
        Finish(0);
        return;
    }
    const std::size_t floats = m_previewSize / sizeof(float);
    // Read in runs of preview records: a preview record is a few bytes.
    constexpr std::int64_t RUN = 4096;
    std::vector<float> records(static_cast<std::size_t>(RUN) * floats);
    std::int64_t column = 0;
    std::int64_t b = m_firstBlock;
    bool complete = false;
    while (m_run.load() && b <= m_lastBlock) {
        const std::int64_t count = std::min(RUN, m_lastBlock - b + 1);
        if (!file.Read(records.data(), static_cast<std::uint32_t>(count * m_previewSize))) {
            break;
        }
        for (std::int64_t r = 0; r < count; ++r, ++b) {
            // The values in a record follow the entry order: one per tacho, one per DC channel,
            // then two per AC channel. One tacho, one DC and two AC channels use v[0], v[1],
            // v[2..3] and v[4..5]; changing this order would mix up the curves.
            const float* v = records.data() + static_cast<std::size_t>(r) * floats;
            // With 2000 blocks in 1000 columns, blocks 0 and 1 of the view share column 0, and
            // blocks 2 and 3 share column 1.
            column = std::clamp<std::int64_t>((b - m_firstBlock) * m_columns / m_blocksInView, 0, m_columns - 1);
            const auto c = static_cast<std::size_t>(column);
            std::size_t k = 0;
            for (auto& entry : m_tacho) {
                entry->Widen(c, v[k++]);
            }
            for (auto& entry : m_dc) {
                entry->Widen(c, v[k++]);
            }
            for (auto& entry : m_ac) {
                entry->Widen(c, v[k]);
                entry->Widen(c, v[k + 1]);
                k += 2;
            }
        }
        SetProgress(column);
        complete = b > m_lastBlock;
    }
    Finish(complete ? m_columns : column);
}

// Must run on the thread that calls SetView and Clear, since it uses m_columns, m_shown and the
// entries without a lock. Taking the progress first matters: columns below that count are no
// longer written.
int RecordPreview::Publish()
{
    const std::int64_t progress = GetProgress();
    if (progress > 0) {
        const auto n = static_cast<std::size_t>(std::min(progress, m_columns));
        std::copy_n(m_workMarks.begin(), n, m_shownMarks.begin());
        for (RecordPreviewEntry* entry : AllEntries()) {
            std::copy_n(entry->workMin.begin(), n, entry->shownMin.begin());
            std::copy_n(entry->workMax.begin(), n, entry->shownMax.begin());
        }
        m_shown = std::max(m_shown, static_cast<int>(n));
    }
    m_shown = static_cast<int>(std::min<std::int64_t>(m_shown, m_columns));
    // Once the worker is idle its final count is the limit, so a view that ended with 0 also shows
    // 0 columns.
    if (!m_busy.load()) {
        m_shown = static_cast<int>(std::min<std::int64_t>(m_shown, std::max<std::int64_t>(GetProgress(), 0)));
    }
    return m_shown;
}

// ---- conversions

std::int64_t RecordPreview::SampleToBlock(std::int64_t sample) const
{
    if (m_samplesPerBlock <= 0) {
        return 0;
    }
    return std::clamp<std::int64_t>(sample / m_samplesPerBlock, 0, std::max<std::int64_t>(m_blockCount - 1, 0));
}

// Maps a sample to its column with the workers' formula, clamped to the view. For a view of 4000
// samples from 1000 in 1000 columns, sample 3000 gives 2000 * 1000 / 4000 = 500.
std::int64_t RecordPreview::SampleToColumn(std::int64_t sample) const
{
    if (m_viewSamples <= 0 || m_columns <= 0) {
        return 0;
    }
    return std::clamp<std::int64_t>((sample - m_viewFirst) * m_columns / m_viewSamples, 0, m_columns - 1);
}

std::int64_t RecordPreview::BlockToColumn(std::int64_t block) const
{
    if (m_blocksInView <= 0 || m_columns <= 0) {
        return 0;
    }
    return std::clamp<std::int64_t>((block - m_firstBlock) * m_columns / m_blocksInView, 0, m_columns - 1);
}

// Rounds down, as BlockToColumn does, so the two aren't exact inverses. With 3 blocks from block 0
// over 10 columns, block 1 gives column 3, but column 3 gives block 0.
std::int64_t RecordPreview::ColumnToBlock(std::int64_t column) const
{
    if (m_columns <= 0) {
        return 0;
    }
    return std::clamp<std::int64_t>(m_firstBlock + column * m_blocksInView / m_columns, 0, m_lastBlock);
}

// Whole blocks and the remainder are converted separately, which keeps the products small and
// block starts exact. With 1000 samples and 200000 ticks per block, sample 2500 gives 400000 +
// 100000 = 500000.
std::int64_t RecordPreview::SampleTime(std::int64_t x) const
{
    if (m_samplesPerBlock <= 0) {
        return 0;
    }
    return (x / m_samplesPerBlock) * m_blockTicks + (x % m_samplesPerBlock) * m_blockTicks / m_samplesPerBlock;
}

void RecordPreview::SampleTimes(std::int64_t a, std::int64_t b, std::int64_t& timeA, std::int64_t& timeB,
                                std::int64_t& difference) const
{
    timeA = SampleTime(a);
    timeB = SampleTime(b);
    difference = timeB - timeA;
}

}  // namespace k6120
