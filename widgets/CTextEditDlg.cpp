/*
 * Lets the user edit one text or number in a dialog and holds the result in m_text, which keeps
 * the initial text until OnOK replaces it with the cleaned field content. OnInitDialog sizes the
 * dialog from its wrapped texts, creates the field and then sets up the keys and the on-screen
 * keyboard. The entry mode chooses between number and letter keys and decides whether OnOK turns
 * commas into points.
 */
#include "widgets/CTextEditDlg.hpp"

#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MyOsk2.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace widgets {

CTextEditDlg::CTextEditDlg(std::wstring heading, std::wstring text, std::int32_t editKind,
                           std::optional<std::wstring> excluded, std::int32_t entryMode, std::wstring description)
    : m_heading(std::move(heading)),
      m_description(std::move(description)),
      m_text(std::move(text)),
      m_excluded(std::move(excluded)),
      m_entryMode(entryMode),
      m_editKind(editKind)
{
}

CTextEditDlg::~CTextEditDlg()
{
    // The controls are members: gone before the dialog window (the base destroys it).
    m_edit.DestroyWindow();
    m_descriptionDisplay.DestroyWindow();
    m_headingDisplay.DestroyWindow();
}

// Reads m_text, not the field, so typing counts only after OnOK. The decimal sign wcstod expects
// comes from the C locale, a point by default, which is what OnOK puts in for a comma.
double CTextEditDlg::GetValue() const
{
    // Only the leading number counts ("3.5 mm" is 3.5); wcstod gives 0 when there is none.
    return std::wcstod(m_text.c_str(), nullptr);
}

void CTextEditDlg::OnDestroy()
{
    // The keyboard goes with the dialog.
    HideOnScreenKeyboard();
    MyDialog::OnDestroy();
}

bool CTextEditDlg::OnInitDialog()
{
    MyDialog::OnInitDialog();
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect area = metrics.contentArea;
    const gui::Font& headingFont = metrics.Font(GUI_FONT_DIALOG);
    const gui::Font& descriptionFont = metrics.Font(GUI_FONT_SMALL);
    // In an area 800 wide the texts wrap at 760, while the text column is at least 600 wide.
    const int wrapWidth = area.Width() - 40;

    // Wrapping writes its line breaks into the shown texts.
    std::wstring heading = m_heading;
    std::wstring description = m_description;
    const gui::Size headingSize = WordWrapTextWithFont(headingFont, heading, wrapWidth, false);
    const gui::Size descriptionSize =
        description.empty() ? gui::Size{} : WordWrapTextWithFont(descriptionFont, description, wrapWidth, false);
    const int textWidth = std::max({descriptionSize.cx, headingSize.cx, area.Width() * 3 / 4});

    m_framePen = &metrics.colours.dialogAccentPen;
    const int editHeight = metrics.editHeight;
    const int width = textWidth + 16;
    // The 19 is 8 above the heading, 3 between description and field, and 8 below the field.
    // Heading 20, description 15 and field 24 put the field at 46 to 70 in a dialog 78 high; a
    // change here must be matched in editTop.
    const int height = headingSize.cy + descriptionSize.cy + editHeight + 19;
    const int x = area.left + area.Width() / 2 - width / 2;
    SetPos(gui::ZPos::NoChange, {x, 2, x + width, 2 + height}, gui::SWP_NOZORDER);

    m_headingDisplay.Create(heading, this, &headingFont, m_textColour, m_backgroundBrush, 8, 8, textWidth,
                            headingSize.cy, 0, true);
    m_descriptionDisplay.Create(description, this, &descriptionFont, m_textColour, m_backgroundBrush, 8,
                                headingSize.cy + 8, textWidth, descriptionSize.cy, 0, true);

    const int editTop = headingSize.cy + descriptionSize.cy + 11;
    m_edit.Create(this, {8, editTop, 8 + textWidth, editTop + editHeight},
                  gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP | gui::ES_AUTOHSCROLL, 2, m_text);
    m_edit.SetFont(headingFont, false);
    if (m_limit > 0) {
        m_edit.SetLimitText(m_limit);
    }
    const int length = static_cast<int>(m_text.size());
    // A position equal to the length is valid: the caret then stands behind the last character.
    if (m_caretPos >= 0 && m_caretPos <= length) {
        m_edit.SetSel(m_caretPos, m_caretPos);
    } else {
        m_edit.SetSel(0, -1);
    }
    m_edit.ScrollCaret();
    m_edit.SetFocus();

    SetKeys();
    // Touch screens type on the on-screen keyboard (new style, when touch is on).
    ShowOnScreenKeyboardFor(IsNumeric(), true, m_entryMode == 2);
    // The edit field keeps the focus.
    return false;
}

void CTextEditDlg::SetKeys()
{
    const bool numeric = IsNumeric();
    const bool secondLayout = m_entryMode == 2;
    const std::wstring excluded = m_excluded.value_or(std::wstring());
    if (keylook::IsNewStyle()) {
        FnKeyBar::BuildTextEntryLayers(excluded, true, !numeric, !numeric, false, secondLayout);
    } else if (numeric) {
        BtnKeyboard::Dialog().SetNumericKeys(false, secondLayout);
    } else {
        BtnKeyboard::Dialog().SetAlphabetKeys(false, excluded, false, true);
    }
}

void CTextEditDlg::OnOK()
{
    std::wstring text = m_edit.IsLive() ? m_edit.Text() : m_text;
    while (!text.empty() && std::iswspace(static_cast<std::wint_t>(text.back()))) {
        text.pop_back();
    }
    if (IsNumeric()) {
        std::replace(text.begin(), text.end(), L',', L'.');
    }
    // Stored before the base class's OnOK, so the result no longer depends on the field. In a
    // number mode "3,5 " has become "3.5" here; a text of blanks ends up empty and is accepted.
    m_text = std::move(text);
    MyDialog::OnOK();
}

void CTextEditDlg::OnFocus()
{
    if (m_edit.IsLive()) {
        m_edit.SetFocus();
    }
}

bool CTextEditDlg::PreTranslateMessage(gui::Msg& msg)
{
    // Returning true uses the message up. F13 to F24 go straight to gui::Window, past MyDialog's
    // own handling.
    if (msg.id == gui::WM_KEYDOWN) {
        const int vk = static_cast<int>(msg.wParam);
        if (vk >= gui::VK_F13 && vk <= gui::VK_F24) {
            return gui::Window::PreTranslateMessage(msg);
        }
        if (vk == gui::VK_TAB) {
            return true;
        }
    }
    // The excluded characters cannot be typed on a keyboard either.
    if (msg.id == gui::WM_CHAR && m_excluded &&
        m_excluded->find(static_cast<wchar_t>(msg.wParam)) != std::wstring::npos) {
        // Tested on WM_CHAR because the key is translated into a character there; a key-down
        // carries just a virtual key code.
        return true;
    }
    return MyDialog::PreTranslateMessage(msg);
}

}  // namespace widgets
