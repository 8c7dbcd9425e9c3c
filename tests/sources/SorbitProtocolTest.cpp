/*
 * Checks the Sorbit packet builders, parsers and text formatters on bytes in memory, without a
 * socket or a sensor. Requests are built and then read back as 32-bit words at fixed offsets;
 * answers are put together by hand and given to the parsers. Most packets open with a 16-byte
 * header of key, command, parameter and payload length, which is why many offsets below are
 * written as 16 plus a multiple of 4. The tests share only the small helpers at the top and no
 * state, so their order does not matter.
 */
#include "sources/SorbitPool.hpp"
#include "sources/SorbitProtocol.hpp"
#include "storage/SampleEncoder.hpp"
#include "utils/UtilsError.hpp"
#include "utils/XorChecksum.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a packet from whole words, 4 bytes each, so four words make exactly one header.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    SorbitPacket packet;
    for (const auto w : words) {
        packet.Word(w);
    }
    return packet.Data();
}

// The line breaks are dropped, and a final one would not add an empty line, so a test that cares
// about the end of the text must check it separately.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Copies the bytes, because the offset need not be aligned for a 32-bit read. The caller must make
// sure that offset + 4 lies within the data.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t w;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}

}  // namespace

// A case either returns a header or throws, and errorPart decides which is expected.
TEST(SorbitProtocolTest, CheckPacketCases)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool anyCommand;
        const wchar_t* errorPart;  // null: no error
        SorbitHeader expected;
    };
    const Case cases[] = {
        {"answer", Words({SORBIT_KEY_WORD, 0x81, 7, 212}), false, nullptr, {SORBIT_KEY_WORD, 0x81, 7, 212}},
        {"wrong command", Words({SORBIT_KEY_WORD, 0x80, 0, 0}), false, L"sorbit udp CheckPacket CMD_PARAM: wrong cmd 0x80 (expected 0x81)", {}},
        {"wrong key", Words({0x12345678, 0x81, 0, 0}), false, L"sorbit udp: CheckPacket CMD_PARAM: wrong key 0x12345678", {}},
        {"any command", Words({SORBIT_KEY_WORD, 0xDEAD, 1, 2}), true, nullptr, {SORBIT_KEY_WORD, 0xDEAD, 1, 2}},
        {"ten bytes", [] {
             // Three words cut to 10 bytes leave half of the parameter, FF FF. An incomplete word
             // reads as 0, not as 0xFFFF, and so does the missing length.
             auto b = Words({SORBIT_KEY_WORD, 0x81, 0xFFFF});
             b.resize(10);
             return b;
         }(), false, nullptr, {SORBIT_KEY_WORD, 0x81, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SorbitReader reader(c.bytes);
        try {
            const SorbitHeader h = CheckPacket(reader, L"sorbit udp", L"CMD_PARAM", SORBIT_KEY_WORD, 0x81, c.anyCommand);
            // Reached only if nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.errorPart, nullptr);
            EXPECT_EQ(h.key, c.expected.key);
            EXPECT_EQ(h.command, c.expected.command);
            EXPECT_EQ(h.parameter, c.expected.parameter);
            EXPECT_EQ(h.length, c.expected.length);
            // The reader must stand behind the header, where the payload starts, even when the
            // packet was shorter than that.
            EXPECT_EQ(reader.Position(), 16u);
        } catch (const utils::UtilsError& error) {
            // Has to stop the test here, as the search below must not be given a null pointer.
            ASSERT_NE(c.errorPart, nullptr) << "unexpected error";
            EXPECT_NE(error.GetText(L"|").find(c.errorPart), std::wstring::npos);
        }
    }
}

// Compares single lines of the document by index, including their indentation, which mixes spaces
// and tabs.
TEST(SorbitProtocolTest, DeviceDocumentFollowsTemplate)
{
    const std::string text = BuildDeviceDocument(123456, 1005, "lotus");
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(text.back(), '}');
    // The firmware number is split into thousands and remainder, three digits each: 1005 gives 001
    // and 005.
    EXPECT_EQ(lines[4], "            \"FirmwareVersion_rw\": \"001.005\",");
    EXPECT_EQ(lines[5], "            \"SerialNumber_rw\": 123456,");
    EXPECT_EQ(lines[6], "            \"Password_w\": \"lotus\",");
    EXPECT_EQ(lines[10], "\t\t\t\"HighPassFilter_rw\": true,");
    EXPECT_EQ(FormatFirmware(2015), "002.015");

    const auto packet = BuildDocumentPacket(text);
    EXPECT_EQ(WordAt(packet, 0), SORBIT_DOCUMENT_KEY_WORD);
    EXPECT_EQ(WordAt(packet, 4), 5u);
    // The header carries the length of the text alone, without its own 16 bytes.
    EXPECT_EQ(WordAt(packet, 12), text.size());
    EXPECT_EQ(packet.size(), 16 + text.size());

    // A password cannot break out of its string.
    const auto hostile = Lines(BuildDeviceDocument(1, 0, "a\"b\\c\n"));
    EXPECT_EQ(hostile[6], "            \"Password_w\": \"a\\\"b\\\\c\\u000a\",");
    EXPECT_EQ(MaskPassword(text, "lotus").find("lotus"), std::string::npos);
}

TEST(SorbitProtocolTest, PacketSizesAndWords)
{
    const std::uint32_t channels[] = {0, 1, 2};
    const auto config = BuildConfigurationPacket(65536, channels);
    // 16 header bytes plus 36 words: 11 fixed words, 8 for each of the 3 channels and 1 at the
    // end.
    EXPECT_EQ(config.size(), 160u);
    EXPECT_EQ(WordAt(config, 12), 144u);
    EXPECT_EQ(WordAt(config, 16), 640u);
    EXPECT_EQ(WordAt(config, 16 + 8 * 4), 65536u);
    EXPECT_EQ(WordAt(config, 16 + 10 * 4), 3u);
    // Values are stored by column, not by channel: words 11 to 13 hold the three channel numbers,
    // so word 13 is the last of them.
    EXPECT_EQ(WordAt(config, 16 + 13 * 4), 2u);                 // last channel number
    // Skips four columns of three words, 11 + 12 = 23, to reach the first word of the fifth
    // column.
    EXPECT_EQ(WordAt(config, 16 + (11 + 3 * 4) * 4), 0x3F800000u);  // f32 1.0 column
    EXPECT_EQ(WordAt(config, config.size() - 4), 1u);

    const auto get = BuildGetDocumentPacket("lotus");
    EXPECT_EQ(get.size(), 144u);
    // The length word is 0 although a 128-byte password field follows the header, so it cannot be
    // used to find the packet's size.
    EXPECT_EQ(WordAt(get, 12), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(get.data() + 16)), "lotus");
    // A password longer than the field keeps the field's final zero.
    EXPECT_EQ(BuildGetDocumentPacket(std::string(300, 'x')).back(), 0);

    const auto start = BuildScanStart(8192);
    EXPECT_EQ(start.size(), 52u);
    EXPECT_EQ(WordAt(start, 12), 36u);
    EXPECT_EQ(WordAt(start, 16), 8192u);
    // The discovery request has only three words and so lacks the four-word header that the scan
    // commands carry.
    EXPECT_EQ(BuildDiscoveryRequest(), Words({1, 1, 0}));
    EXPECT_EQ(BuildScanStop(), Words({SORBIT_KEY_WORD, 4, 2, 0}));
}

