/*
 * Opens a stored record for playback and supplies its overview with a selection and display
 * scaling. Open copies the stored header into m_info, finds out from the first block where the
 * trailer sits, and then loads the overview with that answer. Settings handed out by the channel
 * getters point into m_info, so edits change the scaling while the stored header stays as the
 * reference for decoding. The selected index is guarded by m_selectionLock. A separate function
 * reads the first block of a record for other code, which reaches it through a registered hook.
 */
#include "projects/RecordReader.hpp"

#include "projects/RecordReaderPreview.hpp"
#include "sources/Generator.hpp"
#include "storage/SampleEncoder.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <cmath>
#include <vector>

namespace k6120 {

::RecordInfo ToSourceRecordInfo(const k6120::RecordInfo& info)
{
    ::RecordInfo out;
    // A negative rate is raised to 0 first; cast directly, -1 would become 4294967295.
    out.sampleRate = static_cast<std::uint32_t>(std::max(RecordFormat::GetSampleRate(info), 0));
    for (std::uint32_t c = 0; c < 4; ++c) {
        out.acOn[c] = RecordFormat::IsChannelOn(info, c) ? 1 : 0;
        out.dcOn[c] = RecordFormat::IsDcChannelOn(info, c) ? 1 : 0;
        // Reduces the input number to its place within a group of four, so input 6 becomes 2.
        out.channelCodes[c] = static_cast<std::int32_t>(info.inputNumbers[c] % 4);
        out.sensors[c] = info.sensors[c];
        out.dcChannels[c] = info.dcChannels[c];
        out.calibration[c] = info.channelFactors[c];
    }
    // The calibration array carries the four channel factors in places 0 to 3 and these two
    // factors behind them.
    out.calibration[4] = info.factorA;
    out.calibration[5] = info.factorB;
    out.tachoOn = static_cast<std::uint8_t>(RecordFormat::GetTachoCount(info));
    out.tacho = info.tacho;
    out.blockFormat = static_cast<std::int32_t>(info.formatValue);
    out.groupsPerBlock = static_cast<std::int32_t>(info.groupsPerBlock);
    out.trailerBytes = static_cast<std::int32_t>(info.trailerSize);
    out.setupTime = platform::FileTime{info.startTime};
    out.setupBias = info.timeZoneBias;
    return out;
}

RecordReader::RecordReader() = default;

RecordReader::~RecordReader()
{
    Stop();
    Close();
}

void RecordReader::Close()
{
    // The overview's worker may still be reading the record's files, so it is joined before the
    // record is closed.
    m_preview.Clear();
    ProjectRecorder::Close();
}

// Returns false if the record can't be opened or has no usable channels. A failing trailer check
// or overview doesn't make it fail: the record then opens with the trailer taken as last, or
// without curves.
bool RecordReader::Open(const std::wstring& folder, const std::wstring& name, bool withPreview)
{
    const bool flag = withPreview;
    m_preview.Clear();
    m_option = flag;
    const int code = ProjectRecorder::Open(folder, name);
    if (code != 0) {
        appLog.WriteFormatted(0, L"RecordReader::Open: %s cannot be opened (%d)", name, code);
        return false;
    }
    const k6120::RecordInfo& info = GetHeader().info;
    if (!RecordFormat::IsSane(info) || RecordFormat::GetChannelCount(info) == 0) {
        appLog.WriteFormatted(0, L"RecordReader::Open: %s has no playable layout", name);
        Close();
        return false;
    }
    m_info = ToSourceRecordInfo(info);
    m_trailerFirst = false;
    // The trailer position is read off the first block. This must come before ReloadPreview, which
    // passes m_trailerFirst on to the block decoder; a wrong position would shift each sample
    // read.
    if (ReopenData() == 0) {
        std::vector<std::uint8_t> first(RecordFormat::GetBlockSize(info));
        // The base class version is named on purpose: it returns 0 on success, while this class's
        // ReadData returns true.
        if (ProjectRecorder::ReadData(first.data(), static_cast<std::uint32_t>(first.size())) == 0) {
            m_trailerFirst = IsTrailerInFront(first, info.trailerSize);
        }
        ProjectRecorder::CloseData();
    }
    if (withPreview) {
        ReloadPreview();
    }
    return true;
}

// ---- the overview

void RecordReader::ReloadPreview()
{
    // An overview that already has entries is kept, so repeated calls don't restart its worker.
    if (m_preview.GetEntryCount() != 0) {
        return;
    }
    if (!m_preview.Load(this, m_trailerFirst)) {
        appLog.WriteFormatted(1, L"RecordReader::ReloadPreview: %s: %s", GetName(), m_preview.GetError());
    }
    std::lock_guard guard(m_selectionLock);
    // Selects the first AC curve. With 1 tacho and 2 DC entries that is index 3; without AC curves
    // the -1 is raised to 0, which GetEntry answers with null if the list is empty.
    m_selected = std::max(m_preview.GetFirstAcIndex(), 0);
}

void RecordReader::NextEntry()
{
    std::lock_guard guard(m_selectionLock);
    // Adding 1 on the left avoids subtracting from an unsigned count, which would wrap around for
    // an empty list. The selection stops at the last entry.
    if (static_cast<std::size_t>(m_selected) + 1 < m_preview.GetEntryCount()) {
        ++m_selected;
    }
}

void RecordReader::PreviousEntry()
{
    std::lock_guard guard(m_selectionLock);
    if (m_selected > 0) {
        --m_selected;
    }
}

int RecordReader::GetSelectedIndex() const
{
    std::lock_guard guard(m_selectionLock);
    return m_selected;
}

// Null if there are no entries. The pointer belongs to the overview and becomes invalid when that
// is cleared, so it shouldn't be kept across Open or Close.
RecordPreviewEntry* RecordReader::GetSelectedEntry()
{
    std::lock_guard guard(m_selectionLock);
    return m_preview.GetEntry(static_cast<std::size_t>(m_selected));
}

// The lock is held just while the index is read, so the scaling and its log calls run without it.
bool RecordReader::GetSelectedEntryScale(RecordEntryScale& scale) const
{
    return GetEntryScale(static_cast<std::size_t>(GetSelectedIndex()), scale);
}

// Works out factor, offset and unit for one curve from the edited settings. The scale is reset
// first, so a false return leaves the default values. For AC, a sensitivity of 100 mV per unit
// gives a factor of 0.01, and a stored 250 becomes 2.5.
bool RecordReader::GetEntryScale(std::size_t index, RecordEntryScale& scale) const
{
    scale = RecordEntryScale{};
    const RecordPreviewEntry* entry = m_preview.GetEntry(index);
    if (entry == nullptr) {
        return false;
    }
    const auto c = static_cast<std::size_t>(std::clamp(entry->channel, 0, 3));
    // A divisor of 0 (stored or edited) would give no usable curve: it counts as 1.
    auto divisor = [&](double value, const wchar_t* what) {
        if (value == 0.0 || !std::isfinite(value)) {
            appLog.WriteFormatted(1, L"RecordReader::GetSelectedEntryScale: %s: %s of channel %d is %g, taken as 1",
                                  GetName(), what, static_cast<int>(c) + 1, value);
            return 1.0;
        }
        return value;
    };
    switch (entry->kind) {
    case RecordPreviewEntry::Ac:
        // The overview holds the record's values, the sensor's voltage in mV: the user's
        // sensitivity (mV per unit) turns them into the unit.
        scale.factor = 1.0 / divisor(m_info.sensors[c].GetSensitivity(), L"the sensitivity");
        PrintUnitText(scale.unit, &m_info.sensors[c].unit);
        break;
    case RecordPreviewEntry::Dc:
        scale.factor = 1.0 / divisor(m_info.dcChannels[c].sensitivity, L"the DC scale");
        scale.offset = -static_cast<double>(m_info.dcChannels[c].offset);
        PrintUnitText(scale.unit, &m_info.dcChannels[c].unit);
        break;
    default: {
        // Stored speeds belong to the stored pulse count, so an edited count rescales them by the
        // ratio. Stored 1 and edited 2 give 0.5, halving the curve; an unedited count leaves just
        // the unit factor.
        const double stored = divisor(GetHeader().info.tacho.ppr, L"the stored pulses per revolution");
        const double edited = divisor(m_info.tacho.ppr, L"the pulses per revolution");
        scale.factor = GetSpeedUnitFactor() * (stored / edited);
        scale.unit = GetSpeedUnitText();
        break;
    }
    }
    return true;
}

widgets::RecPreviewReader& RecordReader::GetPreviewReader()
{
    // Created on first use and then reused, so callers get the same object for the life of this
    // reader.
    if (!m_previewReader) {
        m_previewReader = std::make_unique<RecordReaderPreview>(*this);
    }
    return *m_previewReader;
}

// ---- hooks

bool ReadRecordFirstBlock(const std::wstring& folder, const std::wstring& name, std::vector<double>& channel1)
{
    // Cleared before anything can fail, so a false return leaves no values from an earlier call.
    channel1.clear();
    RecordReader reader;
    // Opened without the overview, so no worker thread is started for a single block.
    if (!reader.Open(folder, name, false)) {
        return false;
    }
    const k6120::RecordInfo& info = reader.GetHeader().info;
    int first = -1;
    for (std::uint32_t c = 0; c < 4 && first < 0; ++c) {
        if (RecordFormat::IsChannelOn(info, c)) {
            first = static_cast<int>(c);
        }
    }
    const std::uint64_t blockSize = RecordFormat::GetBlockSize(info);
    if (first < 0 || blockSize == 0 || reader.GetBlockCount() == 0) {
        return false;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    if (reader.ReopenData() != 0 ||
        reader.ProjectRecorder::ReadData(block.data(), static_cast<std::uint32_t>(block.size())) != 0) {
        // Closes the data on the failure path as well, whether the reopening or the read failed.
        reader.ProjectRecorder::CloseData();
        return false;
    }
    reader.ProjectRecorder::CloseData();
    const std::size_t channels = RecordFormat::GetChannelCount(info);
    // Eight frames of 3 bytes per channel plus one closing byte. With two channels a group is 49
    // bytes, so frame 3 of group 1 starts at 49 + 18 = 67 after the data offset.
    const std::size_t groupSize = channels * 24 + 1;
    const std::size_t dataOffset = reader.IsTrailerFirst() ? info.trailerSize : 0;
    const double sensitivity = info.sensors[static_cast<std::size_t>(first)].GetSensitivity();
    // A sensitivity of 0 or a non-finite one would spoil the division below, so 1 is used and the
    // values stay in the record's own scale.
    const double perUnit = sensitivity != 0.0 && std::isfinite(sensitivity) ? sensitivity : 1.0;
    channel1.reserve(static_cast<std::size_t>(RecordFormat::GetSamplesPerBlock(info)));
    for (std::uint32_t g = 0; g < info.groupsPerBlock; ++g) {
        const std::uint8_t* p = block.data() + dataOffset + static_cast<std::size_t>(g) * groupSize;
        for (std::size_t frame = 0; frame < 8; ++frame) {
            // The first channel on is the first in each frame.
            const std::uint8_t* s = p + frame * channels * 3;
            std::int32_t code = static_cast<std::int32_t>(s[0] | (s[1] << 8) | (s[2] << 16));
            // Extends the 24-bit sign: code 0x800000 becomes 8388608 - 16777216 = -8388608.
            if ((code & 0x800000) != 0) {
                code -= 1 << 24;
            }
            channel1.push_back(static_cast<double>(code) * RECORD_FULL_SCALE / 8388607.0 / perUnit);
        }
    }
    return true;
}

std::vector<utils::HookRegistration> RegisterRecordReaderHooks()
{
    std::vector<utils::HookRegistration> registrations;
    registrations.push_back(widgets::FindPlayedRecordHook().Register([]() -> widgets::RecPreviewReader* {
        // The cast gives null both when no record is found and when it is of another type, and the
        // hook then answers null.
        auto* reader = dynamic_cast<RecordReader*>(GetInstrument().FindRecord());
        return reader != nullptr ? &reader->GetPreviewReader() : nullptr;
    }));
    registrations.push_back(SetRecordSamplesReader(&ReadRecordFirstBlock));
    return registrations;
}

// Hands out the editable copy in m_info, not the stored header. Changes show up in the next
// GetEntryScale; channels above 3 give null.
SensorSettings* RecordReader::GetAcChannel(std::uint32_t channel)
{
    return channel < 4 ? &m_info.sensors[channel] : nullptr;
}

DcSensorSettings* RecordReader::GetDcChannel(std::uint32_t channel)
{
    return channel < 4 ? &m_info.dcChannels[channel] : nullptr;
}

bool RecordReader::IsAcChannelOn(std::uint32_t channel) const { return channel < 4 && m_info.acOn[channel] != 0; }

void RecordReader::GetRecordStartTime(platform::FileTime& time, std::int32_t& bias) const
{
    time = m_info.setupTime;
    bias = m_info.setupBias;
}

bool RecordReader::ReadData(std::uint8_t* buffer, std::uint32_t length)
{
    // Turns the base class's code, where 0 means success, into true.
    return ProjectRecorder::ReadData(buffer, length) == 0;
}

}  // namespace k6120
