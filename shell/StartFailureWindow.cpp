#include "shell/StartFailureWindow.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "platform/ProcessControl.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/Window.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/WindowGeometry.hpp"
#include "text/TextSections.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>
#include <thread>

namespace {

// The main window's empty face: the scheme's background, as behind the screens.
class StartFailureTop : public gui::TopWindow {
protected:
    bool OnEraseBkgnd(gui::Dc&) override { return true; }
    void OnPaint(gui::PaintDc& dc) override { dc.FillRect(ClientRect(), widgets::GetGdiResourceSet().fillBrushes[0]); }
};

// Ends every dialog open over the window with the answer of a box that was closed.
void EndOpenDialogs(gui::Window& top)
{
    for (gui::Window* child = top.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (auto* dialog = dynamic_cast<widgets::MyDialog*>(child)) {
            dialog->EndDialog(BOX_ANSWER_CLOSED);
        }
    }
}

}  // namespace

bool ShowStartFailureWindow(const std::wstring& heading, const std::wstring& message,
                            platform::TerminationSignals* terminationSignals)
{
    gui::Ui* ui = gui::Ui::Get();
    if (ui == nullptr) {
        return false;
    }
    // The box's texts and keys; the layout of a configuration never read is the factory one.
    textSections.RegisterAll();
    StoreLayoutKeys(instrumentConfig.layout);
    const gui::Size screen = ui->ScreenSize();
    const LayoutGlobals& layout = layoutGlobals;
    const int width = layout.windowWidth < 1 ? screen.cx : std::min(layout.windowWidth, screen.cx);
    const int height = layout.windowHeight < 1 ? screen.cy : std::min(layout.windowHeight, screen.cy);
    StartFailureTop top;
    if (!top.CreateTop({0, 0, width, height}, gui::WS_VISIBLE, L"Vibdesk", true)) {
        return false;
    }
    gui::Window* const previousMain = MainWindow();
    MainWindow() = &top;
    ui->GetBackend().SetTitle(L"Vibdesk");
    // The key faces come from the pictures shipped with the program (the data folder is unusable).
    widgets::GetSkin().Load(GetPaths().programPicturesFolder, GetPaths().programPicturesFolder);
    widgets::GetGuiMetrics().Init(layout, {top.ClientRect().Width(), top.ClientRect().Height()});
    widgets::LoadKeyImages();
    if (layout.IsNewStyle()) {
        widgets::FnKeyBar::Create(&top);
    } else {
        widgets::GetBtnWindows().Create(&top);
        widgets::BtnKeyboard::Main().Attach(&widgets::GetBtnWindows());
        widgets::BtnKeyboard::Main().Reset(1);
    }
    ui->GetBackend().Raise();

    // A termination request closes the box: the program ends either way.
    std::thread watcher;
    if (terminationSignals != nullptr && terminationSignals->Ok()) {
        watcher = std::thread([terminationSignals, ui, target = top.handle()] {
            if (terminationSignals->Wait(platform::INFINITE_WAIT) > 0) {
                ui->PostTask([target] {
                    if (gui::Window* window = gui::Window::FromHandle(target)) {
                        EndOpenDialogs(*window);
                    }
                });
            }
        });
    }
    ShowOkBox(heading, message);
    if (watcher.joinable()) {
        terminationSignals->Interrupt();
        watcher.join();
    }
    if (layout.IsNewStyle()) {
        widgets::FnKeyBar::Destroy();
    } else {
        widgets::GetBtnWindows().DestroyButtons();
    }
    MainWindow() = previousMain;
    top.DestroyWindow();
    return true;
}
