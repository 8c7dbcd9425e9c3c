/*
 * Drives the settings dialog through scripted steps and compares its rows, its settings and its
 * message boxes with expected values. A test builds the dialog from normalized settings, hands the
 * steps to Script and only then calls DoModal, since the steps act on the running dialog and one
 * of them has to close it. Steps look rows up by id and hold the dialog by reference, so it must
 * outlive the script. A refused value needs a step of its own to close the box, which also records
 * the heading for the test to check.
 */
#include "balancing/AdvBalancerDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using k6120::AdvBalancerDlg;
using k6120::AdvBalancerSettings;

namespace {

// Normalize has to follow the two counts, because it brings the rest of the settings, such as the
// per-point channel list, in line with them.
AdvBalancerSettings DlgLayout(std::uint32_t planes, std::uint32_t points)
{
    AdvBalancerSettings s;
    s.planes = planes;
    s.points = points;
    s.Normalize();
    return s;
}

// Searches by id because the rows on show depend on the settings: channel rows exist only for the
// points there are. The index is good only until the next rebuild; -1 means the row is absent.
int RowIndex(const AdvBalancerDlg& d, int id)
{
    for (int i = 0; i < d.GetCellCount(); ++i) {
        if (d.GetRowId(i) == id) {
            return i;
        }
    }
    return -1;
}

// A missing row gives a marker text instead of a null access, so a comparison fails readably, and
// a test can also expect the marker to prove that a row is absent.
std::wstring RowValue(const AdvBalancerDlg& d, int id)
{
    const int i = RowIndex(d, id);
    return i >= 0 ? d.GetRow(i)->ValueText() : L"<no row>";
}

std::wstring RowLabel(const AdvBalancerDlg& d, int id)
{
    const int i = RowIndex(d, id);
    return i >= 0 ? d.GetRow(i)->Label() : L"<no row>";
}

// The dialog run modally on a main window with the new-style key bar; its steps act on the dialog
// as the keys do (a row, its choice list, an item, Enter) or type a value into a row.
class AdvBalancerDlgTest : public dialogtest::DialogFixture {
protected:
    AdvBalancerDlgTest() : DialogFixture(2) {}

    // Opens the row's choice list and takes the item with the text.
    std::function<void()> Choose(AdvBalancerDlg& d, int rowId, std::wstring item)
    {
        // The closure runs later, inside DoModal, so the id and text are copied and only the
        // dialog is referenced. A failed ASSERT leaves this one step, not the test.
        return [&d, rowId, item] {
            const int row = RowIndex(d, rowId);
            ASSERT_GE(row, 0) << rowId;
            d.Select(row, true);
            d.OnKeyRight();
            ModalParamSubmenu* list = d.GetChoiceList();
            ASSERT_NE(list, nullptr);
            for (int k = 0; k < list->GetCellCount(); ++k) {
                // Matches the displayed text rather than a position, so a case keeps its meaning
                // when the list gains or loses entries.
                if (list->GetRow(k)->ValueText() == item) {
                    list->Select(k, true);
                    d.ApplyChoice();
                    return;
                }
            }
            ADD_FAILURE() << "no item " << platform::WideToUtf8(item) << " in row " << rowId;
            // The list is closed without taking anything, so that the following steps meet the
            // dialog and not a list left open.
            d.CloseChoices(false);
        };
    }
    // A typed value as the row's text entry hands it over; the dialog then rebuilds.
    std::function<void()> Typed(AdvBalancerDlg& d, int rowId, std::wstring text)
    {
        // Goes straight to ApplyText, without opening a text entry. When the value is refused, the
        // next step in the script must be CloseBox.
        return [&d, rowId, text] {
            d.ApplyText(text, rowId);
            d.Rebuild(false);
            // The text entry gives the focus back to the dialog after a refusal box.
            d.SetFocus();
        };
    }
    // Answers an open message box (the refusal of a typed value) and notes its heading.
    std::function<void()> CloseBox()
    {
        return [this] {
            // The focus may sit on a child of the box, so the search climbs the parents until it
            // meets one. Only the innermost box is ended in one step.
            for (gui::Window* w = gui::Window::GetFocus(); w != nullptr; w = w->Parent()) {
                if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                    boxes.push_back(box->HeadingText());
                    // Ended directly: a key would reach the dialog too once the box is gone.
                    box->EndModalLoop(static_cast<int>(widgets::MB_OK));
                    return;
                }
            }
            ADD_FAILURE() << "no box open";
        };
    }

