/*
 * Runs the parameter dialogs over made-up parameters and documents that reach their edge cases:
 * free and invalid values, child rows, exceptions from validation, actions and a document that
 * cannot be read. TestParam writes through a pointer into the Values of EdgeDlg, so a case scripts
 * keys, lets DoModal run them and then reads the stored numbers. CounterSetup and BrokenSetup do
 * the same for ParamsDlg with a JSON document in place of the record. The script must be queued
 * before DoModal, which returns only when the dialog has ended.
 */
#include "dialogs/ParamsDlg.hpp"
#include "dialogs/ParamsNewDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "params/ParamExceptions.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An integer parameter with a given choice list (and free value), entry kind and children.
// Validation: negative values are refused, 13 is corrected with a notice, 99 breaks a limit of
// the standard library.
class TestParam : public k6120::ParamDstInt32Common {
public:
    // dst is only borrowed and must outlive the parameter. With freeValue the choice list gets one
    // more item for typing a value; with no values beside it, the text entry opens without a list.
    TestParam(int* dst, std::wstring name, std::vector<int> values, bool freeValue, int entryKind = 2)
        : ParamDstInt32Common(dst), m_name(std::move(name)), m_values(std::move(values)), m_free(freeValue),
          m_entryKind(entryKind)
    {
    }
    int GetDefault() const override { return 0; }
    int GetEntryKind() const override { return m_entryKind; }
    void Validate(const int& v) const override
    {
        if (v < 0) {
            // The exception takes the parameter itself; the refusal case below looks for the name
            // "Typed" in the box text.
            throw k6120::Exceptions::InvalidValue(*this);
        }
        if (v == 13) {
            // v is const, so nothing is corrected here: the text alone is what the test follows,
            // up to a box under the warning heading.
            throw k6120::Exceptions::Text(L"13 became 12", 1);
        }
        if (v == 99) {
            // Not one of the parameter exceptions, so it tests the dialog's general handling,
            // where the description becomes the heading and the message is empty.
            throw std::out_of_range("beyond the range");
        }
    }
    k6120::VariableList GetValidValues() const override { return k6120::MakeValidValues(m_values, m_free); }
    k6120::ParamList GetChildren() const override { return children; }

    k6120::ParamList children;

protected:
    std::wstring GetNameIn(bool) const override { return m_name; }

private:
    std::wstring m_name;
    std::vector<int> m_values;
    bool m_free;
    int m_entryKind;
};

struct Values {
    int typedOnly = 1;
    // Not among the choices 1 and 2, which is what makes the list preselect its item for a typed
    // value.
    int listed = 7;
    int withInvalid = 1;
    int duration = 0;
};

// Rows: 1 "Typed" (only a free value), 2 "Listed" (1, 2, free), 3 "Invalid" (1, -1, 2) with child
// 4 "Time" (a duration typed only).
class EdgeDlg : public ParamsNewDlg {
public:
    Values v;
    void ListParams(k6120::ParamList& params) override
    {
        params.push_back(std::make_shared<TestParam>(&v.typedOnly, L"Typed", std::vector<int>{}, true));
        params.push_back(std::make_shared<TestParam>(&v.listed, L"Listed", std::vector<int>{1, 2}, true));
        auto parent = std::make_shared<TestParam>(&v.withInvalid, L"Invalid", std::vector<int>{1, -1, 2}, false);
        // Entry kind 5 gives the child keypad mode 2, while the default kind 2 gives mode 1. The
        // child's id follows its parent's: 4 after 3.
        parent->children.push_back(std::make_shared<TestParam>(&v.duration, L"Time", std::vector<int>{}, true, 5));
        params.push_back(parent);
    }
};

class ParamsEdgeCasesTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    ParamsEdgeCasesTest() : DialogFixture(GetParam()) {}

    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Digits use their character code; the minus has its own, 0xBD. "-4" therefore
                // gives the codes 0xBD and 0x34.
                e.vk = c == L'-' ? 0xBD : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Gives the first child of the main window that is a W with its loop still running, or null.
    // The pointer is borrowed and must not be kept after the dialog closes.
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
    // Records the text entry's heading and keypad, then types the text and confirms it.
    std::function<void()> Entry(std::wstring* heading, int* keypad)
    {
        return [this, heading, keypad] {
            widgets::CTextEditDlg* entry = OpenDialog<widgets::CTextEditDlg>();
            // A failed ASSERT ends only this step. keypad stays at -1 and the heading empty, so
            // the case's own check fails too.
            ASSERT_NE(entry, nullptr);
            *heading = entry->HeadingDisplay().Text();
            *keypad = entry->EntryMode();
        };
    }
    std::function<void()> Box(std::wstring* heading, std::wstring* message)
    {
        // Reads the box but leaves it open, so a script must press Return next before it can reach
        // the dialog below.
        return [this, heading, message] {
            widgets::CMsgDlg* box = OpenDialog<widgets::CMsgDlg>();
            ASSERT_NE(box, nullptr);
            *heading = box->HeadingText();
            *message = box->MessageText();
        };
    }
};

