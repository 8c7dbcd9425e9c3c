/*
 * Checks how a device description is filled from the global instrument, stored as a JSON document
 * named `info` in a folder, and read back. The tests shape the instrument with hooks and channel
 * counts, then look either at the fields that FillDeviceInfo sets or at the file that
 * WriteDeviceInfo leaves. Others build a DeviceInfo by hand and go through SaveIfChanged, Load and
 * Equals. The instrument is shared by the whole process, so the fixture resets it before and after
 * a test. The last test hands the written document to the external program jq.
 */
#include "instrument/DeviceInfo.hpp"
#include "instrument/Instrument.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInstrumentForTest(); }
    void TearDown() override { ResetInstrumentForTest(); }

    // A two-board instrument with two multiplexer steps and its texts.
    HookRegistration SetUpInstrument(bool virtualUse, int style, int port)
    {
        // Board and module counts are not set here: the caller has to call InitCnt itself, and the
        // multiplexer positions follow from those counts.
        Instrument& instrument = GetInstrument();
        instrument.SetSerialNumber(L"KM7-0042");
        instrument.SetProcessorName(L"Core\u2122 i5");
        // The lambdas capture by value, so they stay usable after the parameters of this function
        // are gone. Callers keep the returned registration in a local while they use the
        // instrument.
        return instrument.SetHooks({.IsVirtualUseWindow = [=] { return virtualUse; },
                                    .GetMultiplexerPort = [=] { return port; },
                                    .GetInterfaceStyle = [=] { return style; },
                                    .GetProgramVersion = [] { return std::wstring(L"3.1.7"); },
                                    .GetAppName = [](int app) { return "app" + std::to_string(app); }});
    }

    km7test::TempDir dir;
};

