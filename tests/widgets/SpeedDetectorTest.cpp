/*
 * Drives SpeedDetector from the measurements it is given to the speed and line frequency it hands
 * back, without a real measurement run. Small builders make measurement buffers, Prepare derives
 * the detection buffers from them, the Fill helpers write the blocks a measurement would deliver,
 * and Finish turns those blocks into values. Dialogs open inside these calls, so a test passes its
 * key-press steps to Script first; the steps log what they saw in the fixture's shown list, which
 * is then compared with the expected texts. Global units and the instrument's sensors are shared
 * state, set up before a test and put back after it.
 */
#include "widgets/SpeedDetector.hpp"

#include "DialogFixture.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DlgSelect.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

using namespace widgets;
using k6120::DataBuffer;

namespace {

// Channels of the one module: 0 a current clamp, 1 an accelerometer, 2 a proximity probe
// (displacement only), 3 a velocity sensor.
constexpr std::uint8_t CURRENT = 0, ACCELERATION = 1, DISPLACEMENT = 2, VELOCITY = 3;

// Makes a diagnosis measurement that carries no speed of its own. Prepare therefore has to take
// the speed from its given value, from the user or from a detection.
std::unique_ptr<DataBuffer> Verdix(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_VERDIX;
    settings.baseDataType = k6120::DATA_TYPE_VERDIX;
    // The defaults are loaded once the kind is known and before the channel is written, so that
    // they cannot overwrite the channel the test asks for.
    settings.LoadKindDefaults();
    settings.block.verdix.channel = channel;
    return k6120::MakeDataBuffer(settings, 10);
}

// A motor-current measurement; a value of 0 asks for its detection.
std::unique_ptr<DataBuffer> MotorCurrent(std::uint8_t channel, float lineFrequency, float speed)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_MCSA;
    settings.baseDataType = k6120::DATA_TYPE_MCSA;
    settings.LoadKindDefaults();
    settings.block.mcsa.channel = channel;
    // motorValue1 carries the line frequency and motorValue2 the speed. The tests also pass -1 for
    // a missing value, so anything not above 0 is expected to count as missing, not just 0.
    settings.block.mcsa.motorValue1 = lineFrequency;
    settings.block.mcsa.motorValue2 = speed;
    return k6120::MakeDataBuffer(settings, 11);
}

// A plain spectrum asks for neither value by itself. The tests use it as the counter-example, and
// together with forceSpeed as a measurement whose speed is wanted all the same.
std::unique_ptr<DataBuffer> Spectrum(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.baseDataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.channel = channel;
    return k6120::MakeDataBuffer(settings, 12);
}

// Fills a detection spectrum (1 Hz a line) with Hann-shaped peaks of the given heights over a
// low floor, as a measured block with the status.
void FillSpectrum(DataBuffer* buffer, const std::vector<std::pair<int, double>>& peaks, std::uint32_t status = 0)
{
    // A failing ASSERT leaves just this helper, and it needs a void return type to do so; the
    // calling test runs on. The lock taken below is released on such an early return too.
    auto* spectrum = dynamic_cast<k6120::DataBufferSpec*>(buffer);
    ASSERT_NE(spectrum, nullptr);
    // Held until the header is set, so that the resize, the values and the header that makes them
    // a block form one change under the buffer's mutex.
    std::lock_guard lock(buffer->Mutex());
    const int n = spectrum->GetLiveSettings().block.spectrum.lines;
    spectrum->ResizeWith(n, 0);
    auto& values = spectrum->Arrays().values;
    std::fill(values.begin(), values.begin() + n, 0.01);
    for (const auto& [line, height] : peaks) {
        values[static_cast<std::size_t>(line - 1)] = height / 2;
        values[static_cast<std::size_t>(line)] = height;
        values[static_cast<std::size_t>(line + 1)] = height / 2;
    }
    k6120::BlockHeader header;
    header.lineCount = n;
    header.averages = 1;
    // A non-zero status marks the block as faulty while its peaks stay in place, so a test can
    // show that the status alone decides the outcome.
    header.status = status;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
}

// A measured block of the speed measurement: its speed in Hz, 0 when no pulse came.
void FillSpeed(DataBuffer* buffer, double hz, std::uint32_t status = 0)
{
    // The cast is a check of the buffer's kind and nothing more. It catches a test that picks the
    // spectrum out of the detection list where it meant the tacho speed.
    ASSERT_NE(dynamic_cast<k6120::DataBufferStatic*>(buffer), nullptr);
    std::lock_guard lock(buffer->Mutex());
    k6120::BlockHeader header;
    header.speed = hz;
    header.averages = 1;
    header.status = status;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
}

