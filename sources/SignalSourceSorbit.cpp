/*
 * Drives one wireless sensor over a TCP link: it gets the sensor's address from a pool, sends
 * command packets, checks the answers, and then turns data packets into instrument blocks for the
 * ring. Connect opens the link, SetSetup copies the rate, channels and sensors, Setup configures
 * the device from them, and StartTransfer sizes the ring and starts reading; each step uses what
 * the earlier ones left behind. A failure on the link also resets the sensor's pool entry, so that
 * the next Connect depends on a fresh discovery and not on an old address.
 */
#include "sources/SignalSourceSorbit.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "sources/SorbitPool.hpp"
#include "storage/SampleEncoder.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/SampleRateSteps.hpp"
#include "utils/Socket.hpp"
#include "utils/UtilsError.hpp"

#include <cmath>
#include <cstring>
#include <exception>

namespace {

constexpr double SORBIT_FULL_SCALE = 13800.0;
constexpr std::uint32_t LINK_TIMEOUT_MS = 2000;
constexpr std::uint32_t RING_BYTES = 25000000;

}  // namespace

// Delegates with no pool object and then sets the flag, so the pool helpers go through the
// instrument at each call.
SignalSourceSorbit::SignalSourceSorbit(std::uint32_t sensorId) : SignalSourceSorbit(sensorId, nullptr)
{
    m_instrumentPool = true;
}

SignalSourceSorbit::SignalSourceSorbit(std::uint32_t sensorId, SorbitPoolControl* pool)
    : m_sensorId(sensorId),
      m_pool(pool),
      m_logName(utils::Format(L"Sorbit %u", sensorId)),
      m_encoder(std::make_unique<k6120::SampleEncoderPcm>(SORBIT_FULL_SCALE, 3)),
      m_devicePassword(platform::WideToUtf8(
          instrumentConfig.GetString(L"SORBIT", L"device password", platform::Utf8ToWide(DEFAULT_DEVICE_PASSWORD))))
{
    SetName(m_logName);
    appLog.WriteFormatted(0, L"SignalSourceSorbit %s: ctor", m_logName);
}

SignalSourceSorbit::~SignalSourceSorbit()
{
    appLog.WriteFormatted(0, L"SignalSourceSorbit %s: dtor", m_logName);
    // Reading ends first, because ReadBlock receives on the socket and OnReadingStop sends the
    // scan stop over it.
    StopReading();
    RemoveFromPool();
    m_socket.reset();
}

std::wstring SignalSourceSorbit::GetDeviceName() const
{
    return utils::Format(L"%s %u", texts::SignalSource.Wireless, m_sensorId);
}

std::wstring SignalSourceSorbit::GetDeviceVersion() const { return utils::Format(L"Sorbit_%u", m_sensorId); }

// Unlike HasAcChannel, this does not compare the serial number: any Sorbit sensor on source
// channel 1 or 2 qualifies.
bool SignalSourceSorbit::SupportsChannelOption(int channel) const
{
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr || channel < 0 || channel >= 4) {
        return false;
    }
    const auto& sensor = slot->channels.acSensors[static_cast<std::size_t>(channel)];
    return sensor.IsSorbit() && (sensor.sourceChannel == 1 || sensor.sourceChannel == 2);
}

// The slot decides: a channel is this source's if its sensor entry is a Sorbit one with this
// serial number, so the four channels can be split among several sensors.
bool SignalSourceSorbit::HasAcChannel(int channel) const
{
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr || channel < 0 || channel >= 4) {
        return false;
    }
    const auto& sensor = slot->channels.acSensors[static_cast<std::size_t>(channel)];
    return sensor.IsSorbit() && sensor.sourceSn == m_sensorId;
}

// Wider than IsSampleRateSupported, which admits three rates: here any rate passes that the
// decimation check accepts as derived from 131072. Zero is refused before that check sees it.
bool SignalSourceSorbit::IsRateReachable(std::uint32_t rate) const
{
    return rate > 0 && rate <= 131072 && IsDecimationRatioValid(131072, static_cast<int>(rate));
}

bool SignalSourceSorbit::IsSampleRateSupported(std::uint32_t rate) const
{
    return rate == 32768 || rate == 65536 || rate == 131072;
}

void SignalSourceSorbit::ResetInPool()
{
    if (m_instrumentPool) {
        GetInstrument().ResetSorbitDevice(m_sensorId);
    } else if (m_pool != nullptr) {
        m_pool->ResetDevice(m_sensorId);
    }
}

void SignalSourceSorbit::RemoveFromPool()
{
    if (m_instrumentPool) {
        GetInstrument().RemoveSorbitDevice(m_sensorId);
    } else if (m_pool != nullptr) {
        m_pool->RemoveDevice(m_sensorId);
    }
}

