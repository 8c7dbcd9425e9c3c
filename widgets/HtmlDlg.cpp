/*
 * Shows one help page and hands its address to a desktop program. OnInitDialog sizes the dialog,
 * falls back to ShowPage's text view when the browser control cannot be created, and starts a
 * timer whose tick calls Navigate. m_address feeds both the view and the opener, so it has to be
 * set before the dialog opens. The second half turns HTML into plain text in one forward pass:
 * HtmlPageText finds tags and references and feeds a TextSink, which decides on blanks and line
 * breaks.
 */
#include "widgets/HtmlDlg.hpp"

#include "instrument/ConfigRecords.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/SystemServices.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace widgets {

namespace {

constexpr const wchar_t* DEFAULT_OPENER = L"xdg-open";

bool IsSchemeChar(wchar_t c, bool first)
{
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    return first ? letter : letter || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

// The scheme of an address ("http" of "http://..."); empty for a path. One letter before the
// colon is a drive ("C:\help.htm" of a Windows instrument), not a scheme.
std::wstring_view SchemeOf(std::wstring_view address)
{
    const std::size_t colon = address.find(L':');
    if (colon == std::wstring_view::npos || colon < 2) {
        return {};
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!IsSchemeChar(address[i], i == 0)) {
            return {};
        }
    }
    return address.substr(0, colon);
}

// The local file an address names, empty when it names none.
std::string LocalPath(const std::wstring& address)
{
    const std::wstring_view scheme = SchemeOf(address);
    if (scheme.empty()) {
        return platform::WideToUtf8(address);
    }
    if (platform::EqualsAsciiNoCase(scheme, L"file")) {
        // Skips the five characters of "file:". What follows may be "///usr/a.htm" or
        // "//localhost/usr/a.htm", and both end as "/usr/a.htm"; "//server/a.htm" gives an empty
        // result, so the page is not read.
        std::wstring_view rest = std::wstring_view(address).substr(5);
        if (rest.starts_with(L"//")) {
            rest.remove_prefix(2);
            // "file://host/path": only the local host is read.
            const std::size_t slash = rest.find(L'/');
            if (slash == std::wstring_view::npos || (slash != 0 && rest.substr(0, slash) != L"localhost")) {
                return {};
            }
            rest.remove_prefix(slash);
        }
        return platform::WideToUtf8(rest);
    }
    return {};
}

bool ReadPage(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.resize(HtmlDlg::MAX_PAGE_BYTES);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A page shorter than the limit ends the read early, which sets the stream's fail and end
    // flags. Only bad() tells a real read error here; testing the stream itself would reject every
    // such page.
    return !in.bad();
}

}  // namespace

// With the working directory "/opt", the path "help/a.htm" becomes "/opt/help/a.htm"; an address
// with a scheme goes through untouched. If the absolute path cannot be formed, the address is
// passed on as given.
std::vector<std::wstring> DesktopOpenCommand(const std::wstring& opener, const std::wstring& address)
{
    std::wstring target = address;
    if (SchemeOf(address).empty()) {
        std::error_code error;
        const std::filesystem::path absolute =
            std::filesystem::absolute(std::filesystem::path(platform::WideToUtf8(address)), error);
        if (!error) {
            target = platform::Utf8ToWide(absolute.string());
        }
    }
    return {opener, target};
}

HtmlDlg::HtmlDlg() : m_opener(instrumentConfig.GetString(Tools::SECTION_GLOBALS, L"desktop opener", DEFAULT_OPENER))
{
    if (m_opener.empty()) {
        m_opener = DEFAULT_OPENER;
    }
}

HtmlDlg::~HtmlDlg()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

// The dialog gets its final size before the children are made, because ShowPage lays the view out
// from ClientRect. The timer makes Navigate run from a later message and not inside this call.
bool HtmlDlg::OnInitDialog()
{
    MyDialog::OnInitDialog();
    SetKeys();
    const gui::Rect area = GetGuiMetrics().contentArea;
    Move(area, false);
    const gui::Rect client{0, 0, area.Width(), area.Height()};
    if (!m_browser.Create(gui::WS_CHILD | gui::WS_VISIBLE, client, this, BROWSER_ID)) {
        ShowPage();
    }
    SetTimer(NAVIGATE_TIMER, NAVIGATE_DELAY_MS);
    // ShowPage gives the view the focus; false then follows the usual dialog convention that the
    // focus has been set and is to stay there.
    return !m_pageView.IsLive();
}

