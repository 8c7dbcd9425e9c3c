/*
 * Drives the tacho sensor dialog with scripted key input and compares the record it hands back,
 * its messages and its row texts with expected values. A run sets the global speed unit, builds
 * the dialog, loads a record with SetTacho and queues steps with Script. The steps act while
 * DoModal is running, and GetTacho is read once it has returned. Because the speed unit is shared
 * by the whole process, the fixture puts the old value back after each test.
 */
#include "dialogs/CSensorDCDialog.hpp"

#include "RowDialogFixture.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentServices.hpp"
#include "params/MeasLimits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using SensorTachoRow = CSensorTachoDlg::RowId;

class CSensorTachoDlgTest : public dialogtest::RowDialogFixture {
protected:
    void SetUp() override
    {
        RowDialogFixture::SetUp();
        savedSpeedUnit = globals.speedUnit;
    }
    void TearDown() override
    {
        globals.speedUnit = savedSpeedUnit;
        RowDialogFixture::TearDown();
    }
    int savedSpeedUnit = 0;
    // The user's speed unit comes from the global settings.
    InstrumentServices services = InstrumentServices::Register();
};

// Each case gets a new dialog with a default record, so a refused entry must leave the default in
// place: 1 pulse, 0.5 Hz or a level of 1.
TEST_P(CSensorTachoDlgTest, TypedValuesAndTheirChecks)
{
    struct Case {
        const char* name;
        int speedUnit;
        int row;
        // Rows with a choice list reach the text entry through their "user" item; the trigger
        // level row opens the entry at once.
        bool viaUser;
        std::wstring typed;
        std::wstring message;  // empty: no box
        std::function<void(const k6120::TachoSettings&)> check;
    };
    // The stored value follows this limit, but the expected message spells it out as 10, so a new
    // limit needs a new text too.
    const float bound = k6120::GetMeasLimits().tachoUpperBound;
    // Speeds are typed in the chosen unit and stored in Hz: 60 RPM / 60 = 1 Hz. A level above the
    // bound shows a message and is replaced by the bound, while the other refused entries keep the
    // old value.
    const Case cases[] = {
        {"-4 pulses stores 4", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_PULSES, true, L"-4", L"",
         [](const k6120::TachoSettings& t) { EXPECT_DOUBLE_EQ(t.ppr, 4.0); }},
        {"0 pulses is refused", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_PULSES, true, L"0",
         L"Pulses per Rotation: must be greater than 0", [](const k6120::TachoSettings& t) { EXPECT_DOUBLE_EQ(t.ppr, 1.0); }},
        {"RPM: 0.3 is refused with the limit 0.6", k6120::UNIT_ID_RPM, SensorTachoRow::ROW_MIN_SPEED, true, L"0.3",
         L"Min Speed [RPM]: must be greater or equal to 0.6",
         [](const k6120::TachoSettings& t) { EXPECT_DOUBLE_EQ(t.minSpeedHz, 0.5); }},
        {"RPM: 60 stores 1 Hz", k6120::UNIT_ID_RPM, SensorTachoRow::ROW_MIN_SPEED, true, L"60", L"",
         [](const k6120::TachoSettings& t) { EXPECT_DOUBLE_EQ(t.minSpeedHz, 1.0); }},
        {"a negative trigger level is refused", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_TRIG_LEVEL, false, L"-1",
         L"Trig Level [V]: must be greater than 0",
         [](const k6120::TachoSettings& t) { EXPECT_FLOAT_EQ(t.trigTh, 1.0f); }},
        {"a zero trigger level is refused", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_TRIG_LEVEL, false, L"0",
         L"Trig Level [V]: must be greater than 0",
         [](const k6120::TachoSettings& t) { EXPECT_FLOAT_EQ(t.trigTh, 1.0f); }},
        {"a level above the bound takes the bound", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_TRIG_LEVEL, false, L"1000",
         L"Trig Level [V]: must be less or equal to 10",
         [bound](const k6120::TachoSettings& t) { EXPECT_FLOAT_EQ(t.trigTh, bound); }},
        {"a level of 2.5 is stored", k6120::UNIT_ID_HZ, SensorTachoRow::ROW_TRIG_LEVEL, false, L"2.5", L"",
         [](const k6120::TachoSettings& t) { EXPECT_FLOAT_EQ(t.trigTh, 2.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog exists, so that its labels, limits and conversions all see this
        // case's unit.
        globals.speedUnit = c.speedUnit;
        CSensorTachoDlg dialog;
        dialog.SetTacho(k6120::TachoSettings{});
        std::wstring heading, message;
        Steps steps{Open(dialog, c.row)};
        if (c.viaUser) {
            steps.push_back(Choose(dialog, L"user"));
        }
        steps.push_back(Typed(c.typed));
        steps.push_back(Key(gui::VK_RETURN));
        if (!c.message.empty()) {
            steps.push_back(Box(&heading, &message));
            // The box takes this Enter; without it the Left key below would reach the box and not
            // the dialog.
            steps.push_back(Key(gui::VK_RETURN));
        } else {
            steps.push_back(NoBox());
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dialog.DoModal());
        // A dialog that closes too early would leave steps unplayed.
        EXPECT_TRUE(ScriptDone());
        c.check(dialog.GetTacho());
        if (!c.message.empty()) {
            EXPECT_EQ(heading, L"Error");
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST_P(CSensorTachoDlgTest, RowsAndChoices)
{
    globals.speedUnit = k6120::UNIT_ID_RPM;
    CSensorTachoDlg dialog;
    k6120::TachoSettings tacho;
    // Starts at 0 so that choosing "falling", stored as 1, is a visible change.
    tacho.trigEdge = 0;
    dialog.SetTacho(tacho);
    std::vector<int> rows;
    std::wstring speedLabel, speedValue;
    std::vector<std::wstring> speedChoices;
    Script({[&] {
                rows = RowIds(dialog);
                speedLabel = dialog.GetRow(3)->Label();
                speedValue = dialog.GetRowValueText(3);
            },
            Open(dialog, SensorTachoRow::ROW_MIN_SPEED), [&] { speedChoices = Choices(dialog); }, Shot("CSensorTachoDlg"),
            Key(gui::VK_ESCAPE),
            Open(dialog, SensorTachoRow::ROW_TRIG_EDGE), Choose(dialog, L"falling"), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dialog.DoModal());
    EXPECT_EQ(rows, (std::vector<int>{SensorTachoRow::ROW_TRIG_LEVEL, SensorTachoRow::ROW_TRIG_EDGE, SensorTachoRow::ROW_PULSES, SensorTachoRow::ROW_MIN_SPEED, 0}));
    EXPECT_EQ(speedLabel, L"Min Speed [RPM]");
    // The default of 0.5 Hz times 60 is shown as 30 RPM.
    EXPECT_EQ(speedValue, L"30");
    EXPECT_EQ(speedChoices, (std::vector<std::wstring>{L"30", L"user"}));
    EXPECT_EQ(dialog.GetTacho().trigEdge, 1);
}

// Each test of the suite runs once with parameter 1 and once with 2.
INSTANTIATE_TEST_SUITE_P(Styles, CSensorTachoDlgTest, testing::Values(1, 2), dialogtest::StyleName);

}  // namespace