// Builds a complete answer by hand: 57 words or 228 bytes, which is the 16-byte header plus the
// 212 given in its length word.
TEST(SorbitProtocolTest, DiscoveryAnswerLinksToSender)
{
    SorbitPacket answer;
    answer.Word(SORBIT_KEY_WORD).Word(0x81).Word(0).Word(212);
    // The reported address takes one word per number. The port word has a bit set above the lower
    // 16, and only those may count: 0x10000 + 4711 must give 4711.
    answer.Word(10).Word(9).Word(9).Word(9).Word(0x10000 + 4711).Word(77);
    for (std::uint32_t i = 0; i < 15; ++i) {
        // The third parameter is the channel count and gets a plausible 3; the others have
        // distinct values.
        answer.Word(i == 2 ? 3 : 100 + i);
    }
    for (int i = 0; i < 12; ++i) {
        answer.Float(0.0f);
    }
    answer.Word(15);
    for (int i = 0; i < 6; ++i) {
        // Rising values reveal a shifted read: index 5 must be 1.5 * 6 = 9.0.
        answer.Float(1.5f * static_cast<float>(i + 1));
    }
    for (int i = 0; i < 12; ++i) {
        answer.Float(0.0f);
    }
    answer.Word(16);
    ASSERT_EQ(answer.Data().size(), SORBIT_DISCOVERY_ANSWER_BYTES);

    SorbitDeviceInfo info;
    std::uint32_t id = 0;
    ASSERT_TRUE(ParseDiscoveryAnswer(answer.Data(), "192.168.137.40", info, id));
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(info.address, "192.168.137.40");
    EXPECT_EQ(info.reportedAddress, "10.9.9.9");
    EXPECT_EQ(info.port, 4711);
    EXPECT_EQ(info.ChannelCount(), 3u);
    EXPECT_FLOAT_EQ(info.channelFullScale[5], 9.0f);
    EXPECT_EQ(info.param16, 16u);

    auto shorter = answer.Data();
    // One missing byte must refuse the answer as a whole and leave the caller's info unchanged.
    shorter.pop_back();
    SorbitDeviceInfo untouched;
    EXPECT_FALSE(ParseDiscoveryAnswer(shorter, "1.2.3.4", untouched, id));
    EXPECT_TRUE(untouched.address.empty());
}