void HtmlDlg::ShowPage()
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect client = ClientRect();
    const gui::Rect viewRect{5, 5, client.right - 5, client.bottom - 5};
    if (!m_pageView.Create(this, viewRect,
                           gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_VSCROLL | gui::ES_MULTILINE | gui::ES_READONLY,
                           BROWSER_ID)) {
        return;
    }
    const gui::Font& font = metrics.Font(GUI_FONT_DIALOG);
    m_pageView.SetFont(font, false);

    std::wstring text = m_address;
    const std::string path = LocalPath(m_address);
    std::vector<std::uint8_t> bytes;
    if (!path.empty()) {
        if (ReadPage(path, bytes)) {
            text += L"\n\n" + HtmlPageText(platform::DecodeTextFile(bytes));
        } else {
            appLog.WriteFormatted(0, L"HtmlDlg: cannot read the page %s", m_address);
        }
    }
    // The view has no wrapping of its own: lines are broken to its width, less the scroll strip.
    WordWrapTextWithFont(font, text, viewRect.Width() - 12, false);
    m_pageView.SetText(std::move(text));
    m_pageView.SetFocus();
}

void HtmlDlg::SetKeys()
{
    if (keylook::IsNewStyle()) {
        for (int key : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME, FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT,
                        FnKeyBar::RIGHT, FnKeyBar::TAB, FnKeyBar::BACK}) {
            FnKeyBar::SetKey(key, nullptr, true, nullptr, nullptr);
        }
        const std::wstring* labels[] = {&texts::Buttons.Content, &texts::Buttons.Tab,    &texts::Buttons.Back,
                                        &texts::Buttons.Forward, &texts::Buttons.PageUp, &texts::Buttons.PageDown};
        for (int i = 0; i < 6; ++i) {
            FnKeyBar::SetKey(i, labels[i], true, nullptr, nullptr);
        }
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, true, 0);
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr, &texts::Buttons.Close, true, 0);
    for (int key : {14, 13, 11, 10}) {
        bar.SetKey(key, nullptr, nullptr, true, 0);
    }
    bar.SetKey(3, nullptr, &texts::Buttons.PageUp, true, 0);
    bar.SetKey(4, nullptr, &texts::Buttons.PageDown, true, 0);
    bar.SetKey(0, nullptr, &texts::Buttons.Content, true, 0);
    bar.SetKey(1, nullptr, &texts::Buttons.Tab, true, 0);
}

void HtmlDlg::OnTimer(gui::UINT id)
{
    if (id != NAVIGATE_TIMER) {
        MyDialog::OnTimer(id);
        return;
    }
    // Once: the page is opened and the timer ends.
    KillTimer(NAVIGATE_TIMER);
    Navigate();
}

// Returns whether the process started, not whether the page appeared. The browser control is told
// first, even of an empty address; the opener runs only for a non-empty one.
bool HtmlDlg::Navigate()
{
    m_browser.Navigate(m_address);
    if (m_address.empty()) {
        appLog.WriteLine("HtmlDlg: no page address to open");
        return false;
    }
    const std::vector<std::wstring> argv = DesktopOpenCommand(m_opener, m_address);
    const bool started = m_launcher ? m_launcher(argv) : utils::StartProcess(argv);
    if (!started) {
        appLog.WriteFormatted(0, L"HtmlDlg: the opener %s cannot open %s", m_opener, argv.back());
    }
    return started;
}

