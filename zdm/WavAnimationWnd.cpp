/*
 * Runs a project that measures time waveforms and moves a machine model by them, showing either
 * the graphs or the animated model. OnCreate opens the point set, binds the animation to its
 * buffers and makes both child windows; Layout then decides which one is visible and sets
 * cursorMode, which the key methods go by. Graph cursors and animation time follow each other
 * through two callbacks guarded by movingCursors. Graphs and animation hold plain pointers to
 * buffers of the actual or the stored set, so a switch of sets has to repoint both before the old
 * set closes.
 */
#include "zdm/WavAnimationWnd.hpp"

#include "balancing/ScreenModulProject2.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "projects/AnalyzerData.hpp"
#include "settings/DataType.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "zdm/WavAnimationDialog.hpp"

#include <algorithm>
#include <cmath>

namespace zdm {

namespace {

using widgets::FnKeyBar;

std::wstring OneLine(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\n', L' ');
    return text;
}

// The cursor line of the graph's buffer nearest the time, wrapped into its sample count; false
// when the buffer holds no samples.
bool SampleAt(const k6120::DataBuffer& buffer, double t, std::int32_t& line)
{
    const double dt = buffer.GetLiveSettings().GetSampleInterval();
    const std::int32_t count = buffer.GetMainArrayLength();
    if (!(dt > 0.0) || count <= 0 || !std::isfinite(t)) {
        return false;
    }
    const double wrapped = std::fmod(std::round(t / dt), static_cast<double>(count));
    std::int64_t i = static_cast<std::int64_t>(wrapped);
    if (i < 0) {
        i += count;
    }
    line = static_cast<std::int32_t>(i);
    return true;
}

// How long the notices of the trend and of saving stand before the step runs, so that the user
// sees what is going on even when the step itself is quick.
constexpr std::uint32_t NOTICE_MS = 500;

// Lets the notice stand for its time on the window clock; the window layer keeps painting and
// running its timers meanwhile, and the notice keeps the keys off the main window.
void LetNoticeStand()
{
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->SleepUi(NOTICE_MS);
    }
}

}  // namespace

WavAnimationWnd::WavAnimationWnd(gui::Window* parent, std::wstring projectName, k6120::AnalyzerData* appData)
    : Project2Wnd(std::move(projectName)), data(appData), graphSettings(DefaultGraphSettings())
{
    Create(parent, {0, 0, 0, 0}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_CLIPCHILDREN);
}

WavAnimationWnd::~WavAnimationWnd()
{
    // The key bar was given the addresses of these members, so it has to forget them before they
    // go.
    for (const widgets::Ftion* key : {&menuKey, &viewKey, &enterKey, &escapeKey}) {
        FnKeyBar::ForgetHandler(key);
    }
    // The view goes before the animation it shows, the graphs before the buffers they show.
    animView.reset();
    graphWnd.reset();
    if (IsLive()) {
        DestroyWindow();
    }
}

// Both data types are set before LoadKindDefaults, so that it finds the time-waveform kind already
// in place.
k6120::MeasSettings WavAnimationWnd::DefaultGraphSettings()
{
    k6120::MeasSettings settings = k6120::MeasSettings::Default();
    settings.definition.dataType = k6120::DATA_TYPE_TIME;
    settings.definition.baseDataType = k6120::DATA_TYPE_TIME;
    settings.definition.LoadKindDefaults();
    return settings;
}

// ---- life ------------------------------------------------------------------------------------------

