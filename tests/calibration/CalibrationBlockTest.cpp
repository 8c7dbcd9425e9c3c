/*
 * Checks the arithmetic, byte layout and memory access of the calibration block, and the engine
 * that polls the front-end's status values. Gains and offsets are first computed from measured
 * values, then stored in a block that was read from the device, written back and examined on the
 * device's side by a Python script. The fixture puts a simulated front-end on the bus and collects
 * the headings of message boxes, since success and failure are reported there as well as in the
 * return value. The connection table and the instrument are global, so tests reset or set them up
 * before they connect.
 */
#include "calibration/CalibrationBlock.hpp"
#include "calibration/StatEngine.hpp"

#include "TestPaths.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using namespace calibblock;

TEST(CalibrationBlockTest, ConstantsAndOffsetsComeFromTheMeasuredValuesAndBadOnesAreRefused)
{
    struct Case {
        const char* name;
        double reference;
        double measured;
        // Empty where the pair has to be refused: a measured value of 0 or NaN, or a reference of
        // 0, gives no usable factor.
        std::optional<float> constant;
    } gains[] = {
        {"100 mV measured as 98", 100.0, 98.0, 1.0f / 0.98f},
        {"measured 40", 100.0, 40.0, 2.5f},
        {"measured 0", 100.0, 0.0, std::nullopt},
        {"no value", 100.0, std::nan(""), std::nullopt},
        {"reference 0", 0.0, 98.0, std::nullopt},
        {"battery 7.4 V on 57000", 7.4, StatBatteryVolts(57000), 0.995109f},
    };
    for (const Case& c : gains) {
        // The constant is reference / measured: 100 / 40 = 2.5, and 7.4 V against the 7.43637 V
        // that raw value 57000 stands for gives 0.995109.
        const auto got = GainConstant(c.reference, c.measured);
        // An ASSERT, because the comparison below dereferences both optionals and relies on their
        // being filled together.
        ASSERT_EQ(got.has_value(), c.constant.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.constant, 1e-6) << c.name;
        }
    }
    // %g keeps six significant digits, so 1.0204082 prints as 1.02041, the figure the Python check
    // further down compares with.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%g", static_cast<double>(*GainConstant(100.0, 98.0)));
    EXPECT_STREQ(printed, "1.02041");

    // The argument is in volts and one step is about 0.7355 mV: -10 mV / 0.7355 mV = -13.6, which
    // is cut towards zero to -13, not rounded to -14.
    EXPECT_EQ(OffsetSteps(-0.01), std::int16_t(-13));
    EXPECT_EQ(OffsetSteps(0.0), std::int16_t(0));
    EXPECT_EQ(OffsetSteps(24.0), std::int16_t(32632));
    // 24.2 V would be about 32904 steps, above the 32767 an int16 holds; 24.0 V at 32632 still
    // fits.
    EXPECT_FALSE(OffsetSteps(24.2).has_value()) << "beyond 16 bits it would wrap";
    EXPECT_FALSE(OffsetSteps(-24.2).has_value());
    EXPECT_FALSE(OffsetSteps(std::nan("")).has_value());

    CalibrationBlock block{};
    SetDcOffsetSteps(block, 1, -13);
    // Each channel's offset takes two bytes, high byte first, so channel 1 starts at +2 and -13 is
    // stored as 0xFFF3. Reading back gives millivolts: -13 steps of 0.7355 mV are -9.56 mV.
    EXPECT_EQ(block[DC_OFFSETS + 2], 0xFF);
    EXPECT_EQ(block[DC_OFFSETS + 3], 0xF3);
    EXPECT_EQ(GetDcOffsetSteps(block, 1), -13);
    EXPECT_NEAR(GetDcOffsetMv(block, 1), -9.561157, 1e-6);
}

// One simulated front-end on the bus behind the instrument's single hardware module.
class CalibrationMemoryTest : public ::testing::Test {
protected:
    // The table is cleared before the device joins the bus, so that a connection left by an
    // earlier test is not taken for this one. The module has to be of the Hardware kind, or the
    // calibration memory counts as absent.
    void SetUp() override
    {
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        GetInstrument().InitCnt(1, 1);
        GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
        // The outcome heads its box.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring&, int) {
            shown.push_back(heading);
            return BOX_OK;
        });
    }
    void TearDown() override { SignalSourceHw::ResetConnectionTableForTest(); }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    utils::HookRegistration boxes;
    // Headings in the order the boxes appeared; the message texts are dropped.
    std::vector<std::wstring> shown;
    km7test::TempDir dir;
};