// True ends the message here, false lets it go on to its target window. The order of the tests
// matters: the exceptions must be let through before everything else is swallowed.
bool HtmlDlg::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id < gui::WM_KEYFIRST || msg.id > gui::WM_KEYLAST) {
        return gui::Window::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    // In character messages wParam holds a character code, not a key code, and the two ranges
    // overlap. Without this test a typed character could pass for an arrow or a function key.
    const bool keyMessage = msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_KEYUP || msg.id == gui::WM_SYSKEYDOWN ||
                            msg.id == gui::WM_SYSKEYUP;
    if (keyMessage && vk >= gui::VK_F13 && vk <= gui::VK_F24) {
        return gui::Window::PreTranslateMessage(msg);
    }
    // The page view scrolls with the arrows, as the browser would.
    if (keyMessage && (vk == gui::VK_UP || vk == gui::VK_DOWN) && m_pageView.IsLive() &&
        msg.target == m_pageView.handle()) {
        return false;
    }
    if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
        if (vk == gui::VK_ESCAPE) {
            EndDialog(2);
        } else if (vk == (keylook::IsNewStyle() ? gui::VK_F1 + 1 : gui::VK_F10)) {
            Navigate();
        }
    }
    // Every other key (and what it types) goes no further.
    return true;
}

// ---- page text -----------------------------------------------------------------------------------