TEST_P(ParamsEdgeCasesTest, RowsOfParameters)
{
    struct Case {
        const char* name;
        // A function rather than a ready list of steps, because the steps may refer to a dialog
        // that is created only when the case runs.
        std::function<std::vector<std::function<void()>>(EdgeDlg&)> script;
        std::function<void(const EdgeDlg&)> check;
    };
    // The cases capture these three by reference and share them, so the loop resets them before
    // each case.
    std::wstring heading;
    std::wstring message;
    int keypad = -1;
    const Case cases[] = {
        {"a parameter whose only value is free opens the text entry at once",
         [&](EdgeDlg&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Entry(&heading, &keypad), Typed(L"5"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [&](const EdgeDlg& d) {
             EXPECT_EQ(d.v.typedOnly, 5);
             EXPECT_EQ(heading, L"Typed");
             EXPECT_EQ(keypad, 1);
         }},
        {"several values and a free one: the free item is preselected for another value and opens the entry",
         [&](EdgeDlg& d) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT),
                     [&d] {
                         ASSERT_NE(d.GetChoiceList(), nullptr);
                         EXPECT_EQ(d.GetChoiceList()->GetCellCount(), 3);
                         // 1 and 2 are at 0 and 1; the stored 7 matches neither, so index 2, the
                         // item for a typed value, is selected.
                         EXPECT_EQ(d.GetChoiceList()->GetSelectedIndex(), 2);
                         EXPECT_EQ(d.GetChoiceList()->GetSelectedId(), ModalParamDlg::TYPE_VALUE_ITEM_ID);
                     },
                     Key(gui::VK_RETURN), Entry(&heading, &keypad), Typed(L"8"), Key(gui::VK_RETURN),
                     Key(gui::VK_LEFT)};
         },
         [&](const EdgeDlg& d) { EXPECT_EQ(d.v.listed, 8); }},
        {"an invalid value is listed but cannot be selected",
         [&](EdgeDlg& d) -> std::vector<std::function<void()>> {
             // Two presses of Down reach "Invalid", whose value 1 is at index 0 of the list. The
             // next Down passes the disabled -1 at index 1 and stops on 2 at index 2.
             return {Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
                     [&d] {
                         ASSERT_NE(d.GetChoiceList(), nullptr);
                         EXPECT_EQ(d.GetChoiceList()->GetCellCount(), 3);
                         EXPECT_FALSE(d.GetChoiceList()->IsCellEnabled(1));
                         EXPECT_EQ(d.GetChoiceList()->GetSelectedIndex(), 2);
                     },
                     Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         [&](const EdgeDlg& d) { EXPECT_EQ(d.v.withInvalid, 2); }},
        {"a child row is indented, its entry heading is not, and a duration gets the keypad with ':'",
         [&](EdgeDlg& d) -> std::vector<std::function<void()>> {
             // Four parameters and "Save" make five rows. From the first row Up goes round to
             // "Save" and the second Up to "Time" at index 3. The first Escape closes the text
             // entry, the second the dialog.
             return {[&d] {
                         ASSERT_EQ(d.GetCellCount(), 5);
                         EXPECT_EQ(d.GetRow(3)->Label(), L"  Time");
                         EXPECT_EQ(d.GetRowId(3), 4);
                     },
                     Key(gui::VK_UP), Key(gui::VK_UP), Key(gui::VK_RIGHT), Entry(&heading, &keypad),
                     Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)};
         },
         [&](const EdgeDlg&) {
             EXPECT_EQ(heading, L"Time");
             EXPECT_EQ(keypad, 2);
         }},
        {"a refused value shows the parameter's error and the row keeps the value",
         [&](EdgeDlg& d) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Typed(L"-4"), Key(gui::VK_RETURN), Box(&heading, &message),
                     Key(gui::VK_RETURN), [&d] { EXPECT_EQ(d.GetRowValueText(0), L"1"); }, Key(gui::VK_LEFT)};
         },
         [&](const EdgeDlg& d) {
             EXPECT_EQ(d.v.typedOnly, 1);
             EXPECT_EQ(heading, texts::Messages.Error);
             EXPECT_NE(message.find(L"Typed"), std::wstring::npos);
         }},
        {"a notice of a corrected value is shown as a warning",
         [&](EdgeDlg&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Typed(L"13"), Key(gui::VK_RETURN), Box(&heading, &message),
                     Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)};
         },
         [&](const EdgeDlg&) {
             EXPECT_EQ(heading, texts::Messages.Warning);
             EXPECT_EQ(message, L"13 became 12");
         }},
        {"another exception shows its description as the heading",
         [&](EdgeDlg&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Typed(L"99"), Key(gui::VK_RETURN), Box(&heading, &message),
                     Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)};
         },
         [&](const EdgeDlg& d) {
             EXPECT_EQ(heading, L"beyond the range");
             EXPECT_EQ(message, L"");
             EXPECT_EQ(d.v.typedOnly, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heading.clear();
        message.clear();
        keypad = -1;
        // A new dialog for each case, so every case starts from the numbers in Values.
        EdgeDlg dlg;
        Script(c.script(dlg));
        dlg.DoModal();
        // Steps left over would mean that the dialog ended too early, and the values checked next
        // would prove little.
        EXPECT_TRUE(ScriptDone());
        c.check(dlg);
        // Lets events still in the queue run out, so that none reaches the next case's dialog.
        driver.RunUntilIdle();
    }
}