    // Headings in the order the boxes were closed; shared by all cases of a test, so it is cleared
    // before each one.
    std::vector<std::wstring> boxes;
};

TEST_F(AdvBalancerDlgTest, ChoicesAndTypedValues)
{
    struct Case {
        const char* name;
        AdvBalancerSettings start;
        // A factory rather than a finished list, because the steps need the dialog, which is built
        // only inside the loop.
        std::function<std::vector<std::function<void()>>(AdvBalancerDlg&)> steps;
        std::function<void(const AdvBalancerDlg&)> check;
        std::size_t boxes = 0;
    };
    const Case cases[] = {
        {"five planes raise three points to five", DlgLayout(2, 3),
         [this](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             // There must be at least as many points as planes. Choosing 5 planes with 3 points
             // lifts the points to 5 and the channel list grows with them; the row is checked
             // while the dialog is still open.
             return {Choose(d, AdvBalancerDlg::ROW_PLANES, L"5"),
                     [&d] { EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_POINTS), L"5"); }, Key(gui::VK_ESCAPE)};
         },
         [](const AdvBalancerDlg& d) {
             EXPECT_EQ(d.GetSettings().planes, 5u);
             EXPECT_EQ(d.GetSettings().points, 5u);
             EXPECT_EQ(d.GetSettings().channels.size(), 5u);
         }},
        {"two points typed with four planes lower the planes", DlgLayout(4, 6),
         [this](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             // The same rule from the other side: the value just entered wins, so 2 points pull 4
             // planes down to 2.
             return {Typed(d, AdvBalancerDlg::ROW_POINTS, L"2"), Key(gui::VK_ESCAPE)};
         },
         [](const AdvBalancerDlg& d) {
             EXPECT_EQ(d.GetSettings().planes, 2u);
             EXPECT_EQ(d.GetSettings().points, 2u);
         }},
        {"the points list starts at the planes", DlgLayout(3, 3),
         [](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             return {[&d] {
                 d.Select(RowIndex(d, AdvBalancerDlg::ROW_POINTS), true);
                 d.OnKeyRight();
                 ASSERT_NE(d.GetChoiceList(), nullptr);
                 // The count is asserted before row 0 is read. The first entry is 3 because fewer
                 // points than the 3 planes would break the rule. This step closes the dialog
                 // itself, so no Escape key follows.
                 ASSERT_EQ(d.GetChoiceList()->GetCellCount(), 6);
                 EXPECT_EQ(d.GetChoiceList()->GetRow(0)->ValueText(), L"3");
                 d.CloseChoices(false);
                 d.OnKeyEscape();
             }};
         },
         [](const AdvBalancerDlg&) {}},
        {"300 typed as planes is refused and nothing changes", DlgLayout(2, 3),
         [this](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             // Three refusals, above the range, negative and zero, each paired with its CloseBox;
             // hence the expected count of 3.
             return {Typed(d, AdvBalancerDlg::ROW_PLANES, L"300"), CloseBox(), Typed(d, AdvBalancerDlg::ROW_POINTS, L"-1"),
                     CloseBox(), Typed(d, AdvBalancerDlg::ROW_PLANES, L"0"), CloseBox(), Key(gui::VK_ESCAPE)};
         },
         [](const AdvBalancerDlg& d) {
             EXPECT_EQ(d.GetSettings().planes, 2u);
             EXPECT_EQ(d.GetSettings().points, 3u);
         },
         3},
        {"averages: 1 shows off, 300 typed, then 4 chosen", DlgLayout(1, 1),
         [this](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             return {Choose(d, AdvBalancerDlg::ROW_AVERAGES, texts::Common.off),
                     [&d] { EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_AVERAGES), texts::Common.off); },
                     Typed(d, AdvBalancerDlg::ROW_AVERAGES, L"300"),
                     [&d] { EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_AVERAGES), L"300"); },
                     Choose(d, AdvBalancerDlg::ROW_AVERAGES, L"4"), Key(gui::VK_ESCAPE)};
         },
         [](const AdvBalancerDlg& d) { EXPECT_EQ(d.GetSettings().averages, 4u); }},
        {"a text without digits keeps the revolutions", DlgLayout(1, 1),
         [this](AdvBalancerDlg& d) -> std::vector<std::function<void()>> {
             // Digits at the start are enough: "16 revs" gives 16, while "many" has none and costs
             // the one expected box.
             return {Typed(d, AdvBalancerDlg::ROW_REVOLUTIONS, L"many"), CloseBox(),
                     Typed(d, AdvBalancerDlg::ROW_REVOLUTIONS, L"16 revs"), Key(gui::VK_ESCAPE)};
         },
         [](const AdvBalancerDlg& d) { EXPECT_EQ(d.GetSettings().revolutions, 16); },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        AdvBalancerDlg d(c.start);
        Script(c.steps(d));
        d.DoModal();
        // Without this check a dialog that closed early would skip the remaining steps, and the
        // expectations inside them, unnoticed.
        EXPECT_TRUE(ScriptDone());
        c.check(d);
        EXPECT_EQ(boxes.size(), c.boxes);
        for (const std::wstring& heading : boxes) {
            EXPECT_EQ(heading, texts::Messages.InvalidValue);
        }
    }
}

