/*
 * Drives a full-screen menu around one cell box. OnInitDialog sizes the dialog, lets the subclass
 * fill the grid through BuildCells, then creates the box window and sets the keys. The box reports
 * to the dialog by posted messages: WindowProc turns an activation into Activate, which ends the
 * dialog, and a selection change into a new key setup.
 */
#include "widgets/MenuDialog.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

namespace widgets {

MenuDialog::~MenuDialog()
{
    // The key bar holds pointers to these member handlers, so it has to drop them before the
    // members are destroyed.
    FnKeyBar::ForgetHandler(&m_backHandler);
    FnKeyBar::ForgetHandler(&m_homeHandler);
    FnKeyBar::ForgetHandler(&m_activateHandler);
    m_cellBox.DestroyWindow();
}

void MenuDialog::Back() { EndDialog(2); }

void MenuDialog::Home()
{
    EndDialog(2);
    PostGoHome();
}

void MenuDialog::Activate() { EndDialog(1); }

bool MenuDialog::OnInitDialog()
{
    MyDialog::OnInitDialog();
    // Whatever rectangle the dialog was made with, the menu covers the screen area from y = 2.
    const gui::Rect area = GetGuiMetrics().contentArea;
    Move({area.left, 2, area.left + area.Width(), area.bottom}, false);

    m_cellBox.SetMinColumnWidth(area.Width() / 4);
    // Cells added while the box has no window are just collected; creating the box then lays them
    // all out once.
    BuildCells();
    const gui::Rect client = ClientRect();
    m_cellBox.CreateBox(this, client, 0);
    m_cellBox.SetOwner(this);
    // Index 1, not 0: a menu that opens with a disabled header cell could not select index 0.
    m_cellBox.Select(1, false);
    SetKeys();
    return true;
}

void MenuDialog::OnSize(int cx, int cy)
{
    MyDialog::OnSize(cx, cy);
    if (m_cellBox.IsLive()) {
        m_cellBox.Move({0, 0, cx, cy});
    }
}

gui::LRESULT MenuDialog::WindowProc(const gui::Msg& msg)
{
    if (msg.id == MyCellBox::DEFAULT_NOTIFICATION) {
        if (msg.wParam == MyCellBox::CODE_ACTIVATE) {
            Activate();
        } else if (msg.wParam == MyCellBox::CODE_SELECTION) {
            // Which arrow keys are enabled depends on where the selected cell lies.
            SetKeys();
        }
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

void MenuDialog::SetKeys()
{
    if (keylook::IsNewStyle()) {
        // The keys say what they do under their pictures, as the lists' keys do.
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Cancel, true, nullptr, &m_backHandler);
        FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Ok, true, nullptr, &m_activateHandler);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, &m_homeHandler);
        FnKeyBar::SetKey(FnKeyBar::UP, nullptr, m_cellBox.CanMoveUp(), nullptr, m_cellBox.UpHandler());
        FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, m_cellBox.CanMoveDown(), nullptr, m_cellBox.DownHandler());
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, m_cellBox.CanMoveLeft(), nullptr, m_cellBox.LeftHandler());
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, m_cellBox.CanMoveRight(), nullptr, m_cellBox.RightHandler());
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.SetNavigationKeys(false, false, false, false);
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, &texts::Buttons.Cancel, true, 0);
}

}  // namespace widgets
