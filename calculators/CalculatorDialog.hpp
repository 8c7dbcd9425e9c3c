#pragma once

#include "calculators/CalculatorLayer.hpp"
#include "widgets/MenuDialog.hpp"
#include "widgets/MyDialog.hpp"

#include <memory>

// The calculators' menu and the dialog that shows one calculator page over the whole screen
// area. Every visit of a page creates it anew, so a page starts fresh each time.
namespace k6120 {

// Page ids of the menu cells.
enum CalculatorPageId : int {
    CALC_STANDARD = 1,
    CALC_SCIENTIFIC = 2,
    CALC_UNITS = 3,
    CALC_VIBRATIONS = 5,
    CALC_BEARINGS = 6,
    CALC_BELT = 7,
    CALC_GEARBOX = 8,
};

// A new page object (its window not yet created); null for an id without a page.
std::unique_ptr<CalculatorLayer> CreateCalculatorPage(int id);

class CalculatorDialog : public widgets::MyDialog {
public:
    // The page (not owned) must not be created yet; the dialog creates its window.
    explicit CalculatorDialog(CalculatorLayer* page);
    ~CalculatorDialog() override;

    std::wstring ClassName() const override { return L"CalculatorDialog"; }
    bool OnInitDialog() override;
    CalculatorLayer* Page() const { return m_page; }
    // The page was left with Home (the home screen was asked for).
    bool WentHome() const { return m_wentHome; }

protected:
    void OnSize(int cx, int cy) override;
    void OnFocus() override;

private:
    void Cancel() { EndDialog(2); }
    void CancelHome();
    void Confirm() { EndDialog(1); }

    CalculatorLayer* m_page;
    bool m_wentHome = false;
    widgets::FtionVoid<CalculatorDialog> m_cancel{this, &CalculatorDialog::Cancel};
    widgets::FtionVoid<CalculatorDialog> m_cancelHome{this, &CalculatorDialog::CancelHome};
    widgets::FtionVoid<CalculatorDialog> m_confirm{this, &CalculatorDialog::Confirm};
};

class CalculatorMenuDialog : public widgets::MenuDialog {
public:
    CalculatorMenuDialog();
    ~CalculatorMenuDialog() override;

    std::wstring ClassName() const override { return L"CalculatorMenuDialog"; }
    void BuildCells() override;
    // Opens the chosen page in its dialog; the menu stays open.
    void Activate() override;

    // Told with each page dialog before it runs (tests follow the pages through it).
    static void SetPageHook(std::function<void(CalculatorDialog&)> hook);
};

}  // namespace k6120