// Gives the tests an instrument with four known sensors, fixed user units and a set of dialog
// steps. Enter, Box, Select and the like do nothing when called; they return a function that acts
// on whichever dialog is open when the script reaches it.
class SpeedDetectorTest : public dialogtest::DialogFixture {
protected:
    SpeedDetectorTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // Tests change the units in globals, so the whole structure is saved before the first
        // write and restored in TearDown. Otherwise one test's units would leak into the next.
        savedGlobals = globals;
        globals.unitsType = 0;
        globals.speedUnit = k6120::UNIT_ID_RPM;
        globals.frequencyUnit = k6120::UNIT_ID_HZ;
        // The user's units as the program's start-up hands them to the formatters.
        k6120::UnitsServices services = *k6120::GetUnitsServices();
        // Reads globals at the time of the call instead of capturing values, so a test may switch
        // a unit later. It must then reset the unit caches as well, as the CPM test does.
        services.readDisplaySettings = [] {
            k6120::DisplaySettings settings;
            settings.frequencyUnit = globals.frequencyUnit;
            settings.speedUnit = globals.speedUnit;
            return settings;
        };
        // The registration is kept in a member because it has to outlast SetUp; a local would end
        // before the test body starts.
        units.emplace(k6120::RegisterUnitsServices(services));
        // Comes after both the globals and the services are in place, so that whatever is cached
        // next is built from this test's units.
        k6120::ResetUserUnitCachesForTest();
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        // From here to the end of SetUp this local array hides the member of the same name, so the
        // emplace on the member has to stay above it.
        const k6120::Unit units[] = {k6120::UNIT_A, k6120::UNIT_G, k6120::UNIT_UM, k6120::UNIT_MM_S};
        // The array index is the channel number, so the order of the units must match the channel
        // constants: index 2 holds micrometres and is DISPLACEMENT. Adding a channel means
        // changing both places and the loop bound.
        for (std::uint32_t n = 0; n < 4; ++n) {
            k6120::SensorSettings sensor;
            sensor.unit = units[n];
            instrument.SetAcChannel(n, &sensor);
        }
    }
    void TearDown() override
    {
        // The instrument and the services registration go first, then the globals come back. The
        // caches are cleared after that, because clearing them earlier would allow them to be
        // refilled from the test's units.
        ResetInstrumentForTest();
        units.reset();
        globals = savedGlobals;
        k6120::ResetUserUnitCachesForTest();
        DialogFixture::TearDown();
    }

    // The open modal window of type T: the focus window or one of its parents.
    template <class T>
    T* Open()
    {
        // The keyboard focus may sit in a control inside the dialog, so the search climbs from
        // there to the nearest window of the wanted type. A null result means no such dialog
        // encloses the focus, and the steps assert on it.
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* found = dynamic_cast<T*>(w)) {
                return found;
            }
        }
        return nullptr;
    }
    std::function<void()> Typed(std::wstring text)
    {
        // The text is captured by value because the step runs long after the argument of Typed is
        // gone. The fixture itself is captured by pointer and must still exist then.
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Digits and upper-case letters have key codes equal to their character codes, so
                // '5' gives 0x35 and 'r' gives 0x52 through towupper. Minus and full stop do not
                // follow that rule and get their own codes. Other punctuation in a test text would
                // need a further case here.
                e.vk = c == L'-' ? 0xBD : c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The release carries no character; leaving the text in place would send it a
                // second time with the key-up event.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // The entry dialog open now: notes "heading|description", types the text and confirms it.
    std::function<void()> Enter(std::wstring text)
    {
        return [this, text] {
            auto* dialog = Open<CTextEditDlg>();
            ASSERT_NE(dialog, nullptr) << "no entry dialog";
            // Heading and description are read before the keys go out, since Return confirms the
            // dialog and the pointer should not be used after that.
            shown.push_back(L"entry " + dialog->HeadingDisplay().Text() + L"|" +
                            dialog->DescriptionDisplay().Text());
            // Typed only builds a step, so the second pair of parentheses runs it at once as part
            // of this one.
            Typed(text)();
            Key(gui::VK_RETURN)();
        };
    }
    std::function<void()> CancelEntry()
    {
        return [this] {
            ASSERT_NE(Open<CTextEditDlg>(), nullptr) << "no entry dialog";
            // Notes a fixed text without the heading, which is why the expected lists hold "entry
            // cancelled" where a confirmed entry would show its heading and description.
            shown.push_back(L"entry cancelled");
            Key(gui::VK_ESCAPE)();
        };
    }
    // The message box open now: notes "box heading|message" and closes it.
    std::function<void()> Box()
    {
        return [this] {
            // Unlike the entry and selection steps, this looks at the focus window itself and not
            // at its parents, so the message box must hold the focus directly.
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            ASSERT_NE(box, nullptr) << "no message box";
            shown.push_back(L"box " + box->HeadingText() + L"|" + box->MessageText());
            Key(gui::VK_RETURN)();
        };
    }
    // The speed selection open now: notes "select heading|row;row;...", then picks the row
    // (-1: cancels).
    std::function<void()> Select(int row)
    {
        return [this, row] {
            auto* dialog = Open<DlgSelectSpeed>();
            ASSERT_NE(dialog, nullptr) << "no speed selection";
            std::wstring rows;
            // Joins the rows with semicolons and no trailing one, so two peaks and the manual
            // entry read as "50;100;" followed by the manual entry text. Comparing the joined
            // string checks the number, order and formatting of the rows together.
            for (int i = 0; i < dialog->List().GetCellCount(); ++i) {
                std::wstring text;
                dialog->List().GetCellText(i, text);
                rows += (i == 0 ? L"" : L";") + text;
            }
            shown.push_back(L"select " + dialog->HeadingLabel().Text() + L"|" + rows);
            if (row < 0) {
                Key(gui::VK_ESCAPE)();
                return;
            }
            // Return confirms the selected row, so the selection has to come first. The row is not
            // checked against the list; a test has to name one that exists.
            dialog->List().Select(row, true);
            Key(gui::VK_RETURN)();
        };
    }

    // Hands out borrowed pointers in the same order. The owning vector must stay alive as long as
    // the detector may look at the measurements, which is why the tests declare it before the
    // detector.
    std::vector<DataBuffer*> Buffers(const std::vector<std::unique_ptr<DataBuffer>>& owned)
    {
        std::vector<DataBuffer*> list;
        for (const auto& b : owned) {
            list.push_back(b.get());
        }
        return list;
    }

    // What the steps saw, in the order the dialogs opened. It grows during a test, so loops over
    // several cases clear it at the start of a case.
    std::vector<std::wstring> shown;
    InstrumentGlobals savedGlobals;
    // Optional because the services are registered in SetUp, not when the fixture is constructed,
    // and because reset can end the registration at a chosen point of TearDown.
    std::optional<k6120::UnitsServicesRegistration> units;
};