int WavAnimationWnd::OnCreate()
{
    if (data != nullptr && data->GetActualProject() != nullptr && data->GetActualProject()->GetRoot() != nullptr) {
        const auto root = static_cast<std::int32_t>(data->GetActualProject()->GetRoot()->id);
        // The point set is opened first because ReadJson binds the directions to the buffers that
        // ActualBuffers takes from it. A failed opening is logged and the window is still built.
        if (!data->OpenPointSet(root)) {
            appLog.WriteFormatted(0, L"WavAnimationWnd: the point of project \"%s\" could not be opened",
                                  GetProjectName());
        }
        const Json::Value stored = data->GetExtraJson(EXTRA_KEY);
        if (stored.isObject()) {
            try {
                animation.ReadJson(stored, ActualBuffers());
            } catch (const std::exception& error) {
                // A damaged document: the project starts without a model, as a new one.
                appLog.WriteFormatted(0, L"WavAnimationWnd: \"%s\" not read: %s", std::wstring(L"wav animation"),
                                      platform::Utf8ToWide(error.what()));
            }
        }
    }
    const gui::Rect client = ClientRect();
    graphWnd = std::make_unique<k6120::CGraphWnd>(this, nullptr, nullptr, client);
    ShowBuffers(ActualBuffers());
    // The graphs exist before the view gets its time listener, as OnAnimationTime moves their
    // cursors.
    animView = std::make_unique<AnimationWnd>(this, client, animation);
    animView->SetTimeListener([this](double t) { OnAnimationTime(t); });
    animView->ShowParameterBox(true);
    Layout(true);
    return 0;
}

void WavAnimationWnd::OnSize(int cx, int cy)
{
    if (cx > 0 && cy > 0) {
        Layout(false);
    }
}

// There are three states: an empty model hides both children so that the hint of OnPaint can be
// read, otherwise viewMode picks the graphs or the animation. cursorMode is true in the graph
// state alone and sends the arrow keys to the graphs; the key page is reset when it changes or
// when the caller forces it.
void WavAnimationWnd::Layout(bool force)
{
    if (!graphWnd || !animView) {
        return;
    }
    const gui::Rect client = ClientRect();
    const bool wasCursorMode = cursorMode;
    if (animation.GetModel().IsEmpty()) {
        // Nothing to show or measure yet: the window says what is missing.
        graphWnd->Show(false);
        animView->Show(false);
        cursorMode = false;
        graphWnd->SetArrowFocus(false);
        if (wasCursorMode != cursorMode || force) {
            if (keyPageReset) {
                keyPageReset();
            }
        }
        Invalidate(true);
        return;
    }
    if (viewMode == VIEW_GRAPHS) {
        animView->Show(false);
        graphWnd->Move(client, true);
        cursorMode = true;
        graphWnd->SetArrowFocus(true);
        graphWnd->Show(true);
    } else {
        graphWnd->Show(false);
        cursorMode = false;
        graphWnd->SetArrowFocus(false);
        animView->Move(client, true);
        animView->Show(true);
    }
    if (wasCursorMode != cursorMode || force) {
        if (keyPageReset) {
            keyPageReset();
        }
    }
    animView->FitToWindow();
    graphWnd->RefreshAll(false);
    animView->Invalidate(true);
}

std::wstring WavAnimationWnd::GetHintText() const
{
    // An empty text means that no hint is due, and OnPaint and EditSettings both go by that. While
    // the settings dialog is up the hint is withheld.
    if (!animation.GetModel().IsEmpty() || inSettings) {
        return {};
    }
    return texts::WavAnimation.NoModelChosen + L"\n\n" + ModelFilesHint();
}

bool WavAnimationWnd::OnEraseBkgnd(gui::Dc& dc)
{
    dc.FillRect(dc.GetClipBox(), widgets::GetGuiMetrics().colours.screenBackgroundBrush);
    return true;
}

void WavAnimationWnd::OnPaint(gui::PaintDc& dc)
{
    const std::wstring hint = GetHintText();
    if (hint.empty()) {
        return;
    }
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::Font& font = metrics.Font(widgets::GUI_FONT_DIALOG);
    const int margin = font.Metrics().tmHeight;
    dc.Select(font);
    dc.SetTextColor(metrics.colours.white);
    dc.SetBkMode(gui::TRANSPARENT);
    const gui::Rect client = ClientRect();
    gui::Rect rect{client.left + margin, client.top + margin, client.right - margin, client.bottom - margin};
    dc.DrawText(hint, rect, gui::DT_LEFT | gui::DT_TOP | gui::DT_WORDBREAK | gui::DT_NOPREFIX);
}