TEST_F(DeviceInfoTest, TypeFollowsModelVariantOrDesktopHardware)
{
    struct Case {
        const char* name;
        bool virtualUse;
        int style;
        std::uint32_t boards;
        int port;
        const char* type;
    };
    // On an instrument the interface style alone picks the name, whatever the boards and port in
    // these rows. On a desktop the style plays no part: one board with a multiplexer port gives
    // K1290, the other combinations K2095. Port -1 stands for no multiplexer, while port 0 is a
    // real one.
    const Case cases[] = {
        {"instrument, variant 0", false, 0, 1, -1, "KM7"},
        {"instrument, variant 1", false, 1, 1, -1, "KM7 II"},
        {"instrument, variant 2", false, 2, 2, 0, "KM9"},
        {"desktop, one board with multiplexer", true, 0, 1, 0, "K1290"},
        {"desktop, one board without multiplexer", true, 0, 1, -1, "K2095"},
        {"desktop, two boards with multiplexer", true, 1, 2, 3, "K2095"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row from a fresh instrument, so that the counts of the row before cannot
        // decide its type.
        ResetInstrumentForTest();
        auto hooks = SetUpInstrument(c.virtualUse, c.style, c.port);
        GetInstrument().InitCnt(c.boards, c.boards);
        DeviceInfo info;
        GetInstrument().FillDeviceInfo(info);
        EXPECT_EQ(info.type, c.type);
    }
}

TEST_F(DeviceInfoTest, FillsCountsAndTextsFromTheInstrument)
{
    auto hooks = SetUpInstrument(false, 0, -1);
    // Two boards and four modules: 4 / 2 gives the two multiplexer positions expected below. The
    // four channels on a board do not come from these numbers.
    GetInstrument().InitCnt(2, 4);
    DeviceInfo info;
    GetInstrument().FillDeviceInfo(info);
    EXPECT_EQ(info.serialNumber, "KM7-0042");
    EXPECT_EQ(info.firmware, "3.1.7");
    EXPECT_EQ(info.acChannelsOnBoard, 4);
    EXPECT_EQ(info.dcChannelsOnBoard, 4);
    EXPECT_EQ(info.boards, 2);
    EXPECT_EQ(info.mpx, 2);
    // The processor name was set as wide text; the trademark sign arrives here as its three UTF-8
    // bytes.
    EXPECT_EQ(info.cpu, "Core\xE2\x84\xA2 i5");
    EXPECT_EQ(info.hwVersion, "");
    EXPECT_EQ(info.charger, "");
    // The comparison covers the order as well, which is not ascending: app5 comes before app4, and
    // app8 before app7. The names come from the GetAppName hook.
    EXPECT_EQ(info.modules, (std::vector<std::string>{"app1", "app3", "app5", "app4", "app8", "app7", "app9",
                                                      "app11", "app12"}));
}

TEST_F(DeviceInfoTest, NoBoardsGiveNoMultiplexerPositions)
{
    GetInstrument().InitCnt(0, 0);
    DeviceInfo info;
    GetInstrument().FillDeviceInfo(info);
    EXPECT_EQ(info.boards, 0);
    EXPECT_EQ(info.mpx, 0);
    // Modules without boards would make the quotient 3 / 0; the result has to be 0 positions
    // instead.
    GetInstrument().InitCnt(0, 3);
    GetInstrument().FillDeviceInfo(info);
    EXPECT_EQ(info.mpx, 0);
}

TEST_F(DeviceInfoTest, WrittenOnceWhileTheHardwareStaysTheSame)
{
    auto hooks = SetUpInstrument(false, 0, -1);
    GetInstrument().InitCnt(2, 4);
    ASSERT_EQ(WriteDeviceInfo(dir.Wide()), DEVICE_INFO_OK);
    const fs::path file = dir / "info";
    ASSERT_TRUE(fs::exists(file));
    // Two days back is far more than the resolution of file times, so a rewrite shows as a changed
    // time even when the test runs within one clock tick.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(file, old);

    ASSERT_EQ(WriteDeviceInfo(dir.Wide()), DEVICE_INFO_OK);
    EXPECT_EQ(fs::last_write_time(file), old);

    // Six modules on two boards give 6 / 2 = 3 positions instead of 2. That one difference is
    // enough for the file to be written again.
    GetInstrument().InitCnt(2, 6);
    ASSERT_EQ(WriteDeviceInfo(dir.Wide()), DEVICE_INFO_OK);
    EXPECT_NE(fs::last_write_time(file), old);
    DeviceInfo read;
    ASSERT_EQ(read.Load(km7test::WidePath(file)), DEVICE_INFO_OK);
    EXPECT_EQ(read.mpx, 3);
}

TEST_F(DeviceInfoTest, RecordSurvivesTheDocument)
{
    DeviceInfo info;
    info.type = "KM9";
    // A quote and a backslash have to be escaped in JSON and restored on reading. The numbers
    // below differ from one another, so two swapped members would show.
    info.serialNumber = "S\"N\\1";
    info.firmware = "1.0";
    info.acChannelsOnBoard = 3;
    info.dcChannelsOnBoard = 2;
    info.boards = 1;
    info.mpx = 16;
    info.cpu = "\xC3\xA9lan";
    info.hwVersion = "B";
    info.charger = "C";
    info.modules = {"analyzer", "zdm"};
    ASSERT_EQ(info.SaveIfChanged(dir.Wide()), DEVICE_INFO_OK);
    DeviceInfo read;
    ASSERT_EQ(read.Load(km7test::WidePath(dir / "info")), DEVICE_INFO_OK);
    EXPECT_TRUE(read.Equals(info));
    // One module name fewer must break equality, which shows that the module list takes part in
    // the comparison.
    read.modules.pop_back();
    EXPECT_FALSE(read.Equals(info));
}

TEST_F(DeviceInfoTest, OldOrDamagedFilesAreRewritten)
{
    DeviceInfo info;
    info.type = "KM7";
    info.boards = 1;
    info.mpx = 2;
    const fs::path file = dir / "info";
    struct Case {
        const char* name;
        const char* content;
        int loadCode;
    };
    // Only text that cannot be parsed is an error. A document that parses but lacks a member, or
    // holds one of the wrong type, loads with DEVICE_INFO_OK and leaves that member at its
    // default: "Mpx":2.5 reads as 0.
    const Case cases[] = {
        {"no Mpx", R"({"About":{"Type":"KM7","SN":"","FW":""},"Hardware":{"Boards":1}})", DEVICE_INFO_OK},
        {"not JSON", "{\"About\": {", DEVICE_INFO_PARSE_ERROR},
        {"wrong member types", R"({"About":{"Type":7},"Hardware":{"Boards":"1","Mpx":2.5},"Modules":[1]})",
         DEVICE_INFO_OK},
        {"not an object", "[1,2,3]", DEVICE_INFO_OK},
        {"empty", "", DEVICE_INFO_PARSE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllText(file, c.content);
        DeviceInfo old;
        // A value left over from earlier use: Load has to clear it, also when parsing fails, or
        // the old number would pass for one read from the file.
        old.mpx = 99;
        EXPECT_EQ(old.Load(km7test::WidePath(file)), c.loadCode);
        EXPECT_EQ(old.mpx, 0);
        EXPECT_FALSE(old.Equals(info));
        // The loaded record differs from `info` at least in mpx (0 against 2), so the content on
        // disk is replaced.
        ASSERT_EQ(info.SaveIfChanged(dir.Wide()), DEVICE_INFO_OK);
        DeviceInfo read;
        ASSERT_EQ(read.Load(km7test::WidePath(file)), DEVICE_INFO_OK);
        EXPECT_TRUE(read.Equals(info));
    }
    DeviceInfo missing;
    EXPECT_EQ(missing.Load(km7test::WidePath(dir / "none")), DEVICE_INFO_OPEN_ERROR);
}

TEST_F(DeviceInfoTest, FailedWriteIsReportedAndNothingIsWrittenWithoutAFolder)
{
    DeviceInfo info;
    info.type = "KM7";
    // Missing parent folders are not created; the open error reaches the caller through both entry
    // points.
    EXPECT_EQ(info.SaveIfChanged(km7test::WidePath(dir / "no" / "such")), DEVICE_INFO_OPEN_ERROR);
    EXPECT_EQ(WriteDeviceInfo(km7test::WidePath(dir / "no" / "such")), DEVICE_INFO_OPEN_ERROR);
    EXPECT_EQ(WriteDeviceInfo(L""), DEVICE_INFO_OK);
    // With no folder to join, the name would be relative and the document would land in the
    // working directory.
    EXPECT_FALSE(fs::exists("info"));
}

// Runs a command and gives its standard output; the exit status goes to `status`.
std::string RunCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // Callers expect status 0, so a pipe that could not be opened fails their check instead of
        // passing as empty output.
        status = -1;
        return out;
    }
    std::array<char, 256> buffer{};
    // fgets returns at most 255 characters at a time; a longer line arrives in pieces and is
    // joined again here.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        out += buffer.data();
    }
    // pclose gives the wait status, not the bare exit code: it is 0 when the command exited with
    // 0, but an exit code of 1 is not seen as 1.
    status = pclose(pipe);
    return out;
}

