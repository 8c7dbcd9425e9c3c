#pragma once

#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CWndDoubleBuffer.hpp"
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

class InfoWnd : public k6120::CWndDoubleBuffer {
public:
    // Hidden child of the main window at the rectangle (main window client coordinates).
    bool CreateInfo(const gui::Rect& rect);
    // True when the contents changed.
    bool SetContents(const ModuleWindowText& text);
    // Hides itself after the time and calls back so the owner can re-stack its windows.
    void HideAfter(std::uint32_t ms, std::function<void()> onHidden);

    const ModuleWindowText& Contents() const { return m_contents; }

protected:
    // A new size gets a new picture: drawn again at once.
    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;
    void OnTimer(gui::UINT id) override;

private:
    ModuleWindowText m_contents;
    std::function<void()> m_onHidden;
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