void WavAnimationWnd::SetViewMode(int mode)
{
    viewMode = mode;
    // Layout comes before the keys because it sets cursorMode, which decides whose keys are shown.
    Layout(false);
    RefreshKeys();
}

void WavAnimationWnd::ToggleView() { SetViewMode((viewMode + 1) % 2); }

// ---- buffers and graphs ----------------------------------------------------------------------------

std::vector<k6120::DataBuffer*> WavAnimationWnd::ActualBuffers() const
{
    // The set keeps ownership, so the pointers hold only as long as its buffers do; after
    // measurements are removed or added the list has to be asked for again.
    std::vector<k6120::DataBuffer*> buffers;
    if (data != nullptr && data->GetActualSet() != nullptr) {
        for (const auto& buffer : data->GetActualSet()->GetBuffers()) {
            buffers.push_back(buffer.get());
        }
    }
    return buffers;
}

std::vector<k6120::DataBuffer*> WavAnimationWnd::ShownBuffers() const
{
    if (trendShown && data != nullptr && data->GetHistorySet() != nullptr) {
        std::vector<k6120::DataBuffer*> buffers;
        for (const auto& buffer : data->GetHistorySet()->GetBuffers()) {
            buffers.push_back(buffer.get());
        }
        return buffers;
    }
    return ActualBuffers();
}

// Replaces the graphs as a whole. The new ones come without this window's cursor listeners, so
// these are attached here as well; graph 0 is selected only if a buffer was given.
void WavAnimationWnd::ShowBuffers(const std::vector<k6120::DataBuffer*>& buffers)
{
    if (!graphWnd) {
        return;
    }
    graphWnd->ClearGraphs();
    for (k6120::DataBuffer* buffer : buffers) {
        graphWnd->AddBuffer(buffer);
    }
    if (!buffers.empty()) {
        graphWnd->SelectGraph(0);
    }
    graphWnd->SetArrowFocus(cursorMode);
    AttachCursorListeners();
    graphWnd->RefreshAll(false);
}

void WavAnimationWnd::AttachCursorListeners()
{
    if (!graphWnd) {
        return;
    }
    std::vector<k6120::CGraph*> graphs;
    graphWnd->GetGraphsWithData(graphs);
    for (k6120::CGraph* graph : graphs) {
        // Clearing first keeps repeated calls from stacking listeners, which would set the time
        // several times for one cursor move. Graphs without data are not in the list, hence the
        // new call after a measurement stops.
        graph->ClearCursorListeners();
        graph->AddCursorListener([this](k6120::CGraph& moved) { OnGraphCursor(moved); });
    }
}

// ---- time ------------------------------------------------------------------------------------------

void WavAnimationWnd::OnGraphCursor(k6120::CGraph& graph)
{
    k6120::DataBuffer* buffer = graph.GetBuffer();
    // movingCursors is set while OnAnimationTime moves the cursors itself; passing those moves on
    // would send the time back and forth.
    if (movingCursors || buffer == nullptr || !animView) {
        return;
    }
    const double dt = buffer->GetLiveSettings().GetSampleInterval();
    if (!(dt > 0.0)) {
        return;
    }
    animView->SetTime(static_cast<double>(buffer->GetViewState().cursor) * dt);
}

void WavAnimationWnd::OnAnimationTime(double t)
{
    if (!graphWnd || movingCursors) {
        return;
    }
    // The cursors moved here tell their listeners, which then leave the time as it is: one
    // move per graph and time step, whatever the graphs' rates.
    movingCursors = true;
    std::vector<k6120::CGraph*> graphs;
    graphWnd->GetGraphsWithData(graphs);
    for (k6120::CGraph* graph : graphs) {
        k6120::DataBuffer* buffer = graph->GetBuffer();
        std::int32_t line = 0;
        // A graph without samples keeps its cursor. Each graph goes by its own interval and count,
        // so one time may give different lines.
        if (buffer == nullptr || !SampleAt(*buffer, t, line)) {
            continue;
        }
        {
            // Cursor and clamp stay under one lock, so a thread that takes the same mutex finds
            // the line already clamped. The block ends, and the mutex is released, before
            // RedrawUnderLock is called.
            std::lock_guard lock(buffer->Mutex());
            buffer->GetViewState().cursor = line;
            graph->ClampCursor();
        }
        if (graph->IsVisible()) {
            graph->RedrawUnderLock(true, false);
        }
    }
    movingCursors = false;
}

