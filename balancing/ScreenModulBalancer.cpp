/*
 * Runs the balancer app: a list of projects, the open project with its runs, and the entries,
 * settings and reports around them. m_state holds the open project and its current run, and
 * m_runWindow shows them through a pointer to that state. Measuring and typing values share one
 * path: PrepareRun checks the project and drops later runs, the values arrive, and CheckRun shows
 * the errors and warnings of the run. A measurement is begun by StartRunMeasurement, polled by
 * OnTimer and closed by OnMeasurementEnd. Most operations finish by refreshing the title and the
 * key bar, which are computed afresh from the current state.
 */
#include "balancing/ScreenModulBalancer.hpp"

#include "balancing/BalReport.hpp"
#include "balancing/BalancerRotorPicture.hpp"
#include "balancing/CheckDoubleLimit.hpp"

#include "apps/ScreenModulAnalyser.hpp"
#include "jobs/BalancerConverter.hpp"
#include "dialogs/BalBasicDialog.hpp"
#include "dialogs/BalRotorDialog.hpp"
#include "dialogs/BalUnitsDialog.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DirIterator.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "storage/Stream.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/DlgImage.hpp"
#include "widgets/GuiMetrics.hpp"
#include "graphs/BalancingPolarDiagram.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/RecPreviewReader.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <locale>
#include <sstream>

using k6120::BalancerSettings;
using widgets::FnKeyBar;

namespace {

constexpr const wchar_t* APP_FOLDER = L"KM7balancer";
constexpr const wchar_t* REPORT_FOLDER = L"KM7balancer_protocol";
// Characters a project name may not hold (the entry leaves them off its keys).
constexpr const wchar_t* NAME_EXCLUDED = L"./\\|?*<>:\"";
// The longest project name in UTF-8 bytes (a folder name on the instrument disc).
constexpr std::size_t NAME_MAX_BYTES = 200;
// F9 runs the user's shortcut of this index.
constexpr int F9_SHORTCUT = 7;

// The disc takes part on every build but the acqcore one, and there only when globals.useFlash is
// set. Import, copying, renaming and deleting depend on this answer; ExportProjects copies without
// asking it.
bool UsesInstrumentDisc() { return !GetInstrument().IsAcqcoreBuild() || globals.useFlash; }

std::wstring FolderTimeText(const std::wstring& path)
{
    platform::FileTime time = k6120::FileLastWriteTime(path);
    // A zero time gives an empty text instead of the date that zero ticks would convert to.
    if (time.ticks == 0) {
        return {};
    }
    const platform::SystemTime local = platform::FileTimeToSystemTime(platform::FileTimeToLocalFileTime(time));
    return k6120::FormatDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        // The line break depends on the text so far, not on the line number: "" followed by "a"
        // gives just "a", while "a", "", "b" keeps its empty line in the middle.
        text += (text.empty() ? L"" : L"\n") + line;
    }
    return text;
}

// A text of the language files filled in; a broken translation shows its raw text.
template <class... A>
std::wstring SafeText(const std::wstring& format, const A&... args)
{
    try {
        return utils::Format(std::wstring_view(format), args...);
    } catch (const std::exception&) {
        return format;
    }
}

// The heading of a plane's entries: "Point A" and "Point B" with two planes, none with one.
std::wstring PointHeading(int plane, int planes)
{
    return planes > 1 ? texts::Balancer.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + plane)) : L"";
}

}  // namespace

// The hook is a function-local static, so each caller works on the same one. When it is set,
// ConvertOldProject calls it in place of its own dialog and job.
utils::Hook<int(const std::wstring& folder, const std::wstring& name)>& OldBalancerConversion()
{
    static utils::Hook<int(const std::wstring& folder, const std::wstring& name)> hook;
    return hook;
}

utils::HookRegistration RegisterBalancerApp()
{
    // The app's screen and the rotor picture of its basic settings dialog come and go together.
    auto screen = std::make_shared<utils::HookRegistration>(
        RegisterAppScreen(APP_BALANCER, [] { return std::make_unique<ScreenModulBalancer>(); }));
    auto picture = std::make_shared<utils::HookRegistration>(RegisterBalancerRotorPicture());
    // The returned registration owns both others through the captures of this lambda. Releasing it
    // resets the picture first and the screen second, the reverse of the order in which they were
    // registered.
    return utils::HookRegistration([screen, picture] {
        picture->Reset();
        screen->Reset();
    });
}

ScreenModulBalancer::ScreenModulBalancer()
    : m_folder(GetPaths().balancerFolder), m_startHandler(this, &ScreenModulBalancer::OnStartKey)
{
}

ScreenModulBalancer::~ScreenModulBalancer() = default;

// ---- the screen ---------------------------------------------------------------------------------

void ScreenModulBalancer::CreateContent()
{
    ScreenModul::CreateContent();
    // The folder has to exist before the import fills it, and the import has to be finished before
    // the project list reads the folder or a project is opened from it.
    k6120::create_dir_inoexist(nullptr, m_folder);
    if (UsesInstrumentDisc()) {
        appLog.WriteFormatted(0, L"importing from flash...");
        k6120::ImportFromFlash(APP_FOLDER, m_folder);
        appLog.WriteFormatted(0, L"imported");
    }
    // The argument names a project to open at once. If that fails, the list is shown, unless there
    // is one already: OpenProject shows the list itself after converting an old project, with that
    // project selected, and a second call here would lose the selection.
    if (!Argument().empty() && OpenProject(Argument())) {
        EnterProject();
        UpdateKeyBar();
    } else if (GetBaseList() == nullptr) {
        ShowProjectList();
        SetFocus();
        UpdateKeyBar();
    }
    UpdateTitle();
}

void ScreenModulBalancer::Leave(int reason)
{
    (void)reason;
    CloseOpenProject();
    DestroyRecPreview();
}

std::wstring ScreenModulBalancer::GetTitle() { return IsProjectOpen() ? m_state.Project().GetName() : std::wstring(); }

bool ScreenModulBalancer::OnAfterKey()
{
    UpdateHeader();
    return true;
}

// The view mode decides the heading: below 0 no run is shown and the heading is empty, 1 is the
// result view, and otherwise the name is formed from the run number and the number of planes.
std::wstring ScreenModulBalancer::GetRunHeading() const
{
    if (!IsProjectOpen() || GetViewMode() < 0) {
        return {};
    }
    if (GetViewMode() == 1) {
        return texts::Balancer.Result;
    }
    return k6120::FormatBalancerRunName(m_state.GetCurrentRun(), m_state.GetPlaneCount());
}

void ScreenModulBalancer::UpdateTitle()
{
    if (widgets::CMyStatusBar* bar = GetMainBar()) {
        bar->SetItemText(GetTitle(), 0, widgets::CMyStatusBar::TEXT_LEFT);
        // The heading goes into the second item, which not every status bar has; hence the look at
        // the last index first.
        if (bar->LastItemIndex() >= 1) {
            bar->SetItemText(GetRunHeading(), 1, widgets::CMyStatusBar::TEXT_LEFT);
        }
    }
    UpdateHeader();
}

// The layers are tested from the top down: a notice, an open menu, a selection list, and only then
// the run view. The first one that applies sets its keys and returns, so the keys belong to what
// lies on top.
void ScreenModulBalancer::SetupKeys()
{
    if (ShowNotifyKeys()) {
        // The notice's two answers take the keys; the menus stay where they always are.
        if (m_runWindow) {
            SetMenuKeys();
        }
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(true);
        if (m_runWindow) {
            SetMenuKeys();
        } else {
            // The project list reaches the global menu as every app's list does (the signal source
            // is chosen there before a project is made).
            FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !IsBusy(), nullptr, &Handlers().mainMenu);
        }
        return;
    }
    // All keys are cleared before the run view sets its own. A key that the present state leaves
    // out would otherwise keep the text and the handler of the state before.
    for (int index = 0; index < FnKeyBar::FN_KEY_COUNT; ++index) {
        FnKeyBar::SetKey(index, nullptr, false, nullptr, nullptr);
    }
    for (int index : {FnKeyBar::UP, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::DOWN, FnKeyBar::ENTER}) {
        FnKeyBar::SetKey(index, nullptr, false, nullptr, nullptr);
    }
    FnKeyBar::SetKey(FnKeyBar::ESC, IsProjectOpen() ? &texts::Menu.CloseProject : &texts::Menu.MainScreen, true, nullptr,
                     &Handlers().escape);
    if (GetViewMode() < 0) {
        return;
    }
    if (GetKeyPage() == 1 && GetRecPreview() != nullptr) {
        // The record preview has the keys (after F2 "Record"); Back returns them.
        SetPreviewKeys(GetRecPreview());
        return;
    }
    const bool measuring = IsBusy();
    const k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    const bool complete = project.IsRunComplete(run);
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // Key 0 has three uses, tried in this order: the record keys when the preview has an open
    // record, Stop while measuring, and Start in the run view. With a record open during a
    // measurement the key stays with the record, and the run is stopped by Esc, which carries the
    // same escape handler.
    if (PreviewHasRecord()) {
        FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, PageSelector(1));
    } else if (measuring) {
        FnKeyBar::SetKey(0, &texts::Buttons.Stop, true, nullptr, &Handlers().escape);
    }
    // While a measurement runs, the keys for editing and for changing the run stay cleared; only
    // key 0, Esc and the menu keys are set.
    if (measuring) {
    } else if (GetViewMode() == 0) {
        const bool trial = project.IsTrialRun(run);
        if (!PreviewHasRecord()) {
            FnKeyBar::SetKey(0, &texts::Buttons.Start, true, nullptr, &m_startHandler);
        }
        // Sliding blocks can be edited in each run, so their key is always enabled. A trial weight
        // exists only in a trial run, and its key follows that.
        if (project.IsSliding()) {
            FnKeyBar::SetKey(1, &texts::Buttons.EditSlidingBlocks, true, nullptr, &Handlers().f10);
        } else {
            FnKeyBar::SetKey(1, &texts::Buttons.EditTrial, trial, nullptr, &Handlers().f10);
        }
        FnKeyBar::SetKey(2, &texts::Buttons.EnterDF, trial, nullptr, &Handlers().tab);
        FnKeyBar::SetKey(3, &texts::Buttons.Edit, true, nullptr, &Handlers().f2);
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
        // Up needs an earlier run and Down a complete current one. Left is enabled while plane 1
        // is the solo plane and Right while plane 0 is, so each arrow leads to the other plane;
        // with any other value of GetSoloPlane both are off.
        FnKeyBar::SetKey(FnKeyBar::UP, nullptr, run > 0, &images.up, &Handlers().up);
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, m_state.GetSoloPlane() == 1, &images.left, &Handlers().left);
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, m_state.GetSoloPlane() == 0, &images.right, &Handlers().right);
        FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, complete, &images.down, &Handlers().down);
    } else {
        FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, &images.up, &Handlers().up);
        FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, complete, &images.down, &Handlers().down);
    }
    SetMenuKeys();
}

