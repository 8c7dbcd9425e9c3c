/*
 * Runs the find, select and image dialogs in their modal loops with scripted input. A test queues
 * its steps with Script and then calls DoModal; key steps alternate with steps that copy the state
 * of the open dialog into locals, which are compared once the loop has ended. A result of 1 means
 * accepted and 2 means left with Esc. The derived fixtures supply what a dialog works on: a source
 * list, a bearing catalogue behind a registered provider, or a buffer with a spectrum.
 */
#include "widgets/CMyButton.hpp"
#include "widgets/DlgFind.hpp"
#include "widgets/DlgImage.hpp"
#include "widgets/DlgSelect.hpp"

#include "DialogFixture.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/KeyBarLook.hpp"
#include "text/TextHelpers.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include "graphs/SpeedSpectrumView.hpp"

#include <cwctype>
#include <filesystem>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

// Pictures of the dialogs for a person to look at (not compared).
std::string ShotPath(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(KM7_BINARY_DIR) / "dialog_shots";
    // Does nothing when the folder is already there, so callers need no preparation.
    std::filesystem::create_directories(folder);
    return (folder / (name + ".png")).string();
}

class DialogsTest : public dialogtest::DialogFixture {
protected:
    DialogsTest() : DialogFixture(2) {}

    // Typing key by key, each key with the character it types.
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Space and minus are mapped by hand; the character value of the minus is the key
                // code of Insert. The key code is the same for "nu" and "NU", and the case of the
                // letter travels in the text field.
                e.vk = c == L' ' ? gui::VK_SPACE : c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Returns the callable unchanged; it marks a step that looks at the dialog among the steps
    // that press keys.
    std::function<void()> Step(std::function<void()> f) { return f; }

    // The message box open now: "heading|message", answered with Enter.
    std::function<void()> AnswerBox(std::vector<std::wstring>& shown)
    {
        return [this, &shown] {
            // An open message box holds the focus, so that is where it is looked for. With
            // something else in focus the assertion leaves this step and no Enter is sent. The
            // texts must be read before Enter closes the box.
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            ASSERT_NE(box, nullptr);
            shown.push_back(box->HeadingText() + L"|" + box->MessageText());
            Key(gui::VK_RETURN)();
        };
    }
};

// ---- DlgFind ---------------------------------------------------------------------------------------

class FindTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // "6" comes first: shorter than most prefixes, it must be skipped, not matched.
        for (const wchar_t* row : {L"6", L"6205", L"6205-2RS", L"NU 205", L"Ab", L"22210"}) {
            source.AddTextRow(row);
        }
        // Row 3, counted from zero, is "NU 205". A find dialog takes over both the rows and this
        // selection, so its starting row is known.
        source.Select(3, false);
    }
    MyListBox source;
};

