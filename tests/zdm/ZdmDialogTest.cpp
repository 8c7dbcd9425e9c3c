/*
 * Drives a ZdmDialog in two ways: with scripted keys while DoModal runs, and with direct ApplyText
 * calls that need no modal loop. OfKind supplies the measurement settings, Setup loads them
 * together with the project's own, and GetZdmSettings shows what the dialog kept. A script is
 * handed over before DoModal, since its steps run inside that call, and its last key has to close
 * the dialog or the call would not return.
 */
#include "zdm/ZdmDialog.hpp"

#include "../widgets/DialogFixture.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "text/TextCatalogue.hpp"
#include "platform/WideText.hpp"
#include "units/Unit.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cwctype>

// The ZDM settings dialog: the project rows after the measurement rows, the clamped scale and
// the parsing of the typed values.

namespace {

using k6120::MeasSettings;

// Starts from the definition of a fresh project, so the cases differ in the kind and in what
// SetKind changes with it.
MeasSettings OfKind(std::int32_t kind)
{
    zdm::ZdmProject project;
    MeasSettings s = project.GetMeasDefinition().content.settings;
    s.definition.SetKind(static_cast<k6120::DataType>(kind), 0, true);
    return s;
}

class ZdmDialogTest : public dialogtest::DialogFixture {
protected:
    ZdmDialogTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The instrument is shared between tests, so it is cleared before it is set up and again
        // in TearDown, there ahead of the base fixture.
        ResetInstrumentForTest();
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        ResetInstrumentForTest();
        DialogFixture::TearDown();
    }