// ---- the project window's operations ---------------------------------------------------------------

void WavAnimationWnd::OnGlobalsChanged()
{
    if (graphWnd) {
        graphWnd->RefreshAll(false);
    }
}

void WavAnimationWnd::OnScreenNotify()
{
    if (graphWnd) {
        graphWnd->RebuildLayout();
    }
}

void WavAnimationWnd::OnProjectOpened() { EditSettings(); }

std::wstring WavAnimationWnd::GetMenuKeyText() const { return texts::Menu.Project; }

// The settings key carries the View label because OnMenuSettings2 toggles between graphs and
// animation; the settings themselves are reached through the project menu.
std::wstring WavAnimationWnd::GetSettingsKeyText() const { return texts::WavAnimation.View; }

bool WavAnimationWnd::OnMenuSettings2()
{
    ToggleView();
    return true;
}

// The graphs, the animation view or, with neither, a blank set of keys fill the bar first. Keys 6
// and 8 are written last so that they hold on top of either page, and both are disabled while a
// measurement runs.
void WavAnimationWnd::SetupKeyMap()
{
    if (!FnKeyBar::IsActive()) {
        return;
    }
    ScreenModulProject2* screen = GetScreen();
    const bool busy = IsScreenMeasuring();
    if (screen != nullptr && cursorMode) {
        screen->SetGraphKeys(graphWnd.get(), screen->GetKeyPage());
    } else if (screen != nullptr && animView && animView->IsVisible()) {
        screen->SetModelViewKeys(animView.get(), screen->GetKeyPage());
    } else {
        for (int key : {1, 2, 3, 4, 5, 11, 14, 12, 13, 17, 16, 18}) {
            FnKeyBar::SetKeyText(key, L"", false, nullptr, nullptr);
        }
        FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, CanMeasure(), nullptr, &enterKey);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &escapeKey);
    }
    FnKeyBar::SetKeyText(6, GetMenuKeyText(), !busy, nullptr, &menuKey);
    FnKeyBar::SetKeyText(8, GetSettingsKeyText(), !busy, nullptr, &viewKey);
}

void WavAnimationWnd::SetupKeysOverScreen()
{
    if (!FnKeyBar::IsActive()) {
        return;
    }
    ScreenModulProject2* screen = GetScreen();
    // Applies to key page 0 of the animation alone; the key is disabled when the view has no fit
    // command.
    if (screen != nullptr && !cursorMode && animView && animView->IsVisible() && screen->GetKeyPage() == 0) {
        // The animation's first key; measuring starts with Enter here.
        widgets::Ftion* fit = animView->GetCommand(MODEL_VIEW_FIT);
        FnKeyBar::SetKey(0, &texts::ZDM.ButtonFit, fit != nullptr, nullptr, fit);
    }
    const bool busy = IsScreenMeasuring();
    FnKeyBar::SetKeyText(6, GetMenuKeyText(), !busy, nullptr, &menuKey);
    FnKeyBar::SetKeyText(8, GetSettingsKeyText(), !busy, nullptr, &viewKey);
}

void WavAnimationWnd::SetupSoftKeys()
{
    if (cursorMode && graphWnd) {
        graphWnd->UpdateKeys();
    } else if (animView && animView->IsVisible()) {
        animView->SetupSoftKeys();
    }
}

bool WavAnimationWnd::OnKey(int key)
{
    // Four keys pass this filter, which is why the switch below can leave the down key to its
    // default case.
    if (key != gui::VK_LEFT && key != gui::VK_RIGHT && key != gui::VK_UP && key != gui::VK_DOWN) {
        return false;
    }
    if (cursorMode && graphWnd) {
        return graphWnd->OnArrowKey(static_cast<gui::UINT>(key), 1);
    }
    if (animView && animView->IsVisible()) {
        switch (key) {
        case gui::VK_LEFT: return animView->OnLeft();
        case gui::VK_UP: return animView->OnUp();
        case gui::VK_RIGHT: return animView->OnRight();
        default: return animView->OnDown();
        }
    }
    return false;
}

