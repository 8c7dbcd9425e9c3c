/*
 * Shows the display brightness in a small centred box and turns Up and Down into steps of it.
 * OnInitDialog sets the keys, reads the brightness and builds the box; after that
 * PreTranslateMessage does the work. It stores the percentage handed back by each step in m_value,
 * and ShowValue prints it, so the text follows the power management and not a sum kept here.
 */
#include "widgets/MyDialogBrightness.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/SystemPowerManagement.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

MyDialogBrightness::~MyDialogBrightness()
{
    m_valueDisplay.DestroyWindow();
    m_titleDisplay.DestroyWindow();
}

void MyDialogBrightness::SetKeys()
{
    if (keylook::IsNewStyle()) {
        for (const int index : {FnKeyBar::ESC, FnKeyBar::HOME, FnKeyBar::ENTER, FnKeyBar::UP, FnKeyBar::DOWN}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.Reset(1);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, true, 0);
    bar.SetKeyState(BtnKeyboard::UP_KEY, true, 0);
    bar.SetKeyState(BtnKeyboard::DOWN_KEY, true, 0);
    bar.Redraw(false);
}

bool MyDialogBrightness::OnInitDialog()
{
    MyDialog::OnInitDialog();
    SetKeys();
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect area = metrics.contentArea;
    const gui::Font& titleFont = metrics.Font(GUI_FONT_DIALOG_BOLD);
    const gui::Font& valueFont = metrics.Font(GUI_FONT_DIALOG);

    std::wstring title = texts::Messages.SetBrightness;
    const gui::Size titleSize = WordWrapTextWithFont(titleFont, title, area.Width() - 40, false);
    // 100% is the longest text a percentage up to 100 gives, so the box need not grow while the
    // value changes.
    const gui::Size valueSize = valueFont.Extent(L"100%");

    unsigned int percent = 0;
    utils::GetSystemPowerManagement().GetBrightness(percent);
    m_value = static_cast<int>(percent);

    // The 16 are margins of 8 on either side, and the 22 are 8 above, 3 between the lines and 11
    // below. A title of 200 by 20 and a value of 50 by 20 give a box of 221 by 62, unless the area
    // is narrower.
    const int width = std::min(area.Width(), std::max(titleSize.cx + 5, valueSize.cx + 3) + 16);
    const int height = titleSize.cy + valueSize.cy + 22;
    const int x = area.left + (area.Width() - width) / 2;
    const int y = area.top + (area.Height() - height) / 2;
    Move({x, y, x + width, y + height});
    m_titleDisplay.Create(title, this, &titleFont, m_textColour, m_backgroundBrush, 8, 8, width - 16, titleSize.cy,
                          0, true);
    m_valueDisplay.Create(L"", this, &valueFont, m_textColour, m_backgroundBrush, 8, titleSize.cy + 11, width - 16,
                          valueSize.cy, gui::SS_CENTER, true);
    ShowValue();
    return true;
}

void MyDialogBrightness::ShowValue() { m_valueDisplay.SetText(std::to_wstring(m_value) + L"%"); }

bool MyDialogBrightness::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id != gui::WM_KEYDOWN && msg.id != gui::WM_SYSKEYDOWN) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    // F13 to F24 go straight to gui::Window, past MyDialog; other key-downs end here with true, so
    // they go no further.
    if (vk >= gui::VK_F13 && vk <= gui::VK_F24) {
        return gui::Window::PreTranslateMessage(msg);
    }
    unsigned int percent = 0;
    switch (vk) {
    case gui::VK_RETURN:
    case gui::VK_ESCAPE:
    case gui::VK_HOME:
        EndDialog(vk);
        break;
    case gui::VK_UP:
        utils::GetSystemPowerManagement().IncreaseBrightness(percent);
        m_value = static_cast<int>(percent);
        ShowValue();
        break;
    case gui::VK_DOWN:
        utils::GetSystemPowerManagement().DecreaseBrightness(percent);
        m_value = static_cast<int>(percent);
        ShowValue();
        break;
    default:
        break;
    }
    return true;
}

}  // namespace widgets