void ScreenModulBalancer::SetMenuKeys()
{
    const bool measuring = IsBusy();
    FnKeyBar::SetKey(6, &texts::Moduls.Balancer, m_runWindow && !measuring, nullptr, &Handlers().menu1);
    // The shortcut's text is shown in any case, but the handler is passed only while the shortcut
    // is active and no measurement runs; otherwise the key gets a null handler.
    const bool shortcut = IsShortcutActive(F9_SHORTCUT) && !measuring;
    FnKeyBar::SetKeyText(7, GetShortcutText(F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Menu.BalancerSettings, m_runWindow && !measuring, nullptr, &Handlers().menu3);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !measuring, nullptr, &Handlers().mainMenu);
}

// Each step guards the next: there may be no preview, the preview may have no reader, and the
// reader may have no open record. Only when all three are there does the answer become true.
bool ScreenModulBalancer::PreviewHasRecord() const
{
    const widgets::LayerWndRecPreview* preview = GetRecPreview();
    const widgets::RecPreviewReader* reader = preview != nullptr ? preview->GetReader() : nullptr;
    return reader != nullptr && reader->IsRecordOpen();
}

// Sets the on-screen keys by much the same conditions as SetupKeys uses for the function keys. A
// change to when an operation is allowed has to be made in both, or the two bars offer different
// things.
void ScreenModulBalancer::SetupSoftKeys()
{
    using widgets::BtnKeyboard;
    if (ShowNotifyKeys()) {
        return;
    }
    BtnKeyboard& bar = BtnKeyboard::Main();
    const bool measuring = IsBusy();
    const bool list = GetMenuList() != nullptr || GetTopSelectList() != nullptr;
    // With a menu or a selection list open, the bar is not reset here; its keys are set by the
    // list branches further down.
    if (!list) {
        bar.Reset(1);
    }
    // Keys 5-9: the menus and the way back.
    if (measuring) {
        for (int key = 5; key <= 9; ++key) {
            bar.SetKeyState(key, false, 0);
        }
    } else {
        // Key 5 leads to the balancer menu, so it is enabled for the run window with nothing over
        // it and for the project list. A list lying over the run window leaves the key blank,
        // because the first test fails on the list and the second on the window.
        if (m_runWindow && !list) {
            bar.SetKey(5, nullptr, &texts::Moduls.Balancer, true, 0);
        } else if (GetTopSelectList() != nullptr && !m_runWindow) {
            bar.SetKey(5, nullptr, &texts::Moduls.Balancer, true, 0);
        } else {
            bar.SetKeyLabel(5, nullptr, L"", false, 0);
        }
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKey(7, nullptr, IsProjectOpen() ? &texts::Menu.BalancerSettings : nullptr, IsProjectOpen(), 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
        bar.SetKey(9, nullptr, IsProjectOpen() ? &texts::Menu.CloseProject : &texts::Menu.MainScreen, true, 0);
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
        return;
    }
    widgets::ShowSharedDisplaysText(false);
    BtnKeyboard::RefreshArrowIcons();
    bar.SetKey(BtnKeyboard::CANCEL_KEY, nullptr,
               measuring ? &texts::Buttons.Stop : (IsProjectOpen() ? &texts::Menu.CloseProject : &texts::Menu.MainScreen),
               true, 0);
    // What follows asks about the current run of the open project. Without a run window there is
    // no such run to show, so only a disabled OK key is set.
    if (!m_runWindow) {
        bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Ok, false, 0);
        return;
    }
    const k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    const bool runView = GetViewMode() == 0 && !measuring;
    const bool trial = project.IsTrialRun(run);
    const bool complete = project.IsRunComplete(run);
    bar.SetKey(BtnKeyboard::SHIFT_KEY, nullptr,
               project.IsSliding() ? &texts::Buttons.EditSlidingBlocks : &texts::Buttons.EditTrial,
               runView && (project.IsSliding() || trial), 0);
    bar.SetKey(BtnKeyboard::TAB_KEY, nullptr, &texts::Buttons.EnterDF, runView && trial, 0);
    bar.SetKey(BtnKeyboard::F2_KEY, nullptr, &texts::Buttons.Edit, runView, 0);
    bar.SetKey(BtnKeyboard::OK_KEY, nullptr, &texts::Buttons.Start, runView, 0);
    if (PreviewHasRecord()) {
        bar.SetKey(BtnKeyboard::F3_KEY, nullptr, &texts::SignalSource.Record, GetRecPreview() != nullptr, 0);
    } else {
        bar.SetKey(BtnKeyboard::F3_KEY, nullptr, nullptr, false, 0);
    }
    if (measuring) {
        for (int key : {BtnKeyboard::UP_KEY, BtnKeyboard::DOWN_KEY, BtnKeyboard::LEFT_KEY, BtnKeyboard::RIGHT_KEY}) {
            bar.SetKeyState(key, false, 0);
        }
    } else if (GetViewMode() == 0) {
        bar.SetKeyState(BtnKeyboard::UP_KEY, run > 0, 0);
        bar.SetKeyState(BtnKeyboard::LEFT_KEY, m_state.GetSoloPlane() == 1, 0);
        bar.SetKeyState(BtnKeyboard::RIGHT_KEY, m_state.GetSoloPlane() == 0, 0);
        bar.SetKeyState(BtnKeyboard::DOWN_KEY, complete, 0);
    } else {
        bar.SetKeyState(BtnKeyboard::UP_KEY, true, 0);
        bar.SetKeyState(BtnKeyboard::LEFT_KEY, false, 0);
        bar.SetKeyState(BtnKeyboard::RIGHT_KEY, false, 0);
        bar.SetKeyState(BtnKeyboard::DOWN_KEY, complete, 0);
    }
}

bool ScreenModulBalancer::OnStartKey() { return OnEnterKey(); }

// ---- menus --------------------------------------------------------------------------------------

void ScreenModulBalancer::FillMenu1(widgets::MyListBox& menu)
{
    std::vector<k6120::BalancerMenuRow> rows;
    if (IsProjectOpen()) {
        rows = k6120::BuildOpenProjectMenu(m_state.Project(), m_state.GetCurrentRun(), GetViewMode() == 1);
    } else {
        const widgets::MySelectDlg* list = ProjectList();
        bool anyData = false;
        // The menu has to know whether a chosen project holds run data, so each one is opened in a
        // local object, asked and closed again. A project that does not open counts as having
        // none.
        for (const std::wstring& name : ChosenProjects()) {
            k6120::ProjectBalancer project;
            if (project.Open(m_folder, name) == 0) {
                anyData = anyData || project.HasAnyRunData();
                project.Close();
            }
        }
        rows = k6120::BuildProjectListMenu(list != nullptr ? list->RowCount() : 0, OneSelectedNoMarks(), anyData);
    }
    for (const k6120::BalancerMenuRow& row : rows) {
        menu.AddTextRow(row.text, row.id, row.enabled);
    }
}

void ScreenModulBalancer::FillMenu3(widgets::MyListBox& menu)
{
    if (!IsProjectOpen()) {
        return;
    }
    for (const k6120::BalancerMenuRow& row : k6120::BuildBalancerSettingsMenu()) {
        menu.AddTextRow(row.text, row.id, row.enabled);
    }
}

void ScreenModulBalancer::OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    // The menu is closed before the command runs, since the commands open dialogs of their own or
    // rebuild the list beneath.
    CloseMenu(true);
    if (!IsProjectOpen()) {
        switch (rowId) {
        case k6120::BAL_CMD_NEW: NewProject(); break;
        case k6120::BAL_CMD_COPY: CopyProject(); break;
        case k6120::BAL_CMD_RENAME: RenameProject(); break;
        case k6120::BAL_CMD_DELETE: DeleteProjects(); break;
        case k6120::BAL_CMD_CLEAR: ClearProjects(); break;
        case k6120::BAL_CMD_EXPORT: ExportProjects(); break;
        default: break;
        }
        UpdateKeyBar();
        return;
    }
    switch (rowId) {
    case k6120::BAL_CMD_CSV: {
        // The wait for the disc can end with an empty path; the command then ends without writing
        // a report and without a message from here.
        const std::wstring disc = k6120::WaitForFlashPath();
        if (!disc.empty()) {
            WriteCsvReport(JoinFolder(disc, REPORT_FOLDER));
        }
        break;
    }
    case k6120::BAL_CMD_VECTORS: ShowVectorPicture(false); break;
    case k6120::BAL_CMD_TOTAL_MASS: ShowVectorPicture(true); break;
    case k6120::BAL_CMD_REPORT: {
        const std::wstring disc = k6120::WaitForFlashPath();
        if (!disc.empty()) {
            WriteRtfReport(JoinFolder(disc, REPORT_FOLDER));
        }
        break;
    }
    // The plane is coded in the row id: the base id stands for plane 0 and the base id plus 1 for
    // plane 1. The subtraction gives the plane back, so each of these four base ids needs the next
    // number kept free.
    case k6120::BAL_CMD_SPLIT_ANGLES:
    case k6120::BAL_CMD_SPLIT_ANGLES + 1: EnterSplitAngles(rowId - k6120::BAL_CMD_SPLIT_ANGLES); break;
    case k6120::BAL_CMD_SPLIT_COMPONENTS:
    case k6120::BAL_CMD_SPLIT_COMPONENTS + 1: EnterComponentSplit(rowId - k6120::BAL_CMD_SPLIT_COMPONENTS); break;
    case k6120::BAL_CMD_RESET_ANGLES:
    case k6120::BAL_CMD_RESET_ANGLES + 1:
        // Two missing values take the entered angles back, since an angle of 0 would be a valid
        // entry and could not mean "none".
        m_state.SetComponentAngles(rowId - k6120::BAL_CMD_RESET_ANGLES, k6120::NoValue(), k6120::NoValue());
        RefreshRunView();
        break;
    case k6120::BAL_CMD_RESET_COMPONENTS:
    case k6120::BAL_CMD_RESET_COMPONENTS + 1:
        // The pair 0, 0 is the reset value of the positions. EnterComponentSplit stores the same
        // pair when 1 is typed twice, because it passes each number less one.
        m_state.SetComponentPositions(rowId - k6120::BAL_CMD_RESET_COMPONENTS, 0, 0);
        RefreshRunView();
        break;
    default:
        // The RTF report, the vector pictures and the split entries come with the run window.
        appLog.WriteFormatted(0, L"balancer: command %d not available", rowId);
        break;
    }
    UpdateKeyBar();
}