// These four keys act on a visible animation view outside cursor mode; in other states they return
// false without touching it.
bool WavAnimationWnd::OnShift() { return !cursorMode && animView && animView->IsVisible() && animView->NextArrowMode(); }
bool WavAnimationWnd::OnF3() { return !cursorMode && animView && animView->IsVisible() && animView->Fit(); }
bool WavAnimationWnd::OnEdit() { return !cursorMode && animView && animView->IsVisible() && animView->StartStop(); }
bool WavAnimationWnd::OnEditTrial() { return !cursorMode && animView && animView->IsVisible() && animView->OnNothing(); }

// Each call undoes one thing: with the animation playing in the trend, the first stops it, the
// second returns to the actual readings, and the third returns false.
bool WavAnimationWnd::HandleBack()
{
    if (animView && animView->IsPlaying()) {
        animView->Stop();
        RefreshKeys();
        return true;
    }
    if (trendShown) {
        ViewActual();
        RefreshKeys();
        return true;
    }
    return false;
}

bool WavAnimationWnd::CanMeasure() const
{
    if (data == nullptr || trendShown) {
        return false;
    }
    std::vector<k6120::DataBuffer*> points;
    data->CollectValidMeasurements(points);
    return !points.empty();
}

// The question about unsaved readings comes first, so a refusal leaves view and trend as they are.
// The trend is left before measuring, so that the graphs show the actual set's buffers.
bool WavAnimationWnd::PrepareMeasurement()
{
    if (data == nullptr || !data->ConfirmUnsavedSet(true)) {
        return false;
    }
    viewMode = VIEW_GRAPHS;
    Layout(false);
    if (trendShown) {
        ViewActual();
    }
    return true;
}

void WavAnimationWnd::SetupInstrument() { GetInstrument().SetModulesStartModeFromTrigger(); }

std::vector<k6120::DataBuffer*> WavAnimationWnd::CreateMeasurements()
{
    std::vector<k6120::DataBuffer*> points;
    if (data == nullptr) {
        return points;
    }
    k6120::ChannelGroupSettings setup;
    GetInstrument().GetSetup(setup);
    data->StoreActualPoints(setup);
    data->CollectValidMeasurements(points);
    return points;
}

void WavAnimationWnd::OnMeasTimer()
{
    if (graphWnd) {
        graphWnd->RefreshVisible();
    }
}

void WavAnimationWnd::OnMeasStopped()
{
    // New samples: the graphs with data take the cursor listeners, the view the new amplitudes.
    AttachCursorListeners();
    if (animView) {
        animView->Invalidate(true);
    }
}

void WavAnimationWnd::SaveProject()
{
    // Leaving the project asks about readings not saved yet (no cancel: the project closes).
    if (data != nullptr) {
        data->ConfirmUnsavedSet(false);
    }
}

// ---- the project menu ------------------------------------------------------------------------------

bool WavAnimationWnd::PointInProject() const { return data != nullptr && data->SetHasStoredData(true); }

std::vector<std::pair<std::wstring, int>> WavAnimationWnd::AddMenuItems() const
{
    std::vector<std::pair<std::wstring, int>> items;
    items.emplace_back(texts::Menu.Settings, CMD_SETTINGS);
    items.emplace_back(texts::MenuAnalyzer.SaveData, CMD_SAVE_DATA);
    items.emplace_back(texts::MenuProject.ClearData, CMD_CLEAR_DATA);
    if (trendShown) {
        items.emplace_back(OneLine(texts::Buttons.ViewActual), CMD_VIEW_ACTUAL);
    } else {
        items.emplace_back(OneLine(texts::Buttons.ViewTrend), CMD_VIEW_TREND);
    }
    return items;
}

