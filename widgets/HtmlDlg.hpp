#pragma once

#include "platform/gui/Controls.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/SimpleBrowser.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The help page dialog: a full-area modal dialog for one HTML page (a file path or an address).
// Without a browser control the dialog shows the address and the page's text (read from a local
// file) in a read-only text view, and hands the address to the desktop's opener 100 ms after it
// opens and again on the home page key (F2 in the new interface style, F10 in the old). Esc ends
// it; every other key is swallowed. User-interface thread.
namespace widgets {

class HtmlDlg : public MyDialog {
public:
    static constexpr gui::UINT BROWSER_ID = 0xE900;
    static constexpr gui::UINT NAVIGATE_TIMER = 1;
    static constexpr gui::UINT NAVIGATE_DELAY_MS = 100;
    // Local pages longer than this are shown cut (bytes).
    static constexpr std::size_t MAX_PAGE_BYTES = 4u << 20;

    // Starts a program from an argument vector; true when it started.
    using Launcher = std::function<bool(std::span<const std::wstring> argv)>;

    HtmlDlg();
    ~HtmlDlg() override;

    void SetAddress(std::wstring address) { m_address = std::move(address); }
    const std::wstring& GetAddress() const { return m_address; }
    // The opener program; by default the configuration's "desktop opener", else "xdg-open".
    void SetOpener(std::wstring program) { m_opener = std::move(program); }
    const std::wstring& GetOpener() const { return m_opener; }
    // Replaces the process start (tests); an empty launcher starts the program for real.
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // The text view in place of the browser (live while the dialog runs).
    const gui::EditControl& PageView() const { return m_pageView; }

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

protected:
    void OnTimer(gui::UINT id) override;

private:
    void SetKeys();
    void ShowPage();
    // Hands the address to the opener; false (logged) when it cannot be started.
    bool Navigate();

    std::wstring m_address;
    std::wstring m_opener;
    Launcher m_launcher;
    SimpleBrowser m_browser;
    gui::EditControl m_pageView;
};

// The argument vector that opens the address on the desktop: the opener and the address as one
// element. An address without a scheme ("http:", "file:") is a path and is made absolute, so it
// can never read as an option.
std::vector<std::wstring> DesktopOpenCommand(const std::wstring& opener, const std::wstring& address);

// The readable text of an HTML page: tags dropped (scripts and styles with their content), block
// elements on lines of their own, white space collapsed, character references decoded.
std::wstring HtmlPageText(std::wstring_view html);

}  // namespace widgets
