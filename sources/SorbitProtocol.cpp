/*
 * Turns commands for the sensor into packets and turns its answers into values, log text and
 * instrument blocks. Requests are built by chaining words onto a SorbitPacket; answers are walked
 * front to back by a SorbitReader, so the order of the calls is the wire layout and a word added
 * or dropped shifts everything behind it. Because the reader yields zeros past the end instead of
 * failing, the two fixed-layout parsers compare the exact size before they read. Nothing is kept
 * between calls: results go into return values or the caller's buffers.
 */
#include "sources/SorbitProtocol.hpp"

#include "storage/SampleEncoder.hpp"
#include "utils/Format.hpp"
#include "utils/UtilsError.hpp"
#include "utils/XorChecksum.hpp"

#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>

std::uint32_t SorbitReader::ReadWord()
{
    std::uint32_t word = 0;
    // The position may already lie past the end, so it is compared first; otherwise the unsigned
    // subtraction would wrap to a huge remainder. With 6 bytes, the read at 4 finds 2 left and
    // gives 0, and the next one, at 8, stops at the first test.
    if (m_position <= m_bytes.size() && m_bytes.size() - m_position >= 4) {
        const std::uint8_t* p = m_bytes.data() + m_position;
        // Each byte is widened before its shift: a plain uint8_t would be promoted to signed int,
        // and a top byte of 0x80 or more would be shifted into the sign bit.
        word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    m_position += 4;
    return word;
}

// Takes the word's bit pattern as a 32-bit float, with no numeric conversion: 0x3F800000 becomes
// 1.0. Copying the bytes avoids the undefined behaviour of a pointer cast. Past the end it gives
// 0.0, as ReadWord gives 0.
float SorbitReader::ReadFloat()
{
    const std::uint32_t word = ReadWord();
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

SorbitPacket& SorbitPacket::Word(std::uint32_t word)
{
    // Lowest byte first, whatever the byte order of the host: 0x0102 is appended as 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        m_bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return *this;
}

SorbitPacket& SorbitPacket::Float(float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return Word(word);
}

SorbitPacket& SorbitPacket::Bytes(std::span<const std::uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Header: offset 0 key, 4 command, 8 parameter, 12 length (u32 each).
SorbitHeader CheckPacket(SorbitReader& reader, std::wstring_view owner, std::wstring_view packet, std::uint32_t key,
                         std::uint32_t command, bool anyCommand)
{
    SorbitHeader header;
    // The fields must be read in wire order. After success the reader stands at offset 16, ready
    // for the payload; after a wrong key it stands at 4, after a wrong command at 8. An empty
    // buffer reads as key 0 and so fails here for any nonzero expected key.
    header.key = reader.ReadWord();
    if (header.key != key) {
        throw utils::UtilsError(
            utils::Format(L"%s: CheckPacket %s: wrong key 0x%x (expected 0x%x)", std::wstring(owner),
                          std::wstring(packet), header.key, key),
            L"");
    }
    header.command = reader.ReadWord();
    if (!anyCommand && header.command != command) {
        throw utils::UtilsError(
            utils::Format(L"%s CheckPacket %s: wrong cmd 0x%x (expected 0x%x)", std::wstring(owner),
                          std::wstring(packet), header.command, command),
            L"");
    }
    header.parameter = reader.ReadWord();
    // Handed on as the peer sent it; no comparison with the bytes present or with a limit is made
    // here.
    header.length = reader.ReadWord();
    return header;
}

std::vector<std::uint8_t> BuildDiscoveryRequest()
{
    // Three bare words, 12 bytes, without the key word and 16-byte header of the command packets.
    // Data() refers into the temporary packet, but the return value is copied from it before the
    // temporary ends.
    return SorbitPacket().Word(1).Word(1).Word(0).Data();
}

std::vector<std::uint8_t> BuildBatteryStatusRead()
{
    // Parameter 6 is the value that FormatBatteryStatus reports as "no power down"; the final 0
    // says that no payload follows.
    return SorbitPacket().Word(SORBIT_KEY_WORD).Word(SORBIT_CMD_BATTERY_STATUS_READ).Word(6).Word(0).Data();
}

std::string FormatFirmware(std::uint32_t firmware)
{
    char text[32];
    // 2045 gives "002.045". The padding is a minimum width, so a larger first part is printed
    // whole: the highest word gives "4294967.295", which still fits the buffer.
    std::snprintf(text, sizeof text, "%03u.%03u", firmware / 1000u, firmware % 1000u);
    return text;
}

namespace {

void ReplaceFirst(std::string& text, std::string_view what, std::string_view with)
{
    const auto at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

// A JSON string literal of 8-bit text: quotes, backslashes and control bytes escaped, so a
// password cannot break the document.
std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control byte
        // test below; as unsigned they are copied through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string BuildDeviceDocument(std::uint32_t sensorId, std::uint32_t firmware, std::string_view password)
{
    std::string text = "{\n"
                       "    \"Device\": [\n"
                       "        {\n"
                       "            \"Name_rw\": \"SORBIT\",\n"
                       "            \"FirmwareVersion_rw\": \"##fw##\",\n"
                       "            \"SerialNumber_rw\": ##sn##,\n"
                       "            \"Password_w\": ##pw##,\n"
                       "            \"WiFiPowerSaving_rw\": true,\n"
                       "\t\t\t\"MonitorState_rw\": 0,\n"
                       "\t\t\t\"PreciseAccelerometer_rw\": true,\n"
                       "\t\t\t\"HighPassFilter_rw\": true,\n"
                       "        }\n"
                       "    ]\n"
                       "}";
    ReplaceFirst(text, "##sn##", std::to_string(sensorId));
    ReplaceFirst(text, "##fw##", FormatFirmware(firmware));
    // The password goes in last, so its own text is never searched for placeholders: a password
    // containing "##fw##" would otherwise receive the firmware text. Its marker stands without
    // quotes in the template because JsonString supplies them.
    ReplaceFirst(text, "##pw##", JsonString(password));
    return text;
}

std::vector<std::uint8_t> BuildDocumentPacket(std::string_view document)
{
    SorbitPacket packet;
    packet.Word(SORBIT_DOCUMENT_KEY_WORD).Word(SORBIT_CMD_SET_CFG_FROM_JSON).Word(0);
    packet.Word(static_cast<std::uint32_t>(document.size()));
    packet.Bytes({reinterpret_cast<const std::uint8_t*>(document.data()), document.size()});
    return packet.Data();
}

// Payload words: 640, six 0, 1, rate, 0, n, n channel numbers, seven columns of n words
// (f32 0, 0, 0, 1, 0, then u32 0, 0), and a final 1: 48 + 32 × n bytes.
std::vector<std::uint8_t> BuildConfigurationPacket(std::uint32_t sampleRate, std::span<const std::uint32_t> channels)
{
    const auto n = static_cast<std::uint32_t>(channels.size());
    SorbitPacket packet;
    // The length counts 12 fixed words (11 before the channel numbers, 1 at the end) and 8 words
    // per channel (its number and seven columns). Two channels give 28 words, 112 bytes. Any
    // change to the words below must be matched here.
    packet.Word(SORBIT_KEY_WORD).Word(SORBIT_CMD_CONFIGURATION_SET).Word(2).Word(48 + 32 * n);
    packet.Word(640);
    for (int i = 0; i < 6; ++i) {
        packet.Word(0);
    }
    packet.Word(1).Word(sampleRate).Word(0).Word(n);
    for (const std::uint32_t c : channels) {
        packet.Word(c);
    }
    // Stored column by column: all n values of one column come before the next column starts, not
    // one record per channel.
    for (const float column : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        for (std::uint32_t i = 0; i < n; ++i) {
            packet.Float(column);
        }
    }
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
        packet.Word(0);
    }
    packet.Word(1);
    return packet.Data();
}

std::vector<std::uint8_t> BuildGetDocumentPacket(std::string_view password)
{
    // Zero-filled first, so the bytes after a short password are defined, and the whole field is
    // sent whatever the password's length: the packet is always 16 + 128 = 144 bytes.
    std::array<std::uint8_t, SORBIT_PASSWORD_FIELD_BYTES> field{};
    std::memcpy(field.data(), password.data(), std::min(password.size(), field.size() - 1));
    return SorbitPacket()
        .Word(SORBIT_DOCUMENT_KEY_WORD)
        .Word(SORBIT_CMD_GET_CFG_TO_JSON)
        .Word(0)
        .Word(0)
        .Bytes(field)
        .Data();
}

std::vector<std::uint8_t> BuildScanStart(std::uint32_t samplesPerBlock)
{
    SorbitPacket packet;
    // The payload of 36 bytes is the block size and the eight zero words that follow it.
    packet.Word(SORBIT_KEY_WORD).Word(SORBIT_CMD_SCAN_SENSORS_START).Word(2).Word(36);
    packet.Word(samplesPerBlock);
    for (int i = 0; i < 8; ++i) {
        packet.Word(0);
    }
    return packet.Data();
}

std::vector<std::uint8_t> BuildScanStop()
{
    return SorbitPacket().Word(SORBIT_KEY_WORD).Word(SORBIT_CMD_SCAN_SENSORS_STOP).Word(2).Word(0).Data();
}

// Discovery answer after the header: offset 16 four address octets, 32 port, 36 serial number,
// 40 parameter words 0-14, 100 float block 1 (12), 148 parameter word 15, 152 six full-scale
// floats, 176 float block 2 (12), 224 parameter word 16.
bool ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram, const std::string& senderAddress,
                          SorbitDeviceInfo& info, std::uint32_t& sensorId)
{
    if (datagram.size() != SORBIT_DISCOVERY_ANSWER_BYTES) {
        return false;
    }
    // The 212 bytes after the header are 53 words: 4 address octets, port, serial number, 15 + 12
    // + 1 + 6 + 12 + 1. The loops below take their counts from the arrays of SorbitDeviceInfo, so
    // resizing one of those arrays moves every later field.
    SorbitReader reader(datagram.subspan(SORBIT_HEADER_BYTES));
    SorbitDeviceInfo parsed;
    std::array<std::uint32_t, 4> octets{};
    for (auto& octet : octets) {
        octet = reader.ReadWord();
    }
    parsed.reportedAddress = std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
                             std::to_string(octets[2]) + "." + std::to_string(octets[3]);
    parsed.address = senderAddress;
    // The port occupies a full word on the wire; only its low 16 bits are kept.
    parsed.port = static_cast<std::uint16_t>(reader.ReadWord() & 0xFFFFu);
    const std::uint32_t id = reader.ReadWord();
    for (auto& word : parsed.params) {
        word = reader.ReadWord();
    }
    for (auto& value : parsed.floats1) {
        value = reader.ReadFloat();
    }
    parsed.param15 = reader.ReadWord();
    for (auto& value : parsed.channelFullScale) {
        value = reader.ReadFloat();
    }
    for (auto& value : parsed.floats2) {
        value = reader.ReadFloat();
    }
    parsed.param16 = reader.ReadWord();
    info = std::move(parsed);
    sensorId = id;
    return true;
}

std::string FormatBatteryStatus(std::uint32_t parameter, const std::array<std::uint32_t, SORBIT_BATTERY_WORDS>& words)
{
    std::ostringstream out;
    // Keeps the decimal point and leaves out digit grouping, whatever global locale the program
    // has set.
    out.imbue(std::locale::classic());
    // The words carry mixed types: this one reinterprets the bits as a float, while asInt below
    // converts the value to signed, so 0xFFFFFFC4 is logged as -60.
    const auto asFloat = [&](int index) {
        float value;
        std::memcpy(&value, &words[static_cast<std::size_t>(index)], sizeof value);
        return value;
    };
    const auto asInt = [&](int index) { return static_cast<std::int32_t>(words[static_cast<std::size_t>(index)]); };
    out << "cmdBatteryStatusDone: _CmdParam = " << parameter
        << (parameter == 6 ? " (no power down), " : " (automatic power down!!!), ");
    out << "firmwareVersion = " << words[0] << ", ";
    out << "cellVoltage = " << asFloat(1) << ", ";
    out << "cellTemperature = " << asFloat(4) << ", ";
    out << "remainingAbsoluteCap = " << asFloat(5) << ", ";
    out << "timeToEmpty = " << asFloat(6) << ", ";
    out << "remainingRelativeCap = " << asFloat(7) << ", ";
    out << "timeToFull = " << asFloat(8) << ", ";
    out << "fullCapacity = " << asFloat(9) << ", ";
    out << "cycleCount = " << asInt(10) << ", ";
    out << "stateOfHealth = " << asInt(11) << ", ";
    out << "totalOperatingTime = " << asInt(12) << ", ";
    out << "wiFi_RSSI = " << asInt(16) << ", ";
    return out.str();
}

namespace {

// One member of the first device; jsoncpp raises for a document of another shape.
std::string DescribeMember(const Json::Value& root, const char* name, bool integer, bool onOffWords)
{
    try {
        // On a const value jsoncpp returns a null value for a missing key instead of inserting it,
        // so an absent member ends as "not bool (0)" or "not int (0)". The catch below serves
        // shapes that cannot be indexed this way, such as an array at the root.
        const Json::Value& device = root["Device"][0];
        const Json::Value& value = device[name];
        if (integer) {
            // The type test turns away a real such as 1.0, which isInt alone would accept; isInt
            // turns away integers outside the int range, for which asInt would raise.
            if ((value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt()) {
                return std::string(name) + " " + std::to_string(value.asInt());
            }
            return std::string(name) + " not int (" + std::to_string(static_cast<int>(value.type())) + ")";
        }
        if (value.type() != Json::booleanValue) {
            return std::string(name) + " not bool (" + std::to_string(static_cast<int>(value.type())) + ")";
        }
        if (onOffWords) {
            return std::string(name) + (value.asBool() ? " on" : " off");
        }
        return std::string(name) + (value.asBool() ? " 1" : " 0");
    } catch (const Json::Exception& error) {
        return std::string(name) + " not found (" + error.what() + ")";
    }
}

}  // namespace

// Gives five entries for a parsed document, the first of them empty, but a single entry with the
// parser's message and the whole received text when parsing fails.
std::vector<std::string> DescribeReadBackDocument(std::string_view text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // The parser reports ordinary syntax errors by returning false, but can also raise, for
    // example on too deep nesting; both ways end in the same error line.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception& error) {
        errors = error.what();
    }
    if (!parsed) {
        return {"error while parsing json " + errors + ", " + std::string(text)};
    }
    return {
        "",
        DescribeMember(root, "WiFiPowerSaving_rw", false, true),
        DescribeMember(root, "PreciseAccelerometer_rw", false, false),
        DescribeMember(root, "HighPassFilter_rw", false, false),
        DescribeMember(root, "MonitorState_rw", true, false),
    };
}

std::string MaskPassword(std::string text, std::string_view password)
{
    // An empty search text is found at every position, so the loop below would keep inserting
    // masks without end.
    if (password.empty()) {
        return text;
    }
    // The search resumes behind the inserted mask. With the password "*", "a*b" becomes "a***b"
    // and goes on at 4; resuming at the match would find the mask's own asterisks again and again.
    for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
        text.replace(at, password.size(), "***");
    }
    return text;
}

std::size_t DataPacketBytes(int channelCount)
{
    const auto n = static_cast<std::size_t>(channelCount);
    // Two channels give (8 + 2 + 16384) × 4 = 65576 bytes.
    return (8 + n + SORBIT_SAMPLES_PER_BLOCK * n) * 4;
}

// Data packet: a head of 8 + n words (word 4's low byte is the status), then 8192 frames of n
// f32 values. Block: 1024 groups of (8 frames × n × 3 bytes + tacho byte), then 16 trailer bytes.
bool ConvertDataPacket(std::span<const std::uint8_t> packet, const std::array<std::uint8_t, 4>& acOn,
                       const std::array<double, 4>& channelScale, const k6120::SampleEncoder& encoder,
                       std::array<std::uint8_t, 16>& trailer, std::uint8_t* block, std::uint32_t length)
{
    int n = 0;
    for (const std::uint8_t on : acOn) {
        n += on != 0 ? 1 : 0;
    }
    // Once the size matches, every read below stays inside the packet: 8 + n head words, then 1024
    // × 8 frames of n values. It also ties the packet to the channels switched on here.
    if (packet.size() != DataPacketBytes(n)) {
        return false;
    }
    SorbitReader reader(packet);
    for (int i = 0; i < 4; ++i) {
        reader.ReadWord();
    }
    const std::uint8_t status = static_cast<std::uint8_t>(reader.ReadWord() & 0xFFu);
    for (int i = 5; i < 8 + n; ++i) {
        reader.ReadWord();
    }
    const int width = encoder.BytesPerSample();
    std::uint32_t out = 0;
    for (int group = 0; group < 1024; ++group) {
        for (int frame = 0; frame < 8; ++frame) {
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // A channel that is off has no value in the packet, so it must be skipped without
                // reading; a read here would shift all later values. The scale is still looked up
                // by the channel's own index.
                if (acOn[channel] == 0) {
                    continue;
                }
                const double value = static_cast<double>(reader.ReadFloat()) / channelScale[channel];
                // Testing length against width first keeps the subtraction from wrapping.
                // Returning false from here on leaves a partly written block but an untouched
                // trailer.
                if (length < static_cast<std::uint32_t>(width) || out > length - static_cast<std::uint32_t>(width)) {
                    return false;
                }
                std::uint8_t overload = 0;
                encoder.EncodeDouble(value, block + out, overload);
                out += static_cast<std::uint32_t>(width);
            }
        }
        if (out >= length) {
            return false;
        }
        block[out++] = 0;  // no tacho input
    }
    // Exactly the trailer must remain. Two channels at 3 bytes need 1024 × (8 × 2 × 3 + 1) + 16 =
    // 50192 bytes; a longer block is refused as well as a shorter one.
    if (out + 16 != length) {
        return false;
    }
    // The status must be in place before the checksum, which covers bytes 0 to 14. Both are
    // written into the caller's trailer, whose other bytes are copied as they came.
    trailer[3] = status;
    trailer[15] = XorChecksum(trailer.data(), 15);
    std::memcpy(block + out, trailer.data(), trailer.size());
    return true;
}
