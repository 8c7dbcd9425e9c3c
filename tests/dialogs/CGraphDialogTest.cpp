/*
 * Runs the real measurement dialog in its modal loop and drives it with scripted key presses. A
 * test builds a MeasSettings, passes it to Setup, queues steps with Script and calls DoModal,
 * which runs the steps while the dialog is open. Results come from GetSettings afterwards or from
 * locals that the steps filled in, so the dialog and those locals must outlive DoModal. Closing
 * with Left keeps the edits and makes DoModal return true, while Esc cancels. The instrument is
 * shared by all tests, so the fixture resets it before and after each one.
 */
#include "dialogs/CGraphDialog.hpp"

#include "../widgets/DialogFixture.hpp"
#include "TestPaths.hpp"
#include "instrument/Instrument.hpp"
#include "params/MeasLimits.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/KindTexts.hpp"
#include "units/UserUnits.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "support/Python.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NumberText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// The measurement dialog: the rows each kind shows, their enabled flags and derived texts, and
// the editing of the rows (choices, typed values, coupled settings, validation).

namespace {

using k6120::MeasSettings;

// Builds the settings a test starts from. Both kinds must be set before LoadKindDefaults, which
// takes no argument and can only go by what the definition already holds. The base kind matters to
// kinds that are laid over another one, such as 34 and 35 below.
MeasSettings OfKind(std::int32_t kind, std::int32_t baseKind = k6120::DATA_TYPE_WIDEBAND)
{
    MeasSettings s;
    s.definition.dataType = static_cast<k6120::DataType>(kind);
    s.definition.baseDataType = static_cast<k6120::DataType>(baseKind);
    s.definition.LoadKindDefaults();
    return s;
}

// What the tests compare of a dialog row: its id and whether it can be edited. Ids need not be
// unique within one dialog; a record shows rows 107 and 108 four times each.
struct GraphDialogRow {
    int id;
    bool enabled;
    bool operator==(const GraphDialogRow&) const = default;
};

// Turns a row list into one line such as "1 41(off) 7 ". The tests compare these strings and not
// the vectors, so a failure prints both lists in readable form and a missing, moved or disabled
// row can be spotted at once.
std::string Show(const std::vector<GraphDialogRow>& rows)
{
    std::string out;
    for (const GraphDialogRow& r : rows) {
        out += std::to_string(r.id) + (r.enabled ? "" : "(off)") + " ";
    }
    return out;
}

// The rows of the measurement dialog as the settings tables list them: each general row with
// the kinds that have it, in display order. Kept apart from the dialog's own table on purpose.
struct TableRow {
    int id;
    // The kinds, as DataType numbers, whose dialog has this row.
    std::set<int> kinds;
};
// The order of the entries is the expected order on screen, and the ids do not rise along it: row
// 62 stands between 63 and 17. A new row must therefore be inserted at its display position. The
// table is built on the first call and shared by reference after that.
const std::vector<TableRow>& ExpectedTable()
{
    static const std::vector<TableRow> table = {
        {41, {15}},
        {55, {32}},
        {7, {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 28, 29, 32, 33, 47, 48, 49,
             50, 51, 53, 54}},
        {34, {4, 11, 13, 22, 29, 48, 49, 54}},
        {8, {3, 11, 16, 17, 24, 28, 33, 32}},
        {37, {11}},
        {9, {32}},
        {28, {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 28, 29, 33, 47, 48, 49, 50, 51, 53, 54}},
        {5, {1, 12, 50, 51}},
        {6, {7}},
        {33, {11}},
        {43, {19}},
        {46, {21}},
        {44, {19}},
        {45, {19, 20, 21}},
        {18, {4, 54}},
        {12, {7, 48, 50}},
        {13, {12, 13, 14, 47, 49, 51}},
        {11, {1, 2, 3, 4, 17, 22, 29, 33, 53, 54}},
        {16, {12, 13, 14}},
        {15, {1, 2, 3, 4, 11, 17, 22, 29, 33, 53, 54}},
        {63, {10, 24}},
        {62, {1, 2, 3, 17, 33, 4, 54}},
        {17, {13}},
        {20, {7, 47, 48, 49, 50, 51}},
        {40, {1, 2, 3, 17, 33}},
        {21, {1, 2, 3, 7, 12, 14, 17, 33, 47, 50, 51}},
        {22, {4, 11, 13, 22, 29, 48, 49, 54}},
        {30, {29}},
        {29, {9, 28}},
        {23, {9, 10, 13, 19, 20, 21, 28, 29, 33, 48, 49}},
        {24, {4, 54}},
        {25, {1, 6, 12, 15, 17, 50, 51, 53}},
        {26, {1, 2, 3, 4, 6, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 21, 22, 24, 28, 29, 33, 48, 49, 50, 51, 53, 54}},
        {27, {4, 11, 13, 22, 48, 49, 54}},
        {47, {10, 24}},
        {31, {10, 24}},
        {32, {9, 10, 24}},
        {48, {4, 29}},
        {51, {32}},
        {52, {32}},
        {53, {32}},
        {54, {32}},
        {56, {23}},
        {58, {23}},
        {57, {23}},
        {59, {23}},
    };
    return table;
}

// Where the record of a kind has no field for a setting that the tables list, the row cannot be
// bound and is left out: the order spectrum keeps no lower frequency of its own.
const std::map<int, std::set<int>>& Unbindable()
{
    // Maps a kind to the row ids to leave out. The table above lists row 11 for kind 29, and this
    // entry takes it away again, so the table can stay a plain copy of the documented rows.
    static const std::map<int, std::set<int>> missing = {{29, {11}}};
    return missing;
}

// Derives the rows of one kind by walking the table in display order, after the type row 1 that
// each kind starts with. Kind 15, for example, is found in the entries 41, 7, 28, 25 and 26, which
// gives "1 41 7 28 25 26", the same list that the first edge case below spells out by hand.
std::vector<GraphDialogRow> ExpectedRows(std::int32_t kind)
{
    std::vector<GraphDialogRow> rows{{1, true}};
    for (const TableRow& row : ExpectedTable()) {
        if (!row.kinds.count(kind)) {
            continue;
        }
        if (auto it = Unbindable().find(kind); it != Unbindable().end() && it->second.count(row.id)) {
            continue;
        }
        // A speed measurement on channel 0 (its default) of a single module has no channel row.
        if (kind == 6 && row.id == 7) {
            // This holds only for the single module that SetUp configures. With two modules the
            // channel row of kind 6 appears, which has its own case in EdgeCasesOfTheRows.
            continue;
        }
        // Row 62 of an overall value is disabled while its range is set (the default is 1000 Hz).
        rows.push_back({row.id, !(row.id == 62 && kind == 1)});
    }
    return rows;
}

// Fixture that gives each test a dialog environment and a freshly reset instrument with one
// module. Its helpers return steps, not results: nothing they describe happens until the script
// runs inside DoModal.
class CGraphDialogTest : public dialogtest::DialogFixture {
protected:
    CGraphDialogTest() : DialogFixture(2) {}