TEST_F(FindTest, PrefixSelectsOnEveryChange)
{
    struct Case {
        const char* name;
        std::wstring typed;
        std::wstring selected;
        bool found;
    };
    // For "62" the search passes over "6", which is too short, and stops at "6205", though
    // "6205-2RS" begins the same way. With "6205-" the row "6205" has become too short and
    // "6205-2RS" is taken.
    const Case cases[] = {
        {"a row shorter than the text is skipped", L"62", L"6205", true},
        {"the first row that begins so", L"6205", L"6205", true},
        {"longer prefix", L"6205-", L"6205-2RS", true},
        {"case ignored", L"nu 2", L"NU 205", true},
        {"case ignored, upper typed", L"AB", L"Ab", true},
        {"no row begins so", L"7", L"", false},
        {"no row that long", L"6205-2RSX", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DlgFindFromSelect dialog(source);
        std::wstring selected;
        // Both start as true, a pair that no case expects because the label shows exactly when
        // nothing is found. If the reading step did not run, one of the two checks below would
        // fail.
        bool found = true, labelShown = true;
        bool preselected = false;
        Script({Step([&] { preselected = dialog.List().GetSelectedTextCopy() == L"NU 205"; }), Typed(c.typed),
                Step([&] {
                    selected = dialog.List().GetSelectedTextCopy();
                    found = dialog.IsFound();
                    labelShown = dialog.NotFoundLabel().IsVisible();
                }),
                Key(gui::VK_ESCAPE)});
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_TRUE(preselected);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(labelShown, !c.found);
        // Without a match the selected row is left out of the comparison; just the flag and the
        // label count.
        if (c.found) {
            EXPECT_EQ(selected, c.selected);
        }
    }
}

// The search field types letters by multi-tap on the number keys like the text dialog: key 6
// twice is "n", the list jumps to "NU 205"; a third press makes it "o" and nothing matches.
TEST_F(FindTest, NumberKeysTypeLettersByMultiTap)
{
    // The first layer of the new style's keys holds the letters.
    const int key6 = FnKeyBar::KEY_CODES[6];
    DlgFindFromSelect dialog(source);
    std::wstring afterTwo;
    std::wstring fieldAfterTwo;
    bool foundAfterThree = true;
    // The list already starts on "NU 205", so it is the field text that shows two presses making
    // one "n" rather than two letters. The state is read between the second and the third press,
    // before the letter changes again.
    Script({Key(key6), Key(key6), Step([&] {
                afterTwo = dialog.List().GetSelectedTextCopy();
                fieldAfterTwo = dialog.SearchField().Text();
            }),
            Key(key6), Step([&] { foundAfterThree = dialog.IsFound(); }), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(fieldAfterTwo, L"n");
    EXPECT_EQ(afterTwo, L"NU 205");
    EXPECT_FALSE(foundAfterThree);
}

TEST_F(FindTest, EnterWithoutMatchShowsTheBoxAndKeepsTheDialog)
{
    DlgFindFromSelect dialog(source);
    std::vector<std::wstring> boxes;
    bool openAfterBox = false, labelAfterBox = false, labelAfterDelete = true;
    // No row begins with "9", so Enter opens the box, and the Enter sent by AnswerBox closes the
    // box alone. Backspace then empties the field, which hides the label. Without it the next text
    // would make "922" and match nothing, while "22" finds "22210" and the last Enter accepts it.
    Script({Typed(L"9"), Key(gui::VK_RETURN), AnswerBox(boxes), Step([&] {
                openAfterBox = dialog.IsInLoop();
                labelAfterBox = dialog.NotFoundLabel().IsVisible();
                driver.SavePng(ShotPath("DlgFind_not_found"));
            }),
            Key(gui::VK_BACK), Step([&] { labelAfterDelete = dialog.NotFoundLabel().IsVisible(); }), Typed(L"22"),
            Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    // The box has a heading and no message, so nothing follows the bar.
    EXPECT_EQ(boxes[0], texts::DlgFind.ItemNotExists + L"|");
    EXPECT_EQ(texts::DlgFind.ItemNotExists, L"Entered item does not exist");
    EXPECT_TRUE(openAfterBox);
    EXPECT_TRUE(labelAfterBox);
    EXPECT_FALSE(labelAfterDelete);
    EXPECT_EQ(dialog.GetResult(), L"22210");
}

TEST_F(FindTest, UpAndDownEmptyTheFieldAndMoveTheSelection)
{
    DlgFindFromSelect dialog(source);
    // The question mark is a text the step must overwrite, so an empty field at the end proves
    // that it was read.
    std::wstring afterDown, afterUp, field = L"?";
    bool labelShown = true;
    // "6205-" selects row 2, and Down moves on to row 3, "NU 205". "zz" matches nothing and leaves
    // the selection there, so Up returns to row 2, "6205-2RS". Both arrow keys empty the field,
    // which also takes the label away.
    Script({Typed(L"6205-"), Key(gui::VK_DOWN), Step([&] {
                afterDown = dialog.List().GetSelectedTextCopy();
                field = dialog.SearchField().Text();
            }),
            Typed(L"zz"), Key(gui::VK_UP), Step([&] {
                afterUp = dialog.List().GetSelectedTextCopy();
                labelShown = dialog.NotFoundLabel().IsVisible();
            }),
            Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(afterDown, L"NU 205");
    EXPECT_EQ(field, L"");
    EXPECT_EQ(afterUp, L"6205-2RS");
    EXPECT_FALSE(labelShown);
    EXPECT_EQ(dialog.GetResult(), L"6205-2RS");
}

// ---- DlgFindBear -----------------------------------------------------------------------------------

class FakeCatalogue : public BearingCatalogue {
public:
    // Zero stands for a loaded catalogue; other values make the dialog show an error box with this
    // code in its heading.
    int error = 0;
    std::vector<k6120::BearingRecord> records;
    std::vector<std::wstring> unknown;  // listed, but FindByName does not know them

    void Add(const std::wstring& name, double first)
    {
        k6120::BearingRecord record;
        record.SetName(platform::WideToUtf16(name));
        // The first coefficient serves as a mark by which a test recognises the record it gets
        // back.
        record.coefficients[0] = first;
        records.push_back(record);
    }
    int ErrorCode() const override { return error; }
    const std::vector<k6120::BearingRecord>& Records() const override { return records; }
    const k6120::BearingRecord* FindByName(std::wstring_view name) const override
    {
        for (const auto& record : records) {
            const std::wstring text = platform::Utf16ToWide(record.name);
            // Names listed here are passed over although Records still returns them, so the dialog
            // can show a row that it cannot look up afterwards.
            if (std::find(unknown.begin(), unknown.end(), text) != unknown.end()) {
                continue;
            }
            // The lengths must be compared first: std::equal gets no end for the second range and
            // would read past a shorter name.
            if (text.size() == name.size() &&
                std::equal(text.begin(), text.end(), name.begin(), [](wchar_t a, wchar_t b) {
                    return std::towupper(a) == std::towupper(b);
                })) {
                // Points into the vector, so the result is good until the next Add, which may move
                // the records.
                return &record;
            }
        }
        return nullptr;
    }
};

class FindBearTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        catalogue.Add(L"6204", 0.4);
        catalogue.Add(L"6205", 0.5);
        catalogue.Add(L"6206", 0.6);
        // The provider hands out the address of the fixture's own catalogue, so a test can still
        // change its error code or unknown names after this point.
        registration = DlgFindBear::SetDatabaseProvider([this] { return &catalogue; });
    }
    FakeCatalogue catalogue;
    // Must stay below the catalogue: members are destroyed in reverse order, so the registration
    // goes before the object its provider points to.
    utils::HookRegistration registration;
};

TEST_F(FindBearTest, ChosenNameGivesItsRecordAndAnUnknownOneNone)
{
    k6120::BearingSelection initial;
    initial.kind = 0;
    // The name alone is enough to preselect the row; no coefficients are filled in.
    initial.bearing.SetName(u"6206");
    {
        SCOPED_TRACE("known");
        DlgFindBear dialog(initial);
        bool preselected = false;
        std::wstring heading;
        Script({Step([&] {
                    preselected = dialog.List().GetSelectedTextCopy() == L"6206";
                    heading = dialog.HeadingLabel().GetStoredText();
                    driver.SavePng(ShotPath("DlgFindBear"));
                }),
                Typed(L"6205"), Key(gui::VK_RETURN)});
        ASSERT_EQ(dialog.DoModal(), 1);
        EXPECT_TRUE(preselected);
        EXPECT_EQ(heading, texts::BearingSettingsDlg.BearingDesignation);
        k6120::BearingSelection out;
        dialog.GetBearing(out);
        EXPECT_EQ(out.kind, 0);
        EXPECT_EQ(out.bearing.name, u"6205");
        // 0.5 was given to "6205" in SetUp, so the whole record has come from the catalogue and
        // not just the name.
        EXPECT_EQ(out.bearing.coefficients[0], 0.5);
    }
    {
        SCOPED_TRACE("listed but unknown by name");
        // The row is still listed and can be chosen, but the lookup by name returns null.
        catalogue.unknown = {L"6204"};
        DlgFindBear dialog(initial);
        Script({Typed(L"6204"), Key(gui::VK_RETURN)});
        ASSERT_EQ(dialog.DoModal(), 1);
        // Starts as a copy of the caller's bearing, so kind 2 and the empty name show that
        // GetBearing has overwritten it.
        k6120::BearingSelection out = initial;
        dialog.GetBearing(out);
        EXPECT_EQ(out.kind, 2);
        EXPECT_TRUE(out.bearing.name.empty());
    }
}

TEST_F(FindBearTest, CatalogueErrorsShowTheBoxAndLeaveTheListEmpty)
{
    struct Case {
        const char* name;
        bool registered;
        int error;
        bool empty;  // a loaded catalogue without records
        std::wstring box;
    };
    // The heading carries the code as it is, also when there is no text for it: code 12 shows
    // "(12)" above the text for 0. A provider that returns null counts as error -1. The empty
    // catalogue is no error and brings no box.
    const Case cases[] = {
        {"no catalogue", false, 0, false, L"Bearing database error (-1)|" + GetBearingDatabaseErrorText(-1)},
        {"load error 3", true, 3, false, L"Bearing database error (3)|" + GetBearingDatabaseErrorText(3)},
        {"code beyond the texts", true, 12, false, L"Bearing database error (12)|" + GetBearingDatabaseErrorText(0)},
        {"empty catalogue", true, 0, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block that fills it, as the registration has to last until the
        // dialog of this round has run.
        utils::HookRegistration none;
        if (!c.registered) {
            none = DlgFindBear::SetDatabaseProvider([] { return static_cast<BearingCatalogue*>(nullptr); });
        }
        catalogue.error = c.error;
        FakeCatalogue empty;
        utils::HookRegistration emptyRegistration;
        if (c.empty) {
            // Takes the place of the fixture's provider for this round; the lambda refers to the
            // local catalogue above, which is declared first and so outlives the registration.
            emptyRegistration = DlgFindBear::SetDatabaseProvider([&] { return &empty; });
        }
        k6120::BearingSelection initial;
        initial.kind = 0;
        initial.bearing.SetName(u"6205");
        DlgFindBear dialog(initial);
        std::vector<std::wstring> boxes;
        int rows = -1;
        std::vector<std::function<void()>> steps;
        // AnswerBox fails when no box has the focus, so it is queued just for the cases that
        // expect one. It has to come first because the box opens before the list can be looked at.
        if (!c.box.empty()) {
            steps.push_back(AnswerBox(boxes));
        }
        steps.push_back(Step([&] { rows = dialog.List().GetCellCount(); }));
        steps.push_back(Key(gui::VK_ESCAPE));
        Script(steps);
        EXPECT_EQ(dialog.DoModal(), 2);
        // The count starts at -1, so zero means that the step ran and saw an empty list.
        EXPECT_EQ(rows, 0);
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
        }
        // The empty catalogue is left out, since this comparison is about the cases with an error.
        if (!c.empty) {
            // Without a catalogue the caller's bearing is never touched.
            k6120::BearingSelection out = initial;
            dialog.GetBearing(out);
            EXPECT_TRUE(out.Equals(initial));
        }
    }
}

// ---- DlgSelect and DlgSelectValue --------------------------------------------------------------------

TEST_F(DialogsTest, SelectValueAnswersTheChosenItemAndNothingOnEsc)
{
    const int values[] = {10, 20, 30, 40};
    {
        SCOPED_TRACE("Down from the initial row, Enter");
        // The range and the formatter give one row for each value; the flag decides whether a row
        // for manual entry follows them, and the last argument is the heading.
        DlgSelectValue<const int*, IntToStr> dialog(std::begin(values), std::end(values), IntToStr{}, false, L"Lines");
        // Index 1 is the value 20, so one Down and Enter give index 2 and the value 30.
        dialog.SetChosenIndex(1);
        int rows = 0;
        std::wstring enter, esc;
        Script({Step([&] {
                    // The key labels are read inside the step because they have to be those of the
                    // open dialog.
                    rows = dialog.List().GetCellCount();
                    enter = FnKeyBar::GetKeyLabel(FnKeyBar::ENTER);
                    esc = FnKeyBar::GetKeyLabel(FnKeyBar::ESC);
                    driver.SavePng(ShotPath("DlgSelect"));
                }),
                Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(rows, 4);
        if (keylook::IsNewStyle()) {
            // The keys say what they do under their pictures.
            EXPECT_EQ(enter, texts::Buttons.Ok);
            EXPECT_EQ(esc, texts::Buttons.Cancel);
        }
        EXPECT_EQ(dialog.GetChosenIndex(), 2);
        EXPECT_EQ(dialog.GetChosenValue(), 30);
    }
    {
        SCOPED_TRACE("Esc");
        DlgSelectValue<const int*, IntToStr> dialog(std::begin(values), std::end(values), IntToStr{}, false, L"Lines");
        dialog.SetChosenIndex(1);
        Script({Key(gui::VK_DOWN), Key(gui::VK_ESCAPE)});
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(dialog.GetChosenIndex(), 1);  // the caller's index stays
    }
    {
        SCOPED_TRACE("manual entry row");
        const bool flags[] = {true, false};
        // Two flags and the manual row make three rows. The dialog starts on row 0, so two Downs
        // reach the manual row, which has no value behind it: the chosen value is then an empty
        // optional.
        DlgSelectValue<const bool*, BoolToStr> dialog(std::begin(flags), std::end(flags), BoolToStr{}, true, L"On");
        std::wstring last;
        Script({Step([&] { dialog.List().GetCellText(dialog.List().GetCellCount() - 1, last); }), Key(gui::VK_DOWN),
                Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(last, texts::Common.ManualEntry);
        EXPECT_TRUE(dialog.IsManualEntryChosen());
        EXPECT_FALSE(dialog.GetChosenValue().has_value());
    }
}

TEST_F(DialogsTest, SelectThatIsNotTallShrinksToItsContent)
{
    const std::wstring longRow(60, L'M');
    struct Case {
        const char* name;
        std::vector<std::wstring> rows;
        std::wstring heading;
    };
    const Case cases[] = {
        {"short rows, short heading", {L"1", L"2"}, L"Pick"},
        {"a long row", {L"1", longRow}, L"Pick"},
        {"a long heading", {L"1"}, L"Pick one of the rows below, please, the heading is long"},
    };
    // A dialog that is not tall may take at most three quarters of the content area's width,
    // however long its texts are.
    const int fullWidth = GetGuiMetrics().contentArea.Width() * 3 / 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The formatter type is a plain function pointer, to which the lambda converts because it
        // captures nothing. The iterators point into the case's own rows, which outlive the
        // dialog.
        DlgSelectValue<std::vector<std::wstring>::const_iterator, std::wstring (*)(const std::wstring&)> dialog(
            c.rows.begin(), c.rows.end(), [](const std::wstring& s) { return s; }, false, c.heading);
        // Copied while the dialog is open, since the layout is what this test measures.
        gui::Rect rect, list, heading;
        Script({Step([&] {
                    rect = dialog.NormalRect();
                    list = dialog.List().NormalRect();
                    heading = dialog.HeadingLabel().NormalRect();
                }),
                Key(gui::VK_ESCAPE)});
        dialog.DoModal();
        // The wider of list and heading sets the width, plus a margin of 8. With a list ending at
        // 120 and a heading ending at 90 the dialog is 128 wide. The height follows from the list
        // alone.
        EXPECT_EQ(rect.Width(), std::max(list.right, heading.right) + 8);
        EXPECT_EQ(rect.Height(), list.bottom + 8);
        EXPECT_LE(rect.Width(), fullWidth);
        // Picks out the case with short texts, where the dialog has to be clearly narrower than
        // its limit and not just within it.
        if (c.rows.size() == 2 && c.rows[1] == L"2") {
            EXPECT_LT(rect.Width(), fullWidth / 2);
        }
    }
}

TEST_F(DialogsTest, UnitInstancesListTheUnitTexts)
{
    const k6120::Unit units[] = {k6120::Unit(k6120::UNIT_ID_NONE, 0)};
    DlgSelectValue<const k6120::Unit*, UnitToStr> dialog(std::begin(units), std::end(units), UnitToStr{}, false, L"Unit");
    std::wstring row;
    Script({Step([&] { dialog.List().GetCellText(0, row); }), Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 1);
    // Compared with the unit's own text and not with a literal, so the test holds whatever that
    // text is.
    EXPECT_EQ(row, units[0].ToText());
    EXPECT_EQ(UnitIdToStr{}(k6120::UNIT_ID_NONE), units[0].ToText());
    EXPECT_EQ(ByteToStr{}(7), L"7");
}

// ---- DlgSelectSpeed ----------------------------------------------------------------------------------

class SelectSpeedTest : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The instrument is set up before the buffer is created, and TearDown undoes both in the
        // opposite order.
        GetInstrument().InitCnt(1, 1);
        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.baseDataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        std::uint8_t channel = 0, channel2 = 1;
        std::uint32_t averages = 1;
        settings.SetChannel(&channel);
        settings.SetChannel2(&channel2);
        settings.SetNumAvg(&averages);
        buffer = k6120::DataBuffer::CreateByType(k6120::DATA_TYPE_SPEC, 1, settings);
        // The buffer is created from these settings and its live settings are then set to the same
        // values.
        buffer->GetLiveSettings() = settings;
        auto* spec = dynamic_cast<k6120::DataBufferSpec*>(buffer.get());
        ASSERT_NE(spec, nullptr);
        // A spectrum with one peak at line 100 of 400.
        const int n = 400;
        spec->ResizeWith(n, 0);
        for (int i = 0; i < n; ++i) {
            // One line at 5.0 over a floor of 0.05 gives the graph beside the list something to
            // show.
            spec->Arrays().values[static_cast<std::size_t>(i)] = i == 100 ? 5.0 : 0.05;
        }
        k6120::BlockHeader header;
        // The header has to name the same number of lines as the array was resized to.
        header.lineCount = n;
        header.speed = 25.0;
        header.averages = 1;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    }
    void TearDown() override
    {
        // The buffer goes first, while the instrument it was made under is still set up.
        buffer.reset();
        ResetInstrumentForTest();
        DialogsTest::TearDown();
    }
    std::unique_ptr<k6120::DataBuffer> buffer;
};

TEST_F(SelectSpeedTest, ListsTheSpeedsWithManualEntryBesideTheSpectrum)
{
    const std::vector<double> speeds = {24.5, 49.0, 12.25};
    // The program registers the graphs' spectrum for the dialog.
    const utils::HookRegistration view = k6120::RegisterSpeedSpectrumView();
    // The numbers 3, 1 and 0 are the ones given to SpeedToStr below, which is how the expected
    // text of the first row is formed. The three speeds and the manual row make four rows.
    DlgSelectSpeed dialog(speeds.begin(), speeds.end(), 3, 1, 0, L"Speed", buffer.get());
    std::vector<std::wstring> rows;
    gui::Rect list, graph, client;
    bool graphShown = false;
    Script({Step([&] {
                for (int i = 0; i < dialog.List().GetCellCount(); ++i) {
                    std::wstring text;
                    dialog.List().GetCellText(i, text);
                    rows.push_back(text);
                }
                list = dialog.List().NormalRect();
                // Without a graph the rectangle stays empty and graphShown false, so the test
                // reports a failure instead of following a null pointer.
                graph = dialog.Graph() != nullptr ? dialog.Graph()->NormalRect() : gui::Rect{};
                client = dialog.ClientRect();
                graphShown = dialog.Graph() != nullptr && dialog.Graph()->IsLive() && dialog.Graph()->IsVisible();
                driver.SavePng(ShotPath("DlgSelectSpeed"));
            }),
            Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (SpeedToStr{3, 1, 0}(24.5)));
    EXPECT_EQ(rows[3], texts::Common.ManualEntry);
    EXPECT_EQ(rows[3], L"Manual Entry");
    EXPECT_TRUE(dialog.IsTall());
    EXPECT_TRUE(graphShown);
    // The graph begins 3 to the right of the list at the same top and fills the rest of the client
    // area up to a margin of 8.
    EXPECT_EQ(graph.left, list.right + 3);
    EXPECT_EQ(graph.top, list.top);
    EXPECT_EQ(graph.right, client.right - 8);
    EXPECT_EQ(graph.bottom, client.bottom - 8);
    // One Down from row 0 leads to the second speed; the order is that of the vector, not sorted
    // by size.
    EXPECT_EQ(dialog.GetChosenValue(), 49.0);
}

// ---- DlgImage ----------------------------------------------------------------------------------------

TEST_F(DialogsTest, ImageDialogPlacesTextAndPicture)
{
    DlgImage dialog;
    // Gives a dialog of 500 by 400, from which the rectangles below are derived. Size and text
    // must both be set before the layout, as the picture gets the room that the text leaves.
    dialog.SetRect(100, 60, 600, 460);
    dialog.SetText(L"Sensor position\nfront bearing");
    gui::MemoryDc& picture = dialog.LayoutWithPicture();
    // The text begins at 5, so this is its height, which depends on the font. With a height of 40
    // the text ends at 45, the picture runs from 50 to 395 and is 345 high, which is 400 - 40 -
    // 15.
    const int e = dialog.TextRect().bottom - 5;
    EXPECT_GT(e, 0);
    EXPECT_EQ(dialog.TextRect(), (gui::Rect{5, 5, 495, e + 5}));
    EXPECT_EQ(dialog.PictureRect(), (gui::Rect{5, e + 10, 495, 395}));
    ASSERT_NE(dialog.Picture(), nullptr);
    EXPECT_EQ(dialog.Picture()->Width(), 490);
    EXPECT_EQ(dialog.Picture()->Height(), 400 - e - 15);
    const gui::COLORREF red = gui::Rgb(220, 0, 0);
    // Drawn before the dialog opens; the square at the picture's origin is looked for on the
    // screen later.
    picture.FillRect({0, 0, 20, 20}, gui::Brush::Solid(red));

    gui::Rect placed;
    gui::COLORREF corner = 0;
    std::wstring enterLabel, escLabel, enterFace, escFace;
    Script({Step([&] {
                placed = dialog.NormalRect();
                enterLabel = FnKeyBar::GetKeyLabel(FnKeyBar::ENTER);
                escLabel = FnKeyBar::GetKeyLabel(FnKeyBar::ESC);
                enterFace = FnKeyBar::Button(FnKeyBar::ENTER)->LaidOutLabel();
                escFace = FnKeyBar::Button(FnKeyBar::ESC)->LaidOutLabel();
                const gui::Rect window = dialog.WindowRect();
                // The snapshot starts where the picture should start on the screen, so its pixel
                // (2, 2) is the picture's pixel (2, 2), well inside the red square.
                const gui::Bitmap shot = driver.Snapshot({window.left + 5, window.top + e + 10,
                                                          window.left + 15, window.top + e + 20});
                corner = shot.Pixel(2, 2);
                driver.SavePng(ShotPath("DlgImage"));
            }),
            Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 1);
    // Running the dialog must neither move nor shrink the rectangle set at the start.
    EXPECT_EQ(placed, (gui::Rect{100, 60, 600, 460}));
    EXPECT_EQ(corner, red);
    // Both keys that close the dialog are labelled, in the map and on the drawn faces.
    ASSERT_FALSE(texts::Buttons.Ok.empty());
    // Texts that were empty would make the comparisons below pass without any label being set.
    ASSERT_FALSE(texts::Buttons.Close.empty());
    EXPECT_EQ(enterLabel, texts::Buttons.Ok);
    EXPECT_EQ(enterFace, texts::Buttons.Ok);
    EXPECT_EQ(escLabel, texts::Buttons.Close);
    EXPECT_EQ(escFace, texts::Buttons.Close);
}

}  // namespace