// A document with one counter; its parameter offers 1 and 2, a typed value and an action that
// resets the counter to 0.
class CounterSetup : public k6120::Ex::Setup {
public:
    CounterSetup() : Setup(Json::Value(Json::objectValue))
    {
        m_param = std::make_shared<k6120::Ex::ParamTemplate<unsigned int>>("count", 1u, std::vector<unsigned int>{1, 2});
        m_param->SetTextEntry(true, L"type it");
        // The action writes to the document directly. 0 is none of the parameter's choices, so
        // finding it later shows that the action ran.
        m_param->AddAction({L"reset", [](Json::Value& document) { document["count"] = 0u; }});
        m_document["count"] = 5u;
    }
    std::vector<std::shared_ptr<k6120::Ex::Param>> GetParams(bool) override { return {m_param}; }

private:
    std::shared_ptr<k6120::Ex::ParamTemplate<unsigned int>> m_param;
};

TEST_P(ParamsEdgeCasesTest, AnActionItemRunsOnTheDocumentAndTheRowFollows)
{
    CounterSetup setup;
    ParamsDlg dlg(setup, false);
    std::vector<std::wstring> items;
    int preselected = -1;
    std::wstring shown;
    // One row: its list is open at once. No value equals 5: the typed-value item is preselected.
    Script({[&] {
                ASSERT_NE(dlg.GetChoiceList(), nullptr);
                for (int i = 0; i < dlg.GetChoiceList()->GetCellCount(); ++i) {
                    items.push_back(dlg.GetChoiceList()->GetRowValueText(i));
                }
                preselected = dlg.GetChoiceList()->GetSelectedIndex();
            },
            Key(gui::VK_DOWN), Key(gui::VK_RETURN), [&] { shown = dlg.GetRowValueText(0); }, Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    // Choices come first, then the typed value, then the action. From index 2 one Down reaches
    // "reset" at index 3, and Return runs it.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"1", L"2", L"type it", L"reset"}));
    EXPECT_EQ(preselected, 2);
    EXPECT_EQ(setup.GetDocument()["count"].asUInt(), 0u);
    EXPECT_EQ(shown, L"0");
}

// A document whose "vals" should be an array but is a text: reading the element fails after two
// good rows.
class BrokenSetup : public k6120::Ex::Setup {
public:
    BrokenSetup() : Setup(Json::Value(Json::objectValue))
    {
        m_document["count"] = 3u;
        m_document["vals"] = "oops";
    }
    std::vector<std::shared_ptr<k6120::Ex::Param>> GetParams(bool) override
    {
        auto count = std::make_shared<k6120::Ex::ParamTemplate<unsigned int>>("count", 1u, std::vector<unsigned int>{});
        auto element = std::make_shared<k6120::Ex::ParamTemplate<float>>("vals", 0.0f, std::vector<float>{});
        // The same parameter listed twice gives the two rows that can be read; the third asks for
        // element 0 of a text and fails.
        return {count, count, std::make_shared<k6120::Ex::ParamInArray>(element, 0)};
    }
};

TEST_P(ParamsEdgeCasesTest, ABrokenDocumentIsReportedAndTheDialogKeepsRunning)
{
    BrokenSetup setup;
    ParamsDlg dlg(setup, false);
    std::wstring heading;
    std::wstring message;
    int rows = 0;
    // The box comes while the rows are built: the rows built before the failure stay, with "Save".
    Script({Box(&heading, &message), Key(gui::VK_RETURN), [&] { rows = dlg.GetCellCount(); }, Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_TRUE(ScriptDone());
    EXPECT_FALSE(heading.empty());
    // Two counter rows and "Save"; the row that failed is absent.
    EXPECT_EQ(rows, 3);
}

INSTANTIATE_TEST_SUITE_P(Styles, ParamsEdgeCasesTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
