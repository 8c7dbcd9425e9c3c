/*
 * Drives AcPointDialog through scripted keystrokes and checks its rows, the values it returns and
 * the files it writes. A typical test fills the dialog, queues steps with Script, and then calls
 * DoModal, inside which the steps run; values that exist only while the dialog is open are copied
 * out by the steps and compared afterwards. In these tests Left on the open dialog saves and makes
 * DoModal return true, while Escape leaves and makes it return false. The fixture gives every test
 * its own folder, a reset instrument and a one-bearing database. Within a test, later blocks often
 * build on files or recent bearings left by earlier ones, so the order of the blocks matters.
 */
#include "dialogs/AcPointDialog.hpp"

#include "RowDialogFixture.hpp"
#include "instrument/FieldStates.hpp"
#include "graphs/SensorAngleMarker.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/DlgFind.hpp"
#include "widgets/HelperWindow.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using Steps = std::vector<std::function<void()>>;
using Row = AcPointDialog::RowId;
// Function key codes are consecutive, so two past F1 is F3. KnownSerials uses it as the delete key
// of the serial list.
constexpr int F3 = gui::VK_F1 + 2;

// Stands in for the bearing database so that a search gives the same result on every machine. The
// search dialog gets a pointer to the fixture's instance, and both lookups hand out references
// into the records vector, so that vector must not change while a dialog is using them.
class OneBearingCatalogue : public widgets::BearingCatalogue {
public:
    OneBearingCatalogue()
    {
        k6120::BearingRecord record;
        record.SetName(u"6205");
        // The values must not all be zero: the dialog shows a bearing with nothing but zeros as
        // "undef", whatever its kind.
        record.coefficients = {0.4, 2.8, 3.5, 5.4, 0, 0, 0, 0};
        records.push_back(record);
    }
    int ErrorCode() const override { return 0; }
    const std::vector<k6120::BearingRecord>& Records() const override { return records; }
    const k6120::BearingRecord* FindByName(std::wstring_view name) const override
    {
        // Matches the exact name. A hit points into records and stays valid until the vector is
        // altered; other names give null.
        return name == L"6205" ? &records.front() : nullptr;
    }
    std::vector<k6120::BearingRecord> records;
};

// Leaves the source type at its default, which the dialog shows as "wired". The default
// sensitivity of 100 is the figure several tests expect to see unchanged.
k6120::SensorSettings Wired(k6120::Unit unit, bool icp = false, float sensitivity = 100.0f)
{
    k6120::SensorSettings s;
    s.unit = unit;
    s.icp = icp;
    s.sensitivity = sensitivity;
    return s;
}

// A serial of 0 counts as undefined: saving such a sensor raises a confirmation question, so tests
// that save quietly need another number.
k6120::SensorSettings Wireless(std::uint32_t serial = 0)
{
    k6120::SensorSettings s;
    s.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    s.sourceSn = serial;
    return s;
}

