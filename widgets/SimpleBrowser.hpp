#pragma once

#include "platform/gui/Window.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The window that would host a web-browser control in a dialog. There is no such control here:
// Create fails (the window is not left behind) and every command answers its default; the events
// are still forwarded to the parent as WM_NOTIFY records. User-interface thread.
namespace widgets {

class SimpleBrowser : public gui::Window {
public:
    static constexpr gui::UINT WM_NOTIFY = 0x004E;

    // Event codes of the notification record.
    enum Code : std::uint32_t {
        BEFORE_NAVIGATE = 0,
        DOCUMENT_COMPLETE = 1,
        DOWNLOAD_BEGIN = 2,
        PROGRESS_CHANGE = 3,
        DOWNLOAD_COMPLETE = 4,
        NAVIGATE_COMPLETE = 5,
        STATUS_TEXT_CHANGE = 6,
        TITLE_CHANGE = 7,
        PRINT_TEMPLATE_INSTANTIATION = 8,
        PRINT_TEMPLATE_TEARDOWN = 9,
    };

    // Sent with WM_NOTIFY (wParam the control id, lParam the record's address); built fresh for
    // every event and valid only while the parent handles the message.
    struct Notification {
        struct Header {
            gui::Handle from = 0;
            gui::UINT id = 0;
            std::uint32_t code = 0;
        } header;
        std::wstring url;                  // codes 0, 1, 5
        std::wstring frame;                // code 0
        std::vector<std::uint8_t> postData;  // code 0, a copy
        std::wstring headers;              // code 0
        std::int32_t progress = 0;         // code 3
        std::int32_t progressMax = 0;      // code 3
        std::wstring text;                 // status text (6) or title (7)
    };

    SimpleBrowser() = default;
    ~SimpleBrowser() override;

    // False: there is no browser control; the window is not left behind.
    bool Create(std::uint32_t style, const gui::Rect& rect, gui::Window* parent, gui::UINT id);
    bool HasControl() const { return false; }

    // Clears the ready flag and the pending content, then navigates (nothing without a control).
    void Navigate(const std::wstring& url);
    // Appends to the pending content and writes it once the document is ready.
    void Write(std::wstring_view html);
    void WriteContent();
    void Clear();
    // The resource's text as content; a resource that is missing gives an empty content.
    void LoadFromResource(int resourceId);

    // Browser commands: nothing without a control, answering their defaults.
    void GoBack() {}
    void GoForward() {}
    void GoHome() {}
    void Refresh() {}
    void Stop() {}
    void SetSilent(bool silent) { (void)silent; }
    bool GetBusy() const { return false; }
    bool GetSilent() const { return false; }
    int GetReadyState() const { return 0; }
    std::wstring GetLocationName() const { return {}; }
    std::wstring GetLocationURL() const { return {}; }
    void PrintPreview() {}
    void Print(const std::wstring& header, const std::wstring& footer) { (void)header, (void)footer; }
    // The page's document; none without a control.
    void* GetDocument() const { return nullptr; }
    // The page body's width and scroll height + 50; an empty size without a control.
    gui::Size GetContentSize() const { return {}; }
    const std::wstring& GetContent() const { return m_content; }
    bool IsReady() const { return m_ready; }

    // Splits "name=value&name=value" into parallel lists, decoding "%hh" escapes and "+" as a
    // blank. False on a "%" not followed by two hexadecimal digits (the lists hold what was read).
    static bool ParseQuery(std::wstring_view text, std::vector<std::wstring>& names, std::vector<std::wstring>& values);

    // The events of the control, each forwarded to the parent. topLevel: the event comes from the
    // page itself, not from a frame inside it (frames' navigations are not forwarded).
    // Answers true when the parent cancelled the navigation.
    virtual bool OnBeforeNavigate2(bool topLevel, const std::wstring& url, const std::wstring& frame,
                                   std::vector<std::uint8_t> postData, const std::wstring& headers);
    virtual void OnDocumentComplete(bool topLevel, const std::wstring& url);
    virtual void OnDownloadBegin();
    virtual void OnProgressChange(std::int32_t progress, std::int32_t progressMax);
    virtual void OnDownloadComplete();
    virtual void OnNavigateComplete2(bool topLevel, const std::wstring& url);
    virtual void OnStatusTextChange(const std::wstring& text);
    virtual void OnTitleChange(const std::wstring& text);
    virtual void OnPrintTemplateInstantiation();
    virtual void OnPrintTemplateTeardown();

    // The instrument keys would browse the page (scrolling, links, history) through the
    // control; without one they take the default handling.

protected:
    void OnNcDestroy() override;

private:
    // Sends the record to the parent; its answer (0 without a parent).
    gui::LRESULT Notify(Notification& record, std::uint32_t code);

    std::wstring m_content;
    bool m_ready = false;
};

}  // namespace widgets