TEST_F(CalibrationMemoryTest, TheWrittenBlockCarriesTheConstantsBigEndianAndItsCheckByte)
{
    // A pattern in which neighbouring bytes differ, so that a shifted or partial transfer shows
    // up, and bytes the setters leave alone can be recognised after the write.
    for (std::size_t i = 0; i < device->Calibration().size(); ++i) {
        device->Calibration()[i] = static_cast<std::uint8_t>(i * 7);
    }
    CalibrationBlock block{};
    ASSERT_TRUE(ReadCalibrationBlock(block));
    EXPECT_EQ(block, device->Calibration());
    SetAcConstant(block, 1, *GainConstant(100.0, 98.0));
    SetDcConstant(block, 0, 1.0f);
    SetDcOffsetSteps(block, 0, *OffsetSteps(-0.01));
    SetBatteryConstant(block, *GainConstant(7.4, StatBatteryVolts(57000)));
    ASSERT_TRUE(WriteCalibrationBlock(block));
    // Compares the whole list: one box for the write, and none from the successful read before it.
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Writing successful"});

    const auto file = dir / "block.bin";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(device->Calibration().data()), HW_CALIBRATION_SIZE);
    // Python decodes the bytes independently of the C++ getters. Big-endian floats are expected at
    // 14 (AC, channel 1), 50 (DC, channel 0) and 75 (battery), and the offset at 66. Byte 527 is
    // the XOR of the 527 bytes before it, which the write has to work out, as the pattern left 105
    // there. Byte 100 must still be 700 % 256 = 188.
    const std::string script =
        "import struct,sys,functools\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "assert len(b)==528\n"
        "assert abs(struct.unpack_from('>f',b,14)[0]-1.02041)<1e-5\n"
        "assert struct.unpack_from('>f',b,50)[0]==1.0\n"
        "assert struct.unpack_from('>h',b,66)[0]==-13 and b[66:68]==bytes([0xff,0xf3])\n"
        "assert abs(struct.unpack_from('>f',b,75)[0]-0.995109)<1e-6\n"
        "assert b[527]==functools.reduce(lambda a,c:a^c,b[:527],0)\n"
        "assert b[100]==(100*7)%256\n";
    const auto check = dir / "check.py";
    std::ofstream(check) << script;
    // A failed assert makes Python exit with a non-zero status, which is all that is looked at
    // here.
    EXPECT_EQ(std::system((km7test::Python3() + " " + check.string() + " " + file.string()).c_str()), 0);
}

TEST_F(CalibrationMemoryTest, AMemoryThatKeepsItsOldBytesIsAVerificationError)
{
    CalibrationBlock block{};
    ASSERT_TRUE(ReadCalibrationBlock(block));
    device->SetCalibrationReadOnly(true);
    // The block has to differ from the memory, as otherwise the unchanged bytes would compare
    // equal and the write would pass.
    SetAcConstant(block, 0, 1.25f);
    EXPECT_FALSE(WriteCalibrationBlock(block));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"Error while verification!");
}

TEST(CalibrationMemoryNoDeviceTest, NoInstrumentIsAReadError)
{
    SignalSourceHw::ResetConnectionTableForTest();
    std::vector<std::wstring> shown;
    // Declared after the list it captures by reference, so the registration is destroyed first.
    auto boxes = ShellMessageBoxHook().Register([&](const std::wstring& heading, const std::wstring& message, int) {
        shown.push_back(heading + L"|" + message);
        return BOX_OK;
    });
    GetInstrument().InitCnt(1, 1);
    GetInstrument().GetModule(0)->kind = SourceKind::Demo;
    CalibrationBlock block{};
    EXPECT_FALSE(ReadCalibrationBlock(block));
    // The box says why: the memory is the instrument's, and none is on USB.
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Error while reading flash!|No instrument is connected on USB: the memory "
                                               L"is the instrument's."});
    shown.clear();
    // The same read now gets past the check of the module kind and fails one step later, with its
    // own message.
    GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
    EXPECT_FALSE(ReadCalibrationBlock(block));
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Error while reading flash!|The instrument on USB did not answer."});
    ResetInstrumentForTest();
}