TEST_F(DeviceInfoTest, DocumentValidatesWithJq)
{
    // A machine without jq skips the test rather than failing it.
    if (std::system("jq --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "jq is not installed";
    }
    auto hooks = SetUpInstrument(true, 0, 0);
    // One board with port 0 on a desktop gives K1290, and 8 modules on 1 board give 8 positions;
    // both appear in the expected values at the end.
    GetInstrument().InitCnt(1, 8);
    ASSERT_EQ(WriteDeviceInfo(dir.Wide()), DEVICE_INFO_OK);
    const std::string file = (dir / "info").string();
    const std::string filter = std::string(KM7_TEST_DATA_DIR) + "/device_info.jq";

    int status = 0;
    // With -e, jq also exits with an error when the last result is false or null, so the status
    // and the printed text both carry the verdict.
    const std::string verdict = RunCommand("jq -e -f '" + filter + "' '" + file + "'", status);
    EXPECT_EQ(status, 0) << verdict;
    EXPECT_EQ(verdict, "true\n");

    const std::string values = RunCommand(
        "jq -c '[.About.Type, .About.SN, .About.FW, .Hardware.AcChannelsOnBoard, .Hardware.DcChannelsOnBoard, "
        ".Hardware.Boards, .Hardware.Mpx, .Hardware.Cpu, .Hardware.HwVersion, .Hardware.Charger, .Modules[0]]' '" +
            file + "'",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(values, "[\"K1290\",\"KM7-0042\",\"3.1.7\",4,4,1,8,\"Core\xE2\x84\xA2 i5\",\"\",\"\",\"app1\"]\n");
}

}  // namespace