TEST_F(AdvBalancerDlgTest, RowsNameThePointsAndPlanes)
{
    AdvBalancerSettings s = DlgLayout(2, 3);
    // Three channels for three points and two flags for two planes; -1 is the channel value shown
    // as off.
    s.channels = {0, -1, 5};
    s.removeTrial = {1, 0};
    AdvBalancerDlg d(s);
    Script({[&d] {
                EXPECT_EQ(RowLabel(d, AdvBalancerDlg::ROW_CHANNEL + 0), L"Point A - Channel");
                EXPECT_EQ(RowLabel(d, AdvBalancerDlg::ROW_CHANNEL + 2), L"Point C - Channel");
                // Row ids count from zero, so three points use offsets 0 to 2 and offset 3 has no
                // row. Points are lettered, planes numbered from 1: offset 1 is "Plane 2".
                EXPECT_EQ(RowLabel(d, AdvBalancerDlg::ROW_CHANNEL + 3), L"<no row>");
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_CHANNEL + 1), texts::Common.off);
                EXPECT_EQ(RowLabel(d, AdvBalancerDlg::ROW_REMOVE_TRIAL + 1), L"Plane 2 - Remove Trial Weight");
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_REMOVE_TRIAL + 0), texts::Common.yes);
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_REMOVE_TRIAL + 1), texts::Common.no);
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_MEAS_MODE), L"single");
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_REVOLUTIONS), L"speed / 4");
            },
            // Channel "off" chosen for point C; then saved with the Save row.
            [&d] {
                d.Select(RowIndex(d, AdvBalancerDlg::ROW_CHANNEL + 2), true);
                d.OnKeyRight();
                ModalParamSubmenu* list = d.GetChoiceList();
                ASSERT_NE(list, nullptr);
                // Off is the last entry of the channel list, after the channels themselves.
                list->Select(list->GetCellCount() - 1, true);
                d.ApplyChoice();
                EXPECT_EQ(RowValue(d, AdvBalancerDlg::ROW_CHANNEL + 2), texts::Common.off);
                d.Select(RowIndex(d, ModalParamDlg::SAVE_ROW_ID), true);
            },
            Key(gui::VK_RETURN)});
    // Leaving through the Save row returns true; point C has gone from channel 5 to -1 and the
    // other two are untouched.
    EXPECT_TRUE(d.DoModal());
    EXPECT_EQ(d.GetSettings().channels, (std::vector<std::int32_t>{0, -1, -1}));
}

}  // namespace
