#pragma once

#include "engine/AcqCoreGuiUtils.hpp"
#include "widgets/CWndDoubleBuffer.hpp"
#include "widgets/CNotifyWnd.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The measuring progress on the screen: one InfoWnd per engine module (caption, top line, title,
// text), stacked from the bottom right of the screen area above the "Reading from Input Buffer"
// notice, plus the ICP, message and multiplexer notices. WindowProgressDisplay is the engine's
// progress display in the window program; it owns all these windows. User-interface thread.
namespace widgets {

// One panel: an optional title, two centred lines and a footer in a framed box. The owner sets
// the texts and redraws; a text change cancels a pending one-shot timeout (timer 5). A title too
// wide is drawn cut with "..." (the stored title stays whole); a line too wide is drawn in a
// smaller font of the sized font set instead. The engine's module windows fill the four texts from
// a ModuleWindowText: caption as title, title and text as the lines, the top field as footer.
class InfoWnd : public k6120::CWndDoubleBuffer {
public:
    static constexpr gui::UINT TIMEOUT_TIMER = 5;

    // Hidden, disabled child of the main window at the rectangle, on top of its siblings.
    bool Create(const gui::Rect& rect);
    void Destroy();
    bool CreateInfo(const gui::Rect& rect) { return Create(rect); }

    // Fonts the owner keeps alive; unset: the dialog font for the lines, the small font for the
    // title and footer.
    void SetTextFont(const gui::Font* font) { m_textFont = font; }
    void SetTitleFont(const gui::Font* font) { m_titleFont = font; }
    void SetTitle(std::wstring text);
    void SetLine1(std::wstring text);
    void SetLine2(std::wstring text);
    void SetFooter(std::wstring text);
    // Below 1 cancels the timeout; otherwise timer 5 (re)starts and the callback runs once when
    // it fires, unless a text change or another start came first.
    void StartTimeout(int milliseconds, std::function<void()> callback);
    bool TimeoutArmed() const { return m_timeoutArmed; }
    // Height 3 text lines (one title line more when all four texts are set); moved, width kept,
    // so that its right edge is at `right` and its bottom at `bottom`.
    void PlaceAt(int right, int bottom);
    // The height PlaceAt gives.
    int PanelHeight() const;

    const std::wstring& Title() const { return m_title; }
    const std::wstring& Line1() const { return m_line1; }
    const std::wstring& Line2() const { return m_line2; }
    const std::wstring& Footer() const { return m_footer; }

    // True when the contents changed (the texts are then set and the panel redrawn).
    bool SetContents(const ModuleWindowText& text);
    // Hides itself after the time and calls back so the owner can re-stack its windows.
    void HideAfter(std::uint32_t ms, std::function<void()> onHidden);

    const ModuleWindowText& Contents() const { return m_contents; }

    // Where the last Draw put the texts (client coordinates), for the owner's checks.
    struct DrawnText {
        std::wstring text;
        gui::Rect rect;      // the band it was drawn in
        int fontHeight = 0;  // tmHeight of the font it was drawn in
    };
    const std::vector<DrawnText>& LastDrawn() const { return m_drawn; }

protected:
    // A new size gets a new picture: drawn again at once.
    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;
    void OnTimer(gui::UINT id) override;

private:
    void CancelTimeout();
    const gui::Font& TextFont() const;
    const gui::Font& TitleFont() const;

    std::wstring m_title;
    std::wstring m_line1;
    std::wstring m_line2;
    std::wstring m_footer;
    const gui::Font* m_textFont = nullptr;
    const gui::Font* m_titleFont = nullptr;
    bool m_timeoutArmed = false;
    std::function<void()> m_timeoutCallback;
    std::vector<DrawnText> m_drawn;
    ModuleWindowText m_contents;
};

// What the display needs of the screen that measures.
struct ProgressDisplayLinks {
    // The measuring screen's progress timer (its handler calls AcqCoreGuiUtils::OnTimer); 0 stops it.
    std::function<void(std::uint32_t)> setTimer;
    // The screen's header text that carries the status line.
    std::function<void(const std::wstring&)> setStatusLine;
};

class WindowProgressDisplay : public ProgressDisplay {
public:
    explicit WindowProgressDisplay(ProgressDisplayLinks links);
    ~WindowProgressDisplay() override;

    void SetTimer(std::uint32_t ms) override;
    void ShowModules(const std::vector<ModuleWindowText>& windows) override;
    void SetProgress(std::optional<std::uint32_t> percent) override;
    void SetStatusLine(const std::wstring& text) override;
    void SetIcpNotice(bool shown) override;
    void SetMessageNotice(std::optional<std::wstring> text) override;
    void SetMultiplexerNotice(bool shown) override;
    void ShowMessage(const std::wstring& heading, const std::wstring& text) override;

    // The windows, for the screens and tests; null when not shown.
    InfoWnd* Module(std::size_t i) const { return i < m_modules.size() ? m_modules[i].get() : nullptr; }
    std::size_t ModuleCount() const { return m_modules.size(); }
    CNotifyWnd* Progress() const { return m_progress.get(); }
    CNotifyWnd* IcpNotice() const { return m_icpNotice.get(); }
    CNotifyWnd* MessageNotice() const { return m_messageNotice.get(); }
    InfoWnd* MultiplexerNotice() const { return m_multiplexer.get(); }

private:
    // The main window the display was made over still lives; when it went, its windows went with
    // it and the display only passes the timer and status line on.
    bool MainAlive() const;
    gui::Size WindowSize() const;
    void Stack();
    void OnModuleHidden(std::size_t i);

    ProgressDisplayLinks m_links;
    gui::Handle m_main = 0;
    std::vector<std::unique_ptr<InfoWnd>> m_modules;
    // A timed window that hid itself keeps its last contents here: the engine hands the same
    // contents again with every later change of another module, and that must not show it again.
    std::vector<std::optional<ModuleWindowText>> m_expired;
    std::unique_ptr<CNotifyWnd> m_progress;
    std::unique_ptr<CNotifyWnd> m_icpNotice;
    std::unique_ptr<CNotifyWnd> m_messageNotice;
    std::unique_ptr<InfoWnd> m_multiplexer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace widgets