// Asked again by OnMenuCommand, so a disabled command does nothing even if it is sent. Settings
// and the return to the actual view fall under the default and stay enabled.
bool WavAnimationWnd::IsMenuCommandEnabled(int id) const
{
    switch (id) {
    case CMD_SAVE_DATA: return data != nullptr && data->IsActualSetModified();
    case CMD_CLEAR_DATA: return PointInProject();
    case CMD_VIEW_TREND: return PointInProject();
    default: return true;
    }
}

void WavAnimationWnd::OnMenuCommand(int id)
{
    if (!IsMenuCommandEnabled(id)) {
        return;
    }
    switch (id) {
    case CMD_VIEW_TREND: ViewTrend(); break;
    case CMD_VIEW_ACTUAL: ViewActual(); break;
    case CMD_SAVE_DATA: SaveData(); break;
    case CMD_CLEAR_DATA: ClearData(); break;
    case CMD_SETTINGS: EditSettings(); break;
    default: break;
    }
    RefreshKeys();
}

void WavAnimationWnd::ViewTrend()
{
    if (data == nullptr) {
        return;
    }
    // The guard lives to the end of the method, so the notice covers both the wait and the
    // loading. Update follows Invalidate at once, so that the window is painted before the wait
    // begins.
    widgets::NotifyWndGuard notice(texts::Messages.Loading, false, true, 0, 100);
    Invalidate(true);
    Update();
    LetNoticeStand();
    LoadTrend();
}

// Callers check data before the call. If the trend does not open, the view stays as it was.
void WavAnimationWnd::LoadTrend()
{
    if (!data->OpenTrend()) {
        appLog.WriteFormatted(0, L"WavAnimationWnd: no stored readings to show");
        return;
    }
    // Set before ShownBuffers is asked, which would otherwise return the actual buffers.
    trendShown = true;
    std::vector<k6120::DataBuffer*> buffers = ShownBuffers();
    for (k6120::DataBuffer* buffer : buffers) {
        // The last stored reading of each measurement is shown and played.
        std::lock_guard lock(buffer->Mutex());
        const std::size_t count = buffer->GetHistory().Count();
        // Blocks count from 0, so 5 readings select block 4. An empty history is skipped, because
        // count - 1 would wrap round to a huge unsigned number.
        if (count > 0) {
            buffer->SelectBlock(count - 1);
        }
    }
    ShowBuffers(buffers);
    // Looks up the remembered identifiers among the stored buffers; a direction without a match is
    // left unbound and gives 0 as its value.
    animation.RebindBuffers(buffers);
    AttachCursorListeners();
    if (animView) {
        animView->Invalidate(true);
    }
}

void WavAnimationWnd::ViewActual()
{
    if (data == nullptr) {
        return;
    }
    trendShown = false;
    const std::vector<k6120::DataBuffer*> buffers = ActualBuffers();
    animation.RebindBuffers(buffers);
    ShowBuffers(buffers);
    // The stored set is closed only now that animation and graphs both point at the actual buffers
    // again.
    data->CloseHistoryProject();
    AttachCursorListeners();
    if (animView) {
        animView->Invalidate(true);
    }
}

void WavAnimationWnd::SaveData()
{
    if (data == nullptr || !data->IsActualSetModified()) {
        return;
    }
    widgets::NotifyWndGuard notice(texts::Messages.Saving, false, true, 0, 100);
    LetNoticeStand();
    if (!data->SaveActualSet()) {
        // The notice is closed first so that it does not lie over the message.
        notice.Close();
        widgets::ShowMessageBox(texts::Messages.Error, k6120::GetInterfaceErrorText(24));
        return;
    }
    if (trendShown && data->GetHistorySet() != nullptr) {
        // The trend shows what is stored, now with the new readings (under this notice).
        LoadTrend();
    }
}

void WavAnimationWnd::ClearData()
{
    if (data == nullptr) {
        return;
    }
    // Leaves the trend first, so that neither graphs nor animation point at stored buffers while
    // the data is cleared.
    if (trendShown) {
        ViewActual();
    }
    data->ClearAllData(true);
    if (graphWnd) {
        graphWnd->RefreshAll(false);
    }
}