// The test parameter is the dialog style, so each test body runs once per style. Tests reach the
// data files through the three helpers below, which resolve names against the sensors folder.
class AcPointDialogTest : public dialogtest::RowDialogFixture {
protected:

    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the instrument and path setup
        // happens inside its lifetime.
        RowDialogFixture::SetUp();
        // For a parameterised test the name has the form "Test/Param", so the path gains one more
        // level and the two styles never share files.
        work = fs::path(KM7_BINARY_DIR) / "tests" / "dialogs" / "acpoint" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        // Leftovers from an earlier run would change results, for example by offering sensors that
        // were already stored. The error code overload keeps a failed removal from throwing;
        // creating the folder, by contrast, does throw on failure.
        fs::remove_all(work, ec);
        fs::create_directories(work);
        // The paths have to be set before GetSensorsPath is asked below. A fatal failure here
        // makes the test framework skip the test body but still run TearDown.
        ASSERT_TRUE(InitPaths(platform::Utf8ToWide(work.string()),
                              fs::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"));
        sensors = fs::path(platform::WideToUtf8(GetSensorsPath()));
        fs::create_directories(sensors);
        GetInstrument().InitCnt(1, 1);
        // ChangeMarks expects exactly one recent bearing after its search, so the list has to
        // start empty.
        GetInstrument().SetRecentBearings({});
        // The lambda captures this fixture and returns the address of its catalogue, so it must
        // not be called once the fixture is gone.
        provider = widgets::DlgFindBear::SetDatabaseProvider([this] { return &catalogue; });
    }
    // The bearings and sensors chosen here stay with this test's instrument.
    void TearDown() override
    {
        ResetInstrumentForTest();
        RowDialogFixture::TearDown();
    }

    Json::Value ReadJson(const std::string& name) const
    {
        std::ifstream in(sensors / name);
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        // A file that is missing or not valid JSON is recorded as a failure here, but the test
        // goes on with whatever value was parsed. Callers therefore assert the type or size before
        // indexing.
        EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
        return value;
    }
    void WriteFile(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes exactly as given, without newline translation, and replaces
        // an existing file.
        std::ofstream out(sensors / name, std::ios::binary);
        out << text;
    }
    std::string ReadFile(const std::string& name) const
    {
        // Returns the raw bytes, for content that is deliberately not valid JSON. A file that
        // cannot be opened yields an empty string.
        std::ifstream in(sensors / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path work;
    fs::path sensors;
    OneBearingCatalogue catalogue;
    // Declared after catalogue and so destroyed before it, since members are destroyed in reverse
    // order.
    utils::HookRegistration provider;
};

// ---- rows -----------------------------------------------------------------------------------------

TEST_P(AcPointDialogTest, RowsOfTheSetups)
{
    // The setup function runs before the dialog opens, and check runs inside the modal loop as
    // part of the first step. Each expected list ends with id 0, a row the dialog shows last
    // whatever the setup.
    struct Case {
        const char* name;
        std::function<void(AcPointDialog&, FieldStates&)> setup;
        std::vector<int> rows;
        std::function<void(AcPointDialog&)> check;
    };
    k6120::BearingSelection geometry;
    // Kind 1 is a bearing given by its geometry. The first four coefficients are the number of
    // balls, the ball diameter, the pitch diameter and the contact angle, in that order.
    geometry.kind = 1;
    geometry.bearing.coefficients = {9, 25.4, 50.8, 370, 0, 0, 0, 0};
    k6120::BearingSelection zeros;
    // Kind 0 is what a database choice stores, yet with zero coefficients the dialog must still
    // treat it as no bearing.
    zeros.kind = 0;
    zeros.bearing.coefficients = {};
    k6120::MachineClass group2;
    group2.machineGroup = 2;
    const Case cases[] = {
        {"one point, wired g sensor: sensor, ISO and bearing parts; no gap channel for g",
         [](AcPointDialog& d, FieldStates&) { d.SetPoint(Wired(k6120::UNIT_G), {}, {}); },
         {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_UNIT, Row::ROW_NAME, Row::ROW_POSITION,
          Row::ROW_ISO_GROUP, Row::ROW_BEARING, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRowValueText(0), L"wired");
             // GetRow and GetRowValueText take the position in the visible list, not the row id.
             // Position 2 is the sensitivity row here, and adding a row before it would shift
             // these numbers.
             EXPECT_EQ(d.GetRow(2)->Label(), L"Sensitivity [mV / g]");
             EXPECT_EQ(d.GetRowValueText(2), L"100");
             EXPECT_EQ(d.GetRowValueText(4), L"undef");
             EXPECT_EQ(d.GetRowValueText(5), L"undef");
             EXPECT_EQ(d.GetRowValueText(7), L"undef");
         }},
        {"one point, µm proximity probe: the gap channel row",
         [](AcPointDialog& d, FieldStates&) { d.SetPoint(Wired(k6120::UNIT_UM), {}, {}); },
         {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_UNIT, Row::ROW_NAME, Row::ROW_POSITION,
          Row::ROW_GAP_CHANNEL, Row::ROW_ISO_GROUP, Row::ROW_BEARING, 0},
         nullptr},
        {"all channels: no position and no gap channel, even for mV",
         [](AcPointDialog& d, FieldStates&) { d.SetSensor(Wired(k6120::UNIT_MV)); },
         {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_UNIT, Row::ROW_NAME, 0}, nullptr},
        {"mixed sensor types show four blanks and only type and name",
         [](AcPointDialog& d, FieldStates& marks) {
             // Comparing with false marks the field as differing between channels. With the sensor
             // type unknown, the dialog cannot tell which type-specific rows apply, so it leaves
             // them out.
             marks.Compare(Row::ROW_TYPE, false);
             marks.Compare(Row::ROW_NAME, true);
             d.SetChangeMarks(&marks);
             d.SetSensor(Wired(k6120::UNIT_G));
         },
         {Row::ROW_TYPE, Row::ROW_NAME, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRowValueText(0), L"    ");
             EXPECT_EQ(d.GetRowValueText(1), L"undef");
         }},
        {"a unit that differs between the channels takes '-' into the sensitivity label",
         [](AcPointDialog& d, FieldStates& marks) {
             // The other rows are marked equal so that the blank comes from the unit alone: the
             // sensitivity must still read 100 although its label has lost the unit.
             for (int id : {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_NAME}) {
                 marks.Compare(id, true);
             }
             marks.Compare(Row::ROW_UNIT, false);
             d.SetChangeMarks(&marks);
             d.SetSensor(Wired(k6120::UNIT_G));
         },
         {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_UNIT, Row::ROW_NAME, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRow(2)->Label(), L"Sensitivity [mV / -]");
             EXPECT_EQ(d.GetRowValueText(3), L"    ");
             EXPECT_EQ(d.GetRowValueText(2), L"100");
         }},
        {"a wireless sensor: serial, axis and scale, no position",
         [](AcPointDialog& d, FieldStates&) { d.SetPoint(Wireless(4711), {}, {}); },
         {Row::ROW_TYPE, Row::ROW_SERIAL, Row::ROW_AXIS, Row::ROW_SCALE, Row::ROW_NAME, Row::ROW_ISO_GROUP,
          Row::ROW_BEARING, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRowValueText(1), L"4711");
             EXPECT_EQ(d.GetRowValueText(2), L"Z");
         }},
        {"ISO group 2 adds the foundation row",
         [&](AcPointDialog& d, FieldStates&) { d.SetIsoClass(group2); },
         {Row::ROW_ISO_GROUP, Row::ROW_ISO_FOUNDATION, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRowValueText(0), L"2");
             // The foundation was never set, so its default reads "rigid"; TypedValuesAndChoices
             // shows "flexible" being stored as 1.
             EXPECT_EQ(d.GetRowValueText(1), L"rigid");
         }},
        {"a geometry bearing: its four values, the angle in the phase range",
         [&](AcPointDialog& d, FieldStates&) { d.SetBearing(geometry); },
         {Row::ROW_BEARING, Row::ROW_ROTATING_RACE, Row::ROW_BALLS, Row::ROW_BALL_DIAMETER, Row::ROW_PITCH_DIAMETER,
          Row::ROW_CONTACT_ANGLE, 0},
         [](AcPointDialog& d) {
             EXPECT_EQ(d.GetRowValueText(0), L"user");
             EXPECT_EQ(d.GetRowValueText(1), L"inner");
             EXPECT_EQ(d.GetRowValueText(2), L"9");
             EXPECT_EQ(d.GetRowValueText(3), L"25.4");
             // The stored 370 is reduced by one full turn for display, 370 - 360 = 10, and shown
             // with a sign and one decimal.
             EXPECT_EQ(d.GetRowValueText(5), L"+10.0");
         }},
        {"a bearing whose values are all 0 is none, whatever its kind",
         [&](AcPointDialog& d, FieldStates&) { d.SetBearing(zeros); }, {Row::ROW_BEARING, 0},
         [](AcPointDialog& d) { EXPECT_EQ(d.GetRowValueText(0), L"undef"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcPointDialog dialog;
        FieldStates marks;
        // Row ids index the marks directly, so the table must be large enough before a setup marks
        // anything.
        marks.Resize(202);
        c.setup(dialog, marks);
        std::vector<int> rows;
        // The rows are copied while the dialog is open and compared after it has closed. The check
        // function shares this step, before Escape ends the loop.
        Script({[&] {
                    rows = RowIds(dialog);
                    if (c.check) {
                        c.check(dialog);
                    }
                },
                Key(gui::VK_ESCAPE)});
        EXPECT_FALSE(dialog.DoModal());
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_P(AcPointDialogTest, ImperialLengthsAndTheLinearisedMark)
{
    // unitsType is a global that outlives the test, so the old value is put back after the inner
    // block; the mark cases below then run in the original units.
    const int units = globals.unitsType;
    globals.unitsType = 1;
    k6120::BearingSelection geometry;
    geometry.kind = 1;
    // Lengths are stored in millimetres whatever the display units, so 25.4 has to appear as 1
    // inch.
    geometry.bearing.coefficients = {9, 25.4, 50.8, 0, 0, 0, 0, 0};
    {
        AcPointDialog dialog;
        dialog.SetBearing(geometry);
        std::wstring ball;
        Script({[&] { ball = dialog.GetRowValueText(IndexOf(dialog, Row::ROW_BALL_DIAMETER)); },
                Open(dialog, Row::ROW_PITCH_DIAMETER), Typed(L"3"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(ball, L"1");
        // The typed 3 was taken as inches and converted before storing: 3 * 25.4 = 76.2.
        EXPECT_DOUBLE_EQ(dialog.GetBearing().bearing.coefficients[2], 76.2);
    }
    globals.unitsType = units;

    // A ".lin" file beside a plain name marks it; a name that climbs out of the folder is never
    // looked up, even when such a file exists there.
    WriteFile("probe.lin", "1 1\n");
    fs::create_directories(work / "other");
    std::ofstream(work / "secret.lin") << "x";
    struct Case {
        const char* name;
        std::string sensorName;
        std::wstring mark;
    };
    const Case cases[] = {{"plain name", "probe", L"linearized"},
                          {"no file", "missing", L""},
                          {"climbing name", "../../secret", L""},
                          {"separator", "sub/probe", L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::SensorSettings s = Wired(k6120::UNIT_UM);
        s.name.Set(c.sensorName);
        AcPointDialog dialog;
        dialog.SetSensor(s);
        std::wstring mark;
        // The mark appears in the unit column of the name row, so Unit() is read and not the value
        // text.
        Script({[&] { mark = dialog.GetRow(IndexOf(dialog, Row::ROW_NAME))->Unit(); }, Key(gui::VK_ESCAPE)});
        dialog.DoModal();
        EXPECT_EQ(mark, c.mark);
    }
}

// ---- choices and typed values ---------------------------------------------------------------------

TEST_P(AcPointDialogTest, TypedValuesAndChoices)
{
    // The script is a function of the dialog because its steps capture a dialog that is created
    // anew in the loop. The check function sees that dialog after it has closed with its values
    // saved.
    struct Case {
        const char* name;
        k6120::SensorSettings sensor;
        k6120::BearingSelection bearing;
        std::function<Steps(AcPointDialog&)> script;
        std::function<void(const AcPointDialog&)> check;
    };
    k6120::BearingSelection geometry;
    // The kind alone brings up the ball and angle rows. The coefficients keep their defaults,
    // since the cases type over the ones they check.
    geometry.kind = 1;
    // Filled by the Box step of the refused-sensitivity case and read by its check function, so
    // both strings must outlive the case table.
    std::wstring heading;
    std::wstring message;
    const Case cases[] = {
        {"270 degrees stores -90",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // Stored angles are brought into the range around zero: 270 - 360 = -90. Choosing the
             // user item opens the text entry for a free value.
             return {Open(d, Row::ROW_POSITION), Choose(d, texts::MeasDlg.user), Typed(L"270"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) { EXPECT_FLOAT_EQ(d.GetSensor().angle, -90.0f); }},
        {"540 degrees stores 180",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // 540 - 360 = 180, and the half turn is kept as +180 rather than turned into -180.
             return {Open(d, Row::ROW_POSITION), Choose(d, texts::MeasDlg.user), Typed(L"540"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) { EXPECT_FLOAT_EQ(d.GetSensor().angle, 180.0f); }},
        {"-12 balls stores 12",
         Wired(k6120::UNIT_G), geometry,
         [&](AcPointDialog& d) -> Steps {
             // The ball row has no list of choices: opening it leads straight to the text entry,
             // so no Choose step comes between. The sign of the number is dropped.
             return {Open(d, Row::ROW_BALLS), [] { EXPECT_TRUE(TextEntryOpen()); }, Typed(L"-12"), Key(gui::VK_RETURN),
                     Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) { EXPECT_DOUBLE_EQ(d.GetBearing().bearing.coefficients[0], 12.0); }},
        {"1.5 balls stores one ball; -5 degrees contact angle stays -5",
         Wired(k6120::UNIT_G), geometry,
         [&](AcPointDialog& d) -> Steps {
             // The fraction is cut off, not rounded, as 1.5 would round to 2. Unlike the ball
             // count, the contact angle keeps its minus sign.
             return {Open(d, Row::ROW_BALLS), Typed(L"1.5"), Key(gui::VK_RETURN), Open(d, Row::ROW_CONTACT_ANGLE),
                     Typed(L"-5"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_DOUBLE_EQ(d.GetBearing().bearing.coefficients[0], 1.0);
             EXPECT_DOUBLE_EQ(d.GetBearing().bearing.coefficients[3], -5.0);
         }},
        {"choosing V sets the sensitivity to 1000",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // Sensitivity is in mV per unit, and 1 V is 1000 mV, so the old 100 is replaced along
             // with the unit.
             return {Open(d, Row::ROW_UNIT), Choose(d, L"V"), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_EQ(d.GetSensor().unit, k6120::UNIT_V);
             EXPECT_FLOAT_EQ(d.GetSensor().sensitivity, 1000.0f);
         }},
        {"choosing g keeps the sensitivity",
         Wired(k6120::UNIT_MV, false, 7.5f), {},
         [&](AcPointDialog& d) -> Steps {
             // 7.5 differs from the default 100, so a sensitivity that had been reset with the
             // unit would be noticed.
             return {Open(d, Row::ROW_UNIT), Choose(d, L"g"), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_EQ(d.GetSensor().unit, k6120::UNIT_G);
             EXPECT_FLOAT_EQ(d.GetSensor().sensitivity, 7.5f);
         }},
        {"a typed unit becomes a user unit, shown as user",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // The row puts "user" in its unit column, while the typed text itself lives in the
             // sensor's unit and is checked there after saving.
             return {Open(d, Row::ROW_UNIT), Choose(d, texts::MeasDlg.user), Typed(L"bar"), Key(gui::VK_RETURN),
                     [&d] { EXPECT_EQ(d.GetRow(IndexOf(d, Row::ROW_UNIT))->Unit(), L"user"); }, Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_TRUE(d.GetSensor().unit.IsUser());
             EXPECT_EQ(d.GetSensor().unit.ToText(), L"bar");
         }},
        {"0 sensitivity is refused with the invalid-value message; -5 is stored",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // The first Enter submits 0 and brings up the message, Box copies its texts, and the
             // second Enter closes it. The old 100 must still stand at that point. A negative
             // value then goes through without a message, so zero is refused but a minus sign is
             // not.
             return {Open(d, Row::ROW_SENSITIVITY), Choose(d, texts::MeasDlg.user), Typed(L"0"), Key(gui::VK_RETURN), Box(&heading, &message),
                     Key(gui::VK_RETURN), [&d] { EXPECT_FLOAT_EQ(d.GetSensor().sensitivity, 100.0f); },
                     Open(d, Row::ROW_SENSITIVITY), Choose(d, texts::MeasDlg.user), Typed(L"-5"), Key(gui::VK_RETURN), NoBox(),
                     Key(gui::VK_LEFT)};
         },
         [&](const AcPointDialog& d) {
             EXPECT_FLOAT_EQ(d.GetSensor().sensitivity, -5.0f);
             EXPECT_EQ(heading, L"Error");
             EXPECT_EQ(message, L"Sensitivity: invalid value");
         }},
        {"the ISO foundation row goes when the group becomes undef",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             // IndexOf gives -1 for a row that is not shown. The foundation is set while its row
             // exists, and the group is then cleared to take the row away again.
             return {Open(d, Row::ROW_ISO_GROUP), Choose(d, L"3"),
                     [&d] { EXPECT_GE(IndexOf(d, Row::ROW_ISO_FOUNDATION), 0); }, Open(d, Row::ROW_ISO_FOUNDATION),
                     Choose(d, L"flexible"), Open(d, Row::ROW_ISO_GROUP), Choose(d, L"undef"),
                     [&d] { EXPECT_EQ(IndexOf(d, Row::ROW_ISO_FOUNDATION), -1); }, Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_EQ(d.GetIsoClass().machineGroup, 0);
             // Hiding the row does not reset its value: the flexible foundation chosen earlier is
             // still stored, although the group is back to 0.
             EXPECT_EQ(d.GetIsoClass().foundation, 1);
         }},
        {"bearing by geometry, then none",
         Wired(k6120::UNIT_G), {},
         [&](AcPointDialog& d) -> Steps {
             return {Open(d, Row::ROW_BEARING), Choose(d, L"user"),
                     [&d] {
                         // Choosing "user" takes effect at once: the kind changes and the geometry
                         // rows appear while the dialog is still open, so the race row can be
                         // opened next.
                         EXPECT_EQ(d.GetBearing().kind, 1);
                         EXPECT_GE(IndexOf(d, Row::ROW_CONTACT_ANGLE), 0);
                     },
                     Open(d, Row::ROW_ROTATING_RACE), Choose(d, L"outer"), Key(gui::VK_LEFT)};
         },
         [](const AcPointDialog& d) {
             EXPECT_EQ(d.GetBearing().kind, 1);
             EXPECT_EQ(d.GetBearing().option, 1);
             // A new geometry starts with one ball and both diameters at 1, with the contact angle
             // 0. With zeros throughout it would count as no bearing.
             EXPECT_EQ(d.GetBearing().bearing.coefficients, (std::array<double, 8>{1, 1, 1, 0, 0, 0, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcPointDialog dialog;
        dialog.SetPoint(c.sensor, c.bearing, {});
        // The step list is built here, but the steps run inside DoModal on the next line.
        Script(c.script(dialog));
        EXPECT_TRUE(dialog.DoModal());
        // If the dialog closed too early, the remaining steps and the expectations inside them
        // would not have run, so the return value alone proves too little.
        EXPECT_TRUE(ScriptDone());
        c.check(dialog);
    }
}

TEST_P(AcPointDialogTest, IcpAndSerialQuestionsOnSave)
{
    // The message is compared only when asks is true; the quiet cases leave it empty.
    struct Case {
        const char* name;
        k6120::SensorSettings sensor;
        bool asks;
        std::wstring message;
    };
    // The first three cases change one thing at a time: of them, only ICP on together with mm/s
    // raises the question. The last two differ just in the serial number.
    const Case cases[] = {
        {"ICP on with mm/s asks", Wired(k6120::UNIT_MM_S, true), true, L"ICP is on!\nConfirm?"},
        {"ICP on with g does not", Wired(k6120::UNIT_G, true), false, L""},
        {"ICP off with mm/s does not", Wired(k6120::UNIT_MM_S, false), false, L""},
        {"a wireless sensor without serial asks", Wireless(0), true, L"Undefined sensor serial number.\nConfirm?"},
        {"a wireless sensor with a serial does not", Wireless(7), false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcPointDialog dialog;
        dialog.SetSensor(c.sensor);
        std::wstring heading, message;
        if (c.asks) {
            // No keeps the dialog open; Yes saves.
            Script({Key(gui::VK_LEFT), Box(&heading, &message), Answer(widgets::MB_NO),
                    [&] {
                        // Answering No must close the message box but leave the dialog running.
                        // The second Left then raises the same question again, and Yes lets the
                        // save through.
                        EXPECT_TRUE(dialog.InModalLoop());
                        EXPECT_EQ(OpenDialog<widgets::CMsgDlg>(), nullptr);
                    },
                    Key(gui::VK_LEFT), Answer(widgets::MB_YES)});
        } else {
            // A single Left has to be enough here, since no step follows to answer a question.
            Script({Key(gui::VK_LEFT)});
        }
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_TRUE(ScriptDone());
        if (c.asks) {
            EXPECT_EQ(heading, L"Warning");
            EXPECT_EQ(message, c.message);
        }
    }
}

// ---- change marks ---------------------------------------------------------------------------------

TEST_P(AcPointDialogTest, ChangeMarks)
{
    {
        SCOPED_TRACE("a changed row is marked 3, the others keep their marks");
        AcPointDialog dialog;
        FieldStates marks;
        marks.Resize(202);
        // Every id starts out as equal, so a mark that reads CHANGED afterwards can only come from
        // the dialog.
        for (int id = 0; id < 202; ++id) {
            marks.Compare(static_cast<std::size_t>(id), true);
        }
        dialog.SetChangeMarks(&marks);
        dialog.SetSensor(Wired(k6120::UNIT_G));
        // The unit is g, so switching ICP on raises no question at the save and one Left closes
        // the dialog.
        Script({Open(dialog, Row::ROW_ICP), Choose(dialog, L"on"), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(marks.Get(Row::ROW_ICP), FieldStates::CHANGED);
        EXPECT_EQ(marks.Get(Row::ROW_SENSITIVITY), FieldStates::EQUAL);
        EXPECT_EQ(marks.Get(Row::ROW_UNIT), FieldStates::EQUAL);
    }
    {
        SCOPED_TRACE("loading a named sensor marks every row");
        k6120::SensorList list;
        // Get is called on an empty list, so it adds the entry; the reference lets the fields be
        // filled in place.
        k6120::SensorDescription& entry = list.Get("acc");
        entry.sensitivity = 10.0f;
        entry.unit = k6120::UNIT_G;
        // The list is written to disk before the dialog opens, so that "acc" is among the names
        // offered there.
        SaveSensorListQuietly(list);
        AcPointDialog dialog;
        FieldStates marks;
        marks.Resize(202);
        for (int id = 0; id < 202; ++id) {
            marks.Compare(static_cast<std::size_t>(id), true);
        }
        dialog.SetChangeMarks(&marks);
        k6120::SensorSettings s = Wired(k6120::UNIT_MM_S, false);
        // The angle belongs to the measuring point and not to the stored sensor, so it must still
        // be 45 after the load.
        s.angle = 45.0f;
        dialog.SetSensor(s);
        // Picking a stored name from the list loads it without a question, even though unit and
        // sensitivity differ. Typing the same name would ask first, as
        // NamedSensorsSaveLoadAndDelete shows.
        Script({Open(dialog, Row::ROW_NAME), Choose(dialog, L"acc"), NoBox(), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        // The marks cover rows whose value stayed the same, such as the position, and also the
        // serial row, which a wired sensor does not show.
        for (int id : {Row::ROW_TYPE, Row::ROW_ICP, Row::ROW_SENSITIVITY, Row::ROW_UNIT, Row::ROW_NAME,
                       Row::ROW_POSITION, Row::ROW_SERIAL}) {
            EXPECT_EQ(marks.Get(static_cast<std::size_t>(id)), FieldStates::CHANGED) << id;
        }
        EXPECT_EQ(dialog.GetSensor().name.Get(), "acc");
        EXPECT_FLOAT_EQ(dialog.GetSensor().sensitivity, 10.0f);
        EXPECT_EQ(dialog.GetSensor().unit, k6120::UNIT_G);
        EXPECT_FLOAT_EQ(dialog.GetSensor().angle, 45.0f);
    }
    {
        SCOPED_TRACE("a cancelled database search keeps the bearing and marks nothing; a chosen one is recent");
        AcPointDialog dialog;
        FieldStates marks;
        marks.Resize(202);
        marks.Compare(Row::ROW_BEARING, true);
        dialog.SetChangeMarks(&marks);
        dialog.SetBearing({});
        // The bearing is the dialog's only row: its list opens at once.
        Script({Choose(dialog, L"database"),
                [this] { EXPECT_NE(OpenDialog<widgets::DlgFindBear>(), nullptr); }, Key(gui::VK_ESCAPE),
                [&] {
                    // Escape closed just the search window, so the dialog is still running here
                    // and the mark must be untouched.
                    EXPECT_EQ(marks.Get(Row::ROW_BEARING), FieldStates::EQUAL);
                    // GetKind gives 2 for a bearing without values. The kind field tells the other
                    // two apart: 0 for a database choice and 1 for user geometry.
                    EXPECT_EQ(dialog.GetBearing().GetKind(), 2);
                },
                Open(dialog, Row::ROW_BEARING), Choose(dialog, L"database"), Typed(L"6205"), Key(gui::VK_RETURN),
                Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(marks.Get(Row::ROW_BEARING), FieldStates::CHANGED);
        EXPECT_EQ(dialog.GetBearing().kind, 0);
        EXPECT_EQ(dialog.GetBearing().bearing.name, u"6205");
        // SetUp emptied this list, so the single entry comes from the confirmed search and the
        // cancelled one added nothing. The size is asserted because the next line indexes it.
        ASSERT_EQ(GetInstrument().GetRecentBearings().size(), 1u);
        EXPECT_EQ(GetInstrument().GetRecentBearings()[0].name, u"6205");
    }
    {
        SCOPED_TRACE("a recent bearing is offered after the fixed choices and taken");
        // Depends on the block above: the 6205 chosen there is still on the instrument's recent
        // list. Run alone, this block would find just the three fixed choices.
        AcPointDialog dialog;
        dialog.SetBearing({});
        std::vector<std::wstring> choices;
        // The bearing is again the only row, so its list is already open when the first step reads
        // the choices.
        Script({[&] { choices = Choices(dialog); }, Choose(dialog, L"6205"),
                Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(choices, (std::vector<std::wstring>{L"database", L"user", L"undef", L"6205"}));
        EXPECT_EQ(dialog.GetBearing().kind, 0);
        EXPECT_EQ(dialog.GetBearing().bearing.name, u"6205");
    }
}

// ---- the named-sensor list -------------------------------------------------------------------------

TEST_P(AcPointDialogTest, NamedSensorsSaveLoadAndDelete)
{
    std::vector<std::wstring> before, after, changed;
    {
        AcPointDialog dialog;
        // Starts with a named sensor that is not stored yet. The script saves it, then builds a
        // second one from it: renaming to "Alpha" and choosing g keep the sensitivity of 4, and
        // the later change to 10 makes the dialog differ from the stored entry.
        k6120::SensorSettings s = Wired(k6120::UNIT_MM_S, false, 4.0f);
        s.name.Set("zeta");
        dialog.SetSensor(s);
        Script({Open(dialog, Row::ROW_NAME), [&] { before = Choices(dialog); }, Choose(dialog, L"save"),
                Open(dialog, Row::ROW_NAME), [&] { after = Choices(dialog); }, Key(gui::VK_ESCAPE),
                // Another sensor under another name, with a name typed through "user".
                Open(dialog, Row::ROW_NAME), Choose(dialog, texts::MeasDlg.user), Typed(L"Alpha"), Key(gui::VK_RETURN), NoBox(),
                Open(dialog, Row::ROW_UNIT), Choose(dialog, L"g"), Open(dialog, Row::ROW_NAME), Choose(dialog, L"save"),
                Open(dialog, Row::ROW_SENSITIVITY), Choose(dialog, L"10"), Open(dialog, Row::ROW_NAME),
                [&] { changed = Choices(dialog); }, Key(gui::VK_ESCAPE), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_TRUE(ScriptDone());
    }
    // The three lists show the rule. "save" is offered while the name is not stored or its
    // parameters differ from the entry, and "delete" once the name is stored. Hence an unsaved
    // "zeta" has only "save", a saved one only "delete", and a changed "Alpha" both.
    EXPECT_EQ(before, (std::vector<std::wstring>{L"undef", L"user", L"save"}));
    EXPECT_EQ(after, (std::vector<std::wstring>{L"undef", L"zeta", L"user", L"delete"}));
    EXPECT_EQ(changed, (std::vector<std::wstring>{L"undef", L"Alpha", L"zeta", L"user", L"save", L"delete"}));

    // The file: non-empty names in byte order, every entry with its nine keys.
    const Json::Value document = ReadJson("sensors.json");
    // A reference into document, which therefore has to be a named variable: a reference into the
    // temporary returned by ReadJson would dangle.
    const Json::Value& entries = document["sensors"];
    ASSERT_TRUE(entries.isArray());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["name"].asString(), "Alpha");
    EXPECT_EQ(entries[1]["name"].asString(), "zeta");
    for (const Json::Value& entry : entries) {
        for (const char* key : {"name", "icp", "sensitivity", "offset", "unit", "source type", "source_sn",
                                "source_channel", "source_sensitivity"}) {
            EXPECT_TRUE(entry.isMember(key)) << key;
        }
        // Together with the membership checks above, the count shows that an entry has these nine
        // keys and no others.
        EXPECT_EQ(entry.getMemberNames().size(), 9u);
    }
    // Saving "Alpha" and changing the sensitivity afterwards must leave the earlier "zeta" entry
    // as it was.
    EXPECT_DOUBLE_EQ(entries[1]["sensitivity"].asDouble(), 4.0);

    // Typing a stored name: equal parameters load without a question; different ones ask, and No
    // keeps the parameters with the new name; Yes loads them.
    struct Case {
        // Builds on the file left by the first block, where "zeta" is stored as mm/s with 4. The
        // sensitivity and unit fields hold what the dialog should end up with.
        const char* name;
        k6120::SensorSettings sensor;
        bool asks;
        bool yes;
        float sensitivity;
        k6120::Unit unit;
    };
    const Case cases[] = {
        {"equal parameters", Wired(k6120::UNIT_MM_S, false, 4.0f), false, false, 4.0f, k6120::UNIT_MM_S},
        {"different, No", Wired(k6120::UNIT_G, false, 100.0f), true, false, 100.0f, k6120::UNIT_G},
        {"different, Yes", Wired(k6120::UNIT_G, false, 100.0f), true, true, 4.0f, k6120::UNIT_MM_S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcPointDialog dialog;
        dialog.SetSensor(c.sensor);
        std::wstring heading, message;
        Steps steps{Open(dialog, Row::ROW_NAME), Choose(dialog, texts::MeasDlg.user), Typed(L"zeta"), Key(gui::VK_RETURN)};
        if (c.asks) {
            // Box has to read the message before Answer closes it.
            steps.push_back(Box(&heading, &message));
            steps.push_back(Answer(c.yes ? widgets::MB_YES : widgets::MB_NO));
        } else {
            steps.push_back(NoBox());
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dialog.DoModal());
        // The typed name is kept in all three cases; the answer decides only about the parameters.
        EXPECT_EQ(dialog.GetSensor().name.Get(), "zeta");
        EXPECT_FLOAT_EQ(dialog.GetSensor().sensitivity, c.sensitivity);
        EXPECT_EQ(dialog.GetSensor().unit, c.unit);
        if (c.asks) {
            EXPECT_EQ(heading, L"Sensor \"zeta\" has been already defined.");
            EXPECT_EQ(message, L"Load its parameters?");
        }
    }

    // Delete removes the entry from the file.
    {
        AcPointDialog dialog;
        k6120::SensorSettings s = Wired(k6120::UNIT_MM_S, false, 4.0f);
        s.name.Set("zeta");
        dialog.SetSensor(s);
        Script({Open(dialog, Row::ROW_NAME), Choose(dialog, L"delete"), Key(gui::VK_ESCAPE)});
        // The dialog is left with Escape, yet the entry is gone from the file below: deleting is
        // written at once and does not wait for a save.
        EXPECT_FALSE(dialog.DoModal());
    }
    const Json::Value left = ReadJson("sensors.json")["sensors"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["name"].asString(), "Alpha");
}

TEST_P(AcPointDialogTest, NamedSensorOperationsDirectly)
{
    k6120::SensorList list;
    k6120::SensorSettings s = Wired(k6120::UNIT_G, true, 100.0f);
    SaveNamedSensor(s, list);
    EXPECT_TRUE(list.Entries().empty()) << "an empty name stores nothing";
    // Deleting an empty name from an empty list has to be a plain no-op; the test simply requires
    // that the call returns.
    DeleteNamedSensor(s.name, list);

    // A long name with a multi-byte character across the cut keeps whole characters.
    std::string longName(126, 'a');
    longName += "\xC3\xA9";  // é: bytes 127 and 128
    s.name.Set(longName, k6120::SENSOR_NAME_SIZE - 1);
    // The name is 126 + 2 = 128 bytes long and the limit falls inside the two-byte character.
    // Keeping its first byte would leave invalid UTF-8, so the whole character goes and 126 bytes
    // remain.
    EXPECT_EQ(s.name.Get(), std::string(126, 'a'));

    // A stored entry equal to the sensor asks no rewrite question (no box can open here).
    s.name.Set("acc");
    SaveNamedSensor(s, list);
    SaveNamedSensor(s, list);
    ASSERT_EQ(list.Entries().size(), 1u);
    k6120::SensorList read;
    // Reading the list back from disk shows that SaveNamedSensor writes the file itself, with no
    // separate save call.
    ASSERT_TRUE(LoadSensorListQuietly(read));
    EXPECT_EQ(read.Entries().size(), 1u);

    // A damaged list file reads as an empty list and is not shown.
    WriteFile("sensors.json", "{ broken");
    // The variable still holds the entry from the previous read, so the check below also shows
    // that a failed read clears it instead of leaving old data behind.
    EXPECT_FALSE(LoadSensorListQuietly(read));
    EXPECT_TRUE(read.Entries().empty());

    // Loading keeps the position, gap channel and channel mark.
    k6120::SensorSettings point = Wired(k6120::UNIT_UM);
    point.name.Set("acc");
    point.angle = 30.0f;
    point.dcChannel = 2;
    point.output = k6120::SENSOR_OUTPUT_B;
    // The file is damaged by now, so the entry comes from the list in memory, which still holds
    // "acc" with g and ICP on. These replace the µm unit and the default ICP setting of the point.
    LoadNamedSensor(point, list, false, nullptr);
    EXPECT_EQ(point.unit, k6120::UNIT_G);
    EXPECT_TRUE(point.icp);
    EXPECT_FLOAT_EQ(point.angle, 30.0f);
    EXPECT_EQ(point.dcChannel, 2);
    EXPECT_EQ(point.output, k6120::SENSOR_OUTPUT_B);

    struct NameCase {
        const char* name;
        std::uint32_t mark;
        std::wstring text;
    };
    // An empty name gives "undef" even with a mark, and a mark outside the known ones, such as 9,
    // adds nothing. A name that already begins with "Triax" gets only the axis letter: mark 5
    // turns "Triax 7" into "Triax 7 Z", not "Triax 7 triax Z".
    const NameCase names[] = {{"", 1, L"undef"},          {"acc", 0, L"acc"},          {"acc", 1, L"acc A"},
                              {"acc", 2, L"acc B"},       {"acc", 3, L"acc triax X"}, {"Triax 7", 5, L"Triax 7 Z"},
                              {"acc", 9, L"acc"}};
    for (const NameCase& c : names) {
        k6120::SensorName name;
        name.Set(c.name);
        EXPECT_EQ(SensorNameText(name, c.mark), c.text) << c.name << " " << c.mark;
    }
}

// ---- known serial numbers ----------------------------------------------------------------------------

TEST_P(AcPointDialogTest, KnownSerials)
{
    std::vector<std::wstring> second;
    {
        // The test folder is new, so no serials are stored and opening the row leads straight to
        // the text entry. Once 1234 is known, the same row opens a list instead, and a further
        // number has to go through "user".
        SCOPED_TRACE("no serials: the text entry opens; typed numbers are offered, ascending");
        AcPointDialog dialog;
        dialog.SetSensor(Wireless(0));
        Script({Open(dialog, Row::ROW_SERIAL), [] { EXPECT_TRUE(TextEntryOpen()); }, Typed(L"1234"),
                Key(gui::VK_RETURN), Open(dialog, Row::ROW_SERIAL), [&] { second = Choices(dialog); },
                Choose(dialog, L"user"), Typed(L"12"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_EQ(dialog.GetSensor().sourceSn, 12u);
    }
    EXPECT_EQ(second, (std::vector<std::wstring>{L"1234", L"user"}));
    Json::Value sns = ReadJson("sorbit.json")["sns"];
    ASSERT_EQ(sns.size(), 2u);
    // 12 was typed after 1234 but stands first, so the file is sorted and does not follow the
    // order of entry.
    EXPECT_EQ(sns[0].asUInt(), 12u);
    EXPECT_EQ(sns[1].asUInt(), 1234u);

    {
        SCOPED_TRACE("F3 deletes a stored serial, not the user item; deleting the last writes an empty list");
        AcPointDialog dialog;
        // Uses the two serials stored by the block above. The sensor has serial 12, which is why
        // item 0 is expected to be selected when the list opens.
        dialog.SetSensor(Wireless(12));
        std::vector<std::wstring> afterFirst, afterUser;
        Script({Open(dialog, Row::ROW_SERIAL),
                [&] {
                    // A failed ASSERT inside a step returns from that lambda and not from the
                    // test; it keeps the next lines from using a null list.
                    ASSERT_NE(dialog.GetChoiceList(), nullptr);
                    EXPECT_EQ(dialog.GetChoiceList()->GetSelectedIndex(), 0);
                    // The list reads 12, 1234, user at this point, so item 1 is 1234.
                    dialog.GetChoiceList()->Select(1, true);
                },
                Key(F3), [&] { afterFirst = Choices(dialog); },
                [&] {
                    ASSERT_NE(dialog.GetChoiceList(), nullptr);
                    // With 1234 gone, item 1 has become the user item, and F3 on it must change
                    // nothing.
                    dialog.GetChoiceList()->Select(1, true);
                },
                Key(F3), [&] { afterUser = Choices(dialog); },
                [&] {
                    ASSERT_NE(dialog.GetChoiceList(), nullptr);
                    // Item 0 is 12, the last stored serial, although it is also the one the sensor
                    // is using.
                    dialog.GetChoiceList()->Select(0, true);
                },
                Key(F3), Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
        EXPECT_FALSE(dialog.DoModal());
        EXPECT_EQ(afterFirst, (std::vector<std::wstring>{L"12", L"user"}));
        EXPECT_EQ(afterUser, afterFirst);
        EXPECT_TRUE(dialog.GetKnownSerials().empty());
    }
    sns = ReadJson("sorbit.json")["sns"];
    // The deletions are on disk although the dialog was left with Escape. The key must hold an
    // empty array, not null and not be missing, so the type is checked as well as the size.
    EXPECT_TRUE(sns.isArray());
    EXPECT_EQ(sns.size(), 0u);

    {
        SCOPED_TRACE("a file that cannot be read is never written over");
        // Cut off in the middle of the array, so the parser fails. The dialog then offers no
        // serials and the row opens the text entry directly, as with no file.
        WriteFile("sorbit.json", "{ \"sns\": [5, ");
        AcPointDialog dialog;
        dialog.SetSensor(Wireless(0));
        Script({Open(dialog, Row::ROW_SERIAL), Typed(L"99"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        // The typed serial still reaches the sensor; just the storing of known serials is held
        // back.
        EXPECT_EQ(dialog.GetSensor().sourceSn, 99u);
    }
    // Compared byte for byte, because ReadJson would record a failure on this content.
    EXPECT_EQ(ReadFile("sorbit.json"), "{ \"sns\": [5, ");
}

// ---- help windows and the picture ------------------------------------------------------------------

TEST_P(AcPointDialogTest, HelpWindowsBesideTheirLists)
{
    AcPointDialog dialog;
    dialog.SetPoint(Wired(k6120::UNIT_G), {}, {});
    ASSERT_NE(dialog.GetPositionHelp(), nullptr);
    ASSERT_NE(dialog.GetIsoGroupHelp(), nullptr);
    // Set by the steps while the windows are open and compared after the loop, because both help
    // windows are hidden again by then.
    bool positionShown = false, isoShown = false, hiddenAfter = true, listAbove = false;
    Script({Open(dialog, Row::ROW_POSITION),
            [&] {
                positionShown = dialog.GetPositionHelp()->GetShowState();
                const ModalParamSubmenu* list = dialog.GetChoiceList();
                // Vertical positions grow downwards, so the list has to end at least 20 units
                // above the help window: with the help at 300, its bottom may be at 280 at most. A
                // missing list counts as false.
                listAbove = list && list->NormalRect().bottom <= dialog.GetPositionHelp()->NormalRect().top - 20;
                // The picture is saved for viewing and not compared with anything. The parameter
                // in the file name keeps the two styles from overwriting each other's picture.
                driver.SavePng((fs::path(KM7_BINARY_DIR) / "tests" / "dialogs" /
                                ("AcPointDialog_position_" + std::to_string(GetParam()) + ".png"))
                                   .string());
            },
            Key(gui::VK_ESCAPE),
            [&] { hiddenAfter = !dialog.GetPositionHelp()->GetShowState(); }, Open(dialog, Row::ROW_ISO_GROUP),
            [&] {
                isoShown = dialog.GetIsoGroupHelp()->IsVisible();
                driver.SavePng((fs::path(KM7_BINARY_DIR) / "tests" / "dialogs" /
                                ("AcPointDialog_iso_" + std::to_string(GetParam()) + ".png"))
                                   .string());
            },
            Key(gui::VK_ESCAPE), [&] { EXPECT_FALSE(dialog.GetIsoGroupHelp()->IsVisible()); }, Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dialog.DoModal());
    // Read after the modal loop has ended: the help window lives as long as the dialog object, not
    // just as long as it is shown.
    EXPECT_TRUE(dialog.GetPositionHelp()->HasPicture());
    EXPECT_TRUE(positionShown);
    EXPECT_TRUE(listAbove);
    EXPECT_TRUE(hiddenAfter);
    EXPECT_TRUE(isoShown);
}

// Runs every test above with styles 1 and 2. StyleName supplies the last part of each test's name,
// and with it the last level of the test's working folder.
INSTANTIATE_TEST_SUITE_P(Styles, AcPointDialogTest, testing::Values(1, 2), dialogtest::StyleName);

}  // namespace