bool SignalSourceSorbit::FindInPool(std::int32_t& code)
{
    if (m_instrumentPool) {
        return GetInstrument().GetSorbitDevice(m_sensorId, m_deviceInfo, code);
    }
    return m_pool != nullptr && m_pool->GetDevice(m_sensorId, m_deviceInfo, code);
}

// The lookup fails until the pool has found the sensor, so a first call may well return false. The
// pool's code then goes to the status, which keeps missing Wi-Fi, a missing hotspot and a missing
// sensor apart. Without a pool, FindInPool leaves the preset code as it is.
bool SignalSourceSorbit::Connect()
{
    std::int32_t code = STATUS_STATE_DISCONNECTED;
    const bool found = FindInPool(code);
    if (found && OpenLink()) {
        return true;
    }
    if (GetStatus() != nullptr) {
        GetStatus()->SetConnectionCode(code);
    }
    return false;
}

bool SignalSourceSorbit::OpenLink()
{
    m_socket = std::make_unique<utils::Socket>(m_logName);
    try {
        const auto address = platform::SocketAddress::Parse(m_deviceInfo.address, m_deviceInfo.port);
        if (!address) {
            throw utils::UtilsError(utils::Format(L"SignalSourceSorbit %s: bad address %hs", m_logName, m_deviceInfo.address), L"");
        }
        m_socket->Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP);
        // Set before connecting: the send time-out also bounds the connect on Linux, so a sensor
        // that vanished does not hold the measuring loop for the system's minutes of retries.
        m_socket->SetOption(platform::SocketOption::ReceiveTimeoutMs, static_cast<int>(LINK_TIMEOUT_MS));
        m_socket->SetOption(platform::SocketOption::SendTimeoutMs, static_cast<int>(LINK_TIMEOUT_MS));
        m_socket->Connect(*address);
        return true;
    } catch (const utils::UtilsError&) {
        // Logged where it was raised.
    }
    // The failed socket must not stay, since SendPacket and ReceivePacket take a non-null m_socket
    // for an open link.
    m_socket.reset();
    ResetInPool();
    return false;
}

bool SignalSourceSorbit::Disconnect()
{
    if (!m_socket) {
        return true;
    }
    StopReading();
    appLog.WriteFormatted(0, L"SignalSourceSorbit %s: close", m_logName);
    m_socket.reset();
    appLog.WriteFormatted(0, L"SignalSourceSorbit %s: closed", m_logName);
    return true;
}

// Copies the slot's sensor settings so that BuildConfigurationPacket works from the state at this
// moment. Header and copies are updated even if the channel check then fails.
bool SignalSourceSorbit::SetSetup(const DeviceSetup& setup)
{
    SetSetupCopy(setup);
    GetHeader().ApplySetup(setup);
    if (ModuleSlot* slot = GetModule()) {
        for (std::size_t i = 0; i < m_sensorCopies.size(); ++i) {
            m_sensorCopies[i] = slot->channels.acSensors[i];
        }
    }
    return CheckChannels(setup);
}

bool SignalSourceSorbit::SendPacket(const std::vector<std::uint8_t>& bytes, const wchar_t* name)
{
    if (!m_socket) {
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: SendPacket %s: error", m_logName, name);
        return false;
    }
    try {
        m_socket->Send(bytes);
        appLog.WriteFormatted(-1, L"SignalSourceSorbit %s: SendPacket %s: ok", m_logName, name);
        return true;
    } catch (const utils::UtilsError&) {
        ResetInPool();
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: SendPacket %s: error", m_logName, name);
        return false;
    }
}

// Reads in two steps, because the payload's length is only known from the header. The parameter
// and length outputs are filled as soon as the header passes its check, so they may be set even if
// the call then fails. An answer of length 0 leaves the payload as the caller passed it.
bool SignalSourceSorbit::ReceivePacket(std::vector<std::uint8_t>& payload, const wchar_t* name, std::uint32_t key,
                                       std::uint32_t code, std::uint32_t* parameter, std::uint32_t* length,
                                       bool terminate)
{
    if (!m_socket) {
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: ReceivePacket %s: error", m_logName, name);
        return false;
    }
    try {
        std::array<std::uint8_t, SORBIT_HEADER_BYTES> head{};
        m_socket->ReceiveAll(head);
        SorbitReader reader(head);
        const SorbitHeader header = CheckPacket(reader, m_logName, name, key, code);
        if (parameter != nullptr) {
            *parameter = header.parameter;
        }
        if (length != nullptr) {
            *length = header.length;
        }
        // A peer's length is never trusted with an allocation: past the cap the link is dropped.
        if (header.length > SORBIT_MAX_ANSWER_BYTES) {
            throw utils::UtilsError(utils::Format(L"SignalSourceSorbit %s: ReceivePacket %s: length %u beyond %u",
                                                  m_logName, name, header.length, SORBIT_MAX_ANSWER_BYTES),
                                    L"");
        }
        if (header.length != 0) {
            // With terminate, a length of 10 gives 11 bytes: the first 10 are received and the
            // last stays 0.
            payload.assign(header.length + (terminate ? 1u : 0u), 0);
            m_socket->ReceiveAll(std::span<std::uint8_t>(payload.data(), header.length));
        }
        appLog.WriteFormatted(-1, L"SignalSourceSorbit %s: ReceivePacket %s: ok", m_logName, name);
        return true;
    } catch (const utils::UtilsError&) {
        ResetInPool();
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: ReceivePacket %s: error", m_logName, name);
        return false;
    }
}

