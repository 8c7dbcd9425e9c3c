/*
 * Carries out the project operations that the base screen asks for (create, copy, rename, clear,
 * open) in the projects folder. Most failures leave as exceptions through utils::ThrowIfFailed,
 * while ProjectHasData answers false instead. An opened project lives in m_data, and the window
 * made by CreateProjectWindow works on it through a pointer, so the window has to go before the
 * data does. While that window exists it adds its keys over the base's and supplies the menu rows;
 * without one a hint is painted beside the project list.
 */
#include "zdm/ScreenModulWavAnimation.hpp"

#include "instrument/Instrument.hpp"
#include "projects/Project.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/MeasDefinition.hpp"
#include "shell/AppScreens.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/MyListBox.hpp"
#include "zdm/ProjectListHint.hpp"
#include "zdm/WavAnimationDialog.hpp"
#include "zdm/WavAnimationWnd.hpp"

#include <algorithm>
#include <cwctype>

namespace {

// Limit handed to CheckAnalyserName for create, copy and rename alike, so the three accept the
// same names.
constexpr std::size_t NAME_BYTES = 49;

}  // namespace

ScreenModulWavAnimation::ScreenModulWavAnimation() = default;

ScreenModulWavAnimation::~ScreenModulWavAnimation()
{
    // The window works on the app data: it goes first.
    DestroyProjectWindow();
}

std::wstring ScreenModulWavAnimation::GetNewProjectBaseName() const
{
    std::wstring stem = k6120::GetAppDisplayName(APP_WAVEFORM_ANIMATION);
    stem.erase(std::remove_if(stem.begin(), stem.end(), [](wchar_t c) { return std::iswspace(c) != 0; }), stem.end());
    return stem;
}

std::wstring ScreenModulWavAnimation::GetAppMenuKeyText() const { return texts::Menu.Project; }

void ScreenModulWavAnimation::CheckName(const std::wstring& name) const
{
    utils::ThrowIfFailed(k6120::CheckAnalyserName(name, NAME_BYTES));
}

void ScreenModulWavAnimation::CreateProjectData(const std::wstring& name)
{
    // Runs before anything is written, so a refused name throws and leaves the folder as it was.
    CheckName(name);
    // One point with the instrument's channel set-up: the measurements are added by the window.
    k6120::MeasDefinition root = k6120::MeasDefinition::Default();
    k6120::MeasDefinition::MakeMeasuringPlace(root);
    // Zeroed so that the root does not carry over identifiers or links set by the two calls above;
    // its channel set-up comes from the instrument below.
    root.id = 0;
    root.parentId = 0;
    root.linkWord = 0;
    root.cellId = 0;
    root.auxWordC = 0;
    GetInstrument().GetSetup(root.content.channels);
    utils::ThrowIfFailed(k6120::CreateAnalyserProject(GetProjectsFolder(), name, root));
}

void ScreenModulWavAnimation::CopyProjectData(const std::wstring& source, const std::wstring& target)
{
    CheckName(target);
    // The target comes before the source here, the reverse of this method's own parameters. Both
    // are strings, so swapped arguments would still compile.
    utils::ThrowIfFailed(k6120::CopyProjectStructure(GetProjectsFolder(), target, source));
}

void ScreenModulWavAnimation::RenameProjectData(const std::wstring& oldName, const std::wstring& newName)
{
    CheckName(newName);
    // Here too the new name goes before the old one.
    utils::ThrowIfFailed(Tools::MoveProjectFolder(GetProjectsFolder(), newName, oldName));
}

void ScreenModulWavAnimation::ClearProjectData(const std::wstring& name)
{
    utils::ThrowIfFailed(k6120::ClearProjectData(GetProjectsFolder(), name));
}

std::unique_ptr<k6120::Project2Wnd> ScreenModulWavAnimation::CreateProjectWindow(const std::wstring& name)
{
    int code = 0;
    std::vector<std::wstring> errors;
    // A failed open may leave the code at 0, which stands for success in these calls. Unknown
    // takes its place so that no window is built over data that did not open.
    if (!m_data.OpenActualProject(GetProjectsFolder(), name, code, errors)) {
        utils::ThrowIfFailed(code != 0 ? code : k6120::FileErrorCode::Unknown);
    }
    auto window = std::make_unique<zdm::WavAnimationWnd>(this, name, &m_data);
    // The callback captures this screen, so the window must not outlive it; the destructor sees to
    // that.
    window->keyPageReset = [this] {
        if (widgets::Ftion* firstPage = PageSelector(0)) {
            firstPage->Invoke();
        }
    };
    return window;
}

