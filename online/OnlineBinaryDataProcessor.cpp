/*
 * Turns one bit of a digital input word into a one-value reading for each binary data buffer. Add
 * checks a buffer and prepares its header, Bind then gives the buffers without a condition their
 * cell and log, and ProcessAll passes each new word to Process. A reading held back by a condition
 * or a button is still written, with the reason in its status. The button handlers only set atomic
 * fields, which the next Process looks at.
 */
#include "online/OnlineBinaryDataProcessor.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "storage/FileTimes.hpp"
#include "units/DateText.hpp"
#include "utils/DurationMs.hpp"
#include "utils/Logger.hpp"

#include <cfloat>
#include <mutex>

namespace {

constexpr std::uint32_t CONDITION_BITS =
    OnlineBinaryDataProcessor::STATUS_CONDITION | OnlineBinaryDataProcessor::STATUS_SPEED_CONDITION;

}  // namespace

OnlineBinaryDataProcessor::OnlineBinaryDataProcessor(k6120::DataBuffer* buffer) : m_buffer(buffer) {}

// On success result is 0 and the list owns the processor, which keeps a plain pointer to the
// buffer, so the buffer must outlive it. Failed channel checks give 2; a null buffer leaves result
// untouched.
bool OnlineBinaryDataProcessor::Add(List& list, k6120::DataBuffer* buffer, int& result)
{
    if (buffer == nullptr) {
        return false;
    }
    // The input must be one of the instrument's (its channel list).
    const std::uint8_t channel = buffer->GetLiveSettings().block.binaryInput.channel;
    std::vector<std::wstring> findings;
    if (!buffer->GetLiveSettings().CheckAgainstChannels(*GetInstrument().MakeChannelList(0), findings)) {
        result = 2;
        return false;
    }
    buffer->Clear();
    auto processor = std::make_unique<OnlineBinaryDataProcessor>(buffer);
    // The channel is taken modulo 32 to keep the shift in range: channel 3 gives mask 8, and 33
    // would give 2.
    processor->m_inputMask = 1U << (channel & 31U);
    // The header of every reading: one value of the binary kind. Bytes not named stay 0.
    k6120::BlockHeader& h = processor->m_header;
    h = k6120::BlockHeader{};
    h.linearValues = 0;
    h.pointId = buffer->GetPointId();
    h.speedUnit = 13;
    h.lineCount = 1;
    h.dataBytes = 1;
    h.status = STATUS_CONDITION;
    // Starting as if held back by a condition makes Process mark the first reading that gets
    // through.
    h.blocked = 1;
    processor->m_buttonMask = buffer->GetOnlineFields().buttonMask;
    result = 0;
    list.push_back(std::move(processor));
    return true;
}

bool OnlineBinaryDataProcessor::IsMaster() const { return m_buffer != nullptr && m_buffer->GetCondition() != nullptr; }

void OnlineBinaryDataProcessor::Bind(List& list, IOnlineInterface* online, const CellNameTable& cellNames)
{
    for (const auto& processor : list) {
        // 2 is neither of the states 0 and 1 that Process stores, so it stands for no reading yet.
        processor->m_lastState = 2;
        processor->m_cell.reset();
        processor->m_cellLog = nullptr;
        k6120::DataBuffer* buffer = processor->m_buffer;
        if (online == nullptr || buffer == nullptr || processor->IsMaster()) {
            continue;
        }
        {
            std::lock_guard guard(buffer->Mutex());
            auto& values = buffer->GetThresholdValues();
            values.resize(1);
        }
        processor->m_cell = online->CreateCell(*buffer, *processor, cellNames.GetName(buffer->GetPointId()));
        if (processor->m_cell) {
            processor->m_cellLog = processor->m_cell->GetLogger();
        }
    }
}

// Buffers with a condition are processed on every call, the others only when firstReading is set.
void OnlineBinaryDataProcessor::ProcessAll(List& list, std::uint32_t bits, bool firstReading, std::uint64_t readTime,
                                           std::int32_t bias)
{
    for (const auto& processor : list) {
        if (firstReading || processor->IsMaster()) {
            processor->Process(bits, readTime, bias);
        }
    }
}