// ---- what is missing and how it is got ------------------------------------------------------------

// The six options a detection spectrum fixes whatever the spectrum defaults hold, so that one
// plain block ends it: the legacy averaging count 1; no overlap, no extended averaging, no zoom,
// not the full spectrum, and a measured (not manually entered) value.
void ExpectFixedDetectionOptions(const k6120::DataCellTypeParam& s)
{
    EXPECT_EQ(s.block.spectrum.numAvgLegacy, 1u);
    EXPECT_EQ(s.block.spectrum.overlap, 0);
    EXPECT_EQ(s.block.spectrum.specAvgEx, 0);
    EXPECT_FALSE(s.block.spectrum.zoomSpectrum);
    EXPECT_FALSE(s.block.spectrum.fullSpectrum);
    EXPECT_EQ(s.subtype, 0);
}

// Runs Prepare over measurements with different sensors, given speeds and unit systems, and checks
// both its decision and the settings of the buffers it made. No block is filled here, so
// everything seen is the state before the detection run.
TEST_F(SpeedDetectorTest, PrepareDecidesWhatToDetectFromTheMeasurements)
{
    struct Case {
        const char* name;
        std::function<std::vector<std::unique_ptr<DataBuffer>>()> make;
        bool forceSpeed;
        k6120::ValueWithUnit given;
        int unitsType;
        bool speedNeeded, lineFrequencyNeeded;
        std::wstring notice;
        // The speed detection: 0 none, 6 the tacho speed, 4 a spectrum on the channel, in the unit, from Hz.
        int speedKind;
        std::uint8_t speedChannel;
        k6120::Unit speedUnit;
        float fromHz;
        bool lineFrequencyBuffer;
    };
    // Turns a maker of one buffer into a maker of a list. The list is filled with push_back
    // because unique_ptr cannot be copied out of an initializer list.
    auto one = [](auto make) {
        return [make] {
            std::vector<std::unique_ptr<DataBuffer>> list;
            list.push_back(make());
            return list;
        };
    };
    const k6120::ValueWithUnit none;
    // The expected channel settings follow the sensor. An accelerometer is read as velocity
    // starting at 1 Hz, a probe stays in displacement from 0 Hz, and unitsType 1 swaps mm/s for
    // IPS and micrometres for mil. A current clamp shows no vibration, so channel 1 is expected in
    // its place. Motor current uses the tacho speed instead of a spectrum.
    const Case cases[] = {
        {"verdix with the point's speed in RPM", one([] { return Verdix(VELOCITY); }), false,
         k6120::ValueWithUnit(1480.0, k6120::UNIT_RPM), 0, false, false, L"", 0, 0, {}, 0.0f, false},
        {"verdix given a speed of 0", one([] { return Verdix(VELOCITY); }), false,
         k6120::ValueWithUnit(0.0, k6120::UNIT_RPM), 0, true, false, texts::SpeedDetection.SpeedDetection, 4,
         VELOCITY, k6120::UNIT_MM_S, 0.0f, false},
        {"plain spectrum, no speed asked", one([] { return Spectrum(VELOCITY); }), false, none, 0, false, false, L"",
         0, 0, {}, 0.0f, false},
        {"plain spectrum, speed forced", one([] { return Spectrum(VELOCITY); }), true, none, 0, true, false,
         texts::SpeedDetection.SpeedDetection, 4, VELOCITY, k6120::UNIT_MM_S, 0.0f, false},
        {"verdix on an accelerometer", one([] { return Verdix(ACCELERATION); }), false, none, 0, true, false,
         texts::SpeedDetection.SpeedDetection, 4, ACCELERATION, k6120::UNIT_MM_S, 1.0f, false},
        {"verdix on an accelerometer, imperial", one([] { return Verdix(ACCELERATION); }), false, none, 1, true,
         false, texts::SpeedDetection.SpeedDetection, 4, ACCELERATION, k6120::UNIT_IPS, 1.0f, false},
        {"verdix on a displacement probe", one([] { return Verdix(DISPLACEMENT); }), false, none, 0, true, false,
         texts::SpeedDetection.SpeedDetection, 4, DISPLACEMENT, k6120::UNIT_UM, 0.0f, false},
        {"verdix on a displacement probe, imperial", one([] { return Verdix(DISPLACEMENT); }), false, none, 1, true,
         false, texts::SpeedDetection.SpeedDetection, 4, DISPLACEMENT, k6120::UNIT_MIL, 0.0f, false},
        {"verdix on a current clamp takes the module's first vibration channel",
         one([] { return Verdix(CURRENT); }), false, none, 0, true, false, texts::SpeedDetection.SpeedDetection, 4,
         ACCELERATION, k6120::UNIT_MM_S, 1.0f, false},
        {"velocity before displacement, whatever the order",
         [] {
             // The diagnosis on the displacement probe is what makes a speed necessary, yet the
             // expected detection channel comes from the plain spectrum beside it. Every
             // measurement in the list offers its channel, not just the one that lacks the speed.
             std::vector<std::unique_ptr<DataBuffer>> list;
             list.push_back(Spectrum(VELOCITY));
             list.push_back(Verdix(DISPLACEMENT));
             return list;
         },
         false, none, 0, true, false, texts::SpeedDetection.SpeedDetection, 4, VELOCITY, k6120::UNIT_MM_S, 0.0f,
         false},
        {"motor current without speed and line frequency", one([] { return MotorCurrent(CURRENT, 0.0f, 0.0f); }),
         false, none, 0, true, true, texts::SpeedDetection.LineFreqAndSpeedDetection, 6, 0, k6120::UNIT_RPM, 0.0f,
         true},
        {"motor current without line frequency", one([] { return MotorCurrent(CURRENT, 0.0f, 1480.0f); }), false,
         none, 0, false, true, texts::SpeedDetection.LineFreqDetection, 0, 0, {}, 0.0f, true},
        {"motor current without speed", one([] { return MotorCurrent(CURRENT, 50.0f, -1.0f); }), false,
         k6120::ValueWithUnit(25.0, k6120::UNIT_HZ), 0, true, false, texts::SpeedDetection.SpeedDetection, 6, 0,
         k6120::UNIT_RPM, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Prepare, because the unit of the detection spectrum is chosen there.
        globals.unitsType = c.unitsType;
        const auto measurements = c.make();
        SpeedDetector detector;
        detector.Prepare(Buffers(measurements), c.forceSpeed, false, false, c.given);
        EXPECT_EQ(detector.IsSpeedNeeded(), c.speedNeeded);
        EXPECT_EQ(detector.IsLineFrequencyNeeded(), c.lineFrequencyNeeded);
        EXPECT_EQ(detector.NeedsBoth(), c.speedNeeded && c.lineFrequencyNeeded);
        EXPECT_EQ(detector.GetNoticeText(), c.notice);
        // Before the detection runs, a needed speed is there only when the app gave one above 0.
        const bool given = c.given.HasUnit() && c.given.GetValue() > 0.0;
        // The motor current given 25 Hz is complete although a detection is still planned for it;
        // the diagnosis given 0 RPM is not, since 0 does not count as a speed. A missing line
        // frequency leaves the detector incomplete in either case.
        EXPECT_EQ(detector.IsComplete(), (!c.speedNeeded || given) && !c.lineFrequencyNeeded);

        const std::vector<DataBuffer*> detection = detector.GetDetectionBuffers();
        // The speed buffer comes first and the line frequency buffer last. With both needed they
        // are entries 0 and 1; with the line frequency alone, back() is the sole entry. The size
        // is asserted because the code below indexes the list.
        ASSERT_EQ(detection.size(), (c.speedKind != 0 ? 1u : 0u) + (c.lineFrequencyBuffer ? 1u : 0u));
        if (c.speedKind != 0) {
            const k6120::DataCellTypeParam& s = detection[0]->GetLiveSettings();
            ASSERT_EQ(s.dataType, c.speedKind);
            if (c.speedKind == k6120::DATA_TYPE_SPEED) {
                EXPECT_EQ(s.block.speed.unit, k6120::UNIT_RPM);
                EXPECT_NE(dynamic_cast<k6120::DataBufferStatic*>(detection[0]), nullptr);
            } else {
                EXPECT_EQ(s.block.spectrum.channel, c.speedChannel);
                EXPECT_EQ(s.block.spectrum.unit, c.speedUnit);
                EXPECT_EQ(s.block.spectrum.highpass, c.fromHz);
                // 800 lines over 800 Hz make one line per hertz. FillSpectrum depends on this when
                // it uses a frequency directly as an array index.
                EXPECT_EQ(s.block.spectrum.range, 800.0f);
                EXPECT_EQ(s.block.spectrum.lines, 800);
                EXPECT_EQ(s.block.spectrum.numAvg, 1u);
                ExpectFixedDetectionOptions(s);
            }
        }
        if (c.lineFrequencyBuffer) {
            const k6120::DataCellTypeParam& s = detection.back()->GetLiveSettings();
            EXPECT_EQ(s.dataType, k6120::DATA_TYPE_SPEC);
            // The line frequency is looked for in the current itself, so the spectrum stays on the
            // clamp's own channel and in amperes, whatever vibration channels the module has.
            EXPECT_EQ(s.block.spectrum.channel, CURRENT);
            EXPECT_EQ(s.block.spectrum.unit, k6120::UNIT_A);
            EXPECT_EQ(s.block.spectrum.highpass, 0.0f);
            EXPECT_EQ(s.block.spectrum.range, 800.0f);
            ExpectFixedDetectionOptions(s);
        }
    }
    EXPECT_TRUE(shown.empty());
}

// The list grows step by step, so a predicate that turns true does so because of the measurement
// just added.
TEST_F(SpeedDetectorTest, PredicatesCountMeasurementsByTheirUnderlyingKind)
{
    std::vector<std::unique_ptr<DataBuffer>> owned;
    owned.push_back(Spectrum(VELOCITY));
    EXPECT_FALSE(SpeedDetector::AnyNeedsSpeedOrLineFrequency(Buffers(owned)));
    owned.push_back(MotorCurrent(CURRENT, 50.0f, 0.0f));
    // A motor current lacking just its speed satisfies AnyNeedsMcaSpeed but not
    // AnyNeedsSpeedOrLineFrequency, in spite of the latter's name. That one turns true below for a
    // missing line frequency and for a Verdix diagnosis. Callers who care about the motor speed
    // have to ask both.
    EXPECT_TRUE(SpeedDetector::AnyNeedsMcaSpeed(Buffers(owned)));
    EXPECT_FALSE(SpeedDetector::AnyNeedsLineFrequency(Buffers(owned)));
    EXPECT_FALSE(SpeedDetector::AnyNeedsSpeedOrLineFrequency(Buffers(owned)));
    owned.push_back(MotorCurrent(CURRENT, -1.0f, 1480.0f));
    EXPECT_TRUE(SpeedDetector::AnyNeedsLineFrequency(Buffers(owned)));
    EXPECT_TRUE(SpeedDetector::AnyNeedsSpeedOrLineFrequency(Buffers(owned)));

    // A min/max measurement over a Verdix diagnosis is a Verdix measurement.
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_MIN_MAX;
    settings.baseDataType = k6120::DATA_TYPE_VERDIX;
    settings.LoadKindDefaults();
    std::vector<std::unique_ptr<DataBuffer>> minMax;
    minMax.push_back(k6120::MakeDataBuffer(settings, 13));
    ASSERT_NE(minMax[0], nullptr);
    EXPECT_TRUE(SpeedDetector::AnyIsVerdix(Buffers(minMax)));
    EXPECT_TRUE(SpeedDetector::AnyNeedsSpeedOrLineFrequency(Buffers(minMax)));
    // A null entry in the list is expected to be passed over, not dereferenced.
    EXPECT_FALSE(SpeedDetector::AnyIsVerdix({nullptr}));
}

TEST_F(SpeedDetectorTest, UnfitSensorsReportImproperSensorAndDetectNothing)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DataBuffer>()> make;
        std::wstring box;
    };
    // The first measurement lacks both values, but the accelerometer cannot supply a line
    // frequency; one box about the line frequency is expected and the speed is not tried either.
    // The second asks for a speed on channel 9, while sensors are set on channels 0 to 3.
    const Case cases[] = {
        {"line frequency on an accelerometer", [] { return MotorCurrent(ACCELERATION, 0.0f, 0.0f); },
         L"box " + texts::SpeedDetection.LineFreqCouldNotBeDetected + L"|" + texts::SpeedDetection.ImproperSensor},
        {"speed forced on a channel beyond the module", [] { return Spectrum(9); },
         L"box " + texts::SpeedDetection.SpeedCouldNotBeDetected + L"|" + texts::SpeedDetection.ImproperSensor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        owned.push_back(c.make());
        SpeedDetector detector;
        // The box opens inside Prepare, so its step has to be waiting before the call.
        Script({Box()});
        detector.Prepare(Buffers(owned), true, false, false, {});
        EXPECT_EQ(shown, std::vector<std::wstring>{c.box});
        // Neither detection runs, and the app does not measure without the value.
        EXPECT_TRUE(detector.GetDetectionBuffers().empty());
        EXPECT_TRUE(detector.GetNoticeText().empty());
        EXPECT_FALSE(detector.IsComplete());
    }
}