void ScreenModulWavAnimation::OnProjectClosed(int argument)
{
    (void)argument;
    m_data.CloseActualProject();
}

bool ScreenModulWavAnimation::ProjectHasData(const std::wstring& name)
{
    // A ProjectAnalyser of its own reads the project, so whatever is open in m_data stays
    // undisturbed. A failed open, a missing root and an exception all count as no data.
    try {
        k6120::ProjectAnalyser project;
        if (project.Open(GetProjectsFolder(), name, true) != 0 || project.GetRoot() == nullptr) {
            return false;
        }
        const bool has = project.SubtreeHasData(static_cast<std::int32_t>(project.GetRoot()->id), true);
        project.Close();
        return has;
    } catch (...) {
        return false;
    }
}

void ScreenModulWavAnimation::RefreshProjectData(const std::wstring& name)
{
    utils::ThrowIfFailed(k6120::ProjectAnalyser::Touch(GetProjectsFolder(), name));
}

void ScreenModulWavAnimation::SaveProjectData()
{
    // The window asks about readings not saved yet; then the project's tree and its animation
    // document go to the disc under a notice (a failure is shown by the app data).
    ScreenModulProject2::SaveProjectData();
    m_data.SaveActual();
}

bool ScreenModulWavAnimation::ProjectExists(const std::wstring& name)
{
    return k6120::IsAnalyserProjectFolder(GetProjectsFolder(), name);
}

zdm::WavAnimationWnd* ScreenModulWavAnimation::GetWavWindow() const
{
    // Null without a project window or when it is of another type, so callers test the result.
    return dynamic_cast<zdm::WavAnimationWnd*>(GetProjectWindow());
}

std::wstring ScreenModulWavAnimation::GetHintText() const
{
    if (HasProjectWindow()) {
        return {};
    }
    return texts::WavAnimation.AppHint + L"\n\n" + zdm::ModelFilesHint();
}

gui::Rect ScreenModulWavAnimation::GetHintRect() const
{
    const widgets::MySelectDlg* list = GetProjectList();
    if (list == nullptr || !list->IsVisible() || HasProjectWindow()) {
        return {};
    }
    return zdm::HintBesideList(*this, *list);
}

void ScreenModulWavAnimation::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect area = GetHintRect();
    if (area.Width() > 0 && area.Height() > 0) {
        zdm::DrawListHint(dc, area, GetHintText());
    }
}

void ScreenModulWavAnimation::SetupKeys()
{
    RefreshHint();
    ScreenModulProject2::SetupKeys();
    zdm::WavAnimationWnd* window = GetWavWindow();
    // The window's keys go on after the base's, but not while a menu, a list or a running
    // measurement needs the key bar.
    if (window != nullptr && GetMenuList() == nullptr && GetTopSelectList() == nullptr && !IsMeasuring()) {
        window->SetupKeysOverScreen();
    }
}

void ScreenModulWavAnimation::RefreshHint()
{
    // The hint beside the list follows the list (shown, refilled, widened); the open project's
    // window covers the screen and keeps its own picture.
    const gui::Rect area = GetHintRect();
    if (area.Width() > 0 && area.Height() > 0) {
        InvalidateRect(area, true);
    }
}

void ScreenModulWavAnimation::SetupSoftKeys()
{
    RefreshHint();
    ScreenModulProject2::SetupSoftKeys();
}

void ScreenModulWavAnimation::FillMenu1(widgets::MyListBox& menu)
{
    zdm::WavAnimationWnd* window = GetWavWindow();
    if (window == nullptr) {
        ScreenModulProject2::FillMenu1(menu);
        return;
    }
    for (const auto& [text, id] : window->AddMenuItems()) {
        menu.AddTextRow(text, id, window->IsMenuCommandEnabled(id));
    }
}

utils::HookRegistration RegisterWavAnimationApp()
{
    return RegisterAppScreen(APP_WAVEFORM_ANIMATION, [] { return std::make_unique<ScreenModulWavAnimation>(); });
}
