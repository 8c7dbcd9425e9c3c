// Help pages: any bytes as an HTML file are decoded as the dialog decodes a page (byte-order mark,
// UTF-8, else the ANSI code page) and turned into the page's text.
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "widgets/HtmlDlg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring page = platform::DecodeTextFile(std::span<const std::uint8_t>(data, size));
    const std::wstring text = widgets::HtmlPageText(page);
    // The text never grows beyond the page (references only shorten it).
    if (text.size() > page.size()) {
        __builtin_trap();
    }
    return 0;
}
