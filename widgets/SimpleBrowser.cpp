/*
 * Holds the pending text and passes on the events of a browser window that has no control behind
 * it. Text gathers in one string, which navigating, clearing, loading a resource and destroying
 * the window all empty. The event handlers fill a fresh record and hand it to Notify, which sends
 * it to the parent and returns the parent's answer. A completed top-level navigation sets the
 * ready flag, and the next Navigate or the window's end drops it. The query parser is static and
 * touches none of this state.
 */
#include "widgets/SimpleBrowser.hpp"

#include "utils/Logger.hpp"

namespace widgets {

namespace {

// Gives -1 for a character that is no hexadecimal digit, so the caller can tell it from the digit
// 0.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

}  // namespace

SimpleBrowser::~SimpleBrowser()
{
    // Done here while the object is still a SimpleBrowser: from the base destructor a virtual call
    // would no longer reach this class's OnNcDestroy.
    if (IsLive()) {
        DestroyWindow();
    }
}

bool SimpleBrowser::Create(std::uint32_t style, const gui::Rect& rect, gui::Window* parent, gui::UINT id)
{
    // The plain window is made and at once destroyed, so the answer is false on both paths and the
    // parent keeps no child.
    if (gui::Window::Create(parent, rect, style, id)) {
        DestroyWindow();
    }
    appLog.WriteLine("SimpleBrowser::Create: no browser control on this platform");
    return false;
}

void SimpleBrowser::Navigate(const std::wstring& url)
{
    (void)url;
    m_ready = false;
    m_content.clear();
}

void SimpleBrowser::Write(std::wstring_view html)
{
    m_content += html;
    WriteContent();
}

void SimpleBrowser::WriteContent()
{
    // Written into the current document once it is ready; there is no document without a control,
    // so the content stays pending.
}

// Leaves the ready flag alone; only the pending text goes.
void SimpleBrowser::Clear() { m_content.clear(); }

void SimpleBrowser::LoadFromResource(int resourceId)
{
    appLog.WriteLine("SimpleBrowser::LoadFromResource: no HTML resource " + std::to_string(resourceId));
    Clear();
}

bool SimpleBrowser::ParseQuery(std::wstring_view text, std::vector<std::wstring>& names,
                               std::vector<std::wstring>& values)
{
    // One empty pair is there from the start, so back() is valid and both lists keep the same
    // length.
    names.assign(1, std::wstring());
    values.assign(1, std::wstring());
    bool inValue = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Taken anew for each character, because emplace_back may move the strings and inValue
        // switches the target.
        std::wstring& part = inValue ? values.back() : names.back();
        const wchar_t c = text[i];
        if (c == L'%') {
            // The "%" and its two digits need three characters: "%4" at the end has two left and
            // fails.
            if (text.size() - i < 3) {
                return false;
            }
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) {
                return false;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            part += static_cast<wchar_t>(high * 16 + low);
            i += 2;
        } else if (c == L'+') {
            part += L' ';
        } else if (c == L'=' && !inValue) {
            // Only the first "=" of a pair splits it: "a=b=c" gives the name "a" and the value
            // "b=c". An "&" before any "=" likewise stays in the name.
            inValue = true;
        } else if (c == L'&' && inValue) {
            names.emplace_back();
            values.emplace_back();
            inValue = false;
        } else {
            part += c;
        }
    }
    // A closing "&", as in "a=1&", has opened a pair that stayed empty; it is dropped. Empty text
    // therefore gives two empty lists, while an empty pair further forward is kept.
    if (names.back().empty() && values.back().empty()) {
        names.pop_back();
        values.pop_back();
    }
    return true;
}

gui::LRESULT SimpleBrowser::Notify(Notification& record, std::uint32_t code)
{
    gui::Window* parent = Parent();
    // The 0 returned here reads as "not cancelled" in OnBeforeNavigate2.
    if (!IsLive() || parent == nullptr) {
        return 0;
    }
    record.header = {handle(), Id(), code};
    return parent->Send(WM_NOTIFY, Id(), reinterpret_cast<gui::LPARAM>(&record));
}

bool SimpleBrowser::OnBeforeNavigate2(bool topLevel, const std::wstring& url, const std::wstring& frame,
                                      std::vector<std::uint8_t> postData, const std::wstring& headers)
{
    if (!topLevel) {
        return false;
    }
    Notification record;
    record.url = url;
    record.frame = frame;
    record.postData = std::move(postData);
    record.headers = headers;
    return Notify(record, BEFORE_NAVIGATE) != 0;
}

void SimpleBrowser::OnDocumentComplete(bool topLevel, const std::wstring& url)
{
    if (!topLevel) {
        return;
    }
    Notification record;
    record.url = url;
    Notify(record, DOCUMENT_COMPLETE);
}

void SimpleBrowser::OnDownloadBegin()
{
    Notification record;
    Notify(record, DOWNLOAD_BEGIN);
}

void SimpleBrowser::OnProgressChange(std::int32_t progress, std::int32_t progressMax)
{
    Notification record;
    record.progress = progress;
    record.progressMax = progressMax;
    Notify(record, PROGRESS_CHANGE);
}

void SimpleBrowser::OnDownloadComplete()
{
    Notification record;
    Notify(record, DOWNLOAD_COMPLETE);
}

void SimpleBrowser::OnNavigateComplete2(bool topLevel, const std::wstring& url)
{
    if (!topLevel) {
        return;
    }
    // Set before the parent is told, so that IsReady already answers true while it handles the
    // event.
    m_ready = true;
    WriteContent();
    Notification record;
    record.url = url;
    Notify(record, NAVIGATE_COMPLETE);
}

void SimpleBrowser::OnStatusTextChange(const std::wstring& text)
{
    Notification record;
    record.text = text;
    Notify(record, STATUS_TEXT_CHANGE);
}

void SimpleBrowser::OnTitleChange(const std::wstring& text)
{
    Notification record;
    record.text = text;
    Notify(record, TITLE_CHANGE);
}

void SimpleBrowser::OnPrintTemplateInstantiation()
{
    Notification record;
    Notify(record, PRINT_TEMPLATE_INSTANTIATION);
}

void SimpleBrowser::OnPrintTemplateTeardown()
{
    Notification record;
    Notify(record, PRINT_TEMPLATE_TEARDOWN);
}

// The object can outlive its window, so the state goes back to that of a new one.
void SimpleBrowser::OnNcDestroy()
{
    m_ready = false;
    m_content.clear();
}

}  // namespace widgets