std::string SignalSourceSorbit::PayloadText(const std::vector<std::uint8_t>& payload) const
{
    std::string text(payload.begin(), payload.end());
    const auto end = text.find('\0');
    if (end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

std::vector<std::uint8_t> SignalSourceSorbit::BuildDocumentPacket()
{
    const std::string text = BuildDeviceDocument(m_sensorId, m_batteryWords[0], m_devicePassword);
    appLog.WriteFormatted(-1, L"json config %hs", MaskPassword(text, m_devicePassword));
    return ::BuildDocumentPacket(text);
}

// Lists the sensor channels to scan in the order of the slot's AC channels, and switches off in
// the header those the device cannot serve. It must run before StartTransfer, because block size,
// packet size and conversion all follow from the header's channels.
std::vector<std::uint8_t> SignalSourceSorbit::BuildConfigurationPacket()
{
    RecordInfo& header = GetHeader();
    std::vector<std::uint32_t> channels;
    for (std::size_t i = 0; i < 4; ++i) {
        // Reset for switched-off channels too, so no scale from an earlier run remains.
        m_channelScale[i] = 1.0;
        if (header.acOn[i] == 0) {
            continue;
        }
        const auto& sensor = m_sensorCopies[i];
        const std::uint32_t c = sensor.sourceChannel;
        if (sensor.IsSorbit() && c < m_deviceInfo.ChannelCount() && c < SORBIT_CHANNEL_SLOTS) {
            channels.push_back(c);
            // The device's full scale over the sensor's own: 20 over 10 gives 2.0. ReadBlock
            // passes it on to the conversion.
            m_channelScale[i] = static_cast<double>(m_deviceInfo.channelFullScale[c]) / sensor.GetSorbitScale();
        } else {
            header.acOn[i] = 0;
        }
    }
    return ::BuildConfigurationPacket(header.sampleRate, channels);
}

// Runs four request and answer pairs in a fixed order and gives up at the first failure. The
// battery comes first because its first word goes into the device document.
bool SignalSourceSorbit::Setup()
{
    std::vector<std::uint8_t> payload;
    std::uint32_t parameter = 0;
    std::uint32_t length = 0;
    if (!SendPacket(BuildBatteryStatusRead(), L"CMD_BATTERY_STATUS_READ") ||
        !ReceivePacket(payload, L"CMD_BATTERY_STATUS_DONE", SORBIT_KEY_WORD, SORBIT_CMD_BATTERY_STATUS_DONE, &parameter,
                       nullptr, false)) {
        return false;
    }
    SorbitReader battery(payload);
    for (auto& word : m_batteryWords) {
        word = battery.ReadWord();
    }
    appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdBatteryStatusDone: %hs", m_logName,
                          FormatBatteryStatus(parameter, m_batteryWords));
    float relative;
    // The eighth word carries the bits of a float; memcpy reinterprets them without breaking the
    // aliasing rules.
    std::memcpy(&relative, &m_batteryWords[7], sizeof relative);
    // NaN, infinity and magnitudes from 1e9 up are dropped, because converting a float outside the
    // int32 range is undefined. A level of 87.9 is stored as 87.
    if (GetStatus() != nullptr && std::isfinite(relative) && std::fabs(relative) < 1e9f) {
        GetStatus()->SetBatteryLevel(static_cast<std::int32_t>(std::trunc(relative)));
    }

    // ReceivePacket does not touch the buffer for an empty answer, so it is cleared before the
    // next exchange; otherwise the previous answer would be read as this one.
    payload.clear();
    if (!SendPacket(BuildDocumentPacket(), L"CMD_SET_CFG_FROM_JSON") ||
        !ReceivePacket(payload, L"CMD_SET_CFG_FROM_JSON_DONE", SORBIT_DOCUMENT_KEY_WORD,
                       SORBIT_CMD_SET_CFG_FROM_JSON_DONE, &parameter, &length, true)) {
        return false;
    }
    if (length != 0) {
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdSetCfgFromJsonDone: %hs", m_logName,
                              MaskPassword(PayloadText(payload), m_devicePassword));
    }
    if (parameter != 0) {
        // A sensor that refused its configuration would measure with settings nobody chose.
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdSetCfgFromJsonDone: file validation error", m_logName);
        return false;
    }

    payload.clear();
    if (!SendPacket(BuildConfigurationPacket(), L"CMD_CONFIGURATION_SET") ||
        !ReceivePacket(payload, L"CMD_CONFIGURATION_DONE", SORBIT_KEY_WORD, SORBIT_CMD_CONFIGURATION_DONE, nullptr,
                       nullptr, false)) {
        return false;
    }

    payload.clear();
    if (!SendPacket(BuildGetDocumentPacket(m_devicePassword), L"CMD_GET_CFG_TO_JSON") ||
        !ReceivePacket(payload, L"CMD_GET_CFG_TO_JSON_DONE", SORBIT_DOCUMENT_KEY_WORD, SORBIT_CMD_GET_CFG_TO_JSON_DONE,
                       &parameter, nullptr, true)) {
        return false;
    }
    if (parameter != 0) {
        appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdGetCfgToJsonDone: password error", m_logName);
        return false;
    }
    // The document read back may contain the password, so each line is masked before it is logged.
    for (const std::string& line : DescribeReadBackDocument(PayloadText(payload))) {
        const std::string shown = MaskPassword(line, m_devicePassword);
        if (shown.empty()) {
            appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdGetCfgToJsonDone", m_logName);
        } else {
            appLog.WriteFormatted(0, L"SignalSourceSorbit %s: cmdGetCfgToJsonDone: %hs", m_logName, shown);
        }
    }
    return true;
}