TEST(StatConversionTest, RawStatusValuesInTheirUnits)
{
    EXPECT_EQ(StatTemperatureText(14657), L"20.0 \u00B0C");
    // The raw word is shown in hex for both kinds of error, but 0xE12C is reported as an I2C error
    // and 0x9000 as a general one.
    EXPECT_EQ(StatTemperatureText(0xE12C), L"error I2C (0xe12c)");
    EXPECT_EQ(StatTemperatureText(0x9000), L"error (0x9000)");
    EXPECT_EQ(StatBatteryText(57000), L"7.44 V");
    EXPECT_NEAR(StatTachoFrequency(125829), 100.0001, 5e-5);
    // A period of 0 means no tacho signal and has to give 0 Hz rather than a division by zero.
    EXPECT_EQ(StatTachoFrequency(0), 0.0);
}

TEST_F(CalibrationMemoryTest, TheStatusEngineCountsAnswersAndReadsOnAcrossAChangedRequest)
{
    StatEngine engine;
    engine.SetRequest({0, 5.0f});
    ASSERT_TRUE(engine.Start());
    // Ends when enough answers have arrived, when the thread has died or after 30 s.
    // WaitForStop(5) serves as a pause that a stopping engine cuts short. The count is read once
    // more at the end because the loop may have ended for one of the other reasons.
    auto waitFor = [&](std::uint32_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine.GetValues().count < count && engine.IsAlive() && std::chrono::steady_clock::now() < until) {
            engine.WaitForStop(5);
        }
        return engine.GetValues().count >= count;
    };
    ASSERT_TRUE(waitFor(3)) << platform::WideToUtf8(engine.GetErrorText());
    const StatValues values = engine.GetValues();
    // The simulated front-end counts its answers in the battery field and puts ten times that
    // into the period.
    EXPECT_EQ(values.period, values.battery * 10u);
    engine.SetRequest({0, 6.0f});
    // Counting on from the snapshot shows that answers keep coming after the new request, without
    // a restart of the engine.
    ASSERT_TRUE(waitFor(values.count + 3));
    engine.SignalStop();
    engine.Stop();
    EXPECT_TRUE(engine.GetErrorText().empty()) << platform::WideToUtf8(engine.GetErrorText());
}

TEST_F(CalibrationMemoryTest, TheStatusEngineReadsTheValuesTheFrontEndReports)
{
    device->SetStatusPeriod(125829);
    device->SetBattery(57000);
    device->SetTemperatures(14657, 0xE12C);
    StatEngine engine;
    engine.SetRequest({1, 0.0f});
    ASSERT_TRUE(engine.Start());
    auto waitFor = [&](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done(engine.GetValues()) && engine.IsAlive() && std::chrono::steady_clock::now() < until) {
            engine.WaitForStop(5);
        }
        return done(engine.GetValues());
    };
    ASSERT_TRUE(waitFor([](const StatValues& v) { return v.count > 0; })) << platform::WideToUtf8(engine.GetErrorText());
    StatValues values = engine.GetValues();
    EXPECT_EQ(values.period, 125829u);
    EXPECT_EQ(values.battery, 57000u);
    EXPECT_EQ(values.tempIn, 14657u);
    EXPECT_EQ(values.tempOut, 0xE12Cu);
    EXPECT_NEAR(StatTachoFrequency(values.period), 100.0001, 1e-4);
    // Values changed while the engine reads arrive with the next answers.
    {
        // The engine is reading meanwhile. Both setters run under the bus lock so that they belong
        // to one change; the wait below looks at tempOut only, and the checks of period and tempIn
        // rely on having arrived with it.
        std::lock_guard lock(bus.Lock());
        device->SetStatusPeriod(0);
        device->SetTemperatures(0x7FFF, 15000);
    }
    ASSERT_TRUE(waitFor([](const StatValues& v) { return v.tempOut == 15000; }));
    values = engine.GetValues();
    EXPECT_EQ(values.period, 0u);
    EXPECT_EQ(values.tempIn, 0x7FFFu);
    EXPECT_EQ(StatTachoFrequency(values.period), 0.0);
    engine.SignalStop();
    engine.Stop();
}

TEST(StatEngineNoDeviceTest, WithoutAnInstrumentTheThreadEndsAtOnceWithZeroValues)
{
    SignalSourceHw::ResetConnectionTableForTest();
    GetInstrument().InitCnt(1, 1);
    GetInstrument().GetModule(0)->kind = SourceKind::Hardware;
    StatEngine engine;
    // Start succeeds even without a device: connecting happens on the thread, so the failure shows
    // only in the error text once the thread has ended.
    ASSERT_TRUE(engine.Start());
    EXPECT_EQ(engine.WaitForStop(30'000), WaitResult::Stopped);
    EXPECT_EQ(engine.GetValues().count, 0u);
    EXPECT_EQ(engine.GetErrorText(), L"Error while connecting.");
}

}  // namespace