// ---- the user's entry ---------------------------------------------------------------------------

TEST_F(SpeedDetectorTest, AskedSpeedIsRefusedOutsideItsLimitsAndCancelLeavesNoSpeed)
{
    // The expected logs are put together from the same text catalogue the dialogs use, so the test
    // checks which text is picked and with which unit, and holds in any language.
    const std::wstring speedHeading = L"entry " + texts::MenuAnalyzer.EnterSpeed + L" [RPM]|" +
                                      texts::SpeedDetection.EnterSpeedWarning;
    const std::wstring refusedHigh = L"box " + texts::Messages.Error + L"|" + texts::Common.Speed + L": " +
                                     texts::Messages.MustBeLessOrEq + L" " +
                                     k6120::ValueWithUnit(3.0e6, k6120::UNIT_RPM).ToText(3, false, false, false);
    const std::wstring refusedZero = L"box " + texts::Messages.Error + L"|" + texts::Common.Speed + L": " +
                                     texts::Messages.MustBeGreater + L" 0 RPM";
    struct Case {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::vector<std::wstring> shown;
        bool complete;
        double rpm;
    };
    // A refused entry brings up a box and then the entry again until a value fits or the user
    // cancels. 4000000 exceeds the limit of 3000000, while the limit itself passes. The sign is
    // dropped, so -1500 becomes 1500. An empty entry reads as 0 and is refused in the same way as
    // a typed 0.
    const Case cases[] = {
        {"too high, then negative", {Enter(L"4000000"), Box(), Enter(L"-1500")},
         {speedHeading, refusedHigh, speedHeading}, true, 1500.0},
        {"the limit itself", {Enter(L"3000000")}, {speedHeading}, true, 3.0e6},
        {"a decimal with trailing text", {Enter(L"1480.5rpm")}, {speedHeading}, true, 1480.5},
        {"zero, then cancelled", {Enter(L"0"), Box(), CancelEntry()},
         {speedHeading, refusedZero, L"entry cancelled"}, false, 0.0},
        {"no number, then cancelled", {Enter(L""), Box(), CancelEntry()},
         {speedHeading, refusedZero, L"entry cancelled"}, false, 0.0},
        {"cancelled", {CancelEntry()}, {L"entry cancelled"}, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        owned.push_back(Verdix(VELOCITY));
        SpeedDetector detector;
        Script(c.steps);
        // The second flag makes Prepare ask the user at once instead of planning a detection, so
        // the outcome is final when it returns and Finish is not needed.
        detector.Prepare(Buffers(owned), false, true, false, {});
        // Steps left over would mean that fewer dialogs opened than the case describes.
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(shown, c.shown);
        // Entered values are no detection: no detection buffer, no notice.
        EXPECT_TRUE(detector.GetDetectionBuffers().empty());
        EXPECT_TRUE(detector.GetNoticeText().empty());
        EXPECT_EQ(detector.IsComplete(), c.complete);
        if (c.complete) {
            EXPECT_EQ(detector.GetSpeed().GetUnit(), k6120::UNIT_RPM);
            EXPECT_DOUBLE_EQ(detector.GetSpeed().GetValue(), c.rpm);
        } else {
            EXPECT_FALSE(detector.GetSpeed().HasUnit());
        }
    }
}

TEST_F(SpeedDetectorTest, EntriesTakeTheUnitOfWhatIsAsked)
{
    // The formatters may already have cached hertz, so the new unit takes effect together with the
    // cache reset that follows.
    globals.frequencyUnit = k6120::UNIT_ID_CPM;
    k6120::ResetUserUnitCachesForTest();
    struct Case {
        const char* name;
        bool speed, linear, warn;
        std::vector<std::function<void()>> steps;
        std::vector<std::wstring> shown;
        k6120::ValueWithUnit value;
    };
    // Nothing follows the bar, so an empty description is expected. The line frequency cases pass
    // warn as true and still show none; the tacho warning belongs to the speed entry.
    const std::wstring lineHeading = L"entry " + texts::SpeedDetection.EnterLineFreq + L" [CPM]|";
    const std::wstring linearHeading = L"entry " + texts::MenuAnalyzer.EnterLinearSpeed + L" [mm/s]|";
    // The limits are fixed quantities shown in the user's unit. 50000 Hz times 60 is 3000000 CPM,
    // so 3000001 is refused; 1000 m/s is 1000000 mm/s, so 1000001 is refused and 1000000 passes.
    // The accepted value comes back in the unit of the entry, not converted to hertz.
    const Case cases[] = {
        {"line frequency in the frequency unit", false, false, true, {Enter(L"3000")}, {lineHeading},
         k6120::ValueWithUnit(3000.0, k6120::UNIT_CPM)},
        {"line frequency above 50000 Hz", false, false, true, {Enter(L"3000001"), Box(), Enter(L"2999.5")},
         {lineHeading,
          L"box " + texts::Messages.Error + L"|" + texts::Common.LineFrequency + L": " +
              texts::Messages.MustBeLessOrEq + L" " +
              k6120::ValueWithUnit(3.0e6, k6120::UNIT_CPM).ToText(3, false, false, false),
          lineHeading},
         k6120::ValueWithUnit(2999.5, k6120::UNIT_CPM)},
        {"speed without the tacho warning", true, false, false, {Enter(L"25")},
         {L"entry " + texts::MenuAnalyzer.EnterSpeed + L" [RPM]|"}, k6120::ValueWithUnit(25.0, k6120::UNIT_RPM)},
        {"linear speed above 1000 m/s", true, true, false, {Enter(L"1000001"), Box(), Enter(L"1000000")},
         {linearHeading,
          L"box " + texts::Messages.Error + L"|" + texts::MenuAnalyzer.EnterLinearSpeed + L": " +
              texts::Messages.MustBeLessOrEq + L" " +
              k6120::ValueWithUnit(1.0e6, k6120::UNIT_MM_S).ToText(3, false, false, false),
          linearHeading},
         k6120::ValueWithUnit(1.0e6, k6120::UNIT_MM_S)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        Script(c.steps);
        k6120::ValueWithUnit value;
        EXPECT_TRUE(AskSpeedOrLineFrequency(c.speed, c.linear, value, c.warn));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(value, c.value);
    }
    // Cancel leaves the value as it was.
    Script({CancelEntry()});
    // Starts from a real value, because an empty one could not show whether a cancelled entry had
    // overwritten it.
    k6120::ValueWithUnit kept(7.0, k6120::UNIT_HZ);
    EXPECT_FALSE(AskSpeedOrLineFrequency(false, false, kept, true));
    EXPECT_EQ(kept, k6120::ValueWithUnit(7.0, k6120::UNIT_HZ));
}

TEST(SpeedEntryNumberTest, TakesTheLeadingDecimalNumberOnly)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    // A sign, leading blanks and a missing digit on one side of the point are accepted, and
    // reading stops at the first character that does not fit: "1.2.3" gives 1.2. No number gives
    // 0, which the entry then refuses. std::wcstod would be no drop-in replacement, as it reads
    // "1e5" as 100000, "0x10" as 16, and accepts "nan" and "inf".
    const Case cases[] = {
        {L"1500", 1500.0}, {L"-1500", -1500.0}, {L"+2.5", 2.5},  {L" 12.5 Hz", 12.5}, {L".5", 0.5},
        {L"3.", 3.0},      {L"1.2.3", 1.2},     {L"1e5", 1.0},   {L"0x10", 0.0},      {L"nan", 0.0},
        {L"inf", 0.0},     {L"-", 0.0},         {L"", 0.0},      {L"abc", 0.0},       {L"-.", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.text));
        EXPECT_DOUBLE_EQ(ParseLeadingNumber(c.text), c.value);
    }
}

