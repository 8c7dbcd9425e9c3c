#include "widgets/SimpleBrowser.hpp"

#include "utils/Logger.hpp"

namespace widgets {

SimpleBrowser::~SimpleBrowser()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

bool SimpleBrowser::Create(std::uint32_t style, const gui::Rect& rect, gui::Window* parent, gui::UINT id)
{
    if (gui::Window::Create(parent, rect, style, id)) {
        DestroyWindow();
    }
    appLog.WriteLine("SimpleBrowser::Create: no browser control on this platform");
    return false;
}

void SimpleBrowser::Navigate(const std::wstring& url) { (void)url; }

}  // namespace widgets
