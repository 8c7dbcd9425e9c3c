/*
 * Runs the calculators' menu and shows the chosen page in a modal dialog. Activate turns the
 * selected cell's id into a page object, hides the menu and lends the page to a CalculatorDialog,
 * which creates the page window, fits it to the client area and assigns the keys. The page stays
 * owned by Activate and outlives the dialog. Leaving with Home travels back through a flag, so
 * that the menu closes too instead of reappearing.
 */
#include "calculators/CalculatorDialog.hpp"

#include "calculators/MachinePages.hpp"
#include "calculators/StdCalculatorLayer.hpp"
#include "calculators/UnitsLayer.hpp"
#include "calculators/VibrationsLayer.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

namespace k6120 {

namespace {

std::function<void(CalculatorDialog&)>& PageHook()
{
    static std::function<void(CalculatorDialog&)> hook;
    return hook;
}

}  // namespace

std::unique_ptr<CalculatorLayer> CreateCalculatorPage(int id)
{
    switch (id) {
    case CALC_STANDARD: return std::make_unique<StdCalculatorLayer>();
    case CALC_SCIENTIFIC: return std::make_unique<ScienCalculatorLayer>();
    case CALC_UNITS: return std::make_unique<UnitsLayer>();
    case CALC_VIBRATIONS: return std::make_unique<VibrationsLayer>();
    case CALC_BEARINGS: return std::make_unique<BearingsLayer>();
    case CALC_BELT: return std::make_unique<BeltLayer>();
    case CALC_GEARBOX: return std::make_unique<GearLayer>();
    default: return nullptr;
    }
}

CalculatorDialog::CalculatorDialog(CalculatorLayer* page) : m_page(page) {}

CalculatorDialog::~CalculatorDialog()
{
    // OnInitDialog may have given the key bar pointers to these members, so they are withdrawn
    // before the members are destroyed.
    widgets::FnKeyBar::ForgetHandler(&m_cancel);
    widgets::FnKeyBar::ForgetHandler(&m_cancelHome);
    widgets::FnKeyBar::ForgetHandler(&m_confirm);
}

void CalculatorDialog::CancelHome()
{
    // Cancel also ends the dialog with 2, so this flag is what tells Activate that Home was used.
    m_wentHome = true;
    EndDialog(2);
    widgets::PostGoHome();
}

bool CalculatorDialog::OnInitDialog()
{
    MyDialog::OnInitDialog();
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    Move({area.left, area.top, area.left + area.Width(), area.top + (area.bottom - area.top)}, false);
    // Without a page or its window the dialog still opens, but empty. These exits return true; the
    // last one returns false after giving the page the focus.
    if (!m_page) {
        return true;
    }
    if (!m_page->Create(this, {}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN, 0)) {
        return true;
    }
    m_page->Move(ClientRect(), true);
    using widgets::FnKeyBar;
    if (widgets::keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_cancel);
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &m_confirm);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, &m_cancelHome);
        // Follows the dialog's own three keys, so the page's assignments come last.
        m_page->AttachKeys();
    } else {
        widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Dialog();
        bar.SetNavigationKeys(false, false, false, false);
        bar.SetKey(widgets::BtnKeyboard::CANCEL_KEY, nullptr, &texts::Buttons.Cancel, true, 0);
    }
    m_page->SetFocus();
    return false;
}

void CalculatorDialog::OnSize(int cx, int cy)
{
    MyDialog::OnSize(cx, cy);
    // OnInitDialog moves the dialog before the page window exists, so a size change may find
    // nothing to move yet.
    if (m_page && m_page->IsLive()) {
        m_page->Move({0, 0, cx, cy}, true);
    }
}

void CalculatorDialog::OnFocus()
{
    if (m_page && m_page->IsLive()) {
        m_page->SetFocus();
    }
}

CalculatorMenuDialog::CalculatorMenuDialog() = default;
CalculatorMenuDialog::~CalculatorMenuDialog() = default;

// An empty function switches the hook off, as Activate tests it before the call.
void CalculatorMenuDialog::SetPageHook(std::function<void(CalculatorDialog&)> hook) { PageHook() = std::move(hook); }

void CalculatorMenuDialog::BuildCells()
{
    widgets::MyCellBox& box = CellBox();
    box.SetMinColumnWidth(widgets::GetGuiMetrics().contentArea.Width() / 2);
    // Two columns, each a header and its pages one below the other.
    auto column = [&box](int c, const std::wstring& header, std::initializer_list<std::pair<const std::wstring*, int>> pages) {
        // The header takes row 0, so the units converter lands in column 0, row 3. Activate reads
        // the cell's id back, so it must be one CreateCalculatorPage handles.
        int row = 0;
        box.SetAddPosition(c, row++);
        box.AddCell(std::make_unique<widgets::MyHeaderCell>(header));
        for (const auto& [t, id] : pages) {
            box.SetAddPosition(c, row++);
            box.AddCell(std::make_unique<widgets::MyTextCell>(*t, id));
        }
    };
    column(0, texts::Calculator.CALCULATOR,
           {{&texts::Calculator.StandardCalculator, CALC_STANDARD},
            {&texts::Calculator.ScientificCalculator, CALC_SCIENTIFIC},
            {&texts::Calculator.UnitsConverter, CALC_UNITS}});
    column(1, texts::Calculator.VIBRATIONCALCULATOR,
           {{&texts::Calculator.VibrationUnitsConverter, CALC_VIBRATIONS},
            {&texts::Calculator.BearingsCalculator, CALC_BEARINGS},
            {&texts::Calculator.BeltFrequencyCalculator, CALC_BELT},
            {&texts::Calculator.GearboxCalculator, CALC_GEARBOX}});
    box.AddVerticalLine(1, -1, -1);
}

void CalculatorMenuDialog::Activate()
{
    const int index = CellBox().GetSelectedIndex();
    if (index < 0 || index >= CellBox().GetCellCount()) {
        return;
    }
    std::unique_ptr<CalculatorLayer> page = CreateCalculatorPage(CellBox().GetRowId(index));
    // An id without a page ends here, while the menu is still visible.
    if (!page) {
        return;
    }
    // The page dialog covers only the screen area; the menu reaches higher, so it steps aside
    // while the page is shown and comes back when the page ends.
    const gui::Handle self = handle();
    Show(false);
    bool wentHome = false;
    {
        // The dialog holds the page by raw pointer, so this block ends the dialog before the page
        // is released below.
        CalculatorDialog dialog(page.get());
        if (PageHook()) {
            PageHook()(dialog);
        }
        dialog.DoModal();
        wentHome = dialog.WentHome();
    }
    // The page window may already have gone with the dialog.
    if (page->IsLive()) {
        page->DestroyWindow();
    }
    page.reset();
    // The menu's window may have been closed during the modal loop. The check uses the handle
    // saved beforehand and touches no member; if it fails, neither Show nor EndDialog may run.
    if (gui::Window::FromHandle(self) != this) {
        return;
    }
    if (wentHome) {
        // Home asked for the home screen: the menu must not stay open over it.
        EndDialog(2);
        return;
    }
    Show(true);
    SetFocus();
}

}  // namespace k6120