void OnlineBinaryDataProcessor::Log(const wchar_t* format, std::uint64_t time)
{
    if (m_cellLog != nullptr) {
        m_cellLog->WriteFormatted(0, format, utils::FileTimeToText(platform::FileTime{time}));
    }
}

void OnlineBinaryDataProcessor::Process(std::uint32_t bits, std::uint64_t readTime, std::int32_t bias)
{
    if (m_buffer == nullptr) {
        return;
    }
    // The first reading after one held back by a condition is marked.
    m_header.blocked = (m_header.status & CONDITION_BITS) != 0 ? 1 : 0;
    // The checks run in order and the first that holds back decides the status: linked condition,
    // the buffer's own status, then the button.
    std::uint32_t status = 0;
    std::uint32_t flags = 0;
    if (m_buffer->CheckLinked(false, false, flags)) {
        status |= flags;
        Log(L"%s; blocked by condition", readTime);
    } else if (flags = 0; m_buffer->CheckStatus(false, false, flags)) {
        status |= flags;
        Log(L"%s; blocked by treshold id", readTime);
    } else if (m_buttonMask == 0) {
        Log(L"%s; started", readTime);
    } else if (!m_oneReading.load()) {
        if ((IsAllReadingsActive() & m_buttonMask) == 0) {
            status |= STATUS_BUTTON;
            Log(L"%s; blocked by control button", readTime);
        }
    }
    // Cleared on every pass, even when a condition held the reading back, so a press never carries
    // over to a later one.
    m_oneReading = false;
    const std::uint8_t state = (bits & m_inputMask) != 0 ? 1 : 0;
    m_header.timeStamp = readTime;
    m_header.startTime = readTime;
    m_header.modulePosition = bias;
    m_header.status = status;
    // The mark waits for the first reading without condition bits: held, held, free, free gives
    // blocked 0, 0, 1, 0.
    if ((status & CONDITION_BITS) != 0) {
        m_header.blocked = 0;
    }
    {
        // State, header and threshold value change under one lock, so a reader holding the mutex
        // sees them from the same reading. The cell is told after the lock is released.
        std::lock_guard guard(m_buffer->Mutex());
        if (auto* binary = dynamic_cast<k6120::DataBufferBinary*>(m_buffer)) {
            binary->State() = state;
        }
        m_buffer->SetBlockHeader(m_header, true, true);
        if (m_cell) {
            auto& values = m_buffer->GetThresholdValues();
            values.resize(std::max<std::size_t>(values.size(), 1));
            values.front() = k6120::ThresholdValue{state != 0 ? DBL_MAX : 0.0, 0.0};
        }
    }
    if (m_cell) {
        m_cell->OnNewData();
        m_lastState = state;
    }
}

void OnlineBinaryDataProcessor::OnOneReadingButton()
{
    if (m_cellLog != nullptr) {
        m_cellLog->WriteFormatted(0, L"one reading button");
    }
    m_oneReading = true;
}

void OnlineBinaryDataProcessor::OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime)
{
    if (m_buttonMask == 0) {
        return;
    }
    // The end time is stored before the button because IsAllReadingsActive loads them the other
    // way round; otherwise a new press could be judged by the old end time.
    m_until = endTime;
    m_button = state;
    if (m_cellLog == nullptr) {
        return;
    }
    if (state != 0) {
        m_cellLog->WriteFormatted(0, L"all readings button %u (until %s)", state,
                                  k6120::FormatFileTime(platform::FileTime{endTime}));
    } else {
        m_cellLog->WriteFormatted(0, L"all readings button %u", state);
    }
}

// Returns the button bits still in force, which Process tests against its mask: state 5 lets mask
// 4 through but not mask 2. The end time is compared with local time, so it must be given as local
// file time.
std::uint32_t OnlineBinaryDataProcessor::IsAllReadingsActive()
{
    const std::uint32_t button = m_button.load();
    // All bits set in the end time: the button has no end.
    if (button != 0 && k6120::GetLocalFileTime().ticks > m_until.load()) {
        // Clearing the button here means the timeout is logged once, not at every later reading.
        m_button = 0;
        if (m_cellLog != nullptr) {
            m_cellLog->WriteFormatted(0, L"all readings button timeout");
        }
        return 0;
    }
    return button;
}