    // The row ids after the measurement's own rows (197 and up), with their value texts.
    std::vector<std::pair<int, std::wstring>> OwnRows(zdm::ZdmDialog& dlg)
    {
        std::vector<std::pair<int, std::wstring>> rows;
        // The rows are read while the dialog is open, then Escape ends the loop. The lambda holds
        // a reference to the local vector, which is fine because DoModal returns before this
        // method does.
        Script({[&] {
                    for (int i = 0; i < dlg.GetCellCount(); ++i) {
                        if (dlg.GetRowId(i) >= CGraphDialog::FIRST_SUBCLASS_ROW_ID) {
                            rows.emplace_back(dlg.GetRowId(i), dlg.GetRow(i)->ValueText());
                        }
                    }
                },
                Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        // Without this check a script that never ran would look like a dialog without project
        // rows.
        EXPECT_TRUE(ScriptDone());
        driver.RunUntilIdle();
        return rows;
    }
};

TEST_F(ZdmDialogTest, ProjectRowsFollowTheKindAndTheScaleIsClamped)
{
    struct Case {
        std::int32_t kind;
        double scale;
        std::vector<int> rows;
        std::wstring scaleText;
        double kept;
    };
    // The scale is limited to 0 to 1: 1.7 becomes 1.0, -0.2 becomes 0.0 and 0.5 stays. Its text
    // has three digits in these cases, so 0.5 reads 0.500 but 1.0 reads 1.00. Kind 11 puts rows
    // 197 and 198 in front, which leaves the scale as the last row in all three cases.
    for (const Case& c : {Case{10, 0.5, {199}, L"0.500", 0.5}, Case{9, 1.7, {199}, L"1.00", 1.0},
                          Case{11, -0.2, {197, 198, 199}, L"0.00", 0.0}}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        zdm::ZdmSettings settings;
        settings.vibrationScale = c.scale;
        settings.referenceDirection = 3;
        zdm::ZdmDialog dlg;
        dlg.Setup(OfKind(c.kind), settings, true);
        const auto rows = OwnRows(dlg);
        // The loop below indexes both lists, so a difference in length has to stop the test here.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, c.rows[i]);
        }
        EXPECT_EQ(rows.back().second, c.scaleText);
        if (c.kind == 11) {
            EXPECT_EQ(rows[0].second, L"3");
        }
        // OwnRows leaves with Escape, so the clamped value is there without any edit being
        // confirmed.
        EXPECT_EQ(dlg.GetZdmSettings().vibrationScale, c.kept);
    }
}

TEST_F(ZdmDialogTest, KindRowOffersTheThreeProjectKindsOnly)
{
    zdm::ZdmDialog dlg;
    dlg.Setup(OfKind(10), zdm::ZdmSettings(), true);
    std::vector<std::wstring> items;
    // Right opens the choice list on the selected row, which must therefore be the kind row, id 1.
    // The first Escape closes the list and the second the dialog. A failed assertion inside a step
    // leaves that step only, so the later keys still close everything.
    Script({[&] { ASSERT_EQ(dlg.GetRowId(dlg.GetSelectedIndex()), 1); }, Key(gui::VK_RIGHT),
            [&] {
                auto* list = dlg.GetChoiceList();
                ASSERT_NE(list, nullptr);
                for (int i = 0; i < list->GetCellCount(); ++i) {
                    items.push_back(list->GetRow(i)->ValueText());
                }
            },
            Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    // The comparison covers the order of the choices as well as their number.
    EXPECT_EQ(items, (std::vector<std::wstring>{texts::MeasDlg.DataTypeAps, texts::MeasDlg.DataTypeOrders,
                                                texts::MeasDlg.DataTypeFresp}));
}

TEST_F(ZdmDialogTest, TypedValuesOfTheProjectRows)
{
    struct Case {
        int row;
        const wchar_t* typed;
        std::uint32_t reference;
        double frequency;
        double scale;
    };
    // Start: reference 3, frequency 50 Hz, scale 0.5.
    for (const Case& c : {Case{197, L"-5", 0, 50.0, 0.5}, Case{197, L"0", 0, 50.0, 0.5},
                          Case{197, L"x7", 0, 50.0, 0.5}, Case{197, L" 12abc", 12, 50.0, 0.5},
                          Case{198, L"25", 3, 25.0, 0.5}, Case{198, L"fast", 3, 50.0, 0.5},
                          Case{199, L"abc", 3, 50.0, 0.5}, Case{199, L"0.75", 3, 50.0, 0.75},
                          Case{199, L"inf", 3, 50.0, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.row));
        zdm::ZdmSettings settings;
        settings.referenceDirection = 3;
        settings.animationFrequency = 50.0;
        settings.vibrationScale = 0.5;
        zdm::ZdmDialog dlg;
        dlg.Setup(OfKind(11), settings, true);
        EXPECT_TRUE(dlg.IsTextRow(c.row));
        dlg.ApplyText(c.typed, c.row);
        // All three fields are compared in every case, so an edit that spills into a neighbouring
        // row is caught. The numbers used are exact in binary, which allows plain equality.
        EXPECT_EQ(dlg.GetZdmSettings().referenceDirection, c.reference);
        EXPECT_EQ(dlg.GetZdmSettings().animationFrequency, c.frequency);
        EXPECT_EQ(dlg.GetZdmSettings().vibrationScale, c.scale);
    }
}

TEST_F(ZdmDialogTest, ScaleTypedInTheEntryDialogIsSaved)
{
    zdm::ZdmDialog dlg;
    dlg.Setup(OfKind(10), zdm::ZdmSettings(), true);
    bool entryOpened = false;
    std::vector<std::function<void()>> steps{[&] {
        // Sends one Down for each row between the selection and row 199. The index counts by
        // itself and does not follow the selection, so one key press has to move exactly one row.
        for (int i = dlg.GetSelectedIndex(); i < dlg.GetCellCount() && dlg.GetRowId(i) != 199; ++i) {
            Key(gui::VK_DOWN)();
        }
    }};
    steps.push_back(Key(gui::VK_RIGHT));
    steps.push_back([&] {
        // The entry dialog is modal and runs its own loop, so this step finds it among the main
        // window's children while it is still open.
        for (gui::Window* child : main.Children()) {
            if (auto* w = dynamic_cast<widgets::CTextEditDlg*>(child); w && w->IsInLoop()) {
                entryOpened = true;
            }
        }
        for (const wchar_t ch : std::wstring(L"0.25")) {
            gui::InputEvent e;
            e.kind = gui::InputEvent::Kind::KeyDown;
            // A digit's character code is also its virtual key code, '2' being 0x32 in both, but
            // the point needs a code of its own.
            e.vk = ch == L'.' ? 0xBE : static_cast<int>(std::towupper(ch));
            e.text = std::wstring(1, ch);
            driver.ui().InjectInput(e);
            e.kind = gui::InputEvent::Kind::KeyUp;
            // The release carries no text, so a character is entered once and not twice.
            e.text.clear();
            driver.ui().InjectInput(e);
        }
    });
    steps.push_back(Key(gui::VK_RETURN));
    // Return accepts the text in the entry dialog. Left then closes the settings dialog with a
    // true result, where the other scripts cancel with Escape.
    steps.push_back(Key(gui::VK_LEFT));
    Script(steps);
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_TRUE(entryOpened);
    EXPECT_EQ(dlg.GetZdmSettings().vibrationScale, 0.25);
}

TEST_F(ZdmDialogTest, AnimationFrequencyIsShownAndTypedInTheUsersUnit)
{
    // Kept in a named variable so that the rpm setting stays registered until the test ends.
    const auto services = RegisterUnitsServices(k6120::UnitsServices{.readDisplaySettings = [] {
        k6120::DisplaySettings s;
        s.frequencyUnit = k6120::UNIT_ID_RPM;
        return s;
    }});
    zdm::ZdmSettings settings;
    // The stored frequency is in Hz whatever the display unit, so 25 Hz has to appear as 25 * 60 =
    // 1500 rpm.
    settings.animationFrequency = 25.0;
    zdm::ZdmDialog dlg;
    dlg.Setup(OfKind(11), settings, true);
    std::wstring label;
    std::wstring value;
    Script({[&] {
                for (int i = 0; i < dlg.GetCellCount(); ++i) {
                    if (dlg.GetRowId(i) == zdm::ZdmDialog::ROW_FREQUENCY) {
                        label = dlg.GetRow(i)->Label();
                        value = dlg.GetRow(i)->ValueText();
                    }
                }
            },
            Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    driver.RunUntilIdle();
    EXPECT_EQ(label, texts::ZDM.Freq + L" [" + k6120::GetFrequencyUnitText() + L"]");
    // If the display setting were ignored, the label check above would still pass with Hz on both
    // sides; this line rules that out.
    EXPECT_NE(k6120::GetFrequencyUnitText(), L"Hz");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves open any decimals after 1500.
    EXPECT_EQ(value.rfind(L"1500", 0), 0u) << platform::WideToUtf8(value);
    // The way back: 600 rpm divided by 60 is stored as 10 Hz. The dialog has already closed, and
    // ApplyText still works on its settings.
    dlg.ApplyText(L"600", zdm::ZdmDialog::ROW_FREQUENCY);
    EXPECT_DOUBLE_EQ(dlg.GetZdmSettings().animationFrequency, 10.0);
}

}  // namespace
