#pragma once

#include "platform/gui/Controls.hpp"
#include "widgets/MultiTapKey.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

// The program's edit field: an edit control with its own text colour and a background brush that
// follows the focus, a focus notice to its parent, number reads in the "C" conventions and text
// entry by multi-tap on the instrument keys (a key pressed again steps through its characters; the
// character is taken a second after the key is let go). The keys, pages and character tables come
// from the key bar of the interface style, behind KeyboardInterface. User-interface thread.
namespace widgets {

class MyDisplay : public gui::EditControl {
public:
    // Posted to the parent: wParam = the field's handle, lParam 0 focus gained, 1 focus lost.
    static constexpr gui::UINT WM_FOCUS_NOTICE = gui::WM_APP + 0xB;
    static constexpr gui::LPARAM FOCUS_GAINED = 0;
    static constexpr gui::LPARAM FOCUS_LOST = 1;
    // Timer 0 takes the chosen character a second after the key was let go; timer 1 steps a held
    // key, first after 2 s, then every 0.5 s.
    static constexpr gui::UINT COMMIT_TIMER = 0;
    static constexpr gui::UINT HOLD_TIMER = 1;
    static constexpr gui::UINT COMMIT_MS = 1000;
    static constexpr gui::UINT HOLD_FIRST_MS = 2000;
    static constexpr gui::UINT HOLD_NEXT_MS = 500;
    static constexpr int MULTI_TAP_KEYS = 10;

    // What the multi-tap entry needs of a key bar. Pages are the key bar's layers (new style)
    // or soft-key pages (old style).
    class KeyboardInterface {
    public:
        virtual ~KeyboardInterface() = default;
        virtual void NextPage() = 0;
        virtual int LastTextPage() const = 0;
        virtual int CurrentPage() const = 0;
        // The ten multi-tap keys of the page, by key index.
        virtual std::span<const KeyEntry> KeyTable(int page) const = 0;
        // 0..9 for a multi-tap key; anything else is not typed.
        virtual int KeyIndex(int vk) const = 0;
        // The key that turns the page; 0 for none.
        virtual int PageKey() const = 0;
        virtual bool IsKeyEnabled(int vk) const = 0;
        virtual bool IsCommandPage(int page) const = 0;
        virtual int TranslateKey(int page, int vk) const = 0;
    };

    // The function-key bar of the new style: its layers are the pages, F2..F11 the keys, Tab turns.
    class KeyboardInterfaceNew : public KeyboardInterface {
    public:
        void NextPage() override;
        int LastTextPage() const override;
        int CurrentPage() const override;
        std::span<const KeyEntry> KeyTable(int page) const override;
        int KeyIndex(int vk) const override;
        int PageKey() const override;
        bool IsKeyEnabled(int vk) const override;
        bool IsCommandPage(int page) const override;
        int TranslateKey(int page, int vk) const override;
    };

    // The soft keys of the old style: Down, F2, F3, F5..F9, Right, Left type; F10 turns the page;
    // the last page holds the editing commands (F2/F3 caret up/down, Down deletes forward) and Up
    // deletes backward on every page.
    class KeyboardInterfaceOld : public KeyboardInterface {
    public:
        void NextPage() override;
        int LastTextPage() const override;
        int CurrentPage() const override;
        std::span<const KeyEntry> KeyTable(int page) const override;
        int KeyIndex(int vk) const override;
        int PageKey() const override;
        bool IsKeyEnabled(int vk) const override;
        bool IsCommandPage(int page) const override;
        int TranslateKey(int page, int vk) const override;
    };

    MyDisplay() = default;
    ~MyDisplay() override;

    // Id 1 at (x, y) of the given size. The keyboard interface follows the interface style. A null
    // brush leaves the background undrawn; brushes are kept by reference and must outlive the field.
    // maxLength 0 or less: the control's default limit.
    bool Create(gui::Window* parent, const gui::Font* font, gui::COLORREF textColour, const gui::Brush* focusBrush,
                const gui::Brush* normalBrush, std::uint32_t extraStyle, int maxLength, int x, int y, int width,
                int height, bool multiLine, bool selectAllOnFocus);
    // Replaces the keyboard interface (the style's one is chosen by Create).
    void SetKeyboardInterface(std::unique_ptr<KeyboardInterface> keys);
    KeyboardInterface* GetKeyboardInterface() const { return m_keys.get(); }

    // Without it a click is ignored unless the field already has the focus.
    void SetClickToFocus(bool clickToFocus) { m_clickToFocus = clickToFocus; }
    void SetColours(gui::COLORREF textColour, const gui::Brush* focusBrush, const gui::Brush* normalBrush);

    // Number reads of the whole text as scanf reads it (the leading number, "C" conventions); each
    // clears the modified flag. Nothing read: the largest double / float, or false with `out` kept.
    double GetDouble();
    float GetFloat();
    bool GetInt(int& out);
    // Set by every typed character (multi-tap entry does not set it).
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    void SetTextIfChanged(const std::wstring& text);
    void SelectAll();
    void CaretToEnd();
    // Multi-line fields only: a line break and the text at the end (no break when empty).
    void AppendLine(std::wstring_view text);
    // Multi-line fields only: a line break at the caret.
    void NewLine();

    // The multi-tap entry: index of the key whose character is being chosen (-1 none), the
    // position in its cycle, and whether that key is down.
    int PendingKey() const { return m_pendingKey; }
    int CyclePosition() const { return m_cyclePos; }
    bool IsKeyHeld() const { return m_held; }
    // Types the key of the page (an index outside 0..9 counts as 0).
    void TypeKey(int index, int page);

    std::optional<gui::Brush> CtlColor(gui::Dc& dc) override;
    bool PreTranslateMessage(gui::Msg& msg) override;

protected:
    void OnChar(gui::UINT ch, gui::UINT repeat, gui::UINT flags) override;
    void OnLButtonDown(gui::Point p) override;
    void OnSetFocus(gui::Window* old) override;
    void OnKillFocus(gui::Window* next) override;
    void OnTimer(gui::UINT id) override;

private:
    bool OnKeyDownFilter(gui::Msg& msg);
    bool OnKeyUpFilter(const gui::Msg& msg);
    // Leaves the chosen character in the text and the caret behind it.
    void CommitPending();
    void CancelMultiTap();
    void KeepSelectionInText();
    void NotifyParent(gui::LPARAM code);

    gui::COLORREF m_textColour = 0;
    const gui::Brush* m_focusBrush = nullptr;
    const gui::Brush* m_normalBrush = nullptr;
    int m_maxLength = 0;
    bool m_multiLine = false;
    bool m_selectAllOnFocus = false;
    bool m_clickToFocus = false;
    bool m_modified = false;
    int m_pendingKey = -1;
    int m_cyclePos = 0;
    bool m_held = false;
    std::unique_ptr<KeyboardInterface> m_keys;
};

// The window's text read as a double ("C" conventions, leading number); false with `out` kept
// when the text does not start with a number.
bool ParseWindowDouble(const gui::Window& window, double& out);

}  // namespace widgets
