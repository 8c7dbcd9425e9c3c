#pragma once

#include "instrument/SorbitDevice.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k6120 {
class SampleEncoder;
}

// The bytes exchanged with a Sorbit wireless sensor: the UDP discovery request and answer, the
// command packets of the TCP link with their 16-byte header, the device document, and the data
// packets. Pure functions (bytes in, values or an error out) shared by the pool and the source.

// Marks a packet of this protocol ("SORB" as little-endian bytes); the document commands use
// the next value.
inline constexpr std::uint32_t SORBIT_KEY_WORD = 0x42524F53u;
inline constexpr std::uint32_t SORBIT_DOCUMENT_KEY_WORD = SORBIT_KEY_WORD + 1;

inline constexpr std::uint16_t SORBIT_DISCOVERY_PORT = 5000;
inline constexpr std::size_t SORBIT_HEADER_BYTES = 16;
inline constexpr std::size_t SORBIT_DISCOVERY_ANSWER_BYTES = 228;
inline constexpr std::size_t SORBIT_PASSWORD_FIELD_BYTES = 128;
inline constexpr std::uint32_t SORBIT_SAMPLES_PER_BLOCK = 8192;
inline constexpr int SORBIT_BATTERY_WORDS = 17;
// The most payload bytes an answer may announce: a device document or a sensor message is a few
// hundred bytes; anything past this is a broken or hostile peer, refused before allocating.
inline constexpr std::uint32_t SORBIT_MAX_ANSWER_BYTES = 65536;

// Command and answer codes.
enum SorbitCommand : std::uint32_t {
    SORBIT_CMD_CONFIGURATION_SET = 2,
    SORBIT_CMD_SCAN_SENSORS_START = 3,
    SORBIT_CMD_SCAN_SENSORS_STOP = 4,
    SORBIT_CMD_SET_CFG_FROM_JSON = 5,
    SORBIT_CMD_GET_CFG_TO_JSON = 6,
    SORBIT_CMD_BATTERY_STATUS_READ = 13,
    SORBIT_CMD_SCAN_SENSORS_READY = 0x73,
    SORBIT_CMD_PARAM_DONE = 0x81,
    SORBIT_CMD_CONFIGURATION_DONE = 0x82,
    SORBIT_CMD_BATTERY_STATUS_DONE = 0x8D,
    SORBIT_CMD_SET_CFG_FROM_JSON_DONE = 0x95,
    SORBIT_CMD_GET_CFG_TO_JSON_DONE = 0x96,
};

// Little-endian words read from a received buffer. A word past the end reads as 0 and the
// position still advances by 4, so a short answer never fails by itself.
class SorbitReader {
public:
    explicit SorbitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint32_t ReadWord();
    float ReadFloat();
    std::size_t Position() const { return m_position; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Packet builder: words appended as 4 little-endian bytes.
class SorbitPacket {
public:
    SorbitPacket& Word(std::uint32_t word);
    SorbitPacket& Float(float value);
    SorbitPacket& Bytes(std::span<const std::uint8_t> bytes);
    const std::vector<std::uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Header fields of a checked packet.
struct SorbitHeader {
    std::uint32_t key = 0;
    std::uint32_t command = 0;
    std::uint32_t parameter = 0;
    std::uint32_t length = 0;
};

// Reads the 16-byte header and checks key and (unless `anyCommand`) command. Throws
// utils::UtilsError naming the owner and the packet on a mismatch.
SorbitHeader CheckPacket(SorbitReader& reader, std::wstring_view owner, std::wstring_view packet,
                         std::uint32_t key, std::uint32_t command, bool anyCommand = false);

// ---- requests
std::vector<std::uint8_t> BuildDiscoveryRequest();
std::vector<std::uint8_t> BuildBatteryStatusRead();
// The device document text (14 lines) for a sensor id, firmware word and password.
std::string BuildDeviceDocument(std::uint32_t sensorId, std::uint32_t firmware, std::string_view password);
std::vector<std::uint8_t> BuildDocumentPacket(std::string_view document);
// `channels`: the sensor channel of each AC channel that is on, in channel order.
std::vector<std::uint8_t> BuildConfigurationPacket(std::uint32_t sampleRate, std::span<const std::uint32_t> channels);
// The 128-byte field holds at most 127 password bytes, so a zero always ends it.
std::vector<std::uint8_t> BuildGetDocumentPacket(std::string_view password);
std::vector<std::uint8_t> BuildScanStart(std::uint32_t samplesPerBlock);
std::vector<std::uint8_t> BuildScanStop();

// ---- answers
// The description of a 228-byte discovery answer whose header the caller has checked. The link
// goes to the sender's address (never to the one written in the payload) and the payload's TCP
// port; false (and nothing changed) for any other size.
bool ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram, const std::string& senderAddress,
                          SorbitDeviceInfo& info, std::uint32_t& sensorId);
// "firmware/1000.firmware%1000", each part zero-padded to three digits.
std::string FormatFirmware(std::uint32_t firmware);
// The text of the battery status log line.
std::string FormatBatteryStatus(std::uint32_t parameter, const std::array<std::uint32_t, SORBIT_BATTERY_WORDS>& words);
// The log lines (after the common prefix) of a device document read back from a sensor.
std::vector<std::string> DescribeReadBackDocument(std::string_view text);

// The text with every occurrence of the password replaced by "***" (log lines never show it).
std::string MaskPassword(std::string text, std::string_view password);

// One data packet for n channels: (8 + n + 8192 × n) words.
std::size_t DataPacketBytes(int channelCount);
// Converts a data packet into an instrument block: 1024 groups of 8 frames with a 3-byte code per
// channel and a tacho byte 0, then the 16-byte trailer (byte 3 = status, byte 15 = XOR of 0..14).
// False when the packet is not the expected size or the block is not exactly filled.
bool ConvertDataPacket(std::span<const std::uint8_t> packet, const std::array<std::uint8_t, 4>& acOn,
                       const std::array<double, 4>& channelScale, const k6120::SampleEncoder& encoder,
                       std::array<std::uint8_t, 16>& trailer, std::uint8_t* block, std::uint32_t length);