void ScreenModulBalancer::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    CloseMenu(true);
    if (!IsProjectOpen()) {
        return;
    }
    switch (rowId) {
    case k6120::BAL_CMD_BASIC_SETTINGS: OpenBasicSettings(); break;
    case k6120::BAL_CMD_UNITS_SETTINGS: OpenUnitsSettings(); break;
    case k6120::BAL_CMD_ROTOR_SETTINGS: OpenRotorSettings(); break;
    default: break;
    }
    UpdateKeyBar();
    UpdateTitle();
}

// ---- keys ---------------------------------------------------------------------------------------

bool ScreenModulBalancer::OnBack()
{
    if (IsProjectOpen()) {
        ReturnToProjectList();
        return true;
    }
    return ScreenModul::OnBack();
}

// A shown notice is closed first, and the key does nothing more. In the run view Enter starts a
// measurement; in the result view it is taken without effect; with no run view at all the answer
// is false, so the key counts as not handled.
bool ScreenModulBalancer::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    if (GetViewMode() != 0) {
        return GetViewMode() >= 0;
    }
    StartRunMeasurement();
    UpdateKeyBar();
    return true;
}

// ---- measuring ----------------------------------------------------------------------------------

void ScreenModulBalancer::PrepareModuleModes()
{
    Instrument& instrument = GetInstrument();
    instrument.ResetModulesRunState();
    // The start mode is derived from the project: measuring mode 0 gives 1, and each other mode
    // gives 0. The run state is reset before the modes are set.
    instrument.SetModulesStartMode(k6120::ProjectBalancer::MeasuringModeOf(m_state.Project().GetSettings()) == 0 ? 1 : 0);
    instrument.SetModulesSpeedMode(4);
    instrument.SetModulesPretrigger(0);
}

// The checks that change nothing come first: battery, start conditions, then PrepareRun, which may
// delete later runs. Up to SetEngine a plain return is enough. After it, each early exit calls
// OnMeasurementEnd, which closes the progress display and deletes the engine; a new exit added
// below has to do the same, or the screen keeps an engine that never ran.
void ScreenModulBalancer::StartRunMeasurement()
{
    if (IsBusy() || GetViewMode() != 0) {
        return;
    }
    UpdateTitle();
    if (CheckBatteryLow(true) || !AcqCoreGuiUtils::CheckCanStart()) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    if (!PrepareRun(true)) {
        return;
    }
    std::vector<std::wstring> errors;
    auto engine = std::make_unique<AcqCore>();
    // The engine is still held by the local pointer here. If Init fails, the return destroys it,
    // and the screen never sees it.
    if (!engine->Init(errors, m_state.Project().GetName(), nullptr)) {
        ShowOkBox(texts::Messages.Error, JoinLines(errors));
        return;
    }
    SetEngine(std::move(engine));
    PrepareModuleModes();
    if (!CheckInstrumentIdle()) {
        OnMeasurementEnd();
        return;
    }
    std::vector<k6120::DataBuffer*> buffers;
    // The view is refreshed right after the buffers are prepared, so that the window shows the new
    // state of the run before measuring begins.
    m_state.PrepareMeasurements(buffers);
    RefreshRunView();
    for (k6120::DataBuffer* buffer : buffers) {
        int code = 0;
        std::vector<std::wstring> warnings;
        errors.clear();
        // A warning, or even a refused buffer, does not end the start by itself: the user decides,
        // and any answer but "run" ends it. A refused buffer is simply left out when the user goes
        // on, and the test after the loop catches the case that no module is left with work to do.
        const bool added = GetEngine()->AddMeas(buffer, nullptr, code, errors, warnings);
        if (added && warnings.empty()) {
            continue;
        }
        const int answer = ShowShellBox(added ? texts::Messages.Warning : texts::Messages.Error,
                                        JoinLines(added ? warnings : errors),
                                        static_cast<int>(widgets::MB_RUN_MEAS | widgets::MB_STOP_MEAS));
        if (answer != static_cast<int>(widgets::MB_RUN_MEAS)) {
            OnMeasurementEnd();
            return;
        }
    }
    if (!GetEngine()->AnyModuleBusy()) {
        ShowOkBox(texts::Messages.NoMeasurableGraph, L"");
        OnMeasurementEnd();
        return;
    }
    errors.clear();
    if (!GetEngine()->EndInitialisation(errors, false)) {
        ShowOkBox(texts::Messages.Error, JoinLines(errors));
        OnMeasurementEnd();
        return;
    }
    ConfirmInstrumentMode(false);
    // The progress display is opened before the engine starts, so it is there from the first
    // moment of the run. Its own timer is started only after Start has succeeded.
    std::vector<std::shared_ptr<ModuleProgressSource>> states;
    for (const auto& status : GetEngine()->GetProcessorStates()) {
        states.push_back(MakeStatusProgressSource(status));
    }
    AcqCoreGuiUtils::Open(std::move(states), false, false);
    errors.clear();
    if (!GetEngine()->Start(errors)) {
        ShowOkBox(texts::Messages.Error, JoinLines(errors));
        OnMeasurementEnd();
        return;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->StartTimer(false);
    }
    // Fires every 125 ms, eight times a second. OnTimer uses it to redraw live values and, just as
    // important, to notice that the engine has stopped; without it a finished run would not be
    // stored.
    SetTimer(ENGINE_TIMER, 125);
    UpdateKeyBar();
}

void ScreenModulBalancer::OnTimer(gui::UINT id)
{
    if (id != ENGINE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    if (m_runWindow) {
        m_runWindow->UpdateLive();
    }
    ReloadRecPreview();
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // A stop asked through the progress display (or a full disc) ends the run as STOP does.
        if (progress->IsStopRequested() && GetEngine() != nullptr && GetEngine()->IsRunning()) {
            GetEngine()->StopModules(false, true);
        }
    }
    // The end of a run is found by polling. A stop asked for above or by Esc only tells the
    // modules to stop; this test closes the run once the engine really no longer runs, in this
    // tick or a later one.
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        OnMeasurementEnd();
    }
}

