/*
 * Checks the DC sensor dialog by running scripted keys against it and reading the channel back
 * with GetChannel. Covered are the rows and labels for current and voltage inputs, the values a
 * unit choice fills in, the saving and loading of named sensors, and the length limit of a name.
 * Each test works in its own emptied folder, since saved sensors would otherwise show up in the
 * name list of a later run. The input type is a shared configuration value, so the fixture saves
 * and restores it.
 */
#include "dialogs/CSensorDCDialog.hpp"

#include "RowDialogFixture.hpp"
#include "dialogs/AcPointDialog.hpp"
#include "instrument/FieldStates.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using SensorDCRow = CSensorDCDialog::RowId;

class CSensorDCDialogTest : public dialogtest::RowDialogFixture {
protected:
    void SetUp() override
    {
        RowDialogFixture::SetUp();
        // The name of a parameterised test contains a slash before the style suffix, so each style
        // gets its own subfolder and create_directories has to make several levels.
        const fs::path work = fs::path(KM7_BINARY_DIR) / "tests" / "dialogs" / "dcsensor" /
                              testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::create_directories(work);
        ASSERT_TRUE(InitPaths(platform::Utf8ToWide(work.string()), fs::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"));
        // Must follow InitPaths, which sets the folders that GetSensorsPath is derived from.
        fs::create_directories(fs::path(platform::WideToUtf8(GetSensorsPath())));
        savedMa = instrumentConfig.instrument.dcInputInMa;
    }
    void TearDown() override
    {
        instrumentConfig.instrument.dcInputInMa = savedMa;
        RowDialogFixture::TearDown();
    }
    bool savedMa = false;
};

// Each case sets the input type and unit, records the rows and first label, then plays its own
// steps and checks the channel.
TEST_P(CSensorDCDialogTest, RowsUnitsAndTypedValues)
{
    struct Case {
        const char* name;
        bool ma;
        k6120::Unit unit;
        // 0 keeps the position row and 1 leaves it out, as the "all channels" case expects.
        std::int32_t hidePosition;
        // A function instead of a ready list, because the steps refer to a dialog that is created
        // later, inside the loop.
        std::function<Steps(CSensorDCDialog&)> script;
        std::function<void(const CSensorDCDialog&)> check;
        std::wstring sensitivityLabel;
        std::vector<int> rows;
    };
    // Declared before the cases because their lambdas capture both by reference and fill them
    // while the dialog runs.
    std::wstring heading, message;
    const std::vector<int> all{SensorDCRow::ROW_SENSITIVITY, SensorDCRow::ROW_OFFSET, SensorDCRow::ROW_UNIT, SensorDCRow::ROW_NAME, SensorDCRow::ROW_POSITION, 0};
    const Case cases[] = {
        {"current inputs: mA labels; choosing mA sets 1 and 0", true, k6120::UNIT_V, 0,
         [&](CSensorDCDialog& d) -> Steps {
             return {Open(d, SensorDCRow::ROW_POSITION), Shot("CSensorDCDialog"), Key(gui::VK_ESCAPE), Open(d, SensorDCRow::ROW_UNIT),
                     Choose(d, L"mA"), Key(gui::VK_LEFT)};
         },
         [](const CSensorDCDialog& d) {
             EXPECT_EQ(d.GetChannel().unit, k6120::UNIT_MA);
             EXPECT_FLOAT_EQ(d.GetChannel().sensitivity, 1.0f);
             EXPECT_FLOAT_EQ(d.GetChannel().offset, 0.0f);
         },
         L"Sensitivity [mA / V]", all},
        {"voltage inputs: choosing V sets 1000", false, k6120::UNIT_MV, 0,
         [&](CSensorDCDialog& d) -> Steps { return {Open(d, SensorDCRow::ROW_UNIT), Choose(d, L"V"), Key(gui::VK_LEFT)}; },
         [](const CSensorDCDialog& d) {
             EXPECT_EQ(d.GetChannel().unit, k6120::UNIT_V);
             // One volt is 1000 mV, so the sensitivity per chosen unit becomes 1000.
             EXPECT_FLOAT_EQ(d.GetChannel().sensitivity, 1000.0f);
         },
         L"Sensitivity [mV / mV]", all},
        {"all channels: no position row", false, k6120::UNIT_MV, 1,
         [&](CSensorDCDialog& d) -> Steps { return {Key(gui::VK_LEFT)}; }, [](const CSensorDCDialog&) {},
         L"Sensitivity [mV / mV]",
         {SensorDCRow::ROW_SENSITIVITY, SensorDCRow::ROW_OFFSET, SensorDCRow::ROW_UNIT, SensorDCRow::ROW_NAME, 0}},
        {"0 sensitivity is refused; an offset and 270 degrees are stored", false, k6120::UNIT_MV, 0,
         [&](CSensorDCDialog& d) -> Steps {
             // Zero is tried first: after its box is dismissed, the rows that follow must still
             // accept values in the same session.
             return {Open(d, SensorDCRow::ROW_SENSITIVITY), Choose(d, L"user"), Typed(L"0"), Key(gui::VK_RETURN),
                     Box(&heading, &message), Key(gui::VK_RETURN), Open(d, SensorDCRow::ROW_OFFSET), Choose(d, L"user"),
                     Typed(L"-2.5"), Key(gui::VK_RETURN), Open(d, SensorDCRow::ROW_POSITION), Choose(d, L"user"),
                     Typed(L"270"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [&](const CSensorDCDialog& d) {
             // The refused 0 leaves the sensitivity that the default settings started with.
             EXPECT_FLOAT_EQ(d.GetChannel().sensitivity, 1.0f);
             EXPECT_FLOAT_EQ(d.GetChannel().offset, -2.5f);
             // Angles are stored in a signed form: 270 - 360 = -90, the same direction.
             EXPECT_FLOAT_EQ(d.GetChannel().angle, -90.0f);
             EXPECT_EQ(message, L"Sensitivity: invalid value");
         },
         L"Sensitivity [mV / mV]", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is created, because the label depends on it: "mA / V" for current
        // inputs, "mV / mV" for voltage inputs.
        instrumentConfig.instrument.dcInputInMa = c.ma;
        k6120::DcSensorSettings dc;
        dc.unit = c.unit;
        CSensorDCDialog dialog;
        dialog.SetChannel(dc, c.hidePosition, false);
        std::vector<int> rows;
        std::wstring label;
        // Runs ahead of the case's own steps, so the label still shows the initial unit and not
        // the one chosen later.
        Steps steps{[&] {
            rows = RowIds(dialog);
            label = dialog.GetRow(0)->Label();
        }};
        for (auto& step : c.script(dialog)) {
            steps.push_back(step);
        }
        Script(steps);
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(label, c.sensitivityLabel);
        c.check(dialog);
    }
}

// Follows one sensor through its life: saved from the first dialog, read back into a separate
// list, then chosen by name in a second dialog for another channel.
TEST_P(CSensorDCDialogTest, NamedDcSensors)
{
    k6120::DcSensorSettings dc;
    dc.unit = k6120::UNIT_DEG_C;
    dc.sensitivity = 10.0f;
    dc.offset = 400.0f;
    dc.name.Set("PT100 \xC5\xA1");  // a name with a two-byte character
    std::vector<std::wstring> first, second;
    {
        CSensorDCDialog dialog;
        dialog.SetChannel(dc, 0, false);
        // The list is read before and after saving. The cast is needed because the dialog hands
        // out its list as const while SaveNamedSensor wants to modify it.
        Script({Open(dialog, SensorDCRow::ROW_NAME), [&] { first = Choices(dialog); }, Choose(dialog, L"save"),
                // Saved again without changes: no rewrite question.
                Open(dialog, SensorDCRow::ROW_NAME), [&] { second = Choices(dialog); }, Key(gui::VK_ESCAPE),
                [&] { SaveNamedSensor(dialog.GetChannel(), const_cast<k6120::SensorList&>(dialog.GetSensorList())); },
                NoBox(), Key(gui::VK_LEFT)});
        EXPECT_TRUE(dialog.DoModal());
        EXPECT_TRUE(ScriptDone());
    }
    // Before saving, the name is absent and "save" is offered; afterwards the name is listed and
    // "delete" takes that place. The two bytes C5 A1 appear as the single character U+0161.
    EXPECT_EQ(first, (std::vector<std::wstring>{L"undef", L"user", L"save"}));
    EXPECT_EQ(second, (std::vector<std::wstring>{L"undef", L"PT100 \u0161", L"user", L"delete"}));

    // A new list shows what was really stored, independent of the copy held by the first dialog.
    k6120::SensorList list;
    ASSERT_TRUE(LoadSensorListQuietly(list));
    ASSERT_EQ(list.Entries().size(), 1u);
    const k6120::SensorDescription& entry = list.Entries().begin()->second;
    EXPECT_FALSE(entry.icp);
    EXPECT_FLOAT_EQ(entry.offset, 400.0f);
    EXPECT_EQ(entry.sourceType, k6120::SENSOR_SOURCE_WIRED);
    EXPECT_FLOAT_EQ(entry.sourceSensitivity, 1.0f);

    // Choosing the name from another channel's list loads it and, with marks, marks every row.
    k6120::DcSensorSettings other;
    other.angle = 45.0f;
    FieldStates marks;
    // Row ids serve as indexes into the marks below, so the size must exceed the largest of them.
    // The marks are passed by pointer and declared before the dialog, so they outlive it.
    marks.Resize(202);
    CSensorDCDialog dialog;
    dialog.SetChangeMarks(&marks);
    dialog.SetChannel(other, 1, false);
    Script({Open(dialog, SensorDCRow::ROW_NAME), Choose(dialog, L"PT100 \u0161"), NoBox(), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetChannel().unit, k6120::UNIT_DEG_C);
    EXPECT_FLOAT_EQ(dialog.GetChannel().offset, 400.0f);
    // The angle belongs to the channel and not to the named sensor, so loading keeps 45. The
    // position row is marked as changed all the same, even though it is hidden here.
    EXPECT_FLOAT_EQ(dialog.GetChannel().angle, 45.0f);
    for (int id : {SensorDCRow::ROW_SENSITIVITY, SensorDCRow::ROW_OFFSET, SensorDCRow::ROW_UNIT, SensorDCRow::ROW_NAME, SensorDCRow::ROW_POSITION}) {
        EXPECT_EQ(marks.Get(static_cast<std::size_t>(id)), FieldStates::CHANGED) << id;
    }
}

TEST_P(CSensorDCDialogTest, LongTypedNameIsCutAtACharacterStart)
{
    std::wstring typed(125, L'a');
    typed += L"\u0161\u0161";  // bytes 126-129: the second character does not fit
    CSensorDCDialog dialog;
    dialog.SetChannel({}, 1, false);
    Script({Open(dialog, SensorDCRow::ROW_NAME), Choose(dialog, L"user"), Typed(typed), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dialog.DoModal());
    // 125 + 2 = 127 bytes remain. The second character would need bytes 128 and 129 and is dropped
    // whole, so no lone C5 byte is left at the end.
    EXPECT_EQ(dialog.GetChannel().name.Get(), std::string(125, 'a') + "\xC5\xA1");
}

INSTANTIATE_TEST_SUITE_P(Styles, CSensorDCDialogTest, testing::Values(1, 2), dialogtest::StyleName);

}  // namespace