    void SetUp() override
    {
        // The base fixture comes up first and, in TearDown, goes down last, so the instrument is
        // reset while the dialog environment exists.
        DialogFixture::SetUp();
        ResetInstrumentForTest();
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        // Tests change sensor units, module counts and recent values on the shared instrument.
        // Without this reset those changes would reach whichever test runs next.
        ResetInstrumentForTest();
        DialogFixture::TearDown();
    }

    // Reads the rows as the dialog holds them now, in display order and with repeated ids kept.
    // The save row is left out because the expected tables do not list it.
    static std::vector<GraphDialogRow> Rows(const CGraphDialog& dlg)
    {
        std::vector<GraphDialogRow> rows;
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            if (dlg.GetRowId(i) != ModalParamDlg::SAVE_ROW_ID) {
                rows.push_back({dlg.GetRowId(i), dlg.IsCellEnabled(i)});
            }
        }
        return rows;
    }
    // Returns the position of the first row with this id, or -1 if the dialog has none. Where an
    // id repeats, the later rows cannot be reached through it. Positions shift when a choice adds
    // or removes rows, so callers look them up again in each step.
    static int IndexOf(const CGraphDialog& dlg, int id)
    {
        for (int i = 0; i < dlg.GetCellCount(); ++i) {
            if (dlg.GetRowId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    // Runs the dialog with `inspect` as its first step, then Esc.
    void Inspect(CGraphDialog& dlg, const std::function<void()>& inspect)
    {
        // The rows are read inside the modal loop, while the dialog is up. Esc then ends the loop,
        // so the inspection leaves no accepted change behind.
        Script({inspect, Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        EXPECT_TRUE(ScriptDone());
        // Drains what is still queued while the dialog object exists, since the caller may destroy
        // it right after this returns.
        driver.RunUntilIdle();
    }
    // Moves the selection to the row (the keys are queued; the next step sees the result).
    std::function<void()> SelectRow(CGraphDialog& dlg, int id)
    {
        // The position is worked out when the step runs, not when the script is put together,
        // because earlier steps may have changed the rows. Going from index 2 to 5 sends three
        // Down keys; for a row further up, the second loop sends Up keys instead.
        return [this, &dlg, id] {
            const int index = IndexOf(dlg, id);
            // A failed ASSERT leaves only this lambda. The test is marked as failed, but the later
            // steps still run.
            ASSERT_GE(index, 0) << "row " << id;
            for (int i = dlg.GetSelectedIndex(); i < index; ++i) {
                Key(gui::VK_DOWN)();
            }
            for (int i = dlg.GetSelectedIndex(); i > index; --i) {
                Key(gui::VK_UP)();
            }
        };
    }
    // Steps that open the row's choice list and pick the item whose text is `text`.
    std::vector<std::function<void()>> Choose(CGraphDialog& dlg, int id, std::wstring text)
    {
        // Gives four steps: go to the row, open its list, move to the item, confirm. The list is
        // fetched inside the third step because it does not exist before the Right key has been
        // handled. The text is captured by value, as the argument is gone by the time the step
        // runs.
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), [this, &dlg, id, text] {
                    ModalParamSubmenu* list = dlg.GetChoiceList();
                    ASSERT_NE(list, nullptr) << "row " << id;
                    int index = -1;
                    for (int i = 0; i < list->GetCellCount(); ++i) {
                        // Takes the first item whose whole text matches; a partial match does not
                        // count. Callers therefore build the text with the same formatter or
                        // catalogue entry that the dialog shows.
                        if (list->GetRowValueText(i) == text && index < 0) {
                            index = i;
                        }
                    }
                    ASSERT_GE(index, 0) << "no item " << std::string(text.begin(), text.end()) << " in row " << id;
                    // The list opens with some item already selected, so the keys are counted from
                    // there: at most one of the two loops sends any.
                    for (int i = list->GetSelectedIndex(); i < index; ++i) {
                        Key(gui::VK_DOWN)();
                    }
                    for (int i = list->GetSelectedIndex(); i > index; --i) {
                        Key(gui::VK_UP)();
                    }
                },
                Key(gui::VK_RETURN)};
    }
    // Steps that open the text entry of a text row and type the text into it.
    std::vector<std::function<void()>> TypeInto(CGraphDialog& dlg, int id, std::wstring text)
    {
        // Right opens the entry on a text row just as it opens the list on a choice row, and
        // Return hands the typed text over for checking. If that check fails, a message box
        // follows, which the caller's script has to close.
        return {SelectRow(dlg, id), Key(gui::VK_RIGHT), Typed(std::move(text)), Key(gui::VK_RETURN)};
    }
    // Strings several step lists into one script in the given order. The parts are copied, since
    // the elements of an initializer list are const and cannot be moved from.
    static std::vector<std::function<void()>> Join(std::initializer_list<std::vector<std::function<void()>>> parts)
    {
        std::vector<std::function<void()>> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    // Sends each character as a key press and release. The press carries both a key code and the
    // character: "3.5" gives the codes 0x33, 0xBE and 0x35, the period needing its own code
    // because its character value is not its key code. Letters are raised to upper case for the
    // code only, so the text keeps the case that was typed.
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The release carries no character; the text belongs to the press alone.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Finds the open dialog of type W among the main window's children, or returns null. A child
    // that is not in its modal loop is passed over, so a dialog that has been closed but not yet
    // removed is not taken for the open one.
    template <class W>
    W* OpenDialog()
    {
        for (gui::Window* child : main.Children()) {
            if (auto* w = dynamic_cast<W*>(child); w && w->IsInLoop()) {
                return w;
            }
        }
        return nullptr;
    }
    // A step that copies the texts of the open message box into the caller's strings. It does not
    // close the box, so a Return key has to follow it in the script. If no box is open, the step
    // fails and both strings stay as they were.
    std::function<void()> Box(std::wstring* heading, std::wstring* message)
    {
        return [this, heading, message] {
            widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
            ASSERT_NE(box, nullptr);
            *heading = box->HeadingText();
            *message = box->MessageText();
        };
    }
};

TEST_F(CGraphDialogTest, EveryKindShowsTheRowsOfTheTablesInOrder)
{
    std::vector<std::int32_t> kinds = CGraphDialog::OfferedKinds(false, false);
    // Kinds that the plain program does not offer in its type list but whose settings the dialog
    // can still show. Without them their table entries would go unchecked.
    for (const std::int32_t extra : {20, 21, 32, 47, 48, 49, 50, 51, 53, 54}) {
        kinds.push_back(extra);
    }
    for (const std::int32_t kind : kinds) {
        if (kind == 25 || kind == 34 || kind == 35 || kind == 27) {
            continue;  // their own rows are tested below
        }
        SCOPED_TRACE("kind " + std::to_string(kind));
        CGraphDialog dlg;
        // The arguments after the limits are: edit a predefined measurement anyway, offer All
        // Channels, and sound-level mode, then a flag that is true throughout these tests. Kinds
        // 19 to 21 are the ones listed in sound-level mode, so they are opened in it.
        dlg.Setup(OfKind(kind), &k6120::GetMeasLimits(), false, false, kind >= 19 && kind <= 21, true);
        std::vector<GraphDialogRow> rows;
        Inspect(dlg, [&] { rows = Rows(dlg); });
        EXPECT_EQ(Show(rows), Show(ExpectedRows(kind)));
    }
}

TEST_F(CGraphDialogTest, EdgeCasesOfTheRows)
{
    // One opening of the dialog: the hook adjusts the instrument first, then Setup gets the
    // settings and the two flags, and the rows must match the expected list exactly, including
    // order and enabled state.
    struct Case {
        const char* name;
        std::function<void()> instrument;
        MeasSettings settings;
        bool editAnyway;
        bool offerAll;
        std::vector<GraphDialogRow> expected;
    };
    MeasSettings predefined = OfKind(32);
    predefined.definition.subtype = 7;
    // A kind laid over another one. The expected list below is the type row, the four rows 3, 60,
    // 61 and 2, and then the same twelve rows that the table gives for kind 4.
    MeasSettings density = OfKind(34, k6120::DATA_TYPE_SPEC);
    MeasSettings record = OfKind(25);
    record.definition.block.record.recordSettings.startOfRec = k6120::RECORDER_TRIGGER_FREERUN;
    // Copied from the freerun record, so that the start condition is the only difference between
    // the two cases. It alone accounts for the extra rows 114, 113 and 115.
    MeasSettings amplitude = record;
    amplitude.definition.block.record.recordSettings.startOfRec = k6120::RECORDER_TRIGGER_AMPLITUDE;
    const auto none = [] {};
    const Case cases[] = {
        {"dc offers manual entry", none, OfKind(15), false, false,
         {{1, true}, {41, true}, {7, true}, {28, true}, {25, true}, {26, true}}},
        {"a predefined subtype disables only the rows that follow the flag", none, predefined, false, false,
         {{1, false}, {55, false}, {7, true}, {8, true}, {9, true}, {51, true}, {52, true}, {53, true}, {54, true}}},
        {"edited anyway, a predefined subtype keeps every row enabled", none, predefined, true, false,
         {{1, true}, {55, true}, {7, true}, {8, true}, {9, true}, {51, true}, {52, true}, {53, true}, {54, true}}},
        {"density over a spectrum: duration, interval, bands and subtype, then the spectrum's rows", none, density,
         false, false,
         {{1, true}, {3, true}, {60, true}, {61, true}, {2, true}, {7, true}, {34, true}, {28, true}, {18, true},
          {11, true}, {15, true}, {62, true}, {22, true}, {24, true}, {26, true}, {27, true}, {48, true}}},
        {"speed on channel 0 of two modules shows its channel", [] { GetInstrument().InitCnt(1, 2); }, OfKind(6),
         false, false, {{1, true}, {7, true}, {28, true}, {25, true}, {26, true}}},
        {"All Channels is offered for a one-channel kind", none, OfKind(2), false, true,
         {{1, true}, {10, true}, {7, true}, {28, true}, {11, true}, {15, true}, {62, true}, {40, true}, {21, true},
          {26, true}}},
        {"All Channels is not offered for a kind of three channels", none, OfKind(32), false, true,
         {{1, true}, {55, true}, {7, true}, {8, true}, {9, true}, {51, true}, {52, true}, {53, true}, {54, true}}},
        {"a freerun record has no trigger rows", none, record, false, false,
         {{1, true}, {105, true}, {107, true}, {107, true}, {107, true}, {107, true}, {108, true}, {108, true},
          {108, true}, {108, true}, {109, true}, {111, true}, {112, true}}},
        {"an amplitude-triggered record has its channel, level and pretrigger", none, amplitude, false, false,
         {{1, true}, {105, true}, {107, true}, {107, true}, {107, true}, {107, true}, {108, true}, {108, true},
          {108, true}, {108, true}, {109, true}, {111, true}, {112, true}, {114, true}, {113, true}, {115, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the single module back before each hook runs. Otherwise the case that asks for two
        // modules would also change the instrument for the cases listed after it.
        GetInstrument().InitCnt(1, 1);
        c.instrument();
        CGraphDialog dlg;
        dlg.Setup(c.settings, &k6120::GetMeasLimits(), c.editAnyway, c.offerAll, false, true);
        std::vector<GraphDialogRow> rows;
        Inspect(dlg, [&] { rows = Rows(dlg); });
        EXPECT_EQ(Show(rows), Show(c.expected));
    }
}

// Answering yes in row 41 rebuilds the rows while the dialog is open: 1 41 7 28 25 26 shrinks to 1
// 41 28, as a value typed by hand has no channel or averaging. The old text of row 41 is read
// first, because the choice replaces it.
TEST_F(CGraphDialogTest, ManualEntryOfDcLeavesOnlyManualEntryAndUnit)
{
    CGraphDialog dlg;
    dlg.Setup(OfKind(15), &k6120::GetMeasLimits(), false, false, false, true);
    std::vector<GraphDialogRow> rows;
    std::wstring shown;
    Script(Join({{[&] { shown = dlg.GetRowValueText(IndexOf(dlg, 41)); }}, Choose(dlg, 41, texts::Common.yes),
                 {[&] { rows = Rows(dlg); }, Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(shown, texts::Common.no);
    EXPECT_EQ(Show(rows), Show({{1, true}, {41, true}, {28, true}}));
    MeasSettings out;
    dlg.GetSettings(out, nullptr);
    // Manual entry has no field of its own; the answer is stored as a subtype.
    EXPECT_EQ(out.definition.subtype, k6120::SUBTYPE_MANUAL_ENTRY);
}

// Uses a kind with one channel, so that row 10 can be offered. Choosing yes there must grey out
// the channel row 7, since a single channel no longer applies, and the answer comes back through
// the second argument of GetSettings.
TEST_F(CGraphDialogTest, AllChannelsDisablesTheChannelAndIsReportedOnlyWhenOffered)
{
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        CGraphDialog dlg;
        dlg.Setup(OfKind(4), &k6120::GetMeasLimits(), false, offered, false, true);
        bool channelEnabled = true;
        std::vector<std::function<void()>> steps;
        if (offered) {
            steps = Choose(dlg, 10, texts::MeasDlg.AllChannelsYes);
            steps.push_back([&] { channelEnabled = dlg.IsCellEnabled(IndexOf(dlg, 7)); });
        } else {
            steps.push_back([&] { EXPECT_EQ(IndexOf(dlg, 10), -1); });
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dlg.DoModal());
        // Starts at the opposite of what is expected, so the check below passes only if
        // GetSettings really writes the flag. In the case without the offer, that means true must
        // be turned into false.
        bool all = !offered;
        MeasSettings out;
        dlg.GetSettings(out, &all);
        EXPECT_EQ(all, offered);
        if (offered) {
            EXPECT_FALSE(channelEnabled);
        }
        // Finishes queued work before this round's dialog goes out of scope.
        driver.RunUntilIdle();
    }
}

TEST_F(CGraphDialogTest, SpectrumShowsTimeAndLineSpacingInTheUsersFrequencyUnit)
{
    MeasSettings spectrum = OfKind(4);
    // 400 lines over 800 Hz are chosen because both derived values then come out as short exact
    // numbers.
    spectrum.definition.block.spectrum.range = 800.0f;
    spectrum.definition.block.spectrum.lines = 400;
    CGraphDialog dlg;
    dlg.Setup(spectrum, &k6120::GetMeasLimits(), false, false, false, true);
    std::wstring linesExtra, typeText, rangeLabel;
    const std::filesystem::path png = std::filesystem::path(KM7_BINARY_DIR) / "cgraphdialog_spectrum.png";
    Inspect(dlg, [&] {
        const int lines = IndexOf(dlg, 22);
        ASSERT_GE(lines, 0);
        linesExtra = dlg.GetRow(lines)->Unit();
        typeText = dlg.GetRowValueText(IndexOf(dlg, 1));
        rangeLabel = dlg.GetRow(IndexOf(dlg, 15))->Label();
        // Forces a repaint and lets it finish before the picture is saved, so the image shows the
        // dialog in its current state.
        dlg.Invalidate();
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng(png.string()));
    });
    // t = lines / range = 0.5 s, df = range / lines = 2 Hz.
    EXPECT_EQ(linesExtra, L"t = 0.5 s,df = 2 " + k6120::GetFrequencyUnitText());
    EXPECT_EQ(typeText, k6120::GetMeasurementKindName(k6120::DATA_TYPE_SPEC));
    // Only a part of the label is compared, as the label may hold more than the bare word.
    EXPECT_NE(rangeLabel.find(texts::MeasDlg.Range), std::wstring::npos);
    EXPECT_TRUE(std::filesystem::exists(png));
}

// ---- editing ----

TEST_F(CGraphDialogTest, ChosenValuesAndTheSettingsThatFollowThem)
{
    // One edit and its consequences. The script is a function of the dialog because its steps hold
    // a reference to it, and the dialog is created only later, in the loop. The check receives the
    // definition that GetSettings returns after the dialog was accepted.
    struct Case {
        const char* name;
        MeasSettings settings;
        bool soundLevel;
        std::function<std::vector<std::function<void()>>(CGraphDialog&)> script;
        std::function<void(const k6120::DataCellTypeParam&)> check;
    };
    MeasSettings orderSpectrum = OfKind(29);
    orderSpectrum.definition.block.orderSpectrum.lines = 400;
    orderSpectrum.definition.block.orderSpectrum.numOrders = 25.0f;
    // The start of the case where the order has to give way. Choosing 400 lines halves the order
    // from 200 to 100, which keeps 4 lines per order, the same as 800 lines over 200.
    MeasSettings highOrders = OfKind(29);
    highOrders.definition.block.orderSpectrum.lines = 800;
    highOrders.definition.block.orderSpectrum.numOrders = 200.0f;
    MeasSettings overall = OfKind(1);
    overall.definition.block.wideband.detectType = 2;
    const std::uint8_t one = 1;
    // List items are found by their text, so the channel text is made by the formatter and not
    // written out here.
    const std::wstring channelOne = k6120::FormatKindChannelNumber(&one, 3, 1);
    const Case cases[] = {
        {"a new kind takes its defaults", overall, false,
         [&](CGraphDialog& d) { return Choose(d, 1, k6120::GetMeasurementKindName(k6120::DATA_TYPE_SPEC)); },
         [](const k6120::DataCellTypeParam& d) {
             EXPECT_EQ(d.dataType, k6120::DATA_TYPE_SPEC);
             ASSERT_NE(d.GetLinesConst(), nullptr);
             // Compared with a freshly constructed spectrum block and not with a number, so the
             // test still holds if the default line count changes.
             EXPECT_EQ(*d.GetLinesConst(), k6120::SpectrumSpec{}.lines);
         }},
        {"400 lines under highest order 200 give order 100", highOrders, false,
         [&](CGraphDialog& d) { return Choose(d, 22, L"400"); },
         [](const k6120::DataCellTypeParam& d) {
             EXPECT_EQ(*d.GetLinesConst(), 400);
             EXPECT_FLOAT_EQ(*d.GetNumOrdersConst(), 100.0f);
         }},
        {"channel 1 against channel 1 moves the second channel to 0", OfKind(3), false,
         [&](CGraphDialog& d) { return Choose(d, 7, channelOne); },
         [](const k6120::DataCellTypeParam& d) {
             EXPECT_EQ(*d.GetChannelConst(), 1);
             // The channel just chosen is kept, and the other one moves out of its way so that the
             // pair differs.
             EXPECT_EQ(*d.GetChannel2Const(), 0);
         }},
        {"half orders up to 10 set resolution 8", OfKind(9), false,
         [&](CGraphDialog& d) { return Choose(d, 29, L"1/2, 1-10"); },
         [](const k6120::DataCellTypeParam& d) { EXPECT_EQ(*d.GetResolutionConst(), 8u); }},
        {"orders up to 10 set resolution 4", OfKind(9), false,
         [&](CGraphDialog& d) {
             // The first choice puts a different order set in place, so the second one is a real
             // change and the resolution has to follow it, not simply keep a default.
             return Join({Choose(d, 29, L"1/2, 1-5"), Choose(d, 29, L"1-10")});
         },
         [](const k6120::DataCellTypeParam& d) {
             EXPECT_EQ(d.GetOrdersConst()->maxOrder, 10);
             EXPECT_EQ(*d.GetResolutionConst(), 4u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraphDialog dlg;
        dlg.Setup(c.settings, &k6120::GetMeasLimits(), false, false, c.soundLevel, true);
        // Left is pressed once more after the edit to close the dialog with its changes; the edit
        // itself ends with Return.
        Script(Join({c.script(dlg), {Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_TRUE(ScriptDone());
        MeasSettings out;
        dlg.GetSettings(out, nullptr);
        c.check(out.definition);
        driver.RunUntilIdle();
    }
    // The orders row lists the counts of the limits; 200 of them on 400 lines.
    CGraphDialog dlg;
    // The reverse of the 200-order case above. Here the order is the value being chosen, so the
    // lines give way: order 200 at 4 lines per order needs 800 lines, and 400 becomes 800.
    dlg.Setup(orderSpectrum, &k6120::GetMeasLimits(), false, false, false, true);
    Script(Join({Choose(dlg, 30, L"200"), {Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    MeasSettings out;
    dlg.GetSettings(out, nullptr);
    EXPECT_FLOAT_EQ(*out.definition.GetNumOrdersConst(), 200.0f);
    EXPECT_EQ(*out.definition.GetLinesConst(), 800);
}

// Both settings start with averaging type 2. In sound-level mode that is shown as exponential and
// offered among three items; otherwise the row shows linear, the list has two items, and the
// stored 2 becomes 0.
TEST_F(CGraphDialogTest, ExponentialAveragingOnlyInSoundLevelMode)
{
    MeasSettings octave = OfKind(19);
    *octave.definition.GetSpecAvg() = 2;
    MeasSettings orders = OfKind(9);
    *orders.definition.GetSpecAvg() = 2;
    for (const bool soundLevel : {true, false}) {
        SCOPED_TRACE(soundLevel ? "sound level" : "other");
        CGraphDialog dlg;
        dlg.Setup(soundLevel ? octave : orders, &k6120::GetMeasLimits(), false, false, soundLevel, true);
        std::wstring shown;
        int items = 0;
        // The shown text is read before the list opens. Of the two Left keys at the end, the first
        // closes the list without a choice and the second accepts the dialog. A list that failed
        // to open counts as -1 items, which matches neither expected number.
        Script({[&] { shown = dlg.GetRowValueText(IndexOf(dlg, 23)); }, SelectRow(dlg, 23), Key(gui::VK_RIGHT),
                [&] { items = dlg.GetChoiceList() ? dlg.GetChoiceList()->GetCellCount() : -1; }, Key(gui::VK_LEFT),
                Key(gui::VK_LEFT)});
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_EQ(shown, soundLevel ? texts::MeasDlg.AvgTypeExponential : texts::MeasDlg.AvgTypeLinear);
        EXPECT_EQ(items, soundLevel ? 3 : 2);
        MeasSettings out;
        dlg.GetSettings(out, nullptr);
        // No item was chosen in this row, so a change from 2 to 0 comes from the dialog itself and
        // not from an edit.
        EXPECT_EQ(*out.definition.GetSpecAvgConst(), soundLevel ? 2 : 0);
        driver.RunUntilIdle();
    }
}

// The upper and lower ends are treated differently. 250000 brings up a message and is stored as
// 100000, 0 becomes 1 without a message, and 30 is kept as typed.
TEST_F(CGraphDialogTest, EqualSoundLevelTimeIsKeptWithinItsRange)
{
    struct Case {
        const wchar_t* typed;
        bool message;
        std::int32_t stored;
    };
    for (const Case& c : {Case{L"250000", true, 100000}, Case{L"0", false, 1}, Case{L"30", false, 30}}) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::wcslen(c.typed)));
        // A microphone on channel 0: the sound levels are measured in pascal.
        k6120::SensorSettings microphone = *GetInstrument().GetAcChannel(0);
        // The channel's settings are copied, changed and written back through SetAcChannel, so the
        // other fields of the sensor stay as they were.
        microphone.unit = k6120::UNIT_PA;
        GetInstrument().SetAcChannel(0, &microphone);
        CGraphDialog dlg;
        dlg.Setup(OfKind(21), &k6120::GetMeasLimits(), false, false, true, true);
        std::wstring heading, message;
        std::vector<std::function<void()>> steps = TypeInto(dlg, 46, c.typed);
        // Only a case that expects a box gets the steps to read and close it. Left out where a box
        // does appear, the final Left key would go to the box and not to the dialog.
        if (c.message) {
            steps.push_back(Box(&heading, &message));
            steps.push_back(Key(gui::VK_RETURN));
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_TRUE(ScriptDone());
        MeasSettings out;
        dlg.GetSettings(out, nullptr);
        EXPECT_EQ(*out.definition.GetTimeConst(), c.stored);
        if (c.message) {
            EXPECT_EQ(heading, texts::Messages.Error);
            EXPECT_NE(message.find(texts::Messages.MustBeLessOrEq), std::wstring::npos);
            // The message must name the limit itself, not only say that the value is too large.
            EXPECT_NE(message.find(L"100000"), std::wstring::npos);
        }
        driver.RunUntilIdle();
    }
}

TEST_F(CGraphDialogTest, AnInvalidChangeShowsTheFindingsAndKeepsTheLastValidSettings)
{
    CGraphDialog dlg;
    dlg.Setup(OfKind(3), &k6120::GetMeasLimits(), false, false, false, true);
    std::wstring heading, message, shown, before, averages;
    float fminBefore = -1.0f;
    // An average count typed as 0 becomes 1; a lower frequency far above the upper one is refused.
    Script(Join({{[&] {
                     // Both are taken before the first edit, as the text and the value that a
                     // refused change has to fall back to.
                     before = dlg.GetRowValueText(IndexOf(dlg, 11));
                     fminBefore = *dlg.GetAccepted().definition.GetFminConst();
                 }},
                 Choose(dlg, 26, texts::MeasDlg.user), {Typed(L"0"), Key(gui::VK_RETURN)},
                 {[&] { averages = dlg.GetRowValueText(IndexOf(dlg, 26)); }},
                 Choose(dlg, 11, texts::MeasDlg.user), {Typed(L"99999"), Key(gui::VK_RETURN)},
                 {Box(&heading, &message), Key(gui::VK_RETURN)},
                 {[&] { shown = dlg.GetRowValueText(IndexOf(dlg, 11)); }, Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(heading, texts::Messages.Error);
    EXPECT_FALSE(message.empty());
    MeasSettings out;
    dlg.GetSettings(out, nullptr);
    EXPECT_FLOAT_EQ(*out.definition.GetFminConst(), fminBefore);
    // The accepted average count outlives the refusal that follows it: only the bad change is
    // dropped, not the earlier good ones.
    EXPECT_EQ(*out.definition.GetNumAvgConst(), 1u);
    EXPECT_EQ(averages, L"1");
    // The row has to show the restored value again too, not the refused text.
    EXPECT_EQ(shown, before);
}

TEST_F(CGraphDialogTest, RecentFrequenciesSurviveACancelledDialogAndTheConfiguration)
{
    // Starts from an empty list, because the exact contents and the item count are checked below.
    GetInstrument().SetRecentValues({});
    for (const wchar_t* typed : {L"25", L"12.5"}) {
        CGraphDialog dlg;
        dlg.Setup(OfKind(24), &k6120::GetMeasLimits(), false, false, false, true);
        // Return confirms the value in the entry, which is enough to make it a recent one. Esc
        // then cancels the whole dialog, so the measurement itself is not changed.
        Script(Join({Choose(dlg, 47, texts::MeasDlg.user), {Typed(typed), Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)}}));
        EXPECT_FALSE(dlg.DoModal());
        EXPECT_TRUE(ScriptDone());
        driver.RunUntilIdle();
    }
    // The instrument keeps the values in the order they were typed, oldest first. The list of row
    // 47 shows them the other way round, hence 12.5 before 25 in the items below.
    EXPECT_EQ(GetInstrument().GetRecentValues(), (std::vector<double>{25.0, 12.5}));
    // Newest first in the list, after the speed item.
    CGraphDialog dlg;
    dlg.Setup(OfKind(24), &k6120::GetMeasLimits(), false, false, false, true);
    std::vector<std::wstring> items;
    Script({SelectRow(dlg, 47), Key(gui::VK_RIGHT),
            [&] {
                ASSERT_NE(dlg.GetChoiceList(), nullptr);
                for (int i = 0; i < dlg.GetChoiceList()->GetCellCount(); ++i) {
                    items.push_back(dlg.GetChoiceList()->GetRowValueText(i));
                }
            },
            Key(gui::VK_LEFT), Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    // Four items: the speed, the two recent values and the one for typing a value, which the loop
    // above picked.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], texts::Common.Speed);
    EXPECT_EQ(items[1], k6120::FormatBandFrequency(12.5, true));
    EXPECT_EQ(items[2], k6120::FormatBandFrequency(25.0, true));

    // Saved into KM7.cfg and read back.
    const std::filesystem::path folder = std::filesystem::path(KM7_BINARY_DIR) / "cgraphdialog_cfg";
    // Removes what an earlier run may have left, so that the file read back is the one saved here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "KM7.cfg";
    {
        InstrumentConfig config;
        config.SetRecords(std::make_shared<InstrumentRecords>());
        ASSERT_TRUE(config.Init(platform::Utf8ToWide(file.string()), L""));
        ASSERT_TRUE(config.Save());
    }
    // Cleared between saving and loading; otherwise the check would pass on the values still in
    // memory without the file being read.
    GetInstrument().SetRecentValues({});
    {
        // A second configuration object with new records, so nothing can be carried over from the
        // one that saved.
        InstrumentConfig config;
        config.SetRecords(std::make_shared<InstrumentRecords>());
        ASSERT_TRUE(config.Init(platform::Utf8ToWide(file.string()), L""));
        config.LoadPhaseShiftFrequencies();
    }
    EXPECT_EQ(GetInstrument().GetRecentValues(), (std::vector<double>{25.0, 12.5}));
    // The round trip has been checked by now; only the look at the file from outside the program
    // needs Python, so the test skips just that part.
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python3";
    }
    // Reads the file with an independent parser to pin down its format: UTF-16 text with a section
    // that holds the values under the keys 1 and 2. strict=False lets the parser accept repeated
    // sections or keys elsewhere in the file.
    const std::string command = km7test::Python3() +
                                " -c \"import configparser,sys; c=configparser.ConfigParser(strict=False); "
                                "c.read(sys.argv[1], encoding='utf-16'); "
                                "s=c['PHASE SHIFT FREQUENCIES']; print(float(s['1']), float(s['2']))\" '" +
                                file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    // The outcome is kept in a variable so that the pipe is closed before the assertion can leave
    // the test.
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    // Python prints floats with a decimal part, and fgets keeps the line end, so both belong to
    // the expected text.
    EXPECT_EQ(std::string(line), "25.0 12.5\n");
}

// Checks the exact content and order of the type list for the four combinations of the two flags.
// With acqcore set, 20 and 21 follow 19, and 34 and 35 drop out; in sound-level mode the list is
// 19, 20, 21 whatever the acqcore flag says.
TEST_F(CGraphDialogTest, TheKindListFollowsTheProgramAtRunTime)
{
    struct Case {
        const char* name;
        bool acqcore;
        bool soundLevel;
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {"analyser program", false, false,
         {23, 1, 4, 2, 13, 14, 12, 10, 3, 28, 6, 7, 9, 29, 24, 15, 11, 19, 16, 17, 33, 22, 27, 25, 34, 35}},
        {"acqcore: sound levels after octaves, no density or min/max", true, false,
         {23, 1, 4, 2, 13, 14, 12, 10, 3, 28, 6, 7, 9, 29, 24, 15, 11, 19, 20, 21, 16, 17, 33, 22, 27, 25}},
        {"sound-level mode", false, true, {19, 20, 21}},
        {"sound-level mode in acqcore", true, true, {19, 20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Setup in each round: the flag is read from the instrument at run time, not
        // fixed when the program is built.
        GetInstrument().SetAcqcoreBuild(c.acqcore);
        CGraphDialog dlg;
        dlg.Setup(OfKind(19), &k6120::GetMeasLimits(), false, false, c.soundLevel, true);
        std::vector<std::wstring> items;
        // No row has to be selected first, since the dialog opens with the type row selected.
        Script({Key(gui::VK_RIGHT),
                [&] {
                    ASSERT_NE(dlg.GetChoiceList(), nullptr);
                    for (int i = 0; i < dlg.GetChoiceList()->GetCellCount(); ++i) {
                        items.push_back(dlg.GetChoiceList()->GetRowValueText(i));
                    }
                },
                Key(gui::VK_LEFT), Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        EXPECT_TRUE(ScriptDone());
        std::vector<std::wstring> expected;
        for (const std::int32_t kind : c.kinds) {
            expected.push_back(k6120::GetMeasurementKindName(kind));
        }
        EXPECT_EQ(items, expected);
        driver.RunUntilIdle();
    }
    // The flag belongs to the shared instrument, so it is put back once the last acqcore case is
    // done.
    GetInstrument().SetAcqcoreBuild(false);
}

// Uses the trigger level, starting at 2. Zero and text that is not a number are refused with a
// message and leave 2 in place, while 3.5 is stored. In each case the dialog stays open and can
// still be accepted.
TEST_F(CGraphDialogTest, RecordTextsAreCheckedBeforeTheyAreTaken)
{
    MeasSettings record = OfKind(25);
    // Row 113 exists only with this trigger; a freerun record does not show it.
    record.definition.block.record.recordSettings.startOfRec = k6120::RECORDER_TRIGGER_AMPLITUDE;
    record.definition.block.record.recordSettings.trigLevel = 2.0f;
    struct Case {
        const wchar_t* typed;
        bool refused;
        float stored;
    };
    for (const Case& c : {Case{L"0", true, 2.0f}, Case{L"3.5", false, 3.5f}, Case{L"x", true, 2.0f}}) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::wcslen(c.typed)));
        CGraphDialog dlg;
        dlg.Setup(record, &k6120::GetMeasLimits(), false, false, false, true);
        std::wstring heading, message;
        std::vector<std::function<void()>> steps = TypeInto(dlg, 113, c.typed);
        if (c.refused) {
            steps.push_back(Box(&heading, &message));
            steps.push_back(Key(gui::VK_RETURN));
        }
        steps.push_back(Key(gui::VK_LEFT));
        Script(steps);
        EXPECT_TRUE(dlg.DoModal());
        EXPECT_TRUE(ScriptDone());
        MeasSettings out;
        dlg.GetSettings(out, nullptr);
        EXPECT_FLOAT_EQ(out.definition.block.record.recordSettings.trigLevel, c.stored);
        if (c.refused) {
            // Record rows report their errors under a heading of their own, not the general one
            // that the other rows use.
            EXPECT_EQ(heading, texts::Messages.RecordError);
        }
        driver.RunUntilIdle();
    }
}

// An opener's own rows around the measurement's: the waveform-animation form hides the type and
// channel rows and adds rows from 197 on, both before and after the measurement's rows.
class OwnRowsDialog : public CGraphDialog {
public:
    std::int32_t frames = 12;
    std::int32_t speed = 1;
    // Prepares the dialog like a normal one and then sets the two hide flags, before DoModal is
    // called.
    void SetupOwn(const MeasSettings& s)
    {
        Setup(s, &k6120::GetMeasLimits(), false, false, false, true);
        hideTypeRow = true;
        hideChannelRows = true;
    }
    void BuildRows() override
    {
        // The order of the calls is the order on screen. One row is added before the base class
        // adds the measurement's rows and one after them, so a subclass can put its own rows on
        // either side without knowing what lies between.
        AddValueRow(L"Frames", std::to_wstring(frames), 201, frames);
        CGraphDialog::BuildRows();
        AddValueRow(L"Speed", std::to_wstring(speed), 199, speed);
    }
};

TEST_F(CGraphDialogTest, SubclassRowsAroundTheMeasurementRows)
{
    OwnRowsDialog dlg;
    dlg.SetupOwn(OfKind(2));
    std::vector<GraphDialogRow> rows;
    Inspect(dlg, [&] { rows = Rows(dlg); });
    // Kind 2 normally shows 1 7 28 11 15 62 40 21 26. The flags take away 1 and 7, and the
    // subclass puts 201 in front and 199 at the end.
    EXPECT_EQ(Show(rows), Show({{201, true}, {28, true}, {11, true}, {15, true}, {62, true}, {40, true}, {21, true},
                                {26, true}, {199, true}}));
}

TEST_F(CGraphDialogTest, MotorCurrentPhasesTellMissingAndImproperSensors)
{
    // Phase 1 on a current clamp, phase 2 on an accelerometer, phase 3 on a channel the
    // instrument does not have.
    k6120::SensorSettings clamp = *GetInstrument().GetAcChannel(0);
    clamp.unit = k6120::UNIT_A;
    GetInstrument().SetAcChannel(0, &clamp);
    MeasSettings mcsa = OfKind(32);
    mcsa.definition.block.mcsa.channel = 0;
    mcsa.definition.block.mcsa.channel2 = 1;
    // Far beyond the channels of the single module that SetUp configures. The row must still be
    // shown and marked as invalid, not left out.
    mcsa.definition.block.mcsa.channel3 = 9;
    CGraphDialog dlg;
    dlg.Setup(mcsa, &k6120::GetMeasLimits(), false, false, false, true);
    std::wstring labels[3], extras[3], lineExtra;
    const std::filesystem::path png = std::filesystem::path(KM7_BINARY_DIR) / "cgraphdialog_mcsa.png";
    Inspect(dlg, [&] {
        for (int i = 0; i < 3; ++i) {
            // The three phases use the consecutive row ids 7, 8 and 9.
            const int index = IndexOf(dlg, 7 + i);
            ASSERT_GE(index, 0);
            labels[i] = dlg.GetRow(index)->Label();
            extras[i] = dlg.GetRow(index)->Unit();
        }
        lineExtra = dlg.GetRow(IndexOf(dlg, 53))->Unit();
        driver.RunUntilIdle();
        EXPECT_TRUE(driver.SavePng(png.string()));
    });
    EXPECT_EQ(labels[0], texts::MCADlg.Phase + L" 1");
    EXPECT_EQ(labels[2], texts::MCADlg.Phase + L" 3");
    // A suitable sensor gets no remark, so an empty text is the good result here.
    EXPECT_EQ(extras[0], L"");
    EXPECT_EQ(extras[1], texts::SpeedDetection.ImproperSensor);
    EXPECT_EQ(extras[2], texts::Common.Invalid);
    // A line frequency of -1 is detected from the first phase's channel.
    EXPECT_NE(lineExtra.find(texts::MCADlg.from), std::wstring::npos);
}

TEST_F(CGraphDialogTest, DerivedTextsOfTypeRangeAndDuration)
{
    // With a demo file in place of real modules, the type row names that file beside the kind.
    GetInstrument().SetModulesDemoFile(L"bearing-demo.rec");
    MeasSettings orders = OfKind(29);
    orders.definition.block.orderSpectrum.lines = 400;
    orders.definition.block.orderSpectrum.numOrders = 25.0f;
    CGraphDialog dlg;
    dlg.Setup(orders, &k6120::GetMeasLimits(), false, false, false, true);
    std::wstring typeExtra, rangeExtra, ordersExtra;
    Inspect(dlg, [&] {
        typeExtra = dlg.GetRow(IndexOf(dlg, 1))->Unit();
        rangeExtra = dlg.GetRow(IndexOf(dlg, 15))->Unit();
        ordersExtra = dlg.GetRow(IndexOf(dlg, 30))->Unit();
    });
    EXPECT_EQ(typeExtra, L"bearing-demo.rec");
    // 400 lines over 25 orders: 16 revolutions are measured; the lowest speed follows from them.
    EXPECT_EQ(ordersExtra, L"t = 16 " + texts::Common.revs);
    // Tests that the text starts with the speed label: rfind with position 0 can match only at the
    // beginning. The number after it is left open.
    EXPECT_EQ(rangeExtra.rfind(texts::Error.LoSpeed + L" = ", 0), 0u) << std::string(rangeExtra.begin(), rangeExtra.end());

    // A typed duration of a min/max measurement: hours, minutes and seconds.
    MeasSettings minMax = OfKind(35, k6120::DATA_TYPE_SPEC);
    CGraphDialog timed;
    timed.Setup(minMax, &k6120::GetMeasLimits(), false, false, false, true);
    int keypad = -1;
    // Choosing the user item in the duration row opens a text entry, so the next step can look at
    // its mode before anything is typed.
    Script(Join({Choose(timed, 3, texts::MeasDlg.user),
                 {[&] {
                      auto* entry = OpenDialog<widgets::CTextEditDlg>();
                      ASSERT_NE(entry, nullptr);
                      keypad = entry->EntryMode();
                  }},
                 {Typed(L"1:30:15"), Key(gui::VK_RETURN), [&] {
                      // No box is expected here. If one does appear, its text is reported and it
                      // is closed, so that the last key still reaches the dialog and the test ends
                      // instead of waiting in the box.
                      if (auto* box = OpenDialog<widgets::CMsgDlg>()) {
                          ADD_FAILURE() << std::string(box->MessageText().begin(), box->MessageText().end());
                          Key(gui::VK_RETURN)();
                      }
                  },
                  Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(timed.DoModal());
    EXPECT_EQ(keypad, 2);
    MeasSettings out;
    timed.GetSettings(out, nullptr);
    // 1:30:15 is 3600 + 1800 + 15 = 5415 seconds.
    EXPECT_EQ(out.definition.density.duration, 5415u);
}

TEST_F(CGraphDialogTest, RangeAndSamplingFrequencyFollowEachOther)
{
    // One choice in row 62 (sampling frequency) or row 15 (range) and the pair that must result. A
    // sampling frequency of 0 means that it follows the range. The set pairs keep a ratio of 2.56:
    // 1024 / 400 and 8192 / 3200.
    struct Case {
        const char* name;
        float fs;
        int row;
        float chosen;
        float expectedFs;
        float expectedRange;
    };
    const Case cases[] = {
        {"a lower sampling frequency lowers the range to what it carries", 0.0f, 62, 1024.0f, 1024.0f, 400.0f},
        {"a wider range raises a set sampling frequency", 1024.0f, 15, 3200.0f, 8192.0f, 3200.0f},
        {"by fmax stays by fmax under a new range", 0.0f, 15, 3200.0f, 0.0f, 3200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasSettings time = OfKind(2);
        // The start is consistent in each case: 400 is what a sampling frequency of 1024 carries,
        // and 1000 goes with one that follows the range. From 1000, choosing 1024 forces the range
        // down, since 1000 would need 2560.
        time.definition.block.time.lowpass = c.fs != 0.0f ? 400.0f : 1000.0f;
        time.definition.block.time.fs = c.fs;
        CGraphDialog dlg;
        dlg.Setup(time, &k6120::GetMeasLimits(), false, false, false, true);
        // The item text comes from the same formatter as the list, because Choose compares whole
        // texts.
        Script(Join({Choose(dlg, c.row, k6120::FormatBandFrequency(c.chosen, true)),
                     {[&] {
                          if (auto* box = OpenDialog<widgets::CMsgDlg>()) {
                              ADD_FAILURE() << std::string(box->MessageText().begin(), box->MessageText().end());
                              Key(gui::VK_RETURN)();
                          }
                      },
                      Key(gui::VK_LEFT)}}));
        EXPECT_TRUE(dlg.DoModal());
        MeasSettings out;
        dlg.GetSettings(out, nullptr);
        // Both values are checked in each case, as the point is that the one not chosen either
        // follows or, with a sampling frequency of 0, stays as it is.
        EXPECT_FLOAT_EQ(out.definition.block.time.fs, c.expectedFs);
        EXPECT_FLOAT_EQ(out.definition.block.time.lowpass, c.expectedRange);
        driver.RunUntilIdle();
    }
}
}  // namespace
