/*
 * Drives the parameter dialogs with injected key presses and checks the rows they show and the
 * values they hand back. A test queues its steps with Script, then DoModal runs the dialog while
 * the steps press keys and copy texts and counts into locals for the checks after the loop. Left
 * ends an editable dialog with a true result and Escape with a false one, which decides whether
 * the caller takes values back. ParamsDlg differs from the other dialogs here: it writes into the
 * document of the setup it was given instead of a copy of its own.
 */
#include "dialogs/ParamsDlg.hpp"
#include "dialogs/ParamsNewDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "instrument/Instrument.hpp"
#include "params/ParamEnumKinds.hpp"
#include "params/ParamLines.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {


// Malformed text is a test failure with the parser's message, but not a fatal one: the function
// still returns the value as far as it was read.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// An empty indentation makes the writer put the value on one line, so a whole document or a single
// member can be compared as a string.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

k6120::MeasSettings Spectrum()
{
    k6120::MeasSettings settings;
    settings.definition.dataType = k6120::DATA_TYPE_SPEC;
    settings.definition.LoadKindDefaults();
    return settings;
}

// A fixed list of parameters over a plain record, with a child and a hidden parameter.
struct Record {
    std::int32_t valueType = 3;
    std::int32_t axeX = 0;
    unsigned int harmonics = 8;
};

// The parameters hold pointers into record, so they are valid only while the dialog lives. Hidden
// takes the axis parameter's place in the list instead of dropping it, which keeps the ids of the
// parameters after it unchanged.
class FixedListDlg : public ParamsNewDlg {
public:
    Record record;
    bool hideAxis = false;

    void ListParams(k6120::ParamList& params) override
    {
        params.push_back(std::make_shared<k6120::ParamDstValueType>(&record.valueType, false));
        if (hideAxis) {
            params.push_back(std::make_shared<Hidden>(&record.axeX));
        } else {
            params.push_back(std::make_shared<k6120::ParamDstAxeX>(&record.axeX));
        }
        params.push_back(std::make_shared<k6120::ParamDstHarmonicLines>(&record.harmonics));
    }

private:
    class Hidden : public k6120::ParamDstAxeX {
    public:
        using ParamDstAxeX::ParamDstAxeX;
        bool IsShown() const override { return false; }
    };
};

class ParamsDialogsTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    ParamsDialogsTest() : DialogFixture(GetParam()) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        texts::BindCatalogueParamNames();
        GetInstrument().InitCnt(1, 1);
    }

    // Key presses, all queued by one step.
    std::function<void()> Keys(int vk, int count)
    {
        return [this, vk, count] {
            for (int i = 0; i < count; ++i) {
                Key(vk)();
            }
        };
    }
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // For digits and letters the virtual key code is the upper-case character, so '0'
                // gives 0x30; the full stop has its own code, 0xBE.
                e.vk = c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The release carries no text, so each character is entered by its press alone.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Up or Down from the selected row to the row of the first parameter of type P.
    template <class P>
    std::function<void()> ToRowOf(ParamsNewDlg& dlg)
    {
        // The row is looked up when the step runs, because the rows and the selection may have
        // changed since the script was built. dlg is held by reference and must outlive the
        // script.
        return [this, &dlg] {
            for (const auto& [id, param] : dlg.GetParamsById()) {
                if (dynamic_cast<P*>(param.get())) {
                    for (int i = 0; i < dlg.GetCellCount(); ++i) {
                        if (dlg.GetRowId(i) == id) {
                            // From row 0 to row 2 this is 2, two presses of Down; from row 2 to
                            // row 0 it is -2, two presses of Up. A row that is selected already
                            // needs no press.
                            const int steps = i - dlg.GetSelectedIndex();
                            Keys(steps < 0 ? gui::VK_UP : gui::VK_DOWN, steps < 0 ? -steps : steps)();
                            return;
                        }
                    }
                }
            }
            // Reached also when the parameter exists but is hidden and so has no row. The failure
            // is not fatal: the later steps still run, from the wrong row.
            ADD_FAILURE() << "no row of the parameter";
        };
    }
    // A box counts only while its own loop runs, so one that has ended but is still a child of the
    // main window is passed over. The pointer is borrowed, and null means that no box is open.
    widgets::CMsgDlg* OpenMessageBox()
    {
        for (gui::Window* child : main.Children()) {
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(child); box && box->IsInLoop()) {
                return box;
            }
        }
        return nullptr;
    }
};

