/*
 * Plays a stored signal through the ring and reading loop of a live source, with the file's header
 * standing in for a device's answers. A shared base handles the ring, the end of the file and the
 * stop, and calls small hooks that the record and WAV variants fill in. Configure takes the reader
 * from the slot and copies its header; StartTransfer then restarts the reader and begins filling
 * the ring, and GetBlock drains it. Reading is stopped before the reader is closed or restarted,
 * since the loop uses it too.
 */
#include "sources/SignalSourceRec.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"

#include <filesystem>

// Divides all 2s and 3s out of the ratio and accepts it if 1 is left. From 48000, 8000 gives 6,
// then 3, then 1: true; 9600 gives 5: false; 44100 leaves a remainder and is refused before the
// loops.
bool IsRateDividedBy2And3(std::uint32_t sourceRate, std::uint32_t rate)
{
    if (rate == 0 || sourceRate % rate != 0) {
        return false;
    }
    std::uint32_t factor = sourceRate / rate;
    while (factor % 2 == 0) {
        factor /= 2;
    }
    while (factor % 3 == 0) {
        factor /= 3;
    }
    return factor == 1;
}

// ---- PlaybackSource

PlaybackSource::~PlaybackSource() = default;

bool PlaybackSource::HasAcChannel(int channel) const
{
    // The range test comes first because a negative channel cast to size_t would index far outside
    // the array.
    return channel >= 0 && channel < RECORD_AC_CHANNELS && GetHeader().acOn[static_cast<std::size_t>(channel)] != 0;
}

bool PlaybackSource::HasDcChannel(int channel) const
{
    return channel >= 0 && channel < RECORD_DC_CHANNELS && GetHeader().dcOn[static_cast<std::size_t>(channel)] != 0;
}

bool PlaybackSource::HasTacho(int index) const { return index == 0 && GetHeader().tachoOn != 0; }

bool PlaybackSource::IsRateReachable(std::uint32_t rate) const
{
    return IsRateDividedBy2And3(GetHeader().sampleRate, rate);
}

bool PlaybackSource::IsSampleRateSupported(std::uint32_t rate) const { return rate == GetHeader().sampleRate; }

std::uint32_t PlaybackSource::GetDefaultSampleRate() const { return GetHeader().sampleRate; }

// Nothing is opened here: with a reader present, the variant's Disconnect puts the source back to
// idle, and StartTransfer starts the reader later.
bool PlaybackSource::Connect()
{
    if (!HasReader()) {
        ReportError(SOURCE_STATUS_NO_FILE);
        return false;
    }
    Disconnect();
    return true;
}

bool PlaybackSource::SetSetup(const DeviceSetup& setup)
{
    SetSetupCopy(setup);
    return CheckChannels(setup);
}

bool PlaybackSource::StopTransfer()
{
    // Raised before the loop is stopped, so GetBlock hands out nothing more even if blocks are
    // still queued in the ring.
    m_transferStopped = true;
    StopReadingLoop();
    return true;
}

bool PlaybackSource::GetBlock(const std::uint8_t*& block, std::uint32_t& length)
{
    if (m_transferStopped) {
        return false;
    }
    if (!SignalSource::GetBlock(block, length)) {
        return false;
    }
    // Called only for a block really handed out, so the reader can tell what was consumed from
    // what was merely read ahead.
    OnBlockTaken();
    return true;
}

bool PlaybackSource::StartRing()
{
    const int size = RecordFormat::GetBlockSize(GetHeader());
    if (size <= RECORD_TRAILER_BYTES) {
        ReportError(SOURCE_STATUS_FILE_START);
        return false;
    }
    const auto blockSize = static_cast<std::uint32_t>(size);
    AllocRing(blockSize, 15 * blockSize, 0, 0);
    // Cleared before reading starts, because GetBlock refuses while it is set, as it is from
    // construction and after each stop.
    m_transferStopped = false;
    return StartReading();
}

// Without the loop flag a failed read counts as the end of the data. With it, the reader is
// rewound and tried once more; a second failure is a read error, so a file without one whole block
// cannot loop forever.
bool PlaybackSource::ReadBlock(std::uint8_t* block, std::uint32_t length)
{
    if (ReadNext(block, length)) {
        return true;
    }
    if (!m_loop) {
        SetEndOfData();
        return false;
    }
    if (RewindReader() && ReadNext(block, length)) {
        return true;
    }
    SetReadError();
    return false;
}

// ---- SignalSourceRec

