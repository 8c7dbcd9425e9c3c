#pragma once

#include "platform/gui/Controls.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyDisplay.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The dialog in which the user types a text or a number: a heading, a description line and one
// edit field at the top of the screen area, with the typing keys on the instrument keys (new
// style) or the dialog soft keys (old style). Enter accepts (trailing blanks removed; in the
// number modes commas become points), Esc (and Home in the new style) cancels, Tab does nothing.
// User-interface thread.
namespace widgets {

class CTextEditDlg : public MyDialog {
public:
    // Entry mode 1 or 2: a number (2: the keypads' second numeric layout, ".:" on the 0 key);
    // any other: a text with letters. The excluded characters are left off the letter keys.
    CTextEditDlg(std::wstring heading, std::wstring text, std::int32_t editKind = 0,
                 std::optional<std::wstring> excluded = std::nullopt, std::int32_t entryMode = 0,
                 std::wstring description = {});
    ~CTextEditDlg() override;

    // The entered text after DoModal answered 1; the initial text otherwise.
    const std::wstring& GetText() const { return m_text; }
    // The leading number of the text; 0 when it starts with none.
    double GetValue() const;
    // Replaces the initial text before DoModal.
    void SetText(std::wstring text) { m_text = std::move(text); }
    // Where the caret goes at the start; -1 or a position beyond the text selects the whole text.
    void SetCaretPos(std::int32_t pos) { m_caretPos = pos; }
    // At most this many characters in the field (callers that have a limit give it); 0: none.
    void SetLimitText(int limit) { m_limit = limit; }

    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override;
    void OnFocus() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

    std::int32_t EntryMode() const { return m_entryMode; }
    std::int32_t EditKind() const { return m_editKind; }
    MyDisplay& EditField() { return m_edit; }
    MyStaticDisplay& HeadingDisplay() { return m_headingDisplay; }
    MyStaticDisplay& DescriptionDisplay() { return m_descriptionDisplay; }

private:
    bool IsNumeric() const { return m_entryMode == 1 || m_entryMode == 2; }
    void SetKeys();

    MyStaticDisplay m_headingDisplay;
    MyStaticDisplay m_descriptionDisplay;
    std::wstring m_heading;
    std::wstring m_description;
    std::wstring m_text;
    // Our own field: multi-tap letters on the number keys ("2@abc2@abc": a, b, c, 2, a, ...).
    MyDisplay m_edit;
    std::optional<std::wstring> m_excluded;
    std::int32_t m_entryMode = 0;
    std::int32_t m_editKind = 0;
    std::int32_t m_caretPos = -1;
    int m_limit = 0;
};

}  // namespace widgets