void ScreenModulBalancer::OnMeasurementEnd()
{
    // An engine still at work must not be deleted. The call is dropped, and OnTimer comes back
    // here when the engine has stopped.
    if (GetEngine() != nullptr && GetEngine()->IsRunning()) {
        return;
    }
    RunEndScope ending(*this);
    // A call that is not the first one within the scope returns here, so that the clean-up and the
    // storing below are done once for each run end.
    if (!ending.IsFirst()) {
        return;
    }
    // The timer is stopped before any box can open, so that no further tick finds the run half
    // closed.
    KillTimer(ENGINE_TIMER);
    ReloadRecPreview();
    bool finished = true;
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        // Finish is asked before Close, since the display is gone afterwards. Without a progress
        // display the run counts as finished, and the status text below is not shown.
        finished = progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    DeleteProgressBar();
    DeleteEngine();
    // Without buffers there are no readings to store and no run to check, so only the keys are
    // brought up to date.
    if (m_state.Buffers().empty()) {
        UpdateKeyBar();
        return;
    }
    if (!finished && m_state.HasStatusError()) {
        ShowOkBox(m_state.GetStatusText(), L"");
    }
    // Storing comes before CheckRun, which judges the run by what the project now holds. A failure
    // to store is shown, but the run is checked all the same.
    if (const int code = m_state.StoreRunReadings(); code != 0) {
        ShowOkBox(texts::Messages.Error, k6120::FileErrorText(code));
    }
    // Released before CheckRun, so that the checks and boxes that follow no longer count as part
    // of the run's end.
    ending.Release();
    CheckRun(false);
    if (m_state.Project().IsTrialRun(m_state.GetCurrentRun())) {
        // Set only after CheckRun. CheckRun refreshes the view, and a refresh shows pending
        // instructions; set earlier, they could appear before the errors of the run, or for a run
        // that the user then cancels.
        m_trialInstructionPending = true;
    }
    ShowTrialWeightInstructions();
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

bool ScreenModulBalancer::OnF2Key()
{
    if (GetViewMode() == 0 && !IsBusy()) {
        EditRunValues();
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulBalancer::OnF3Key()
{
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->SetMode(!preview->IsShown(), preview->AreKeysOn());
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulBalancer::OnTabKey()
{
    if (GetViewMode() == 0 && !IsBusy() && m_state.Project().IsTrialRun(m_state.GetCurrentRun())) {
        EnterDynamicFactors();
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulBalancer::OnF10Key()
{
    if (GetViewMode() != 0 || IsBusy()) {
        return true;
    }
    if (m_state.Project().IsSliding()) {
        EnterSlidingBlockAngles();
    } else if (m_state.Project().IsTrialRun(m_state.GetCurrentRun())) {
        EnterTrialWeight();
    }
    UpdateKeyBar();
    return true;
}

bool ScreenModulBalancer::OnEscapeKey()
{
    // While measuring, Esc only asks for the stop and the project stays open. When nothing runs
    // any more, the same key goes back to the project list.
    if (IsBusy()) {
        if (GetEngine() != nullptr) {
            GetEngine()->StopModules(false, true);
        }
    } else {
        ReturnToProjectList();
    }
    return true;
}

bool ScreenModulBalancer::OnArrowKey(int code)
{
    if (!IsProjectOpen()) {
        return false;
    }
    // A shown preview takes the arrows before the runs do: up and down change the channel, left
    // and right scroll by one step. To move between runs the preview has to be hidden first.
    if (widgets::LayerWndRecPreview* preview = GetRecPreview(); preview != nullptr && preview->IsShown()) {
        switch (code) {
        case gui::VK_DOWN: preview->NextChannel(); break;
        case gui::VK_UP: preview->PreviousChannel(); break;
        case gui::VK_RIGHT: preview->ScrollForward(1); break;
        case gui::VK_LEFT: preview->ScrollBack(1); break;
        default: break;
        }
        return false;
    }
    // A view mode of 0 or more is taken to mean that the run window exists; the cases below use
    // m_runWindow without testing it.
    if (GetViewMode() < 0) {
        return false;
    }
    const k6120::ProjectBalancer& project = m_state.Project();
    switch (code) {
    case gui::VK_DOWN:
        // An incomplete run holds the user back without a message, in line with the disabled Down
        // key. The message about no more runs is kept for a complete run that has no view after
        // it.
        if (!project.IsRunComplete(m_state.GetCurrentRun())) {
            break;
        }
        if (m_runWindow->NextView()) {
            // Only errors are checked when stepping forward. With the warnings included, each pass
            // through the runs would raise their box again, and its Cancel button clears the run.
            CheckRun(true);
        } else {
            ShowOkBox(texts::BalancerError.NoMoreRuns, L"");
        }
        break;
    case gui::VK_UP:
        if (m_runWindow->PreviousView()) {
            RefreshRunView();
        }
        break;
    // With one channel for two planes the window switches the measured plane (run view only)
    // and redraws both columns: the other one disabled with its initial picture greyed.
    case gui::VK_RIGHT: m_runWindow->SelectSecondPlane(); break;
    case gui::VK_LEFT: m_runWindow->SelectFirstPlane(); break;
    default: return false;
    }
    UpdateTitle();
    UpdateKeyBar();
    return true;
}

void ScreenModulBalancer::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    if (listId != PROJECT_LIST_ID) {
        ScreenModul::OnBaseListChosen(code, listId, rowId, rowText);
        return;
    }
    if (code == widgets::MyCellBox::CODE_ACTIVATE || code == widgets::MyCellBox::CODE_RIGHT_EDGE) {
        CloseOpenProject();
        // The list is closed only after the project has opened, so a failure does not leave an
        // empty screen. If nothing is open afterwards, the list is built again with the chosen
        // name selected.
        if (OpenProject(rowText)) {
            CloseBaseList(true);
            EnterProject();
        } else if (!IsProjectOpen()) {
            ShowProjectList();
            SelectProject(rowText);
        }
        UpdateKeyBar();
    } else if (code == widgets::MyCellBox::CODE_CANCEL) {
        LeaveToHome();
    }
}

// ---- project list -------------------------------------------------------------------------------

widgets::MySelectDlg* ScreenModulBalancer::ProjectList() const
{
    widgets::MySelectDlg* list = GetBaseList();
    // Answers null unless the base list is live and carries PROJECT_LIST_ID, so callers cannot
    // take another list for the project list. Each caller tests the result or relies on a check
    // made just before.
    return list != nullptr && list->IsLive() && static_cast<int>(list->Id()) == PROJECT_LIST_ID ? list : nullptr;
}

// Marks go before the selection: with two rows marked and a third one selected, the two marked
// names are returned. The selected row counts only when nothing is marked, and with neither the
// result is empty.
std::vector<std::wstring> ScreenModulBalancer::ChosenProjects() const
{
    std::vector<std::wstring> names;
    const widgets::MySelectDlg* list = ProjectList();
    if (list == nullptr) {
        return names;
    }
    int first = 0;
    list->GetMarkedTexts(names, first);
    if (names.empty() && list->GetSelectedIndex() >= 0) {
        names.push_back(list->GetSelectedTextCopy());
    }
    return names;
}

// Copying and renaming need exactly one project. One mark is enough to make this false, even when
// it is on the selected row, because marks stand for an operation on several projects.
bool ScreenModulBalancer::OneSelectedNoMarks() const
{
    const widgets::MySelectDlg* list = ProjectList();
    if (list == nullptr || list->GetSelectedIndex() < 0) {
        return false;
    }
    for (int i = 0; i < list->GetCellCount(); ++i) {
        if (const widgets::MyCell* cell = list->GetCell(i); cell != nullptr && cell->IsMarked()) {
            return false;
        }
    }
    return true;
}

void ScreenModulBalancer::ShowProjectList()
{
    // The list stands for "no project open": the menus choose their commands by IsProjectOpen, so
    // an open project has to be closed before the list appears.
    CloseOpenProject();
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    if (!ShowBaseList(PROJECT_LIST_ID) || ProjectList() == nullptr) {
        appLog.WriteFormatted(0, L"ScreenModulBalancer::ShowProjectList: no list window");
        return;
    }
    widgets::MySelectDlg* list = ProjectList();
    list->BringToTop();
    list->title = texts::MenuProject.ProjectList;
    list->SetMultiSelect(true);
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Menu.MainScreen;
    list->rightAllowed = true;
    list->f8Label = texts::Moduls.Balancer;
    std::vector<std::wstring> names;
    for (k6120::DirIterator entries(m_folder); entries.Next();) {
        // A project is one file (older copies may be folders); hidden and half-written files are none.
        const std::wstring& name = entries.Name();
        // NAME_EXCLUDED contains the dot, so a name entered through EnterName cannot begin with
        // one or end in one of these suffixes, and the filter does not hide a project made that
        // way.
        if ((entries.IsFile() || entries.IsDir()) && !name.empty() && name[0] != L'.' &&
            !name.ends_with(L".part") && !name.ends_with(L".tmp") && !name.ends_with(L".backup") &&
            !name.ends_with(L".err")) {
            names.push_back(name);
        }
    }
    // This is plain string order by character code: capitals come before small letters, and
    // "Balancer10" comes before "Balancer2".
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names) {
        list->AddRow(name, FolderTimeText(JoinFolder(m_folder, name)));
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateHeader();
    UpdateKeyBar();
}

void ScreenModulBalancer::SelectProject(const std::wstring& name)
{
    if (widgets::MySelectDlg* list = ProjectList()) {
        list->SelectByText(name);
        RefreshTopList();
    }
}

// Asks until a name is accepted or the dialog is left; true means that make has done its work. The
// code steers the loop: 0 ends it, a positive code is shown as a file error and the question comes
// again, and a negative one asks again without a box, because the reason has been shown already,
// as with the -1 of RenameProject.
bool ScreenModulBalancer::EnterName(std::wstring proposal, const std::function<int(const std::wstring&)>& make)
{
    for (;;) {
        widgets::CTextEditDlg entry(texts::Messages.EnterNewName, proposal, 0, std::wstring(NAME_EXCLUDED));
        if (entry.DoModal() != 1) {
            return false;
        }
        // The typed text becomes the next proposal, so a refused name can be corrected instead of
        // typed anew.
        proposal = entry.GetText();
        int code = CheckAnalyserName(proposal, NAME_MAX_BYTES);
        if (code == 0) {
            code = make(proposal);
        }
        if (code == 0) {
            return true;
        }
        if (code > 0) {
            ShowOkBox(k6120::FileErrorText(code), L"");
        }
    }
}

void ScreenModulBalancer::CopyToDisc(const std::vector<std::wstring>& names)
{
    if (UsesInstrumentDisc() && !names.empty()) {
        k6120::CopyToFlash(APP_FOLDER, m_folder, names);
    }
}

void ScreenModulBalancer::NewProject()
{
    std::wstring created;
    const bool made = EnterName(MakeNumberedName(m_folder, texts::Moduls.Balancer), [&](const std::wstring& name) {
        BalancerSettings settings;
        globals.GetBalancerSettings(settings);
        const int code = k6120::CreateBalancerProject(m_folder, name, settings);
        // The lambda may run several times, once for each name tried. Only the name that succeeded
        // is kept, and it is the one copied to the disc and selected below.
        if (code == 0) {
            created = name;
        }
        return code;
    });
    if (made) {
        CopyToDisc({created});
        ShowProjectList();
        SelectProject(created);
    }
}

void ScreenModulBalancer::CopyProject()
{
    if (!OneSelectedNoMarks()) {
        return;
    }
    // Taken as a copy before ShowProjectList rebuilds the rows. The proposal is built on it: for
    // "Fan" the base is "Fan_copy", which MakeNumberedName turns into the proposed name.
    const std::wstring source = ProjectList()->GetSelectedTextCopy();
    std::wstring created;
    const bool made = EnterName(MakeNumberedName(m_folder, source + L"_copy"), [&](const std::wstring& name) {
        const int code = k6120::CopyBalancerProject(m_folder, name, source);
        if (code == 0) {
            created = name;
        }
        return code;
    });
    if (made) {
        CopyToDisc({created});
        ShowProjectList();
        SelectProject(created);
    }
}

void ScreenModulBalancer::RenameProject()
{
    if (!OneSelectedNoMarks()) {
        return;
    }
    const std::wstring old = ProjectList()->GetSelectedTextCopy();
    std::wstring renamed;
    const bool done = EnterName(old, [&](const std::wstring& name) {
        // An unchanged name counts as success without touching any file. Since renamed then equals
        // old, the list is not rebuilt either.
        if (name == old) {
            renamed = old;
            return 0;
        }
        // The work folder is renamed first and the disc second. Only in this order can a refusal
        // by the disc be undone by a move back within the work folder, which keeps both under one
        // name.
        int code = Tools::MoveProjectFolder(m_folder, name, old);
        if (code != 0) {
            return code;
        }
        if (UsesInstrumentDisc() && !k6120::RenameOnFlash(APP_FOLDER, old, name)) {
            // The disc keeps the old name: so does the work folder (RenameOnFlash showed why).
            Tools::MoveProjectFolder(m_folder, old, name);
            // A negative code makes EnterName ask again without an error box of its own.
            return -1;
        }
        renamed = name;
        return 0;
    });
    if (done && renamed != old) {
        ShowProjectList();
        SelectProject(renamed);
    }
}

void ScreenModulBalancer::DeleteProjects()
{
    const std::vector<std::wstring> names = ChosenProjects();
    if (names.empty()) {
        return;
    }
    const std::wstring question =
        names.size() == 1 ? utils::Format(L"%s %s?", texts::Messages.Delete, names.front())
                          : utils::Format(std::wstring_view(texts::Messages.DeleteItems), static_cast<int>(names.size()));
    if (!::AskYesNo(question)) {
        return;
    }
    // The index is read before the list is rebuilt and is used to select a row near the deleted
    // one. When the last of five rows, index 4, is deleted, rows 0 to 3 remain and 4 is brought
    // back to 3. With marks but no selection the index may be negative, and the max below makes it
    // 0.
    const int index = ProjectList()->GetSelectedIndex();
    // The disc folder's name is passed only when the disc takes part; nullopt stands for deleting
    // in the work folder alone.
    k6120::DeleteOnFlash(UsesInstrumentDisc() ? std::optional<std::wstring_view>(APP_FOLDER) : std::nullopt, m_folder,
                         names);
    ShowProjectList();
    if (widgets::MySelectDlg* list = ProjectList(); list != nullptr && list->RowCount() > 0) {
        list->SelectClamped(std::max(index, 0));
        RefreshTopList();
    }
}

void ScreenModulBalancer::ClearProjects()
{
    const std::vector<std::wstring> names = ChosenProjects();
    if (names.empty()) {
        return;
    }
    const std::wstring question =
        names.size() == 1 ? utils::Format(L"%s %s?", texts::Messages.Clear, names.front())
                          : utils::Format(std::wstring_view(texts::Messages.ClearItems), static_cast<int>(names.size()));
    if (!::AskYesNo(question)) {
        return;
    }
    const std::wstring selected = ProjectList()->GetSelectedTextCopy();
    {
        widgets::NotifyWndGuard notice(texts::Messages.Clearing);
        for (const std::wstring& name : names) {
            k6120::ProjectBalancer project;
            int code = project.Open(m_folder, name);
            // Only a project that opened is cleared, saved and closed. The first failure, from
            // opening or saving, is shown with the project's name and ends the loop; the projects
            // before it stay cleared.
            if (code == 0) {
                project.ClearRuns();
                code = project.Save();
                project.Close();
            }
            if (code != 0) {
                ShowOkBox(texts::Messages.CannotClearItem, name + L": " + k6120::FileErrorText(code));
                break;
            }
        }
    }
    // Runs after a failure too and takes all the chosen names, so that projects cleared before the
    // failure reach the disc as well.
    CopyToDisc(names);
    ShowProjectList();
    SelectProject(selected);
}

// Export goes by the marks alone. The selected row does not count here as it does in
// ChosenProjects, and without marks nothing is copied.
void ScreenModulBalancer::ExportProjects()
{
    std::vector<std::wstring> names;
    int first = 0;
    if (const widgets::MySelectDlg* list = ProjectList()) {
        list->GetMarkedTexts(names, first);
    }
    if (!names.empty()) {
        k6120::CopyToFlash(APP_FOLDER, m_folder, names);
    }
}

// ---- open and close -----------------------------------------------------------------------------

bool ScreenModulBalancer::OpenProject(const std::wstring& name)
{
    // Instructions still waiting from the project before must not show up in this one.
    m_trialInstructionPending = false;
    bool oldFormat = false;
    std::vector<std::wstring> errors;
    bool opened = false;
    {
        // The guard lives only in this block, so the loading notice is gone before a question or
        // an error box opens below.
        widgets::NotifyWndGuard notice(texts::Messages.Loading);
        opened = m_state.OpenProject(m_folder, name, oldFormat, &errors);
    }
    if (opened) {
        appLog.WriteFormatted(0, L"project \"%s\" opened", name);
        return true;
    }
    if (oldFormat) {
        // Converted but not opened: the user opens the converted project from the list.
        if (::AskYesNo(texts::Messages.Convert)) {
            ConvertOldProject(name);
            ShowProjectList();
            SelectProject(name);
        }
        return false;
    }
    ShowOkBox(texts::Messages.CannotOpen, JoinLines(errors));
    return false;
}

// Returns 0 when the project was converted, OLD_PROJECT_CANCELLED when the user stopped it, and a
// conversion error otherwise. A hook that is set replaces all this, and its code is returned
// unchanged.
int ScreenModulBalancer::ConvertOldProject(const std::wstring& name)
{
    if (const auto convert = OldBalancerConversion().Get()) {
        return convert(m_folder, name);
    }
    // The dialog shows the job's error itself.
    widgets::GuiLongProcessDlg dialog;
    // The job holds the address of the dialog, so the dialog is declared first and is destroyed
    // last.
    k6120::BalancerConverter job(m_folder, name, &dialog);
    dialog.SetText(texts::Messages.Converting, &job);
    dialog.DoModal();
    // The abort is tested before the error, so that a cancelled conversion is not reported as a
    // failed one.
    if (dialog.IsUserAbort()) {
        return OLD_PROJECT_CANCELLED;
    }
    return dialog.GetError() ? k6120::FileErrorCode::Conversion : 0;
}

void ScreenModulBalancer::EnterProject()
{
    // The sign comes from the global setting, not from the project, and is set before any run is
    // shown. PrepareRun compares the project's own convention with the same setting before a run
    // may change.
    m_state.SetPhaseSign(globals.anglesCounting);
    // A project without runs, such as a new one, begins with its basic settings. OpenBasicSettings
    // opens the run window itself, whether the dialog is confirmed or cancelled, so the rest of
    // this method is skipped.
    if (m_state.Project().GetRunCount() == 0) {
        OpenBasicSettings();
        return;
    }
    m_state.GoToFirstRun();
    OpenRunWindow();
    CheckRun(false);
}

void ScreenModulBalancer::OpenRunWindow()
{
    widgets::NotifyWndGuard notice(texts::Messages.LoadingBitmaps);
    m_runWindow.reset();
    DestroyRecPreview();
    // Brought up to date before the window is made, because the window reads the state while it is
    // built. The old window and the preview are gone by now, so nothing draws from the state in
    // between.
    m_state.UpdateSoloPlane();
    m_runWindow = std::make_unique<BalancerMeasWnd>(&m_state);
    m_runWindow->Create(this, GetWorkRect(), 0);
    // With a record playing, its preview strip goes above the runs.
    PlaceGraph(m_runWindow.get(), GetWorkRect());
    m_runWindow->Refresh();
    UpdateTitle();
    // Comes last, so that a box with instructions opens over a finished window.
    ShowTrialWeightInstructions();
}

void ScreenModulBalancer::ApplyGlobalSettings()
{
    if (!IsProjectOpen()) {
        return;
    }
    m_state.SetPhaseSign(globals.anglesCounting);
    if (!m_runWindow) {
        return;
    }
    // The view mode is read before the window is destroyed and handed to the new one, so a change
    // of global settings leaves the user in the run or the result view as before.
    const int viewMode = m_runWindow->GetViewMode();
    m_runWindow.reset();
    m_runWindow = std::make_unique<BalancerMeasWnd>(&m_state);
    m_runWindow->Create(this, GetWorkRect(), viewMode);
    RelayoutViews();
    m_runWindow->Refresh();
}

void ScreenModulBalancer::RelayoutViews()
{
    if (m_runWindow) {
        PlaceGraphAndRedraw(m_runWindow.get(), GetWorkRect());
    }
}

void ScreenModulBalancer::OnGlobalsChanged()
{
    ApplyGlobalSettings();
    UpdateTitle();
    UpdateKeyBar();
}

void ScreenModulBalancer::OnSourceChanged()
{
    // Another signal source may bring or take the record preview above the runs.
    RelayoutViews();
    ReloadRecPreview();
    UpdateKeyBar();
}

void ScreenModulBalancer::OnSize(int cx, int cy)
{
    ScreenModul::OnSize(cx, cy);
    // A width or height of zero leaves no room to lay anything out, so the views stay as they are
    // until a real size arrives.
    if (cx > 0 && cy > 0) {
        RelayoutViews();
    }
}

void ScreenModulBalancer::CloseOpenProject()
{
    // A run cut short by the close: its progress display and the timer that polls it go with the
    // engine, or the next screen inherits them.
    DeleteProgressBar();
    AcqCoreGuiUtils::Close();
    KillTimer(ENGINE_TIMER);
    DeleteEngine();
    CloseMenu(false);
    // The window works on m_state through a pointer, so it has to be gone before the state is
    // closed below. The same steps are also taken with no project open, where they find nothing to
    // do.
    m_runWindow.reset();
    DestroyRecPreview();
    if (IsProjectOpen()) {
        // The name and the modified mark are read before Close ends the project. A changed project
        // is copied to the disc only after closing, so that the copy is not taken from a file
        // still in use; an unchanged one is not copied.
        const std::wstring name = m_state.Project().GetName();
        const bool modified = m_state.IsModified();
        m_state.Close();
        if (modified) {
            CopyToDisc({name});
        }
    }
    UpdateKeyBar();
}

void ScreenModulBalancer::ReturnToProjectList()
{
    if (!IsProjectOpen()) {
        return;
    }
    // Kept as a copy because the project is closed before the list can select it.
    const std::wstring name = m_state.Project().GetName();
    CloseOpenProject();
    ShowProjectList();
    SelectProject(name);
    UpdateTitle();
}

// ---- settings -----------------------------------------------------------------------------------

void ScreenModulBalancer::OpenBasicSettings()
{
    if (!IsProjectOpen()) {
        return;
    }
    SetScreenTitle(texts::MenuBalancerSettings.BasicSettings);
    UpdateHeader();
    // The rotor animations stand still while the dialog is over them.
    StopRunPictures();
    BalBasicDialog dialog;
    const std::vector<k6120::BalancerPlane>& table = m_state.Project().GetPlaneTable();
    std::vector<BalPointChannel> points;
    // Each plane goes into the dialog as a pair and comes back the same way after OK. The casts
    // undo each other: an assignment of -1 travels as 4294967295 and is -1 again on return, so a
    // special negative value is not lost.
    for (const k6120::BalancerPlane& plane : table) {
        points.push_back({static_cast<std::uint32_t>(plane.assigned), plane.point});
    }
    dialog.SetSettings(m_state.Project().GetSettings(), points.data(), static_cast<int>(points.size()));
    if (dialog.DoModal()) {
        std::vector<k6120::BalancerPlane> planes;
        for (int p = 0; p < dialog.GetPlaneCount(); ++p) {
            const BalPointChannel& point = dialog.GetPointChannels()[static_cast<std::size_t>(p)];
            planes.push_back({static_cast<std::int32_t>(point.value), point.channel});
        }
        ApplySettings(dialog.GetSettings(), &planes);
    }
    // Reached without a run window when the dialog was cancelled on a new project, or when the
    // settings were not taken. An open project needs a window in either case; if ApplySettings has
    // opened one already, the view mode is 0 or more and this is skipped.
    if (GetViewMode() < 0 && IsProjectOpen()) {
        m_state.GoToFirstRun();
        OpenRunWindow();
    }
    RestartRunPictures();
    SetScreenTitle({});
    UpdateTitle();
    UpdateKeyBar();
}

void ScreenModulBalancer::OpenUnitsSettings()
{
    if (!IsProjectOpen()) {
        return;
    }
    SetScreenTitle(texts::MenuBalancerSettings.UnitsSettings);
    UpdateHeader();
    // The rotor animations stand still while the dialog is over them.
    StopRunPictures();
    BalUnitsDialog dialog;
    dialog.SetSettings(m_state.Project().GetSettings());
    if (dialog.DoModal()) {
        ApplySettings(dialog.GetSettings(), nullptr);
    }
    RestartRunPictures();
    SetScreenTitle({});
    UpdateTitle();
}

void ScreenModulBalancer::OpenRotorSettings()
{
    if (!IsProjectOpen()) {
        return;
    }
    SetScreenTitle(texts::MenuBalancerSettings.RotorSettings);
    UpdateHeader();
    // The rotor animations stand still while the dialog is over them.
    StopRunPictures();
    BalRotorDialog dialog;
    // The project is shown to the dialog first, and only if that is accepted does the dialog open.
    // If either step says no, the settings stay as they are.
    if (dialog.SetSettingsOrOfferReset(m_state.Project()) && dialog.DoModal()) {
        ApplySettings(dialog.GetSettings(), nullptr);
    }
    RestartRunPictures();
    SetScreenTitle({});
    UpdateTitle();
}

void ScreenModulBalancer::StopRunPictures()
{
    if (m_runWindow) {
        m_runWindow->StopPictures();
    }
}

void ScreenModulBalancer::RestartRunPictures()
{
    if (m_runWindow) {
        m_runWindow->RestartPictures();
    }
}

bool ScreenModulBalancer::ApplySettings(const BalancerSettings& settings, const std::vector<k6120::BalancerPlane>* planes)
{
    if (!IsProjectOpen()) {
        return false;
    }
    // A reference into the project, not a copy: it shows the old values only until
    // m_state.ApplySettings runs, so the units have to be compared before that.
    const BalancerSettings& old = m_state.Project().GetSettings();
    const bool unitsChanged = settings.vibrationUnit != old.vibrationUnit || settings.speedUnit != old.speedUnit ||
                              settings.trialMassUnit != old.trialMassUnit || settings.rotorMassUnit != old.rotorMassUnit ||
                              settings.lengthUnit != old.lengthUnit || settings.unbalanceUnit != old.unbalanceUnit;
    if (unitsChanged) {
        // The units of this project become those of new projects.
        globals.balancerUnits.amplitude = settings.vibrationUnit;
        globals.balancerUnits.speed = settings.speedUnit;
        globals.balancerUnits.mass = settings.trialMassUnit;
        globals.balancerUnits.rotorMass = settings.rotorMassUnit;
        globals.balancerUnits.radius = settings.lengthUnit;
        globals.balancerUnits.unbalance = settings.unbalanceUnit;
        instrumentConfig.SaveBalancer();
    }
    const k6120::SettingsChangeEffect effect = k6120::ExamineSettingsChange(m_state.Project(), settings);
    if (effect.invalidatesAll) {
        if (effect.askDeleteAll && !::AskYesNo(texts::Balancer.DeleteAll)) {
            return false;
        }
        // When all runs become invalid, the preview and the window are destroyed before the state
        // changes beneath them. The view mode is then below 0, and the end of this method opens a
        // new window on the first run. The question comes before this, so a refusal leaves the
        // window standing.
        DestroyRecPreview();
        m_runWindow.reset();
        if (!m_state.ApplySettings(settings, planes)) {
            return false;
        }
    } else {
        if (effect.invalidatedHasData) {
            if (effect.askDeleteAfterTrial &&
                !::AskYesNo(texts::Balancer.DeleteRunsAfterTrialRunQuestion)) {
                return false;
            }
            // The runs after the trial run are about to go, so the instructions for its weight are
            // due once more.
            m_trialInstructionPending = true;
        }
        // Read before the settings are applied, because applying them may already change the
        // current run.
        const int currentBefore = m_state.GetCurrentRun();
        if (!m_state.ApplySettings(settings, planes)) {
            return false;
        }
        if (effect.firstInvalidated >= 0 && effect.firstInvalidated < currentBefore) {
            // Goes back to the first run that is no longer valid. If run 4 is still current and
            // run 2 is the first invalid one, PreviousRun is called twice; its false answer ends
            // the loop when there is no way back.
            while (m_state.GetCurrentRun() > effect.firstInvalidated && m_state.PreviousRun()) {
            }
            if (m_runWindow) {
                // The window follows the run just reached: the result view if that run has a
                // correction to show, otherwise the run view.
                m_runWindow->SetViewMode(m_state.Project().HasCorrection(m_state.GetCurrentRun()) ? 1 : 0);
            }
        }
    }
    if (GetViewMode() >= 0) {
        RefreshRunView();
    } else {
        m_state.GoToFirstRun();
        OpenRunWindow();
    }
    return true;
}

// ---- runs ---------------------------------------------------------------------------------------

void ScreenModulBalancer::RefreshRunView()
{
    if (m_runWindow) {
        m_runWindow->Refresh();
    }
    UpdateTitle();
    // Instructions can wait for a particular view, so each refresh tries them again; that is how
    // they appear when the user moves on to the result.
    ShowTrialWeightInstructions();
}

// Shows the state of the current run. Errors go first, and if there are any, the warnings are not
// looked at. Warnings are read only when errorsOnly is false, and Cancel on their box clears the
// run and saves the project, so callers have to expect an emptied run afterwards.
void ScreenModulBalancer::CheckRun(bool errorsOnly)
{
    RefreshRunView();
    const k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    std::vector<std::wstring> lines;
    bool clean = true;
    for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
        // The call stands to the left of && so that it is made for every plane. The other way
        // round, the first plane with an error would stop the calls, and the texts of the planes
        // after it would be missing from the box.
        clean = k6120::AppendRunFlagTexts(project, run, project.GetRunFlags(run, plane), plane, lines, false) && clean;
    }
    if (!clean) {
        ShowOkBox(texts::Balancer.Error, JoinLines(lines));
        return;
    }
    if (errorsOnly) {
        return;
    }
    lines.clear();
    for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
        clean = k6120::AppendRunFlagTexts(project, run, project.GetRunWarnings(run, plane), plane, lines, true) && clean;
    }
    if (clean) {
        return;
    }
    const int buttons = static_cast<int>(widgets::MB_CONTINUE | widgets::MB_CANCEL);
    if (ShowShellBox(texts::Balancer.Warning, JoinLines(lines), buttons) == static_cast<int>(widgets::MB_CANCEL)) {
        m_state.ClearRun(false);
        m_state.Project().Save();
        RefreshRunView();
    }
}

void ScreenModulBalancer::ShowTrialWeightInstructions()
{
    if (!m_trialInstructionPending) {
        return;
    }
    const k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    // The instructions make sense only for a complete trial run whose successor is still empty. In
    // any other state the request is dropped, not postponed.
    const bool applies = !project.IsSliding() && project.IsTrialRun(run) && project.IsRunComplete(run) &&
                         !project.RunHasData(run + 1);
    if (!applies) {
        m_trialInstructionPending = false;
        return;
    }
    // After the last trial run the instructions go with the result, after an earlier one with the run.
    const int wantedView = run == project.GetPlaneCount() ? 1 : 0;
    if (GetViewMode() != wantedView) {
        // The request stays pending here. The next refresh in the wanted view brings the
        // instructions up.
        return;
    }
    // Cleared before a box opens, so that a refresh while the box is on screen does not show the
    // same instructions again.
    m_trialInstructionPending = false;
    const k6120::TrialInstruction instruction = k6120::BuildTrialInstruction(project, run);
    if (instruction.ask) {
        m_state.SetKeepTrialWeight(::AskYesNo(instruction.question));
        return;
    }
    if (!instruction.lines.empty()) {
        ShowOkBox(JoinLines(instruction.lines), L"");
    }
}

// The gate before a run is measured or typed. True means that the angle convention matches, the
// sliding blocks are filled in, the trial weight is known where it is asked for, and the user
// agrees to lose later runs. Where something is missing, its entry is opened at once, but the
// answer is still false: the user starts again when the entry is done.
bool ScreenModulBalancer::PrepareRun(bool forMeasuring)
{
    k6120::ProjectBalancer& project = m_state.Project();
    m_state.SetPhaseSign(globals.anglesCounting);
    if (k6120::ProjectBalancer::AngleConventionOf(project.GetSettings()) != globals.anglesCounting) {
        ShowOkBox(texts::Balancer.Error,
                  SafeText(texts::GlobalDlg.AnglesCountingError, texts::MenuGlobals.GlobalSettings,
                           texts::GlobalDlg.AnglesCounting));
        return false;
    }
    const int run = m_state.GetCurrentRun();
    if (project.IsSliding()) {
        for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
            if (!project.AreSlidingBlocksComplete(run, plane)) {
                ShowOkBox(texts::Balancer.EnterSlidingBlocksAngles, L"");
                EnterSlidingBlockAngles();
                return false;
            }
        }
    }
    // Trial run n uses the trial weight with index n - 1, so run 1 needs weight 0 and run 2 weight
    // 1. EnterDynamicFactors passes false for forMeasuring and so gets by without a defined trial
    // weight.
    if (forMeasuring && project.IsTrialRun(run) && !project.IsTrialWeightDefined(run - 1)) {
        if (project.IsSliding()) {
            ShowOkBox(texts::Balancer.ChangeSomeSlidingBlocksPositions, L"");
            EnterSlidingBlockAngles();
        } else {
            ShowOkBox(texts::BalancerError.TrialNotDefined, L"");
            EnterTrialWeight();
        }
        return false;
    }
    // The question appears only when the next run has data to lose. The later runs are dropped in
    // either case, since they would rest on readings that are about to be replaced.
    if (project.RunHasData(run + 1) && !::AskYesNo(texts::Balancer.DeleteNext)) {
        return false;
    }
    m_state.DeleteFollowingRuns();
    project.Save();
    return true;
}

void ScreenModulBalancer::EnterTrialWeight()
{
    if (!m_runWindow) {
        return;
    }
    k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    if ((project.RunHasData(run) || project.RunHasData(run + 1)) && !::AskYesNo(texts::Balancer.DeleteNext)) {
        return;
    }
    // These stay done when the entry is cancelled.
    m_state.DeleteFollowingRuns();
    m_state.ClearRun(true);
    project.Save();
    // The rows take over the cleared state of the run first, because the recommended weight and
    // the starting texts of the entries below are read from them.
    m_runWindow->Refresh();
    BalancerMeasWnd& window = *m_runWindow;
    const std::wstring heading = window.HeadingText();
    std::wstring description = window.RecommendedRow().GetCaption(false) + L" " +
                               window.RecommendedRow().ValueField().Text() + L" " +
                               window.RecommendedRow().UnitLabel().GetStoredText();
    // The three parts are joined with blanks, so an empty caption or unit leaves a blank at an
    // end. Only the ends are trimmed; blanks inside the text stay.
    while (!description.empty() && description.back() == L' ') {
        description.pop_back();
    }
    while (!description.empty() && description.front() == L' ') {
        description.erase(description.begin());
    }
    const k6120::BalancerSettings& s = project.GetSettings();
    // Both entries write only into the rows of the window. Cancelling either one returns before
    // ApplyTrialWeight, so a mass without its position never reaches the project.
    if (!EditDoubleValue(window.MassRow(), k6120::ProjectBalancer::GetMassLimits(s.trialMassUnit), heading,
                         description)) {
        return;
    }
    // A plane with components takes the component number of the trial weight, else its angle.
    const bool components = window.TrialComponentCount() > 0;
    if (components ? !EditIntValue(window.PositionRow(), project.GetComponentLimits(m_state.GetCurrentRun() - 1),
                                   heading, description)
                   : !EditDoubleValue(window.PositionRow(), k6120::ProjectBalancer::GetAngleLimits(), heading,
                                      description)) {
        return;
    }
    window.ApplyTrialWeight();
    CheckRun(false);
    RefreshRunView();
}

void ScreenModulBalancer::EnterSlidingBlockAngles()
{
    if (!m_runWindow) {
        return;
    }
    k6120::ProjectBalancer& project = m_state.Project();
    const int run = m_state.GetCurrentRun();
    const bool trial = project.IsTrialRun(run);
    // Blocks moved in a trial run take the place of a trial weight, so the readings of that run
    // become invalid along with the later ones. In other runs only the later runs are at stake.
    if ((project.RunHasData(run + 1) || (trial && project.RunHasData(run))) && !::AskYesNo(texts::Balancer.DeleteNext)) {
        return;
    }
    m_state.DeleteFollowingRuns();
    if (trial) {
        m_state.ClearRun(false);
    }
    project.Save();
    // The rows show the run's angles now; each entry starts from its row.
    m_runWindow->Refresh();
    BalancerMeasWnd& window = *m_runWindow;
    const std::size_t blocks = k6120::ProjectBalancer::SlidingBlocksOf(project.GetSettings());
    bool entered = false;
    for (int plane = 0; plane < window.PlaneCount(); ++plane) {
        const std::wstring heading = PointHeading(plane, window.PlaneCount());
        BalancerPlanePanel& panel = window.Plane(plane);
        // The smaller of the two numbers is used, so the loop does not run past the rows of the
        // panel when the settings name more blocks than it has.
        for (std::size_t block = 0; block < std::min(blocks, panel.slidingRows.size()); ++block) {
            // A cancel ends this plane's entries; the next plane follows.
            if (!EditDoubleValue(panel.slidingRows[block],
                                 k6120::ProjectBalancer::GetAngleLimits(), heading, L"")) {
                break;
            }
            entered = true;
        }
    }
    // With nothing typed for any plane there is nothing to apply, and the rows still show what the
    // refresh put there.
    if (!entered) {
        return;
    }
    BalancerMeasWnd::ApplyErrors errors;
    window.ApplySlidingBlocks(&errors);
    if (errors.fileError != 0) {
        ShowOkBox(texts::Messages.Error, k6120::FileErrorText(errors.fileError));
    }
    RefreshRunView();
}

void ScreenModulBalancer::EnterDynamicFactors()
{
    if (!m_runWindow || !PrepareRun(false)) {
        return;
    }
    if (!m_state.Project().IsTrialRun(m_state.GetCurrentRun())) {
        return;
    }
    BalancerMeasWnd& window = *m_runWindow;
    const int planes = window.PlaneCount();
    bool first = true;
    for (int plane = 0; plane < planes; ++plane) {
        BalancerPlanePanel& panel = window.Plane(plane);
        if (!EditDoubleValue(panel.dfaRow, k6120::ProjectBalancer::GetPositiveLimits(), L"", L"")) {
            // Cancelling the very first entry leaves the factors alone. A later cancel only ends
            // the asking, and what was typed until then is applied: with two planes, leaving at
            // the first entry of plane B still hands over the pair of plane A.
            if (first) {
                window.Refresh();  // nothing typed: the rows show the stored factors again
                return;
            }
            break;
        }
        first = false;
        if (!EditDoubleValue(panel.dfpRow, k6120::ProjectBalancer::GetAngleLimits(), L"", L"")) {
            break;
        }
    }
    BalancerMeasWnd::ApplyErrors errors;
    window.ApplyInfluenceFactors(&errors);
    std::vector<std::wstring> refused;
    // Planes are named by letter only when there are several: plane 1 of two gets a "B", while a
    // single plane gets no letter.
    for (const int plane : errors.refusedPlanes) {
        refused.push_back(texts::Balancer.DF + (planes > 1 ? L" " + std::wstring(1, static_cast<wchar_t>(L'A' + plane))
                                                           : std::wstring()) +
                          L": " + texts::Messages.InvalidValue);
    }
    if (errors.fileError != 0) {
        ShowOkBox(texts::Messages.Error, k6120::FileErrorText(errors.fileError));
    }
    if (!refused.empty()) {
        ShowOkBox(JoinLines(refused), L"");
    }
    CheckRun(false);
    RefreshRunView();
}

void ScreenModulBalancer::EditRunValues()
{
    // PrepareRun has dropped and saved the later runs by the time the first entry opens, so
    // cancelling that entry does not bring them back.
    if (!m_runWindow || !PrepareRun(true)) {
        return;
    }
    const k6120::ProjectBalancer& project = m_state.Project();
    const k6120::BalancerSettings& s = project.GetSettings();
    BalancerMeasWnd& window = *m_runWindow;
    const int planes = project.GetPlaneCount();
    bool first = true;
    bool stopped = false;
    for (int plane = 0; plane < planes && !stopped; ++plane) {
        const std::wstring heading = PointHeading(plane, planes);
        BalancerMeasWnd::PlaneRows& rows = window.Plane(plane);
        const std::pair<widgets::Display3*, k6120::ExtremeList> entries[] = {
            {&rows.amplitude, k6120::ProjectBalancer::GetPositiveLimits()},
            {&rows.phase, k6120::ProjectBalancer::GetAngleLimits()},
            {&rows.speed, k6120::ProjectBalancer::GetSpeedLimits(s.speedUnit)}};
        for (const auto& [display, limits] : entries) {
            if (!EditDoubleValue(*display, limits, heading, L"")) {
                // The flag stays true until one entry has been accepted. Cancelling before that
                // restores the rows and applies nothing.
                if (first) {
                    window.Refresh();
                    return;
                }
                // The break leaves only the loop over the three rows; this flag also ends the loop
                // over the planes. What was accepted before is then applied like a full entry.
                stopped = true;
                break;
            }
            first = false;
        }
    }
    window.ApplyRunValues();
    CheckRun(false);
    RefreshRunView();
    if (project.IsTrialRun(m_state.GetCurrentRun())) {
        // Set after CheckRun, as at the end of a measurement, so that the instructions follow the
        // errors and warnings of the run.
        m_trialInstructionPending = true;
        ShowTrialWeightInstructions();
    }
}

void ScreenModulBalancer::EnterSplitAngles(int plane)
{
    // "°ᴬᴿ" with the angles counted against the rotation, "°ᵂᴿ" with it.
    const std::wstring mark = k6120::ProjectBalancer::AngleConventionOf(m_state.Project().GetSettings())
                                  ? L"\u00B0\u1D2C\u1D3F"
                                  : L"\u00B0\u1D42\u1D3F";
    double angles[2] = {0.0, 0.0};
    const std::wstring* headings[2] = {&texts::Balancer.EnterFirstAngle, &texts::Balancer.EnterSecondAngle};
    for (int i = 0; i < 2; ++i) {
        widgets::CTextEditDlg entry(*headings[i] + L" [" + mark + L"]", L"", 0, std::nullopt, 1);
        if (entry.DoModal() != 1) {
            return;
        }
        angles[i] = entry.GetValue();
    }
    // The two angles are stored together after both dialogs, so a cancel at the second one leaves
    // the earlier split untouched.
    m_state.SetComponentAngles(plane, angles[0], angles[1]);
    RefreshRunView();
}

void ScreenModulBalancer::EnterComponentSplit(int plane)
{
    const k6120::BalancerSettings& s = m_state.Project().GetSettings();
    int count = s.bladesPlane1;
    // A blade count of 0 for the second plane means "as plane one", and 1 stands for no
    // components. With 12 blades on the first plane, a second value of 0 gives 12, 1 gives 0, and
    // 8 gives 8.
    if (plane == 1 && s.bladesPlane2 != 0) {
        count = s.bladesPlane2 == 1 ? 0 : s.bladesPlane2;
    }
    int components[2] = {0, 0};
    const std::wstring* headings[2] = {&texts::Balancer.EnterFirstComponent, &texts::Balancer.EnterSecondComponent};
    for (int i = 0; i < 2; ++i) {
        const std::wstring heading = *headings[i] + L" (1 - " + std::to_wstring(count) + L")";
        for (;;) {
            widgets::CTextEditDlg entry(heading, L"", 0, std::nullopt, 1);
            if (entry.DoModal() != 1) {
                return;
            }
            const double value = entry.GetValue();
            // Accepts whole numbers from 1 to count. The range is tested first, so the cast sees
            // only values that fit an int; 2.5 passes the range but becomes 2 in the cast and is
            // refused. A refused number opens the dialog again with an empty field and no message.
            if (value >= 1.0 && value <= count && value == static_cast<int>(value)) {
                components[i] = static_cast<int>(value);
                break;
            }
        }
    }
    // Components are typed from 1 and stored from 0: entries 3 and 5 are passed on as 2 and 4.
    m_state.SetComponentPositions(plane, components[0] - 1, components[1] - 1);
    RefreshRunView();
}

// ---- value entries ------------------------------------------------------------------------------

bool ScreenModulBalancer::EditDoubleValue(widgets::Display3& display, const k6120::ExtremeList& limits,
                                          const std::wstring& heading, const std::wstring& description)
{
    return EditValue(display, limits, heading, description, false);
}

bool ScreenModulBalancer::EditIntValue(widgets::Display3& display, const k6120::ExtremeList& limits,
                                       const std::wstring& heading, const std::wstring& description)
{
    return EditValue(display, limits, heading, description, true);
}

// Edits one display row and answers false on cancel. The row is written only after EditNumber has
// accepted the text, so a refused or cancelled input leaves the old one in place. The row takes
// the text as typed; the parsed number serves only the checks and is dropped here.
bool ScreenModulBalancer::EditValue(widgets::Display3& display, const k6120::ExtremeList& limits,
                                    const std::wstring& heading, const std::wstring& description, bool integer)
{
    // The row's name: its caption and unit ("DFA" has none).
    const std::wstring unit = display.UnitLabel().GetStoredText();
    const std::wstring name = display.GetCaption(true) + (unit.empty() ? L"" : L" " + unit);
    std::wstring text = display.ValueField().Text();
    double value = 0.0;
    if (!EditNumber(name, text, value, limits, heading, description, integer)) {
        return false;
    }
    display.SetValue(text);
    display.ValueField().Invalidate();
    return true;
}

bool ScreenModulBalancer::EditNumber(const std::wstring& name, std::wstring& text, double& value,
                                     const k6120::ExtremeList& limits, const std::wstring& heading,
                                     const std::wstring& description, bool integer)
{
    const std::wstring dialogHeading = heading.empty() ? name : heading + L"\n" + name;
    // Repeats until the text parses as a whole and passes all limits, or the dialog is left. The
    // text is carried into the next round so that it can be corrected; after a cancel it may hold
    // a refused input, which EditValue does not use.
    for (;;) {
        widgets::CTextEditDlg entry(dialogHeading, text, 0, std::nullopt, 1, description);
        if (entry.DoModal() != 1) {
            return false;
        }
        text = entry.GetText();
        std::wistringstream stream(text);
        // The classic locale makes the dot the decimal sign whatever the program's locale is. In
        // "1,5" reading stops at the comma, and the test for the end below refuses the input.
        stream.imbue(std::locale::classic());
        bool parsed = false;
        if (integer) {
            int number = 0;
            parsed = static_cast<bool>(stream >> number);
            value = number;
        } else {
            parsed = static_cast<bool>(stream >> value);
        }
        // Blanks at the end are skipped before the test for the end of the text: "12 " is accepted
        // and "12 mm" is not. For integers, "2.5" is read as 2 and then refused because ".5" is
        // left over.
        stream >> std::ws;
        if (!parsed || !stream.eof()) {
            ShowOkBox(name + L": " + texts::Messages.InvalidValue, L"");
            continue;
        }
        bool passes = true;
        for (const auto& limit : limits) {
            // An empty slot in the list means no limit and is skipped. The first check that fails
            // ends the loop, so the user meets one complaint at a time. The checks get the name of
            // the value, since no message is shown here.
            if (limit && !(integer ? CheckIntLimit(static_cast<int>(value), *limit, name)
                                   : CheckDoubleLimit(value, *limit, name))) {
                passes = false;
                break;
            }
        }
        if (passes) {
            return true;
        }
    }
}

// ---- reports ------------------------------------------------------------------------------------

void ScreenModulBalancer::DrawPicture(gui::Dc& dc, const gui::Rect& rect, bool totalMass)
{
    dc.FillSolid(rect, gui::Rgb(255, 255, 255));
    if (!totalMass) {
        k6120::BalancingRunsPlot plot(dc, m_state.GetRunsPlotData(), m_state.GetRunsPlotSettings());
        plot.DrawAllPlanes(rect);
        return;
    }
    // The correction weights of all runs together, per plane.
    const k6120::ProjectBalancer& project = m_state.Project();
    std::vector<k6120::BalancingPlaneResult> results;
    for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
        k6120::BalancerCorrection c;
        k6120::BalancingPlaneResult r;
        // A plane whose total cannot be computed still adds a result with its default values, so
        // that the results stay in the order of the planes and their index remains the plane
        // number.
        if (project.ComputeTotalWeight(plane, c)) {
            r.angle = c.angle;
            r.mass = c.mass;
            r.mass1 = c.mass1;
            r.mass2 = c.mass2;
            r.component1 = c.component1;
            r.component2 = c.component2;
            if (k6120::HasValue(c.angle) && k6120::HasValue(c.mass)) {
                // The vector shows the direction only: its length is 80 whatever the mass is. The
                // angle is turned from degrees to radians with acos(-1) as pi, so 90 degrees
                // becomes about 1.571 and the vector points to (0, 80).
                r.correction = std::polar(80.0, c.angle * std::acos(-1.0) / 180.0);
            }
        }
        r.trialPositionAngle = project.GetTrialWeightAngle(plane);
        results.push_back(r);
    }
    k6120::BalancingResultPanel panel(dc, m_state.GetRunsPlotSettings());
    panel.Draw(rect, results);
}

int ScreenModulBalancer::ShowVectorPicture(bool totalMass)
{
    if (!IsProjectOpen()) {
        return 0;
    }
    widgets::DlgImage dialog;
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    dialog.SetRect(area.left, area.top, area.right, area.bottom);
    dialog.SetText(totalMass ? texts::MenuBalancer.TotalMass : texts::MenuBalancer.BalancingVectors);
    // The layout has to come first, since it supplies both the picture's drawing surface and its
    // size. The drawing then starts at 0, 0 of that surface, not at the place of the picture
    // within the dialog.
    gui::MemoryDc& dc = dialog.LayoutWithPicture();
    const gui::Rect picture = dialog.PictureRect();
    DrawPicture(dc, {0, 0, picture.Width(), picture.Height()}, totalMass);
    return dialog.DoModal();
}

bool ScreenModulBalancer::WriteRtfReport(const std::wstring& reportFolder)
{
    if (!IsProjectOpen()) {
        return false;
    }
    BalReport report;
    const bool saved = report.Write(reportFolder, m_state.Project());
    const std::wstring title = texts::MenuBalancer.BalancingReport;
    ShowOkBox(utils::Format(std::wstring_view(saved ? texts::BalancerProtocol.Saved : texts::BalancerProtocol.NotSaved),
                            title),
              L"");
    return saved;
}

bool ScreenModulBalancer::WriteCsvReport(const std::wstring& reportFolder)
{
    if (!IsProjectOpen()) {
        return false;
    }
    const k6120::ProjectBalancer& project = m_state.Project();
    const std::wstring path = JoinFolder(reportFolder, project.GetName() + L".csv");
    // The date in the report is the last write time of the project file, not the time of the
    // export, so repeated exports of an unchanged project carry the same date.
    const platform::FileTime time = k6120::FileLastWriteTime(JoinFolder(m_folder, project.GetName()));
    const platform::SystemTime local = platform::FileTimeToSystemTime(platform::FileTimeToLocalFileTime(time));
    const std::string date =
        k6120::FormatCsvDate(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
    bool saved = false;
    if (k6120::create_dir_inoexist(nullptr, reportFolder)) {
        // Written aside and renamed over the report when complete: a failed write keeps the old one.
        const std::wstring aside = path + L".part";
        {
            k6120::StreamFile file;
            // Each step runs only if the one before it worked: creating, writing, committing. A
            // report cut short by an error therefore never counts as saved.
            saved = file.OpenCreate(aside) && project.WriteCsvReport(file, date, k6120::BalancerCsvFieldWords()) &&
                    file.Commit() == 0;
            // Close stands to the left of && so that it is called after a failed write too. Its
            // own failure turns the result to false, which keeps the rename from happening.
            saved = file.Close() && saved;
        }
        saved = saved && k6120::move_file(nullptr, aside, path);
        if (!saved) {
            // Removes the unfinished copy after a failed write and also after a failed rename, so
            // that no ".part" file is left beside the reports.
            k6120::delete_file(nullptr, aside);
        }
    }
    const std::wstring title = texts::MenuBalancer.BalancingReport;
    ShowOkBox(utils::Format(std::wstring_view(saved ? texts::BalancerProtocol.Saved
                                                                  : texts::BalancerProtocol.NotSaved),
                                          title),
                            L"");
    return saved;
}
