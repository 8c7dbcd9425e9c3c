#include "shell/PrintScreen.hpp"

#include "platform/gui/Dc.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/Logger.hpp"
#include "jobs/SaveImageHelper.hpp"
#include "utils/UtilsError.hpp"

namespace {

struct CaptureState {
    gui::Handle window = 0;
    std::wstring target;
};

CaptureState& State()
{
    static CaptureState state;
    return state;
}

}  // namespace

std::function<void()>& PrintScreen::AfterCapture()
{
    static std::function<void()> hook;
    return hook;
}

bool PrintScreen::IsPending() { return State().window != 0; }

void PrintScreen::Start(gui::Window* window, const std::wstring& targetPath)
{
    if (!window) {
        return;
    }
    appLog.WriteFormatted(0, L"PrintScreen: Start begin");
    State().window = window->handle();
    State().target = targetPath;
    if (gui::Ui* ui = gui::Ui::Get()) {
        // Posted work runs before the paint pass: paint first so the picture is current.
        ui->PostTask([] {
            if (gui::Ui* loop = gui::Ui::Get()) {
                loop->PaintAll();
            }
            Capture();
            if (AfterCapture()) {
                AfterCapture()();
            }
        });
    }
    appLog.WriteFormatted(0, L"PrintScreen: Start end");
}

void PrintScreen::Capture()
{
    gui::Ui* ui = gui::Ui::Get();
    gui::Window* window = ui ? gui::Window::FromHandle(State().window) : nullptr;
    if (!window) {
        State() = CaptureState{};
        return;
    }
    appLog.WriteFormatted(0, L"PrintScreen: Capture begin");
    // The screen surface holds the top window's client area.
    gui::Point origin{};
    if (gui::Window* top = ui->Top()) {
        origin = top->ClientToScreen(gui::Point{0, 0});
    }
    const gui::Rect area = window->ClientToScreen(window->ClientRect()).Offset(-origin.x, -origin.y);
    gui::Bitmap image = gui::Bitmap::Create(area.Width(), area.Height());
    if (!image.IsNull()) {
        gui::MemoryDc dc(image);
        dc.BitBlt({0, 0, area.Width(), area.Height()}, ui->Screen(), {area.left, area.top});
    }
    try {
        // An empty target lets the user name the file in the disc's images folder.
        utils::SaveImage(image, L".png", State().target);
    } catch (const utils::UtilsError&) {
        // The error logged itself when it was made; a cancel is no failure.
    }
    State() = CaptureState{};
    appLog.WriteFormatted(0, L"PrintScreen: Capture end");
}