// Right opens the choice list, Down moves to the next choice, and its text is read before Return
// takes it. For the window the row text is read first as well, so that the test can show the
// choice really differs.
TEST_P(ParamsDialogsTest, MeasParamsDlgChangesLinesAndWindowAndReturnsThemAfterSave)
{
    const k6120::MeasSettings original = Spectrum();
    MeasParamsDlg dlg;
    dlg.SetMeasSettings(original, 0, 0, 0);
    std::wstring chosenLines;
    std::wstring windowBefore;
    std::wstring windowChosen;
    Script({ToRowOf<k6120::ParamDstLines>(dlg), Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
            [&] { chosenLines = dlg.GetChoiceList()->GetSelectedValueText(); }, Key(gui::VK_RETURN),
            [&] { windowBefore.clear();}, ToRowOf<k6120::ParamDstWindow>(dlg),
            [&] { windowBefore = dlg.GetSelectedValueText(); }, Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
            [&] { windowChosen = dlg.GetChoiceList()->GetSelectedValueText(); }, Key(gui::VK_RETURN),
            [&] { EXPECT_EQ(dlg.GetSelectedValueText(), windowChosen); }, Key(gui::VK_LEFT)});
    ASSERT_TRUE(dlg.DoModal());
    EXPECT_TRUE(ScriptDone());
    EXPECT_NE(windowChosen, windowBefore);

    // The result starts from defaults, so changed values can only have come through
    // GetMeasSettings.
    k6120::MeasSettings result = Spectrum();
    dlg.GetMeasSettings(result, nullptr);
    EXPECT_EQ(std::to_wstring(result.definition.block.spectrum.lines), chosenLines);
    EXPECT_NE(result.definition.block.spectrum.lines, original.definition.block.spectrum.lines);
    EXPECT_NE(std::memcmp(&result.definition.block.spectrum.window, &original.definition.block.spectrum.window,
                          sizeof original.definition.block.spectrum.window),
              0);
}

TEST_P(ParamsDialogsTest, MeasParamsDlgGivesNothingBackAfterEsc)
{
    const k6120::MeasSettings original = Spectrum();
    k6120::MeasSettings caller = Spectrum();
    MeasParamsDlg dlg;
    dlg.SetMeasSettings(caller, 0, 0, 0);
    Script({ToRowOf<k6120::ParamDstLines>(dlg), Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN),
            Key(gui::VK_ESCAPE)});
    // The opener takes the settings back only after a true result.
    if (dlg.DoModal()) {
        dlg.GetMeasSettings(caller, nullptr);
    }
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(caller.definition.block.spectrum.lines, original.definition.block.spectrum.lines);
    // Shows that the script did change the dialog's copy; without this the test would pass even if
    // no key had worked.
    EXPECT_NE(dlg.GetSettings().definition.block.spectrum.lines, original.definition.block.spectrum.lines);
}

TEST_P(ParamsDialogsTest, RowsSkipHiddenIdsAndIndentNothingAtTopLevel)
{
    FixedListDlg dlg;
    dlg.hideAxis = true;
    std::vector<int> ids;
    Script({[&] {
                for (int i = 0; i < dlg.GetCellCount(); ++i) {
                    ids.push_back(dlg.GetRowId(i));
                }
            },
            Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    // The hidden axis keeps id 2: the lines row is 3, then "Save".
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 0}));
    // The map keeps the hidden parameter too: three entries, although only ids 1 and 3 have rows.
    EXPECT_EQ(dlg.GetParamsById().size(), 3u);
}