// ---- evaluation after the detection run ---------------------------------------------------------------

TEST_F(SpeedDetectorTest, MotorCurrentTakesTheLineFrequencyFromItsSpectrumAndTheTachoSpeed)
{
    std::vector<std::unique_ptr<DataBuffer>> owned;
    owned.push_back(MotorCurrent(CURRENT, 0.0f, 0.0f));
    SpeedDetector detector;
    detector.Prepare(Buffers(owned), false, false, false, {});
    ASSERT_TRUE(detector.NeedsBoth());
    const std::vector<DataBuffer*> detection = detector.GetDetectionBuffers();
    ASSERT_EQ(detection.size(), 2u);
    EXPECT_FALSE(detector.IsComplete());
    FillSpeed(detection[0], 24.6);
    // The mains at 50 Hz, a weaker slip band at 100 Hz.
    FillSpectrum(detection[1], {{50, 4.0}, {100, 1.5}});

    // Finish opens the selection, so the step that picks row 0, the 50 Hz peak, must be in place
    // before it is called.
    Script({Select(0)});
    k6120::ValueWithUnit speed, lineFrequency;
    // Both flags start as the opposite of what is expected, so the checks below fail if Finish
    // leaves one unwritten.
    bool speedDetected = false, lineFrequencyDetected = true;
    detector.Finish(speed, speedDetected, lineFrequency, lineFrequencyDetected);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"select " + texts::SpeedDetection.LineFreqEntryRequired + L" [Hz]|50;100;" +
                            texts::Common.ManualEntry);
    EXPECT_EQ(lineFrequency.GetUnit(), k6120::UNIT_HZ);
    EXPECT_NEAR(lineFrequency.GetValue(), 50.0, 1e-9);
    EXPECT_FALSE(lineFrequencyDetected);  // chosen by the user
    // The tacho speed is taken as measured, in hertz and without a dialog; the single log entry
    // above belongs to the line frequency.
    EXPECT_EQ(speed, k6120::ValueWithUnit(24.6, k6120::UNIT_HZ));
    EXPECT_TRUE(speedDetected);
    EXPECT_TRUE(detector.IsComplete());
}