// ---- settings ---------------------------------------------------------------------------------------

void WavAnimationWnd::StoreAnimation()
{
    // Without data nothing is written and no message appears; a failed write tells the user but
    // leaves the animation in memory as it is.
    if (data != nullptr && !data->SetExtraJson(EXTRA_KEY, animation.WriteJson())) {
        widgets::ShowMessageBox(texts::Messages.Error, k6120::GetInterfaceErrorText(24));
    }
}

// A cancelled dialog returns false and stores nothing. A confirmed one takes one of three ways:
// the same settings, geometry and channels keep the measurements and change just name and
// parameters; otherwise an open set gets new measurements; without a set the animation alone is
// taken over. The result is stored after each of them.
bool WavAnimationWnd::EditSettings()
{
    // The dialog starts from the settings of the first actual measurement, or from graphSettings
    // when there is none.
    k6120::MeasSettings start = graphSettings;
    const std::vector<k6120::DataBuffer*> actual = ActualBuffers();
    if (!actual.empty()) {
        start = actual.front()->GetMeasSettings();
    }
    if (animView && animView->IsPlaying()) {
        animView->Stop();
    }
    WavAnimationDialog dialog;
    dialog.Init(start, animation.GetName(), animation.GetModel(), animation.GetParameters(), PointInProject());
    // The dialog covers the window only in part: the hint behind it would show cut off.
    const bool hinted = !GetHintText().empty();
    // The hint is asked for before inSettings is set, as GetHintText returns nothing from then on.
    inSettings = true;
    if (hinted) {
        Invalidate(true);
    }
    const bool confirmed = runDialog ? runDialog(dialog) : dialog.DoModal();
    inSettings = false;
    if (hinted) {
        Invalidate(true);
    }
    if (!confirmed) {
        return false;
    }
    k6120::MeasSettings edited;
    dialog.GetSettings(edited, nullptr);
    const bool sameSettings = edited.definition.IsSameDefinition(start.definition);
    if (sameSettings && dialog.GetResultModel().SameGeometry(animation.GetModel()) &&
        animation.MatchesChannels(dialog.GetChannels())) {
        animation.SetNameAndParameters(dialog.GetSelectedModelName(), dialog.GetParameters());
    } else if (data != nullptr && data->GetActualSet() != nullptr) {
        if (graphWnd) {
            // The graphs let go of their buffers before RemoveAllMeasurements takes these away.
            graphWnd->ClearGraphs();
        }
        animation.Set(dialog.GetSelectedModelName(), dialog.GetResultModel(), dialog.GetParameters());
        data->RemoveAllMeasurements();
        graphSettings = edited;
        // Each direction gets a measurement with the shared settings and its own channel:
        // directions 1 and 2 on channels 0 and 1 give two measurements that differ in that field.
        // A direction missing from the map gets NO_CHANNEL.
        for (const Direction& direction : animation.GetModel().dirs) {
            k6120::MeasSettings settings = edited;
            const auto found = dialog.GetChannels().find(direction.id);
            const std::uint8_t channel = found != dialog.GetChannels().end() ? found->second
                                                                               : WavAnimationDialog::NO_CHANNEL;
            if (std::uint8_t* field = settings.definition.GetChannelByIndex(0)) {
                *field = channel;
            }
            k6120::DataBuffer* buffer = data->AddMeasurement(settings, -1, {});
            // A direction whose measurement could not be added gets no new buffer, and the loop
            // goes on with the rest.
            if (buffer == nullptr) {
                appLog.WriteFormatted(0, L"WavAnimationWnd: no measurement for direction %d", direction.id);
                continue;
            }
            animation.SetBuffer(direction.id, buffer);
        }
        // Read anew, because the pointers in actual belong to the measurements just removed.
        ShowBuffers(ActualBuffers());
    } else {
        animation.Set(dialog.GetSelectedModelName(), dialog.GetResultModel(), dialog.GetParameters());
    }
    StoreAnimation();
    Layout(false);
    RefreshKeys();
    return true;
}

}  // namespace zdm