bool SignalSourceSorbit::StartTransfer(int)
{
    m_trailer.fill(0);
    m_trailer[0] = 'K';
    m_trailer[1] = 'M';
    m_trailer[2] = '7';
    const RecordInfo& header = GetHeader();
    const auto blockLength = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(header));
    const auto samples = static_cast<std::uint32_t>(RecordFormat::GetBitCount(header));
    const std::uint32_t rate = GetSetupCopy().sampleRate;
    // The whole blocks in one second plus one, in bytes: at a rate of 65536 with 4096 samples per
    // block, 16 + 1 = 17 blocks. The ring is given this amount and its double.
    const std::uint32_t k = blockLength * (rate / samples + 1);
    AllocRing(blockLength, RING_BYTES, static_cast<std::int32_t>(k), static_cast<std::int32_t>(2 * k));
    return StartReading();
}

bool SignalSourceSorbit::StopTransfer()
{
    StopReadingLoop();
    return true;
}

// The ready answer has to be taken off the link here; otherwise ReadBlock would take its bytes for
// sample data.
bool SignalSourceSorbit::OnReadingStart()
{
    std::vector<std::uint8_t> payload;
    return SendPacket(BuildScanStart(SORBIT_SAMPLES_PER_BLOCK), L"CMD_SCAN_SENSORS_START") &&
           ReceivePacket(payload, L"CMD_SCAN_SENSORS_READY", SORBIT_KEY_WORD, SORBIT_CMD_SCAN_SENSORS_READY, nullptr,
                         nullptr, false);
}

// No answer is awaited and a failed send changes nothing here, as the run is over either way.
void SignalSourceSorbit::OnReadingStop() { SendPacket(BuildScanStop(), L"CMD_SCAN_SENSORS_STOP"); }

bool SignalSourceSorbit::ReadBlock(std::uint8_t* block, std::uint32_t length)
{
    if (!m_socket) {
        return false;
    }
    const RecordInfo& header = GetHeader();
    // The size follows from the header's channel count, so that must match the channel list the
    // sensor was given. With another count, packet boundaries would drift and samples would be
    // read from the wrong offsets.
    m_packet.resize(DataPacketBytes(RecordFormat::GetChannelCount(header)));
    try {
        // The reading flag goes along so that a stop can end a receive that is still waiting.
        m_socket->ReceiveAll(m_packet, 0, &ReadingFlag());
    } catch (const utils::UtilsError&) {
        // A stop that cut the receive short is no link failure.
        if (IsReading()) {
            ResetInPool();
        }
        return false;
    }
    return ConvertDataPacket(m_packet, header.acOn, m_channelScale, *m_encoder, m_trailer, block, length);
}