TEST_F(SpeedDetectorTest, AFailedLineFrequencySkipsTheSpeed)
{
    struct Case {
        const char* name;
        bool lineFrequencyFilled;
        std::vector<std::function<void()>> steps;
        std::size_t shown;
    };
    // Without a block the line frequency fails silently, with no box and no selection, hence the
    // count of 0. A cancelled selection leaves one log entry, the selection itself.
    const Case cases[] = {
        {"line frequency block missing", false, {}, 0},
        {"line frequency choice cancelled", true, {Select(-1)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        owned.push_back(MotorCurrent(CURRENT, 0.0f, 0.0f));
        SpeedDetector detector;
        detector.Prepare(Buffers(owned), false, false, false, {});
        const std::vector<DataBuffer*> detection = detector.GetDetectionBuffers();
        ASSERT_EQ(detection.size(), 2u);
        // A good speed is on hand in both cases, so its absence from the result can only come from
        // the line frequency being evaluated first and ending Finish.
        FillSpeed(detection[0], 24.6);
        if (c.lineFrequencyFilled) {
            FillSpectrum(detection[1], {{50, 4.0}});
        }
        Script(c.steps);
        k6120::ValueWithUnit speed, lineFrequency;
        bool speedDetected = false, lineFrequencyDetected = false;
        detector.Finish(speed, speedDetected, lineFrequency, lineFrequencyDetected);
        EXPECT_EQ(shown.size(), c.shown);
        EXPECT_FALSE(lineFrequency.HasUnit());
        // The tacho's speed was never taken.
        EXPECT_FALSE(speed.HasUnit());
        EXPECT_FALSE(speedDetected);
        EXPECT_FALSE(detector.IsComplete());
    }
}

TEST_F(SpeedDetectorTest, VerdixSpeedIsChosenFromTheSpectrumPeaksOrEntered)
{
    const std::wstring heading = L"select " + texts::SpeedDetection.SpeedEntryRequired + L" [RPM]|";
    // Running speed 25 Hz (1500 RPM), its second harmonic and a weak 10 Hz line below the threshold.
    const std::wstring rows = heading + L"1500;3000;" + texts::Common.ManualEntry;
    const std::wstring entry = L"entry " + texts::MenuAnalyzer.EnterSpeed + L" [RPM]|" +
                               texts::SpeedDetection.EnterSpeedWarning;
    struct Case {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::vector<std::wstring> shown;
        k6120::ValueWithUnit speed;
    };
    // The rows are shown in RPM, 25 Hz times 60 giving 1500, but a chosen peak comes back in hertz
    // as it was found. A manual entry keeps the RPM it was typed in. Row 2 is the manual entry
    // because two peaks stand before it.
    const Case cases[] = {
        {"running speed", {Select(0)}, {rows}, k6120::ValueWithUnit(25.0, k6120::UNIT_HZ)},
        {"second peak", {Select(1)}, {rows}, k6120::ValueWithUnit(50.0, k6120::UNIT_HZ)},
        {"manual entry", {Select(2), Enter(L"1490")}, {rows, entry}, k6120::ValueWithUnit(1490.0, k6120::UNIT_RPM)},
        {"cancelled", {Select(-1)}, {rows}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        owned.push_back(Verdix(ACCELERATION));
        SpeedDetector detector;
        detector.Prepare(Buffers(owned), false, false, false, {});
        const std::vector<DataBuffer*> detection = detector.GetDetectionBuffers();
        ASSERT_EQ(detection.size(), 1u);
        // The peak of 2.0 is 40 % of the strongest and must be listed; the one of 0.3 is 6 % and
        // must not. The weak one is also the lowest in frequency, so it would take row 0 if the
        // filter let it through and the rows are sorted by frequency.
        FillSpectrum(detection[0], {{25, 5.0}, {50, 2.0}, {10, 0.3}});
        Script(c.steps);
        k6120::ValueWithUnit speed, lineFrequency;
        // Set to true so that Finish has to clear them. A speed picked from the peaks still counts
        // as the user's choice, not as detected.
        bool speedDetected = true, lineFrequencyDetected = true;
        detector.Finish(speed, speedDetected, lineFrequency, lineFrequencyDetected);
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(shown, c.shown);
        // For the cancelled case this compares two values without a unit, so it also proves that
        // nothing was stored.
        EXPECT_EQ(speed.GetUnit(), c.speed.GetUnit());
        EXPECT_NEAR(speed.GetValue(), c.speed.GetValue(), 1e-9);
        EXPECT_FALSE(speedDetected);
        EXPECT_FALSE(lineFrequencyDetected);
        EXPECT_FALSE(lineFrequency.HasUnit());
        EXPECT_EQ(detector.IsComplete(), c.speed.HasUnit());
    }
}

TEST_F(SpeedDetectorTest, BadBlocksAndBlockErrorsAreReportedBeforeTheEntry)
{
    const std::wstring warned = L"entry " + texts::MenuAnalyzer.EnterSpeed + L" [RPM]|" +
                                texts::SpeedDetection.EnterSpeedWarning;
    const std::wstring plain = L"entry " + texts::MenuAnalyzer.EnterSpeed + L" [RPM]|";
    const std::wstring notMeasured = L"box " + texts::SpeedDetection.SpeedCouldNotBeMeasured + L"|";
    struct Case {
        const char* name;
        bool tacho;  // the motor-current tacho speed, else a Verdix spectrum
        double blockSpeed;
        std::uint32_t status;
        std::vector<std::wstring> shown;
    };
    // Two kinds of failure lead to the entry. A low speed, or a tacho value of 0 or below, gives a
    // box with an empty message and then an entry without the tacho warning. A block error gives a
    // box naming the error and then the entry with the warning. The unstable tacho delivers 24 Hz,
    // a usable number by itself, but its status rules it out.
    const Case cases[] = {
        {"low speed flag", false, 0.0, 0x80, {notMeasured, plain}},
        {"tacho without pulses", true, 0.0, 0, {notMeasured, plain}},
        {"tacho with a negative speed", true, -3.0, 0, {notMeasured, plain}},
        {"overload", false, 0.0, 0x1,
         {L"box " + texts::SpeedDetection.SpeedCouldNotBeDetected + L"|" + texts::Error.Overload, warned}},
        {"unstable speed on the tacho", true, 24.0, 0x800,
         {L"box " + texts::SpeedDetection.SpeedCouldNotBeDetected + L"|" + texts::Error.UnstableSpeed, warned}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        // The line frequency of 50 is supplied, so the motor current lacks the speed alone and one
        // detection buffer results, as it does for the diagnosis.
        owned.push_back(c.tacho ? MotorCurrent(CURRENT, 50.0f, 0.0f) : Verdix(VELOCITY));
        SpeedDetector detector;
        detector.Prepare(Buffers(owned), false, false, false, {});
        const std::vector<DataBuffer*> detection = detector.GetDetectionBuffers();
        ASSERT_EQ(detection.size(), 1u);
        if (c.tacho) {
            FillSpeed(detection[0], c.blockSpeed, c.status);
        } else {
            // The 25 Hz peak would normally lead to a selection; with a bad status the peaks are
            // expected not to be offered. blockSpeed has no part in this branch.
            FillSpectrum(detection[0], {{25, 5.0}}, c.status);
        }
        Script({Box(), Enter(L"1500")});
        k6120::ValueWithUnit speed, lineFrequency;
        bool speedDetected = true, lineFrequencyDetected = false;
        detector.Finish(speed, speedDetected, lineFrequency, lineFrequencyDetected);
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(speed, k6120::ValueWithUnit(1500.0, k6120::UNIT_RPM));
        EXPECT_FALSE(speedDetected);
        EXPECT_TRUE(detector.IsComplete());
    }
}

TEST_F(SpeedDetectorTest, FailureReportsAreHeadedByWhatWasDetected)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DataBuffer>()> make;
        std::wstring heading;
    };
    // ReportFailures takes its heading from what Prepare found to be missing, so each measurement
    // is chosen to lack a different combination. The plain spectrum lacks nothing and gets an
    // empty heading, yet its messages are still shown.
    const Case cases[] = {
        {"both", [] { return MotorCurrent(CURRENT, 0.0f, 0.0f); },
         texts::SpeedDetection.SpeedAndLineFreqCouldNotBeDetected},
        {"speed", [] { return Verdix(VELOCITY); }, texts::SpeedDetection.SpeedCouldNotBeDetected},
        {"line frequency", [] { return MotorCurrent(CURRENT, 0.0f, 1480.0f); },
         texts::SpeedDetection.LineFreqCouldNotBeDetected},
        {"nothing", [] { return Spectrum(VELOCITY); }, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        std::vector<std::unique_ptr<DataBuffer>> owned;
        owned.push_back(c.make());
        SpeedDetector detector;
        detector.Prepare(Buffers(owned), false, false, false, {});
        Script({Box()});
        detector.ReportFailures({L"Module 1 not found", L"Channel 1 overload"});
        // The messages share one box, separated by line breaks in the order given, instead of
        // opening a box for each.
        EXPECT_EQ(shown, std::vector<std::wstring>{L"box " + c.heading + L"|Module 1 not found\nChannel 1 overload"});
    }
    shown.clear();
    Script({Box(), Box()});
    // The free function does without a detector; its flag picks the heading, true for the speed
    // and false for the line frequency.
    ReportNotDetected(true, {L"a"});
    ReportNotDetected(false, {L"b"});
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro argument at the comma between the two strings.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"box " + texts::SpeedDetection.SpeedCouldNotBeDetected + L"|a",
                                                L"box " + texts::SpeedDetection.LineFreqCouldNotBeDetected + L"|b"}));
}

}  // namespace