namespace {

wchar_t Lower(wchar_t c) { return platform::AsciiToLower(c); }

// The prefix must be lower case already, since only the text is folded. The position must not
// exceed text.size(), or the unsigned subtraction wraps and the length check passes.
bool StartsWithNoCase(std::wstring_view text, std::size_t at, std::wstring_view prefix)
{
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[at + i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Expects a lower-case name, as HtmlPageText builds it. Opening and closing tags both cause a
// break: two p elements holding "a" and "b" give "a", an empty line and "b", whereas a single br
// between them gives one line break.
bool IsBlockTag(std::wstring_view name)
{
    static constexpr std::wstring_view BLOCKS[] = {L"p",  L"br", L"div", L"h1",    L"h2",     L"h3",   L"h4",
                                                   L"h5", L"h6", L"li",  L"tr",    L"title",  L"ul",   L"ol",
                                                   L"hr", L"table", L"pre", L"dt", L"dd", L"blockquote", L"section"};
    for (std::wstring_view b : BLOCKS) {
        if (name == b) {
            return true;
        }
    }
    return false;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }

// Collects words and line breaks: runs of white space become one blank, at most one empty line
// in a row, no blanks at the ends of lines.
class TextSink {
public:
    void Char(wchar_t c)
    {
        if (IsSpace(c) || c == 0xA0) {
            // A blank is only remembered, and written when a non-space character follows. That
            // drops it at the start of the text, after a line break and before one.
            m_pendingSpace = !m_text.empty() && m_text.back() != L'\n';
            return;
        }
        if (m_pendingSpace) {
            m_text += L' ';
            m_pendingSpace = false;
        }
        m_text += c;
    }
    void Break()
    {
        m_pendingSpace = false;
        if (m_text.empty()) {
            return;
        }
        const std::size_t n = m_text.size();
        if (n >= 2 && m_text[n - 1] == L'\n' && m_text[n - 2] == L'\n') {
            return;
        }
        m_text += L'\n';
    }
    std::wstring Take()
    {
        while (!m_text.empty() && m_text.back() == L'\n') {
            m_text.pop_back();
        }
        return std::move(m_text);
    }

private:
    std::wstring m_text;
    bool m_pendingSpace = false;
};

// A character reference at text[at] == '&': the character and the length read, or 0 length.
std::pair<wchar_t, std::size_t> ReadReference(std::wstring_view text, std::size_t at)
{
    const std::size_t semicolon = text.find(L';', at);
    // The reference must close within 10 characters of the ampersand and have a body. Otherwise a
    // length of 0 makes the caller keep the ampersand as ordinary text, as in "salt & pepper".
    if (semicolon == std::wstring_view::npos || semicolon - at > 10 || semicolon == at + 1) {
        return {0, 0};
    }
    const std::wstring_view body = text.substr(at + 1, semicolon - at - 1);
    const std::size_t length = semicolon - at + 1;
    // For an ampersand followed by "#x41;" the digits are "41", the value is 4 * 16 + 1 = 65, and
    // the result is the letter A with length 6.
    if (body[0] == L'#') {
        const bool hex = body.size() > 1 && (body[1] == L'x' || body[1] == L'X');
        const std::wstring_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return {0, 0};
        }
        std::uint32_t value = 0;
        for (wchar_t d : digits) {
            int v = -1;
            if (d >= L'0' && d <= L'9') {
                v = d - L'0';
            } else if (hex && d >= L'a' && d <= L'f') {
                v = d - L'a' + 10;
            } else if (hex && d >= L'A' && d <= L'F') {
                v = d - L'A' + 10;
            }
            if (v < 0) {
                return {0, 0};
            }
            // Capped at 0x110000, one past the last code point: even 16 times that plus 15 fits in
            // 32 bits, so a run of digits cannot wrap round to a valid character.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v), 0x110000);
        }
        // Zero, surrogates and values past the last code point become U+FFFD; the reference still
        // counts as read, so its digits do not appear in the text.
        const bool valid = value != 0 && value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
        return {valid ? static_cast<wchar_t>(value) : L'\xFFFD', length};
    }
    static constexpr std::pair<std::wstring_view, wchar_t> NAMED[] = {
        {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L'\xA0'}};
    for (const auto& [name, c] : NAMED) {
        if (body == name) {
            return {c, length};
        }
    }
    return {0, 0};
}

}  // namespace

std::wstring HtmlPageText(std::wstring_view html)
{
    TextSink sink;
    std::size_t i = 0;
    while (i < html.size()) {
        const wchar_t c = html[i];
        if (c == L'&') {
            const auto [ch, length] = ReadReference(html, i);
            if (length != 0) {
                // The decoded character goes straight to the sink and is not scanned again, so an
                // escaped less-than sign cannot start a tag.
                sink.Char(ch);
                i += length;
                continue;
            }
            sink.Char(c);
            ++i;
            continue;
        }
        if (c != L'<') {
            sink.Char(c);
            ++i;
            continue;
        }
        if (StartsWithNoCase(html, i, L"<!--")) {
            const std::size_t end = html.find(L"-->", i + 4);
            i = end == std::wstring_view::npos ? html.size() : end + 3;
            continue;
        }
        const std::size_t close = html.find(L'>', i + 1);
        if (close == std::wstring_view::npos) {
            break;
        }
        std::size_t n = i + 1;
        const bool closing = n < close && html[n] == L'/';
        if (closing) {
            ++n;
        }
        // The name ends at the first character that is not a letter or digit, which leaves
        // attributes out. Declarations such as a doctype start with an exclamation mark, get an
        // empty name and vanish.
        std::wstring name;
        while (n < close && ((html[n] >= L'a' && html[n] <= L'z') || (html[n] >= L'A' && html[n] <= L'Z') ||
                             (html[n] >= L'0' && html[n] <= L'9'))) {
            name += Lower(html[n++]);
        }
        i = close + 1;
        if (!closing && (name == L"script" || name == L"style")) {
            // Their content is no text: everything up to the closing tag goes.
            const std::wstring end = L"</" + name;
            std::size_t at = i;
            // The search text has no closing bracket, so blanks before the bracket do not matter.
            // Other less-than signs inside a script are passed over; with no closing tag, the rest
            // of the page goes.
            while (at < html.size() && !StartsWithNoCase(html, at, end)) {
                at = html.find(L'<', at + 1);
                if (at == std::wstring_view::npos) {
                    at = html.size();
                }
            }
            const std::size_t past = at < html.size() ? html.find(L'>', at) : std::wstring_view::npos;
            i = past == std::wstring_view::npos ? html.size() : past + 1;
            continue;
        }
        if (IsBlockTag(name)) {
            sink.Break();
        } else if (name == L"td" || name == L"th") {
            // Keeps neighbouring cells apart: "a" and "b" in one row become "a b". The sink folds
            // the blanks from the closing and the opening tag into one.
            sink.Char(L' ');
        }
    }
    return sink.Take();
}

}  // namespace widgets