// The words are raw 32 bits whose meaning depends on their position: unsigned, float or signed.
TEST(SorbitProtocolTest, BatteryStatusText)
{
    std::array<std::uint32_t, SORBIT_BATTERY_WORDS> words{};
    words[0] = 2015;
    const float relative = 87.9f;
    // Word 7 holds the bits of a float, so they are copied; an assignment would convert 87.9 to
    // the integer 87.
    std::memcpy(&words[7], &relative, 4);
    // A negative number travels as two's complement and must be printed as -51, not as a value
    // above four billion.
    words[16] = static_cast<std::uint32_t>(-51);
    const std::string six = FormatBatteryStatus(6, words);
    EXPECT_EQ(six.rfind("cmdBatteryStatusDone: _CmdParam = 6 (no power down), firmwareVersion = 2015, ", 0), 0u);
    EXPECT_NE(six.find("remainingRelativeCap = 87.9, "), std::string::npos);
    EXPECT_NE(six.find("wiFi_RSSI = -51, "), std::string::npos);
    EXPECT_NE(FormatBatteryStatus(7, words).find("_CmdParam = 7 (automatic power down!!!), "), std::string::npos);
}

TEST(SorbitProtocolTest, ReadBackDocumentLines)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    // The number in brackets is jsoncpp's type of the value: 0 null, 1 integer, 3 real, 4 string.
    // HighPassFilter_rw is missing from the second document and therefore reads as null, type 0.
    const Case cases[] = {
        {"values",
         R"({"Device":[{"WiFiPowerSaving_rw":false,"PreciseAccelerometer_rw":true,"HighPassFilter_rw":false,"MonitorState_rw":3}]})",
         {"", "WiFiPowerSaving_rw off", "PreciseAccelerometer_rw 1", "HighPassFilter_rw 0", "MonitorState_rw 3"}},
        {"wrong types",
         R"({"Device":[{"WiFiPowerSaving_rw":1,"PreciseAccelerometer_rw":"yes","MonitorState_rw":1.5}]})",
         {"", "WiFiPowerSaving_rw not bool (1)", "PreciseAccelerometer_rw not bool (4)", "HighPassFilter_rw not bool (0)",
          "MonitorState_rw not int (3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeReadBackDocument(c.text), c.lines);
    }
    // "Device" as an object: each member is "not found" with jsoncpp's reason.
    const auto object = DescribeReadBackDocument(R"({"Device":{"WiFiPowerSaving_rw":true}})");
    // One leading entry and four members, which is why the loop starts at 1.
    ASSERT_EQ(object.size(), 5u);
    for (std::size_t i = 1; i < object.size(); ++i) {
        EXPECT_NE(object[i].find(" not found ("), std::string::npos) << object[i];
    }
    const auto broken = DescribeReadBackDocument("{\"Device\": [");
    // Text that cannot be parsed gives a single error line and no member lines.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].rfind("error while parsing json ", 0), 0u);
}

// Converts a packet of one channel, 36 bytes of header and status followed by 8192 floats, into a
// block of encoded samples, tacho bytes and trailer.
TEST(SorbitProtocolTest, DataPacketFillsOneBlock)
{
    const std::array<std::uint8_t, 4> acOn{1, 0, 0, 0};
    const std::array<double, 4> scale{2.0, 1.0, 1.0, 1.0};
    const k6120::SampleEncoderPcm encoder(13800.0, 3);
    std::vector<std::uint8_t> packet(DataPacketBytes(1));
    ASSERT_EQ(packet.size(), 32804u);
    const std::uint32_t status = 0x1234;
    std::memcpy(packet.data() + 16, &status, 4);
    // The scale divides: 1000 / 2.0 = 500. The last sample becomes -15000, past the encoder's
    // limit of 13800.
    const float first = 1000.0f;   // → 500 in the block
    const float last = -30000.0f;  // beyond full scale: clipped
    std::memcpy(packet.data() + 9 * 4, &first, 4);
    std::memcpy(packet.data() + packet.size() - 4, &last, 4);

    std::array<std::uint8_t, 16> trailer{'K', 'M', '7'};
    // The filler 0xEE makes a byte that the conversion leaves out visible, such as the tacho byte,
    // which must be 0.
    std::vector<std::uint8_t> block(25616, 0xEE);
    ASSERT_TRUE(ConvertDataPacket(packet, acOn, scale, encoder, trailer, block.data(), 25616));
    std::array<std::uint8_t, 3> expected{};
    std::uint8_t overload = 0;
    encoder.EncodeDouble(500.0, expected.data(), overload);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
    EXPECT_EQ(block[24], 0);  // tacho byte of the first group
    encoder.EncodeDouble(-15000.0, expected.data(), overload);
    // Counts back from the end: 16 trailer bytes, one tacho byte and the 3 bytes of the last
    // sample.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + 25616 - 16 - 1 - 3));
    // The low byte of the status word 0x1234.
    EXPECT_EQ(block[25616 - 16 + 3], 0x34);
    // The last trailer byte is the XOR of the 15 before it, so it must be computed after the
    // status byte has been entered.
    EXPECT_EQ(block[25616 - 1], XorChecksum(block.data() + 25616 - 16, 15));
    EXPECT_EQ(block[25616 - 16], 'K');

    struct Case {
        const char* name;
        std::size_t packetBytes;
        std::uint32_t length;
    };
    // Packet and block sizes must match the active channels exactly, so even a larger block is
    // refused. The 2-byte block is shorter than the trailer, so subtracting 16 from its length
    // would wrap around.
    const Case failing[] = {
        {"block one byte longer", packet.size(), 25617},
        {"block too short", packet.size(), 25615},
        {"tiny block", packet.size(), 2},
        {"packet one word short", packet.size() - 4, 25616},
        {"packet of two channels", DataPacketBytes(2), 25616},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> p(c.packetBytes);
        std::vector<std::uint8_t> b(c.length + 1);
        EXPECT_FALSE(ConvertDataPacket(p, acOn, scale, encoder, trailer, b.data(), c.length));
    }
}

TEST(SorbitProtocolTest, BroadcastAddress)
{
    EXPECT_EQ(BroadcastAddressOf("192.168.137.1", "255.255.255.0"), "192.168.137.255");
    EXPECT_EQ(BroadcastAddressOf("10.1.2.3", "255.255.0.0"), "10.1.255.255");
    EXPECT_EQ(BroadcastAddressOf("10.1.2", "255.255.0.0"), "");
    EXPECT_EQ(BroadcastAddressOf("10.1.2.300", "255.255.0.0"), "");
}