SignalSourceRec::~SignalSourceRec()
{
    // The reading thread calls ReadNext of this class, so it must end while the object is still
    // whole.
    StopReading();
    // The slot owns the reader and may have dropped it (a kind change) before the source goes.
    if (m_reader != nullptr && GetModule() != nullptr &&
        dynamic_cast<RecordPlayback*>(GetModule()->record.get()) == m_reader) {
        m_reader->Stop();
    }
}

std::wstring SignalSourceRec::GetKindText() const
{
    return m_reader != nullptr ? m_reader->GetRecordPath() : std::wstring{};
}

bool SignalSourceRec::IsTrailerFirst() const { return m_reader != nullptr && m_reader->IsTrailerFirst(); }

void SignalSourceRec::GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                                   std::int32_t& bias2) const
{
    SignalSource::GetStartTime(time, bias, time2, bias2);
    if (m_reader != nullptr && !globals.currentTimeInRecords) {
        m_reader->GetRecordStartTime(time, bias);
    }
}

bool SignalSourceRec::Configure(ModuleSlot* slot)
{
    // Dropped first, so that a failure below leaves HasReader false and Connect reports the
    // missing file.
    m_reader = nullptr;
    if (!SignalSource::Configure(slot)) {
        return false;
    }
    m_reader = dynamic_cast<RecordPlayback*>(slot->record.get());
    if (m_reader == nullptr) {
        return false;
    }
    GetHeader() = m_reader->GetRecordInfo();
    // The record holds what the front-end's filters gave; its own filters are asked for apart.
    GetHeader().coefficientFiles = slot->recordCoefficientFiles;
    SetName(L"Rec");
    return true;
}

bool SignalSourceRec::Disconnect()
{
    StopReading();
    if (m_reader != nullptr) {
        m_reader->Stop();
    }
    return true;
}

bool SignalSourceRec::StartTransfer(int skipCount)
{
    StopReading();
    if (m_reader == nullptr) {
        ReportError(SOURCE_STATUS_FILE_START);
        return false;
    }
    m_reader->Stop();
    if (!m_reader->StartPlayback(skipCount)) {
        ReportError(SOURCE_STATUS_FILE_START);
        return false;
    }
    // Comes last because it starts reading at once, and the reader must already stand at its start
    // block.
    return StartRing();
}

bool SignalSourceRec::ReadNext(std::uint8_t* block, std::uint32_t length)
{
    return m_reader->ReadNextBlock(block, length);
}

bool SignalSourceRec::RewindReader() { return m_reader->Rewind(); }

void SignalSourceRec::OnBlockTaken() { m_reader->AdvancePosition(); }

// ---- SignalSourceWav

SignalSourceWav::~SignalSourceWav() { StopReading(); }

std::wstring SignalSourceWav::GetKindText() const
{
    if (!m_wav) {
        return {};
    }
    return platform::Utf8ToWide(std::filesystem::path(platform::WideToUtf8(m_wav->GetFileName())).filename().string());
}

void SignalSourceWav::GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                                   std::int32_t& bias2) const
{
    SignalSource::GetStartTime(time, bias, time2, bias2);
    if (m_wav) {
        m_wav->GetFileTime(time, bias);
    }
}

bool SignalSourceWav::Configure(ModuleSlot* slot)
{
    m_wav.reset();
    if (!SignalSource::Configure(slot)) {
        return false;
    }
    // Shares ownership with the slot, unlike the record's raw pointer, so the file object lives on
    // here even if the slot lets go of it.
    m_wav = std::dynamic_pointer_cast<RecordWav>(slot->wav);
    if (!m_wav) {
        return false;
    }
    RecordInfo& header = GetHeader();
    header = m_wav->GetHeader();
    // The sensors the user set for the slot's channels (the slot forwards them to the file).
    for (std::uint32_t c = 0; c < RECORD_AC_CHANNELS; ++c) {
        if (const k6120::SensorSettings* sensor = m_wav->GetAcChannel(c)) {
            header.sensors[c] = *sensor;
        }
    }
    SetName(L"Wav");
    return true;
}

bool SignalSourceWav::Disconnect()
{
    StopReading();
    if (m_wav) {
        m_wav->Close();
    }
    return true;
}

bool SignalSourceWav::StartTransfer(int)
{
    StopReading();
    if (!m_wav) {
        ReportError(SOURCE_STATUS_FILE_START);
        return false;
    }
    m_wav->Close();
    if (!m_wav->Start()) {
        ReportError(SOURCE_STATUS_FILE_START);
        return false;
    }
    return StartRing();
}

bool SignalSourceWav::ReadNext(std::uint8_t* block, std::uint32_t length) { return m_wav->ReadBlock(block, length); }

bool SignalSourceWav::RewindReader() { return m_wav->Rewind(); }

void SignalSourceWav::OnBlockTaken() { m_wav->OnBlockTaken(); }