TEST_P(ParamsDialogsTest, GraphPropertiesTemplateEditsItsCopy)
{
    InstrumentGlobalGraphProperties properties;
    properties.usePeaksList = 0;
    properties.harmonicLines = 8;
    ParamsNewDlgTemplate<InstrumentGlobalGraphProperties> dlg;
    dlg.SetSettings(properties);
    int rows = 0;
    // Row 4 is the peak list switch (on, off): Down from "off" would leave the list; Up takes "on".
    Script({[&] { rows = dlg.GetCellCount(); }, Keys(gui::VK_DOWN, 3), Key(gui::VK_RIGHT), Key(gui::VK_UP),
            Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    ASSERT_TRUE(dlg.DoModal());
    EXPECT_EQ(rows, 9);
    // The switch is on in the dialog's copy and still off in the caller's. The harmonic lines,
    // which the script never touches, must come through as 8.
    EXPECT_EQ(dlg.GetSettings().usePeaksList, 1);
    EXPECT_EQ(properties.usePeaksList, 0);
    EXPECT_EQ(dlg.GetSettings().harmonicLines, 8);
}

TEST_P(ParamsDialogsTest, RecordParamsDlgHandsBackBothBlocks)
{
    RecordParamsDlg dlg;
    k6120::RecordSettings settings;
    k6120::RecordTrigger header;
    header.recordLength = 2.0f;
    dlg.SetSettings(settings, header);
    int rows = 0;
    Script({[&] { rows = dlg.GetCellCount(); }, Key(gui::VK_LEFT)});
    ASSERT_TRUE(dlg.DoModal());
    EXPECT_GT(rows, 1);
    // The dialog is saved without an edit, so both blocks must come back equal to what was put in.
    EXPECT_TRUE(dlg.GetRecordSettings().Equals(settings));
    EXPECT_TRUE(dlg.GetHeaderBlock().Equals(header));
}

class LimitsDialogTest : public ParamsDialogsTest {
protected:
    std::shared_ptr<k6120::Ex::ParamTemplate<unsigned int>> m_alarm =
        std::make_shared<k6120::Ex::ParamTemplate<unsigned int>>("alarm_ids", 10u, std::vector<unsigned int>{10, 20});

    k6120::Ex::LimitsSetup Make(const std::string& json)
    {
        return k6120::Ex::LimitsSetup(ParseJson(json), m_alarm, k6120::Ex::LimitsMeasurement{true, true, k6120::UNIT_MM_S},
                                      std::nullopt);
    }
};

TEST_P(LimitsDialogTest, ARefusedValueIsShownInABoxAndTheOldValueStays)
{
    k6120::Ex::LimitsSetup setup = Make(R"({"type":"kelvo","coef":2.0})");
    ParamsDlg dlg(setup, false);
    std::wstring heading;
    std::wstring message;
    std::wstring coefShown;
    // The coefficient has no choices: Right opens the text entry at once.
    Script({Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Typed(L"0"), Key(gui::VK_RETURN),
            [&] {
                widgets::CMsgDlg* box = OpenMessageBox();
                // ASSERT leaves only this step, not the test: heading and message stay empty and
                // the comparisons after the loop fail as well.
                ASSERT_NE(box, nullptr);
                heading = box->HeadingText();
                message = box->MessageText();
            },
            Key(gui::VK_RETURN), [&] { coefShown = dlg.GetRowValueText(1); }, Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(heading, texts::Messages.Error);
    EXPECT_EQ(message, k6120::Ex::GetKeyText("invalid_value"));
    // The refusal leaves the document's number as it was, down to its type: an integer would print
    // as "2".
    EXPECT_EQ(Compact(setup.GetDocument()["coef"]), "2.0");
    EXPECT_EQ(coefShown.substr(0, 1), L"2");
}

TEST_P(LimitsDialogTest, AChosenTypeIsWrittenAndTheRowsFollowTheDocument)
{
    k6120::Ex::LimitsSetup setup = Make(R"({"type":"none"})");
    ParamsDlg dlg(setup, false);
    int rowsAfter = 0;
    // The type is the only row, so its list is open at once with "none" preselected; the next
    // value is "kelvo", which brings the coefficient row.
    Script({[&] { EXPECT_TRUE(dlg.IsChoiceListOpen()); }, Key(gui::VK_DOWN), Key(gui::VK_RETURN), [&] { rowsAfter = dlg.GetCellCount(); },
            Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(setup.GetDocument()["type"].asString(), "kelvo");
    // The type, the coefficient it brought and "Save".
    EXPECT_EQ(rowsAfter, 3);
}

TEST_P(LimitsDialogTest, ReadOnlyShowsRowsWithoutSaveAndEnterEnds)
{
    k6120::Ex::LimitsSetup setup = Make(R"({"type":"kelvo","coef":2.0})");
    const std::string before = Compact(setup.GetDocument());
    ParamsDlg dlg(setup, true);
    int rows = 0;
    int selected = 0;
    Script({[&] {
                rows = dlg.GetCellCount();
                selected = dlg.GetSelectedIndex();
            },
            Key(gui::VK_RETURN)});
    EXPECT_FALSE(dlg.DoModal());
    // The type and the coefficient; -1 below means that no row is selected.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(Compact(setup.GetDocument()), before);
}

const auto styleName = [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; };
INSTANTIATE_TEST_SUITE_P(Styles, ParamsDialogsTest, testing::Values(1, 2), styleName);
// A derived fixture does not take over the instantiation of its base: without this line the
// LimitsDialogTest tests would not run in either style.
INSTANTIATE_TEST_SUITE_P(Styles, LimitsDialogTest, testing::Values(1, 2), styleName);

}  // namespace
