/*
 * Runs the screen of a balancing project: run pages, on which readings and trial weights are typed
 * or measured, and result pages with correction weights, residuals and tolerances. Typed values,
 * and readings taken from the measurement buffers on a timer, go into the model first;
 * CalculateRun then hands the model to the solver. The solver's end arrives as a window message,
 * and OnSolverFinished copies its model back, rebuilds the page and saves. Between those two
 * points m_busy is set and edits are refused, because the copy back replaces the whole model. The
 * current run, the result flag and the batch range decide what a page shows, and changing page
 * tears down the old controls and builds new ones.
 */
#include "balancing/AdvBalancerWnd.hpp"

#include "balancing/AdvBalancerAlgorithm.hpp"
#include "balancing/AdvBalancerDlg.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/BalUnitsDialog.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "settings/BalancingRecords.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasDefinition.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/AngleHelpers.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "units/NoValue.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/UnitsServices.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/UtilsError.hpp"
#include "storage/InstrumentDisc.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

namespace k6120 {

namespace {

// Read when the key map is set up and again when random values are asked for, so switching it
// changes the key's state at the next SetupKeyMap.
bool g_testMode = false;

// The largest finite double, used as the mark for "undefined". Being finite it passes
// std::isfinite, so code that takes in measured values has to test IsNoValue as well.
constexpr double NO_VALUE = 1.7976931348623157e308;

// A defined phase outside (-180, 180] reduced into it.
double PhaseIntoRange(double phase)
{
    // The undefined mark must come back unchanged: fmod would turn it into an ordinary looking
    // angle.
    if (IsNoValue(phase) || std::isnan(phase)) {
        return phase;
    }
    if (phase > 180.0 || phase <= -180.0) {
        // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction
        // is enough: 270 becomes -90, -190 becomes 170, and -180 becomes 180 because the lower
        // bound is excluded.
        phase = std::fmod(phase, 360.0);
        if (phase > 180.0) {
            phase -= 360.0;
        } else if (phase <= -180.0) {
            phase += 360.0;
        }
    }
    return phase;
}

// An undefined value and a NaN get the text FormatPhase has for an undefined phase, so that gaps
// look alike in the amplitude, mass and phase fields.
std::wstring ValueText(double x)
{
    return IsNoValue(x) || std::isnan(x) ? FormatPhase(NO_VALUE) : FormatValue(x);
}

// Paths as the bytes of their UTF-8 text, whatever the process locale (a project name may hold any
// character).
std::filesystem::path FsPath(const std::wstring& path) { return std::filesystem::path(platform::WideToUtf8(path)); }

std::wstring UnitText(const Unit& unit) { return unit.ToText(); }

// A label "Mass" and a unit whose text is "g" give "Mass [g]".
std::wstring Bracketed(const std::wstring& label, const Unit& unit)
{
    return label + L" [" + UnitText(unit) + L"]";
}

// The entry's text as a number; undefined when it holds none.
double EntryNumber(const smart::Entry* entry)
{
    // The speed field exists on the page of run 0 alone, so callers may pass a null entry and get
    // "undefined" back.
    if (entry == nullptr) {
        return NO_VALUE;
    }
    try {
        // Text that cannot be read as a number ends in the handler below and counts as undefined,
        // so a failed parse does not reach the caller as an exception.
        return smart::StringToDouble(entry->GetText());
    } catch (const std::exception&) {
        return NO_VALUE;
    }
}

// The index is the same one that is passed to the model's getters for weights and residuals. With
// a single solution there is nothing to tell apart and the suffix stays empty.
std::wstring SolutionSuffix(std::uint32_t solutions, std::uint32_t s)
{
    if (solutions < 2) {
        return {};
    }
    return s == 0 ? L"L2" : s == 1 ? L"Linf" : L"L?";
}

std::wstring Joined(const std::wstring& a, const std::wstring& b)
{
    return b.empty() ? a : a + L" " + b;
}

}  // namespace

void SetAdvBalancerTestMode(bool on) { g_testMode = on; }

// The hook lives in a function-local static, so it is made at the first call and does not depend
// on the order in which globals are initialised. A dialog set here edits the settings in place and
// returns whether the user confirmed.
utils::Hook<bool(AdvBalancerSettings& settings)>& AdvBalancerBasicDialog()
{
    static utils::Hook<bool(AdvBalancerSettings& settings)> hook;
    return hook;
}

utils::Hook<bool(BalancerSettings& units)>& AdvBalancerUnitsDialog()
{
    static utils::Hook<bool(BalancerSettings& units)> hook;
    return hook;
}
bool GetAdvBalancerTestMode() { return g_testMode; }

// Adapts a function object to the entries' listener interface. The entries are given raw pointers,
// while m_listeners owns the objects; ClearPage therefore lets the controls go before the
// listeners.
class AdvBalancerWnd::Listener : public smart::Entry::ChangeListener {
public:
    explicit Listener(std::function<void()> action) : m_action(std::move(action)) {}
    void OnChange(smart::Entry& entry) override
    {
        (void)entry;
        m_action();
    }

private:
    std::function<void()> m_action;
};

// The model is held by plain pointer and used until the window ends, so its owner has to keep it
// alive at least that long. The solver is given this window as the receiver of its finish message.
AdvBalancerWnd::AdvBalancerWnd(gui::Window* parent, std::wstring projectName, AdvBalancerModel* model)
    : Project2Wnd(std::move(projectName)), m_model(model), m_solver(std::make_unique<AdvBalancerAlgorithm>(this))
{
    // The batch range is set before the window is created, because OnCreate can start a
    // calculation, and CalculateRun reads the range.
    m_model->FirstBatch(m_batchFirst, m_batchEnd);
    // The window starts with an empty rectangle and gets its size later. Clipping the children
    // keeps the background fill in OnPaint from painting over the controls.
    Create(parent, {0, 0, 0, 0}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_CLIPCHILDREN);
}

AdvBalancerWnd::~AdvBalancerWnd()
{
    // The key bar was given the addresses of these members in SetupKeyMap. They are withdrawn
    // before the members are destroyed, otherwise a key press could call into a dead object. A key
    // added to SetupKeyMap belongs in this list too.
    for (const widgets::Ftion* key : {&m_prevKey, &m_nextKey, &m_editTrialKey, &m_editKey, &m_shiftKey, &m_randomKey,
                                      &m_menuKey, &m_appSettingsKey, &m_enterKey, &m_escapeKey}) {
        widgets::FnKeyBar::ForgetHandler(key);
    }
    // The solver is stopped before the page goes, since it reports to this window. OnDestroy stops
    // it as well, so Stop has to bear being called twice.
    m_solver->Stop();
    ClearPage();
    m_waitNotice.reset();
}

// ---------------------------------------------------------------------------------------------
// Window messages

int AdvBalancerWnd::OnCreate()
{
    smart::Display::Colors colors;
    // Flipping the 24 colour bits of the text colour gives a contrasting background: black text,
    // 0x000000, yields white, 0xFFFFFF. The labels and OnPaint use the same expression so that
    // they blend together.
    colors.background = widgets::GetGdiResourceSet().textColour ^ 0xFFFFFF;
    m_progressLabel.Create(this, {0, 0, 0, 0}, colors, L"");
    m_progressLabel.Show(false);
    // A project may be opened with complete readings but no stored weights; the calculation for it
    // is started here.
    AutoCompleteResults();
    return 0;
}

void AdvBalancerWnd::OnSize(int cx, int cy)
{
    Project2Wnd::OnSize(cx, cy);
    // A size message may come before the label has a window, and a minimised window has no area;
    // both cases are left out.
    if (cx > 0 && cy > 0 && m_progressLabel.handle() != 0) {
        // The label takes the top right quarter, 3 pixels from the edge. For a client area of 800
        // by 380 it spans 597 to 797 across and 0 to 20 down.
        m_progressLabel.Move({cx - cx / 4 - 3, 0, cx - 3, cy / 19});
    }
}

void AdvBalancerWnd::OnPaint(gui::PaintDc& dc)
{
    dc.FillSolid(ClientRect(), widgets::GetGdiResourceSet().textColour ^ 0xFFFFFF);
}

void AdvBalancerWnd::OnDestroy() { m_solver->Stop(); }

gui::LRESULT AdvBalancerWnd::WindowProc(const gui::Msg& msg)
{
    // The finish notice is taken as a window message, so that the model and the controls are
    // changed within the window's own message handling and not from the solver's side.
    if (msg.id == WM_ADV_BALANCER_CALC_FINISHED) {
        OnSolverFinished();
        return 0;
    }
    return Project2Wnd::WindowProc(msg);
}

// ---------------------------------------------------------------------------------------------
// Texts and keys

std::wstring AdvBalancerWnd::RunName(std::uint32_t run) const
{
    return GetBalancingRunText(static_cast<int>(run), static_cast<int>(m_model->GetPlanes()));
}

std::wstring AdvBalancerWnd::GetPageTitle() const
{
    return m_resultPage ? texts::Balancer.Result : RunName(m_run);
}

std::wstring AdvBalancerWnd::GetMenuKeyText() const { return texts::Moduls.Balancer; }
std::wstring AdvBalancerWnd::GetSettingsKeyText() const { return texts::Menu.BalancerSettings; }

std::vector<std::pair<std::wstring, int>> AdvBalancerWnd::AddMenuItems() const
{
    // The id has to match the one tested in OnMenuCommand.
    return {{texts::MenuBalancer.BalancingReport, 35}};
}

void AdvBalancerWnd::OnMenuCommand(int id)
{
    // IsBusy stands first because it also shows the wait notice; a command chosen during a
    // calculation is thus answered with that notice.
    if (!IsBusy() && id == 35) {
        ExportReport();
    }
}

std::vector<std::pair<std::wstring, int>> AdvBalancerWnd::AddSettingsItems() const
{
    // The two ids are the ones OnSettingsCommand tells apart.
    return {{texts::MenuBalancerSettings.BasicSettings, 11}, {texts::MenuBalancerSettings.UnitsSettings, 12}};
}

void AdvBalancerWnd::OnSettingsCommand(int id)
{
    if (IsBusy()) {
        return;
    }
    if (id == 11) {
        EditBasicSettings();
    } else if (id == 12) {
        EditUnitsSettings();
    }
}

// Shows the title while the dialog callable runs, then puts back the header and repaints the page
// that the dialog covered. The callable's result is passed on, true meaning confirmed.
template <class Dialog>
bool AdvBalancerWnd::RunTitled(const std::wstring& title, Dialog&& dialog)
{
    widgets::CMyStatusBar::SetTitle(title);
    const bool confirmed = dialog();
    widgets::CMyStatusBar::HideSubBar();
    RefreshHeader();
    RepaintPage();
    return confirmed;
}

void AdvBalancerWnd::EditBasicSettings()
{
    if (IsBusy()) {
        return;
    }
    // The dialog works on a copy. Cancelling then leaves the model as it was, and ApplySettings
    // can compare the new settings with the old ones.
    AdvBalancerSettings settings = m_model->GetSettings();
    const bool confirmed = RunTitled(texts::MenuBalancerSettings.BasicSettings, [&settings] {
        // A dialog set through the hook takes the place of the built-in one and has the same
        // contract: edit the settings in place, return true when confirmed.
        if (const auto dialog = AdvBalancerBasicDialog().Get()) {
            return dialog(settings);
        }
        AdvBalancerDlg dialog(settings);
        if (!dialog.DoModal()) {
            return false;
        }
        settings = dialog.GetSettings();
        return true;
    });
    if (confirmed && ApplySettings(settings)) {
        BuildPage();
    }
}

void AdvBalancerWnd::EditUnitsSettings()
{
    if (IsBusy()) {
        return;
    }
    // The balancer's units dialog without its rotor rows, unless a caller put another in its place.
    std::function<bool(BalancerSettings&)> dialog = AdvBalancerUnitsDialog().Get();
    if (!dialog) {
        dialog = [](BalancerSettings& record) {
            BalUnitsDialog unitsDialog;
            unitsDialog.showRotorRows = false;
            unitsDialog.SetSettings(record);
            if (!unitsDialog.DoModal()) {
                return false;
            }
            record = unitsDialog.GetSettings();
            return true;
        };
    }
    AdvBalancerSettings settings = m_model->GetSettings();
    BalancerSettings units;
    // The record starts with the instrument's values and is then overlaid with the project's own,
    // so the dialog opens on the project's units. After confirmation the way is reversed by
    // TakeGlobalSettings.
    globals.GetBalancerSettings(units);
    settings.PutGlobalSettings(units);
    if (RunTitled(texts::MenuBalancerSettings.UnitsSettings, [&] { return dialog(units); })) {
        settings.TakeGlobalSettings(units);
        // No page build is needed here, since ApplySettings rebuilds the page itself when it
        // accepts the settings.
        ApplySettings(settings);
    }
}

// Sets the keys of the on-screen keyboard from the current page and measuring state. SetupKeyMap
// uses the same conditions for the function key bar, so a changed condition has to be changed in
// both.
void AdvBalancerWnd::SetupSoftKeys()
{
    using widgets::BtnKeyboard;
    BtnKeyboard& bar = BtnKeyboard::Main();
    const bool measuring = IsScreenMeasuring();
    const bool runPage = CanMeasure();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    bar.SetKeyLabel(BtnKeyboard::SHIFT_KEY, nullptr, texts::Buttons.EditTrial,
                    runPage && m_model->IsTrialRun(m_run) && !measuring, 0);
    bar.SetKeyLabel(BtnKeyboard::TAB_KEY, nullptr, texts::Buttons.Edit, runPage && !measuring, 0);
    bar.SetKeyLabel(BtnKeyboard::F2_KEY, nullptr, texts::Buttons.Shift + L"\n(*)",
                    m_model->HasSeveralBatches() && CanMeasure(), 0);
    bar.SetKey(BtnKeyboard::UP_KEY, &images.up, nullptr, !measuring && m_run > 0, 0);
    bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, nullptr, CanGoNext(), 0);
    bar.SetKeyState(BtnKeyboard::LEFT_KEY, false, 0);
    bar.SetKeyState(BtnKeyboard::RIGHT_KEY, false, 0);
}

// This and the next three handlers pass the key on to a callback from Links. An unset callback is
// an empty function, which would throw when called, hence the test before each call.
void AdvBalancerWnd::KeyMenu()
{
    if (Links().openMenu) {
        Links().openMenu();
    }
}

void AdvBalancerWnd::KeyAppSettings()
{
    if (Links().openAppSettings) {
        Links().openAppSettings();
    }
}

void AdvBalancerWnd::KeyEnter()
{
    if (Links().startMeasurement) {
        Links().startMeasurement();
    }
}

void AdvBalancerWnd::KeyEscape()
{
    if (Links().escape) {
        Links().escape();
    }
}

void AdvBalancerWnd::SetupKeyMap()
{
    using widgets::FnKeyBar;
    // Without an active function key bar there is nothing to label, and the handlers are not
    // registered.
    if (!FnKeyBar::IsActive()) {
        return;
    }
    const bool measuring = IsScreenMeasuring();
    const bool runPage = CanMeasure();
    FnKeyBar::SetKeyText(1, texts::Buttons.EditTrial, runPage && m_model->IsTrialRun(m_run) && !measuring, nullptr,
                         &m_editTrialKey);
    FnKeyBar::SetKeyText(2, texts::Buttons.Edit, runPage && !measuring, nullptr, &m_editKey);
    FnKeyBar::SetKeyText(3, texts::Buttons.Shift + L"\n(*)", m_model->HasSeveralBatches() && CanMeasure(), nullptr,
                         &m_shiftKey);
    // The bar is shared through static functions, so positions this window does not use are
    // blanked and their handlers taken off; otherwise earlier labels could stay on them.
    for (const int index : {4, 5, 12, 13, 16, 17, 18}) {
        FnKeyBar::SetKeyText(index, L"", false, nullptr, nullptr);
    }
    FnKeyBar::SetKeyText(6, GetMenuKeyText(), !measuring, nullptr, &m_menuKey);
    FnKeyBar::SetKeyText(8, GetSettingsKeyText(), !measuring, nullptr, &m_appSettingsKey);
    // The navigation keys carry no label; their state is the key's (a disabled key does nothing).
    const widgets::KeyImages& images = widgets::GetKeyImages();
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, !measuring && m_run > 0, &images.up, &m_prevKey);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, CanGoNext(), &images.down, &m_nextKey);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, CanMeasure(), nullptr, &m_enterKey);
    // Escape stays enabled in each state, during a measurement too, while Enter follows
    // CanMeasure.
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escapeKey);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetHandler(KEY_RANDOM_VALUES, GetAdvBalancerTestMode(), &m_randomKey);
}

// The return value says that the key belongs to this window, not that the page changed: at run 0
// the up key is still reported as handled.
bool AdvBalancerWnd::OnKey(int key)
{
    if (key == gui::VK_UP) {
        PrevPage();
        return true;
    }
    if (key == gui::VK_DOWN) {
        NextPage();
        return true;
    }
    return false;
}

bool AdvBalancerWnd::OnEdit()
{
    // Opens the first field of the page; once it is confirmed its listener leads on through the
    // following ones. That is the speed on run 0 and the first amplitude on later runs. A result
    // page has an empty sequence, so nothing happens there.
    if (!IsBusy() && !m_entrySequence.empty()) {
        m_entrySequence.front()->OnClick(*m_entrySequence.front());
    }
    return true;
}

bool AdvBalancerWnd::OnEditTrial()
{
    // The mass field's listener goes on to the angle by itself, so this one click covers both
    // parts of the trial weight.
    if (!IsBusy() && m_trialMassEntry != nullptr) {
        m_trialMassEntry->OnClick(*m_trialMassEntry);
    }
    return true;
}

bool AdvBalancerWnd::OnShift()
{
    // The wrap result is of no interest here: after the last batch the selection just starts again
    // at the first. No values change, so refreshing the asterisks in the point labels is enough.
    StepToNextBatch();
    FillPointLabels();
    return true;
}

bool AdvBalancerWnd::OnOtherKey(int vk)
{
    // The key counts as handled even when FillRandomValues declines to fill anything.
    if (vk == KEY_RANDOM_VALUES) {
        FillRandomValues();
        return true;
    }
    return false;
}

void AdvBalancerWnd::Message(const std::wstring& heading, const std::wstring& text)
{
    // The observer is told before the box opens, because the page is repainted only after the box
    // has gone.
    if (messageShown) {
        messageShown(heading, text);
    }
    widgets::ShowMessageBox(heading, text);
    RepaintPage();
}

// A box may have been shown over a page whose controls were made before it opened: they are
// painted anew once it has gone.
void AdvBalancerWnd::RepaintPage()
{
    Invalidate();
    for (auto& control : m_controls) {
        control->Invalidate();
    }
}

// An answer other than yes counts as no. Observers recognise a question by the text "?" in place
// of a message.
bool AdvBalancerWnd::Ask(const std::wstring& heading)
{
    if (messageShown) {
        messageShown(heading, L"?");
    }
    const bool yes = widgets::AskYesNo(heading, L"") == widgets::MB_YES;
    RepaintPage();
    return yes;
}

// This value goes to the model's getters for display values. ReportLines passes the same 0
// directly, so the two have to change together if page and report are to agree.
int AdvBalancerWnd::AmplitudeType() const { return 0; }

// ---------------------------------------------------------------------------------------------
// Busy state

bool AdvBalancerWnd::IsBusy()
{
    // Not a plain query: during a calculation it also puts up the wait notice, which makes it the
    // guard for user actions. Code that should stay silent, such as CanGoNext, reads m_busy
    // directly.
    if (!m_busy) {
        return false;
    }
    // The old notice is destroyed before the new one is made, so two of them never stand at once.
    // ClearPage removes the last one when the finished calculation rebuilds the page.
    m_waitNotice.reset();
    m_waitNotice = std::make_unique<widgets::CNotifyWnd>(texts::Common.Wait, false, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Batches

void AdvBalancerWnd::TakeBatchOfFirstPoint()
{
    // Looks up the batch around the current first point again after the page, the settings or a
    // channel changed. If the project now has fewer points, the first batch is taken: a start of 6
    // in a project of 4 points falls back to 0.
    const std::uint32_t points = m_model->GetPoints();
    const std::uint32_t first = m_batchFirst < points ? m_batchFirst : 0;
    m_model->GetBatchOfPoint(first, m_batchFirst, m_batchEnd);
}

// The batch that starts at the current end; true when it wrapped to the first.
bool AdvBalancerWnd::StepToNextBatch()
{
    const std::uint32_t points = m_model->GetPoints();
    bool wrapped = false;
    // Batches are half-open ranges, so the end of one is the start of the next. With 6 points in
    // batches 0 to 4 and 4 to 6, the first call gives the second batch and false, the next one
    // gives the first batch and true.
    std::uint32_t start = m_batchEnd;
    if (start >= points) {
        start = 0;
        wrapped = true;
    }
    m_batchFirst = start;
    m_batchEnd = m_model->BatchEnd(start);
    return wrapped;
}

// ---------------------------------------------------------------------------------------------
// Pages

bool AdvBalancerWnd::CanGoNext() const
{
    if (IsScreenMeasuring()) {
        return false;
    }
    if (!m_busy) {
        // A new run may be opened once the current one is complete and free of errors; a run that
        // already exists can be reached in either case.
        return (m_model->IsRunDefined(m_run) && !m_model->HasErrors()) || m_model->IsRunIndexValid(m_run + 1);
    }
    // During a calculation the user may move as far as the run being calculated and on to its
    // result page, which shows the wait notice until the result is there.
    return m_run < m_solver->GetTargetRun() || !m_resultPage;
}

void AdvBalancerWnd::NextPage()
{
    if (!CanGoNext()) {
        return;
    }
    // From the last trial run on, a run has two pages, its readings and its result. With 2 planes
    // the order is run 0, run 1, run 2, result of 2, run 3, result of 3. PrevPage walks the same
    // order back.
    if (!m_resultPage && m_run >= m_model->GetPlanes()) {
        ShowPage(m_run, true);
        return;
    }
    m_resultPage = false;
    // The run may now be one past the last stored one; its page then opens with undefined values.
    ++m_run;
    TakeBatchOfFirstPoint();
    BuildPage();
    ShowModelMessage();
}

void AdvBalancerWnd::PrevPage()
{
    if (IsScreenMeasuring() || m_run == 0) {
        return;
    }
    if (m_resultPage) {
        m_resultPage = false;
        BuildPage();
        return;
    }
    // Asking for the result page of the previous run is right for early runs as well, since
    // ShowPage ignores the wish for runs below the plane count.
    ShowPage(m_run - 1, true);
}

void AdvBalancerWnd::ShowPage(std::uint32_t run, bool resultPage)
{
    const std::uint32_t previous = m_run;
    m_run = run;
    // Correction weights need the first run and one trial run per plane, so runs below the plane
    // count have no result page and fall back to their readings.
    m_resultPage = resultPage && run >= m_model->GetPlanes();
    TakeBatchOfFirstPoint();
    BuildPage();
    // The message is tied to a single step forward; going back or staying on the same run does not
    // raise it again.
    if (run == previous + 1) {
        ShowModelMessage();
    }
}

// Takes the page apart in a fixed order: first the layout and the raw pointers that refer to the
// controls, then the controls, then the listeners they point to. A new member that points into
// m_controls must be reset here, or the next fill would use a dead control.
void AdvBalancerWnd::ClearPage()
{
    LayoutMap() = widgets::PercentLayout();
    m_trialMassEntry = m_trialAngleEntry = m_speedEntry = nullptr;
    m_trialRemovedEntry = nullptr;
    m_channelEntries.clear();
    m_amplitudeEntries.clear();
    m_phaseEntries.clear();
    m_entrySequence.clear();
    m_pointLabels.clear();
    m_residualEntries.clear();
    m_massEntries.clear();
    m_angleEntries.clear();
    m_toleranceEntries.clear();
    for (auto& control : m_controls) {
        control->DestroyWindow();
    }
    m_controls.clear();
    m_listeners.clear();
    m_waitNotice.reset();
}

void AdvBalancerWnd::Place(gui::Window* control, const widgets::PercentRect& rect)
{
    LayoutMap().Set(control, rect.left, rect.top, rect.right, rect.bottom, widgets::PercentLayout::ALL);
}

smart::Display* AdvBalancerWnd::AddLabel(const widgets::PercentRect& rect, const std::wstring& text, bool header)
{
    auto display = std::make_unique<smart::Display>();
    smart::Display::Colors colors;
    colors.alignment = header ? 1 | 4 : 4;
    colors.margin = 3;
    colors.background = widgets::GetGdiResourceSet().textColour ^ 0xFFFFFF;
    display->Create(this, {0, 0, 1, 1}, colors, text);
    smart::Display* raw = display.get();
    Place(raw, rect);
    // m_controls becomes the owner. The returned pointer stays good until ClearPage, even when the
    // vector grows, because the control itself does not move.
    m_controls.push_back(std::move(display));
    return raw;
}

// Makes both kinds of number field: entry fields are white, framed and clickable, result fields
// grey, without a frame and not editable.
smart::NumEntry<double>* AdvBalancerWnd::AddNumber(const widgets::PercentRect& rect, bool editable)
{
    auto entry = std::make_unique<smart::NumEntry<double>>();
    smart::Display::Colors colors;
    colors.alignment = 2 | 4;
    colors.margin = 3;
    colors.border = editable ? 3.0f : 0.0f;
    colors.borderColor = 0x808080;
    colors.background = editable ? 0xFFFFFF : 0xF0F0F0;
    colors.clickable = editable ? 1 : 0;
    colors.pressedBackground = 0xC0C0C0;
    entry->Create(this, {0, 0, 1, 1}, colors, L"");
    entry->SetEditable(editable);
    smart::NumEntry<double>* raw = entry.get();
    Place(raw, rect);
    m_controls.push_back(std::move(entry));
    return raw;
}

void AdvBalancerWnd::BuildPage()
{
    // While this is set, FillRunValues skips its own Layout call; the page is laid out once, after
    // the last control has been added.
    m_building = true;
    ClearPage();
    // One wide label column followed by eight pairs of a narrow gap and a value column. Value
    // column k is therefore grid column 2 + 2 * k, from 2 to 16. BuildResultPage repeats these
    // weights so that both kinds of page line up.
    static const float weights[17] = {3, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1};
    const std::vector<float> columns = widgets::MakeFloatStepsEx(100, 1, 1, weights);
    if (m_resultPage) {
        BuildResultPage();
    } else {
        widgets::PercentGrid grid(columns, widgets::MakeFloatSteps(100, 1, 5, 19));
        BuildRunPage(grid);
    }
    m_building = false;
    Layout();
    RefreshHeader();
    RefreshKeys();
    Invalidate();
    // Comes last because it may open a box, which should stand over a finished page.
    CheckTrialRemoval();
}

void AdvBalancerWnd::BuildRunPage(widgets::PercentGrid& grid)
{
    const AdvBalancerSettings& settings = m_model->GetSettings();
    const std::uint32_t planes = m_model->GetPlanes();
    const auto valueCell = [&](std::uint32_t k, int row) { return grid.Cell(static_cast<int>(2 + 2 * k), row); };
    const auto labelCell = [&](int row) { return grid.Cell(0, row); };

    if (m_model->IsTrialRun(m_run)) {
        // With one plane the heading carries no number. Otherwise the run number serves as the
        // plane number, since trial run 1 belongs to plane 1 and so on.
        const std::wstring header = planes == 1
                                        ? texts::Balancer.TrialWeight
                                        : platform::FormatWide(texts::Balancer.TrialWeightInPlane, static_cast<int>(m_run));
        AddLabel(grid.CellRange(0, 0, 17, 1), header, true);
        const std::wstring massLabel = Bracketed(texts::Common.Mass, settings.massUnit);
        const std::wstring angleLabel = Bracketed(texts::Balancer.Angle, Unit{UNIT_ID_DEGREE, PREFIX_NONE});
        AddLabel(labelCell(1), massLabel);
        AddLabel(labelCell(2), angleLabel);
        AddLabel(labelCell(3), texts::BalancerBasicDlg.RemoveTrial);
        m_trialMassEntry = AddNumber(valueCell(0, 1), true);
        m_trialMassEntry->SetLabel(header + L"\n" + massLabel);
        m_trialAngleEntry = AddNumber(valueCell(0, 2), true);
        m_trialAngleEntry->SetLabel(header + L"\n" + angleLabel);
        // The question about later runs comes before the field opens, as those runs were built on
        // the weight that is about to change.
        m_trialMassEntry->SetCanEdit([this] { return ConfirmDeleteNextRuns(); });
        m_trialAngleEntry->SetCanEdit([this] { return ConfirmDeleteNextRuns(); });
        m_listeners.push_back(std::make_unique<Listener>([this] {
            // After the mass the angle is opened straight away. Whether the user confirms or
            // cancels it, the weight is applied afterwards with the angle text then in the field.
            if (m_trialAngleEntry->Edit()) {
                // the angle's own callback is not run: the weight is applied once below
            }
            ApplyTrialWeight();
        }));
        m_trialMassEntry->SetChangeListener(m_listeners.back().get());
        m_listeners.push_back(std::make_unique<Listener>([this] { ApplyTrialWeight(); }));
        m_trialAngleEntry->SetChangeListener(m_listeners.back().get());

        auto removed = std::make_unique<smart::SelectEntry<bool>>();
        smart::Display::Colors colors;
        colors.alignment = 2 | 4;
        colors.margin = 3;
        colors.border = 3;
        colors.borderColor = 0x808080;
        colors.clickable = 1;
        removed->Create(this, {0, 0, 1, 1}, colors, L"");
        removed->SetList(TRIAL_CHOICES, 2);
        removed->SetFormatters([](const bool& v) { return v ? texts::Common.yes : texts::Common.no; }, {});
        removed->SetLabel(header + L"\n" + texts::BalancerBasicDlg.RemoveTrial);
        removed->SetCanEdit([this] { return ConfirmDeleteNextRuns(); });
        m_listeners.push_back(std::make_unique<Listener>([this] { OnTrialRemovedChanged(); }));
        removed->SetChangeListener(m_listeners.back().get());
        m_trialRemovedEntry = removed.get();
        Place(removed.get(), valueCell(0, 3));
        m_controls.push_back(std::move(removed));
    }
    // The speed takes row 1, which the trial weight uses on other pages; run 0 is not a trial run,
    // so the two do not meet.
    if (m_run == 0) {
        const std::wstring speedLabel = Bracketed(texts::Common.Speed, settings.frequencyUnit);
        AddLabel(labelCell(1), speedLabel);
        m_speedEntry = AddNumber(valueCell(0, 1), true);
        m_speedEntry->SetLabel(speedLabel);
        m_speedEntry->SetCanEdit([this] { return ConfirmDeleteNextRuns(); });
        // Position 0 is fixed here because the speed is pushed first into the entry sequence of
        // this page.
        m_listeners.push_back(std::make_unique<Listener>([this] { EditNextEntry(0); }));
        m_speedEntry->SetChangeListener(m_listeners.back().get());
        m_entrySequence.push_back(m_speedEntry);
    }

    // The channel choices: every input channel, then "off".
    m_channelChoices.clear();
    const auto modules = InputModuleCount.Get();
    // At least one module of 4 channels is assumed, also when no module count is available. Two
    // modules give the choices 0 to 7, followed by -1 for "off".
    const int channels = std::max(1, modules ? modules() : 1) * 4;
    for (int c = 0; c < channels; ++c) {
        m_channelChoices.push_back(c);
    }
    // The list is complete before the first channel field is made: SetList receives a pointer into
    // this vector, and a later push_back could move its storage.
    m_channelChoices.push_back(-1);

    const std::uint32_t points = std::min(m_model->GetPoints(), MAX_PAGE_POINTS);
    const Unit angleUnit{UNIT_ID_DEGREE, PREFIX_NONE};
    const std::wstring amplitudeLabel = Bracketed(texts::Common.Amplitude, settings.vibrationUnit);
    const std::wstring phaseLabel = Bracketed(texts::Common.Phase, angleUnit);
    // Points stand in blocks of eight columns, and a block takes five rows: name, channel,
    // amplitude, phase and an empty one. The blocks start at rows 5, 10 and so on, below the speed
    // or trial weight rows.
    for (std::uint32_t block = 0; block * 8 < points; ++block) {
        const int row = static_cast<int>(5 * block + 5);
        AddLabel(labelCell(row), texts::Balancer.Point);
        AddLabel(labelCell(row + 1), texts::MeasDlg.Channel);
        AddLabel(labelCell(row + 2), amplitudeLabel);
        AddLabel(labelCell(row + 3), phaseLabel);
    }
    for (std::uint32_t i = 0; i < points; ++i) {
        const std::uint32_t k = i % 8;
        // Point 10, for example, is in block 1 at k = 2, which gives row 10, column 6 and the
        // letter K.
        const int row = static_cast<int>(5 * (i / 8) + 5);
        const std::wstring pointName = texts::Balancer.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + i));
        smart::Display* label = AddLabel(valueCell(k, row), pointName, true);
        m_pointLabels.push_back(label);

        auto channel = std::make_unique<smart::SelectEntry<int>>();
        smart::Display::Colors colors;
        colors.alignment = 1 | 4;
        colors.margin = 3;
        colors.border = 3;
        colors.borderColor = 0x808080;
        colors.clickable = 1;
        channel->Create(this, {0, 0, 1, 1}, colors, L"");
        channel->SetList(m_channelChoices.data(), static_cast<int>(m_channelChoices.size()));
        channel->SetFormatters([](const int& c) { return FormatChannelOrOff(&c); }, {});
        channel->SetLabel(pointName + L" - " + texts::MeasDlg.Channel);
        // Unlike the value fields, a channel may be changed without asking about later runs.
        channel->SetCanEdit([this] { return !IsBusy(); });
        m_listeners.push_back(std::make_unique<Listener>([this, i] { OnChannelChanged(i); }));
        channel->SetChangeListener(m_listeners.back().get());
        m_channelEntries.push_back(channel.get());
        Place(channel.get(), valueCell(k, row + 1));
        m_controls.push_back(std::move(channel));

        smart::NumEntry<double>* amplitude = AddNumber(valueCell(k, row + 2), true);
        amplitude->SetLabel(pointName + L" - " + amplitudeLabel);
        smart::NumEntry<double>* phase = AddNumber(valueCell(k, row + 3), true);
        phase->SetLabel(pointName + L" - " + phaseLabel);
        for (smart::NumEntry<double>* entry : {amplitude, phase}) {
            entry->SetCanEdit([this] { return ConfirmDeleteNextRuns(); });
            // The listener keeps the field's place in the sequence as a copy. The order is the
            // speed if present, then amplitude and phase point by point, so on run 0 the fields of
            // point A have places 1 and 2.
            const std::size_t position = m_entrySequence.size();
            m_listeners.push_back(std::make_unique<Listener>([this, position] { EditNextEntry(position); }));
            entry->SetChangeListener(m_listeners.back().get());
            m_entrySequence.push_back(entry);
        }
        m_amplitudeEntries.push_back(amplitude);
        m_phaseEntries.push_back(phase);
    }
    FillRunValues();
    FillPointLabels();
    FillTrialRemoved();
}

void AdvBalancerWnd::BuildResultPage()
{
    // The result being calculated is not there yet, so the page holds a notice and no controls.
    // Results of other runs can still be viewed meanwhile.
    if (m_busy && m_solver->GetTargetRun() == m_run) {
        m_waitNotice = std::make_unique<widgets::CNotifyWnd>(texts::Common.Wait, false, false);
        return;
    }
    static const float weights[17] = {3, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1};
    // The grid has 38 units, twice the 19 rows of a run page, so that a normal line takes two
    // units and a gap can be a single one.
    widgets::PercentGrid grid(widgets::MakeFloatStepsEx(100, 1, 1, weights), widgets::MakeFloatSteps(100, 1, 5, 38));
    const AdvBalancerSettings& settings = m_model->GetSettings();
    const std::uint32_t planes = std::min(m_model->GetPlanes(), MAX_PAGE_PLANES);
    // Points share the value columns with the planes here and have no second block, so the same
    // limit holds for both.
    const std::uint32_t points = std::min(m_model->GetPoints(), MAX_PAGE_PLANES);
    const std::uint32_t solutions = m_model->GetSolutionCount(m_run);
    const Unit angleUnit{UNIT_ID_DEGREE, PREFIX_NONE};
    const auto line = [&](int unit, const std::wstring& label) {
        AddLabel(grid.CellSpan(0, unit, 1, 2), label);
    };
    const auto valueCell = [&](std::uint32_t k, int unit) {
        return grid.CellSpan(static_cast<int>(2 + 2 * k), unit, 1, 2);
    };
    int unit = 2;
    line(unit, texts::Balancer.Plane);
    for (std::uint32_t p = 0; p < planes; ++p) {
        AddLabel(valueCell(p, unit), texts::Balancer.Plane + L" " + std::to_wstring(p + 1), true);
    }
    unit += 2;
    // A solution takes two units for the mass, two for the angle and one as a gap, and is left out
    // when its four used units no longer fit. With two solutions the lines start at 4, 6, 9 and
    // 11, and the next free unit is 14.
    for (std::uint32_t s = 0; s < solutions && unit + 4 <= 38; ++s) {
        const std::wstring suffix = SolutionSuffix(solutions, s);
        line(unit, Bracketed(Joined(texts::Common.Mass, suffix), settings.massUnit));
        line(unit + 2, Bracketed(Joined(texts::Common.Angle, suffix), angleUnit));
        // The outer index of these lists is the solution number, on which FillResultValues relies
        // when it reads the model.
        m_massEntries.emplace_back();
        m_angleEntries.emplace_back();
        for (std::uint32_t p = 0; p < planes; ++p) {
            m_massEntries.back().push_back(AddNumber(valueCell(p, unit), false));
            m_angleEntries.back().push_back(AddNumber(valueCell(p, unit + 2), false));
        }
        unit += 5;
    }
    if (unit + 4 <= 38) {
        AddLabel(grid.CellRange(0, unit, 17, unit + 2),
                 Bracketed(texts::Balancer.ResidualVibrations, settings.vibrationUnit), true);
        unit += 2;
        line(unit, texts::Balancer.Point);
        for (std::uint32_t i = 0; i < points; ++i) {
            AddLabel(valueCell(i, unit), std::wstring(1, static_cast<wchar_t>(L'A' + i)), true);
        }
        unit += 2;
    }
    // For other projects m_residualEntries stays empty, and FillResultValues then has no residuals
    // to write.
    if (m_model->IsOverdetermined()) {
        for (std::uint32_t s = 0; s < solutions && unit + 2 <= 38; ++s) {
            line(unit, SolutionSuffix(solutions, s));
            m_residualEntries.emplace_back();
            for (std::uint32_t i = 0; i < points; ++i) {
                m_residualEntries.back().push_back(AddNumber(valueCell(i, unit), false));
            }
            unit += 2;
        }
    }
    for (std::uint32_t s = 0; s < solutions; ++s) {
        const SolutionTolerances tolerances = m_model->GetTolerancesForDisplay(m_run, s, AmplitudeType());
        // A list is added for each solution even when the page is already full, so that the outer
        // index still equals the solution number.
        m_toleranceEntries.emplace_back();
        for (const ToleranceEntry& level : tolerances.entries) {
            // Leaves the level loop when the next two-unit line would pass unit 38; the levels
            // beyond it are not shown.
            if (unit + 2 > 38) {
                break;
            }
            const double percent = level.percent;
            // Whole percentages are written without a decimal: 50 becomes "50%", while 2.5 becomes
            // "2.5%".
            const std::wstring percentText = percent == std::floor(percent) ? platform::FormatWide(L"%.0f%%", percent)
                                                                            : platform::FormatWide(L"%.1f%%", percent);
            line(unit, Joined(SolutionSuffix(solutions, s), percentText));
            m_toleranceEntries.back().emplace_back();
            for (std::uint32_t i = 0; i < points; ++i) {
                m_toleranceEntries.back().back().push_back(AddNumber(valueCell(i, unit), false));
            }
            unit += 2;
        }
    }
    FillResultValues();
}

void AdvBalancerWnd::FillRunValues()
{
    // The value fields do not exist on a result page, yet callers such as the measurement timer
    // need not know which page is open.
    if (m_resultPage) {
        return;
    }
    for (std::size_t i = 0; i < m_amplitudeEntries.size(); ++i) {
        const PointReading reading =
            m_model->GetReadingForDisplay(m_run, static_cast<std::uint32_t>(i), AmplitudeType());
        m_amplitudeEntries[i]->SetValueText(ValueText(reading.amplitude));
        // The phase is reduced for display alone; the model keeps what it was given, so a stored
        // 360 appears as the text for 0.
        m_phaseEntries[i]->SetValueText(FormatPhase(PhaseIntoRange(reading.phase)));
    }
    if (m_speedEntry != nullptr) {
        const double speed = m_model->GetReferenceSpeed();
        // An undefined speed leaves the field blank instead of showing the text for an undefined
        // value.
        m_speedEntry->SetValueText(IsNoValue(speed) ? std::wstring() : FormatValue(speed));
    }
    if (m_trialMassEntry != nullptr) {
        const PolarValue trial = m_model->GetTrialWeightOfRun(m_run);
        m_trialMassEntry->SetValueText(ValueText(trial.magnitude));
        // Without a mass the angle has no meaning, so it is shown as undefined whatever the model
        // holds for it.
        m_trialAngleEntry->SetValueText(IsNoValue(trial.magnitude) ? FormatPhase(NO_VALUE) : FormatPhase(trial.angle));
    }
    // New texts may be wider than those the common font was fitted to.
    if (!m_building) {
        Layout();
    }
}

// Shows the channels and marks the points that the next measurement will cover. With the batch 2
// to 4, point C with a channel reads "C*"; a point switched off has channel -1 and gets no
// asterisk, even inside the batch.
void AdvBalancerWnd::FillPointLabels()
{
    for (std::size_t i = 0; i < m_pointLabels.size(); ++i) {
        const auto point = static_cast<std::uint32_t>(i);
        const std::int32_t channel = m_model->GetChannel(point);
        m_channelEntries[i]->SetValue(channel);
        std::wstring text(1, static_cast<wchar_t>(L'A' + i));
        if (channel >= 0 && AdvBalancerModel::IsInRange(point, m_batchFirst, m_batchEnd)) {
            text += L"*";
        }
        m_pointLabels[i]->SetValueText(text);
    }
}

void AdvBalancerWnd::FillTrialRemoved()
{
    if (m_trialRemovedEntry != nullptr) {
        m_trialRemovedEntry->SetValue(m_model->IsTrialWeightRemoved(m_run));
    }
}

// The loops follow the fields that BuildResultPage made, not the counts in the model, so lines
// that did not fit on the page are skipped.
void AdvBalancerWnd::FillResultValues()
{
    for (std::size_t s = 0; s < m_massEntries.size(); ++s) {
        for (std::size_t p = 0; p < m_massEntries[s].size(); ++p) {
            const PolarValue w =
                m_model->GetCorrectionWeight(m_run, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(p));
            m_massEntries[s][p]->SetValueText(ValueText(w.magnitude));
            m_angleEntries[s][p]->SetValueText(IsNoValue(w.magnitude) ? FormatPhase(NO_VALUE) : FormatPhase(w.angle));
        }
    }
    for (std::size_t s = 0; s < m_residualEntries.size(); ++s) {
        for (std::size_t i = 0; i < m_residualEntries[s].size(); ++i) {
            const PolarValue r = m_model->GetResidualForDisplay(m_run, static_cast<std::uint32_t>(s),
                                                                static_cast<std::uint32_t>(i), AmplitudeType());
            m_residualEntries[s][i]->SetValueText(ValueText(r.magnitude));
        }
    }
    for (std::size_t s = 0; s < m_toleranceEntries.size(); ++s) {
        const SolutionTolerances tolerances =
            m_model->GetTolerancesForDisplay(m_run, static_cast<std::uint32_t>(s), AmplitudeType());
        // Both bounds are needed: the page may hold fewer levels than the model for lack of room,
        // and the levels are read from the model afresh here.
        for (std::size_t e = 0; e < m_toleranceEntries[s].size() && e < tolerances.entries.size(); ++e) {
            for (std::size_t i = 0; i < m_toleranceEntries[s][e].size(); ++i) {
                const double v = i < tolerances.entries[e].values.size() ? tolerances.entries[e].values[i] : NO_VALUE;
                m_toleranceEntries[s][e][i]->SetValueText(ValueText(v));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Value input

bool AdvBalancerWnd::ConfirmDeleteNextRuns()
{
    // Returning false keeps the field closed; the wait notice tells the user why.
    if (IsBusy()) {
        return false;
    }
    // Later runs depend on the values of this one, so they may not outlive a change. With runs 0
    // to 3 and run 1 on the page, a yes leaves runs 0 and 1. The removal takes place at once,
    // before the new value is typed.
    if (m_model->IsRunIndexValid(m_run + 1)) {
        if (!Ask(texts::Balancer.DeleteNext)) {
            return false;
        }
        m_model->TruncateRuns(m_run + 1);
        m_model->ClearFlags();
    }
    return true;
}

void AdvBalancerWnd::EditNextEntry(std::size_t position)
{
    if (IsBusy()) {
        return;
    }
    // Leads the user through the remaining fields until one is cancelled. The fields confirmed up
    // to then are kept, and the page is applied once at the end instead of after each field.
    for (std::size_t i = position + 1; i < m_entrySequence.size(); ++i) {
        if (!m_entrySequence[i]->Edit()) {
            break;
        }
    }
    ApplyEnteredValues();
}

// The shared last step after typing. The fields are refilled first, so the user sees the values as
// the model holds them. The save stores the input at once; if a calculation was started,
// OnSolverFinished saves again with the result.
void AdvBalancerWnd::AfterValueChange()
{
    FillRunValues();
    CalculateRun(m_run);
    SaveProject();
    RefreshKeys();
}

void AdvBalancerWnd::ApplyEnteredValues()
{
    if (IsBusy()) {
        return;
    }
    double speed = EntryNumber(m_speedEntry);
    // Pages after run 0 have no speed field, and a blank one gives no number either; the project's
    // reference speed is used then, for all points of the run.
    if (IsNoValue(speed)) {
        speed = m_model->GetReferenceSpeed();
    }
    const AdvBalancerSettings& settings = m_model->GetSettings();
    for (std::size_t i = 0; i < m_amplitudeEntries.size(); ++i) {
        PointReading reading;
        reading.amplitude = EntryNumber(m_amplitudeEntries[i]);
        reading.phase = PhaseIntoRange(EntryNumber(m_phaseEntries[i]));
        reading.speed = speed;
        // The amplitude is typed in the project's amplitude type; the model keeps RMS.
        if (!IsNoValue(reading.amplitude)) {
            const int from = static_cast<int>(settings.amplitudeType);
            const int to = 3;
            double converted = reading.amplitude;
            // Type 0 and a refused conversion leave the number as it was typed.
            if (from != 0 && ConvertAmplitudeType(reading.amplitude, &converted, &from, &to)) {
                reading.amplitude = converted;
            }
        }
        // Undefined readings are written as well, so a field without a number also clears the
        // value in the model.
        m_model->SetReading(m_run, static_cast<std::uint32_t>(i), reading);
    }
    AfterValueChange();
}

void AdvBalancerWnd::ApplyTrialWeight()
{
    if (IsBusy() || !m_model->IsTrialRun(m_run)) {
        return;
    }
    const double mass = EntryNumber(m_trialMassEntry);
    double angle = EntryNumber(m_trialAngleEntry);
    // The undefined mark is not an angle and is passed on without being normalised.
    if (!IsNoValue(angle)) {
        angle = NormalizeAngle180(angle);
    }
    m_model->SetTrialWeight(m_run, mass, angle);
    AfterValueChange();
}

// The edit check of the field has already refused a busy state and dealt with later runs. The
// choice affects the calculated weights, so the run is calculated again.
void AdvBalancerWnd::OnTrialRemovedChanged()
{
    if (m_trialRemovedEntry == nullptr) {
        return;
    }
    m_model->SetRemoveTrial(m_run, m_trialRemovedEntry->GetValue() ? 1 : 0);
    CalculateRun(m_run);
    SaveProject();
    RefreshKeys();
}

void AdvBalancerWnd::OnChannelChanged(std::uint32_t point)
{
    if (IsBusy() || point >= m_channelEntries.size()) {
        return;
    }
    m_model->SetChannel(point, m_channelEntries[point]->GetValue());
    // The batch range is taken from the model again before the labels mark it, as it may have
    // changed with the channel.
    TakeBatchOfFirstPoint();
    FillPointLabels();
    // A channel is part of the project's settings: it is kept at once, not only on close.
    SaveProject();
}

// ---------------------------------------------------------------------------------------------
// Calculation

void AdvBalancerWnd::CalculateRun(std::uint32_t run)
{
    // A second start would disturb the calculation under way, whose model is going to replace the
    // current one.
    if (IsBusy()) {
        return;
    }
    if (m_model->IsTrialRun(run)) {
        // Remembers that the user still has to be told what to do with the trial weight.
        // CheckTrialRemoval acts on it now or after a later page build.
        m_trialCheck = true;
    }
    // The checks only set flags: those of an earlier start are cleared first.
    m_model->ClearRunResults(run);
    m_model->ClearFlags();
    // True means that the solver works on its own from here and OnSolverFinished does the rest.
    // False covers runs for which no calculation was begun, and the steps below then finish the
    // job.
    m_busy = m_solver->Start(*m_model, run);
    if (m_busy) {
        return;
    }
    ShowModelMessage();
    // Once the current batch is complete the selection moves to the next one that still lacks
    // readings. With batches 0 to 3 and 3 to 6 and the first one measured, it stops at the second.
    // If both are complete it comes round to where it began.
    if (m_model->AreReadingsDefined(run, m_batchFirst, m_batchEnd) && !m_model->HasErrors()) {
        const std::uint32_t start = m_batchFirst;
        int wraps = 0;
        do {
            if (StepToNextBatch()) {
                // Counting the wraps ends the loop even if the starting point is not the start of
                // a batch, in which case the comparison with it would never match.
                ++wraps;
            }
        } while (m_model->AreReadingsDefined(run, m_batchFirst, m_batchEnd) && m_batchFirst != start && wraps < 2);
    }
    FillPointLabels();
    CheckTrialRemoval();
}

void AdvBalancerWnd::AutoCompleteResults()
{
    if (!m_model->HasRuns()) {
        return;
    }
    // Weights exist from the last trial run onwards, hence the start at the plane count. The
    // search ends after the first run found, because one calculation can be under way at a time.
    for (std::uint32_t i = m_model->GetPlanes(); i <= m_model->GetLastRun(); ++i) {
        if (m_model->IsRunDefined(i) && !m_model->AreCorrectionWeightsDefined(i)) {
            appLog.WriteFormatted(1, L"AdvBalancerWnd::AutoCompleteResults: calculating run %d", static_cast<int>(i));
            CalculateRun(i);
            return;
        }
    }
}

void AdvBalancerWnd::OnSolverFinished()
{
    // Drops a late message: either nothing is awaited any more, or a newer calculation is still
    // running and will send its own.
    if (!m_busy || m_solver->IsRunning()) {
        return;
    }
    const std::uint32_t target = m_solver->GetTargetRun();
    *m_model = m_solver->GetModel();
    // On an error the user is taken back to the readings of the calculated run, where they can be
    // corrected, unless an earlier run is on the page.
    if (m_model->HasErrors() && m_run >= target) {
        m_resultPage = false;
        m_run = target;
    }
    // Busy ends before anything else may fail or show a box.
    m_busy = false;
    // Present only after FillRandomValues. Solution 1 of the finished run is compared with the
    // independent result, and the check is dropped afterwards so that it serves one calculation.
    if (m_crossCheck) {
        const CrossCheck::Outcome outcome =
            m_crossCheck->Compare(m_model->GetCorrectionWeights(target, 1), m_model->GetResiduals(target, 1));
        m_crossCheck.reset();
        if (!outcome.error.empty()) {
            Message(texts::Balancer.Error, outcome.error);
        }
    }
    // The rebuild also removes the wait notice, through ClearPage, and then the message is shown
    // over the new page.
    BuildPage();
    ShowModelMessage();
    SaveProject();
    RefreshKeys();
}

void AdvBalancerWnd::ShowModelMessage()
{
    // The flags are those of the latest calculation, so they are reported on the page of the last
    // run and not while the user looks at earlier ones.
    if (!m_model->HasRuns() || m_run != m_model->GetLastRun()) {
        return;
    }
    struct Bit {
        std::uint32_t bit;
        const std::wstring* text;
    };
    // The order of this table is the order of the lines in the box. A flag without an entry here
    // would lead to a box that does not mention it.
    const Bit bits[] = {{ADV_BAL_UNDEFINED_VALUES, &texts::BalancerError.UndefVals},
                        {ADV_BAL_SPEED_CHANGE, &texts::BalancerError.Speed},
                        {ADV_BAL_SPEED_ERROR, &texts::BalancerError.SpeedError},
                        {ADV_BAL_TRIAL_NOT_DEFINED, &texts::BalancerError.TrialNotDefined},
                        {ADV_BAL_DYNAMIC_FACTOR, &texts::BalancerError.DynamicFactorError},
                        {ADV_BAL_UNDEFINED_PHASE, &texts::BalancerError.UnstableOrUndefPhase},
                        {ADV_BAL_AMPLITUDE_ERROR, &texts::BalancerError.AmplitudeError},
                        {ADV_BAL_TRIAL_LOW_EFFECT, &texts::BalancerError.TrialLowEffect},
                        {ADV_BAL_SOLVER_FAILED, &texts::Error.Unknown}};
    const auto lines = [&](std::uint32_t word) {
        std::wstring text;
        for (const Bit& b : bits) {
            if ((word & b.bit) != 0) {
                text += (text.empty() ? L"" : L"\n") + *b.text;
            }
        }
        return text;
    };
    // Errors take precedence: while there is one, the warnings are not shown.
    if (m_model->GetErrorFlags() != 0) {
        Message(texts::Balancer.Error, lines(m_model->GetErrorFlags()));
    } else if (m_model->GetWarningFlags() != 0) {
        Message(texts::Balancer.Warning, lines(m_model->GetWarningFlags()));
    }
}

void AdvBalancerWnd::CheckTrialRemoval()
{
    if (!m_trialCheck) {
        return;
    }
    const std::uint32_t r = m_run;
    const std::uint32_t planes = m_model->GetPlanes();
    // The advice makes sense after a finished trial run with nothing measured behind it. The last
    // trial run, whose number equals the plane count, must have its correction weights as well.
    const bool complete = m_model->IsTrialRun(r) && m_model->IsRunDefined(r) &&
                          (r < planes || m_model->AreCorrectionWeightsDefined(r)) &&
                          !m_model->HasReadings(r + 1);
    if (!complete) {
        m_trialCheck = false;
        return;
    }
    // For the last trial run the advice waits for the result page. The flag stays set on this
    // return, so the page build that opens the result page comes back here.
    if ((r < planes && m_resultPage) || (r == planes && !m_resultPage)) {
        return;
    }
    // Cleared before a box opens, so that a further call meanwhile does not repeat the question.
    m_trialCheck = false;
    const auto keepText = [&](std::uint32_t p) {
        return planes == 1 ? texts::BalancerBasicDlg.KeepTrialInfo1
                           : platform::FormatWide(texts::BalancerBasicDlg.KeepTrialInfo2, static_cast<int>(p));
    };
    if (r == planes) {
        std::wstring heading;
        for (std::uint32_t p = 1; p <= planes; ++p) {
            std::wstring line;
            // After the last trial run one box sums up all planes: weights that stay on, and
            // weights to be taken off now. A removed weight of an earlier plane is named only if
            // it was still in place during later runs; otherwise it adds no line. Runs count from
            // 1 here and planes from 0, hence p and p - 1.
            if (!m_model->IsTrialWeightRemoved(p)) {
                line = keepText(p);
            } else if (p == planes || m_model->IsTrialWeightInLaterRuns(p - 1)) {
                line = planes == 1 ? texts::BalancerBasicDlg.RemoveTrialInfo1
                                   : platform::FormatWide(texts::BalancerBasicDlg.RemoveTrialInfo2, static_cast<int>(p));
            }
            if (!line.empty()) {
                heading += (heading.empty() ? L"" : L"\n") + line;
            }
        }
        if (!heading.empty()) {
            Message(heading, L"");
        }
        return;
    }
    if (!m_model->IsTrialWeightRemoved(r)) {
        Message(keepText(r), L"");
    } else {
        // The weight is due to be removed, but the user may leave it on for the following runs.
        // The answer is stored under the plane's zero-based index, so run 1 sets plane 0.
        const bool keep = Ask(platform::FormatWide(texts::BalancerBasicDlg.KeepTrialQuestion2, static_cast<int>(r)));
        m_model->SetKeepTrialTemporarily(r - 1, keep ? 1 : 0);
    }
}

bool AdvBalancerWnd::PrepareMeasurement()
{
    if (IsBusy()) {
        return false;
    }
    // A project without runs takes over the instrument's way of counting angles. One that has runs
    // keeps its own, and a difference is refused below, since phases counted in two ways cannot be
    // combined.
    m_model->SetAnglesCountingIfEmpty(globals.anglesCounting ? 1 : 0);
    if ((m_model->GetSettings().anglesCounting != 0) != globals.anglesCounting) {
        Message(texts::Balancer.Error,
                platform::FormatWide(texts::GlobalDlg.AnglesCountingError, texts::MenuGlobals.GlobalSettings,
                                     texts::GlobalDlg.AnglesCounting));
        return false;
    }
    // Concerns the current batch alone; readings of the run's other points stay and need no
    // question.
    if (m_model->HasDefinedReading(m_run, m_batchFirst, m_batchEnd) && !Ask(texts::Balancer.DeleteExistingValues)) {
        return false;
    }
    // Stands last because agreeing deletes the later runs at once. A refusal in one of the earlier
    // checks therefore leaves the project untouched.
    return ConfirmDeleteNextRuns();
}

void AdvBalancerWnd::SetupInstrument()
{
    Instrument& instrument = GetInstrument();
    // Online meter (0) starts the modules continuously, a single reading (1) once.
    instrument.SetModulesStartMode(m_model->GetSettings().measMode == 0 ? 1 : 0);
    instrument.SetModulesSpeedMode(4);
    instrument.SetModulesPretrigger(0);
}

bool AdvBalancerWnd::ApplySettings(const AdvBalancerSettings& settings)
{
    if (IsBusy()) {
        return false;
    }
    const AdvBalancerSettings& current = m_model->GetSettings();
    int firstChanged = -1;
    // Another number of planes or points does not fit the existing runs, so the user has to agree
    // to lose them. This covers a changed trial plane too, which is why the finer check is in the
    // other branch.
    if (m_model->HasRuns() && (settings.planes != current.planes || settings.points != current.points)) {
        if (!Ask(texts::Balancer.DeleteAll)) {
            return false;
        }
    } else {
        const int plane = m_model->FirstChangedTrialPlane(settings);
        if (plane > 0) {
            // The changed plane is counted from 1, with values of 0 or less meaning none, while
            // TrialRunOfPlane counts from 0.
            firstChanged = static_cast<int>(AdvBalancerModel::TrialRunOfPlane(static_cast<std::uint32_t>(plane) - 1));
            const auto b = static_cast<std::uint32_t>(firstChanged);
            // The question is put only if the trial run and the one after it have readings;
            // without later readings nothing measured would be lost.
            if (m_model->HasReadings(b) && m_model->HasReadings(b + 1) &&
                !Ask(texts::Balancer.DeleteRunsAfterTrialRunQuestion)) {
                return false;
            }
        }
    }
    if (settings != current) {
        // The units the user chose become the instrument's balancer units for the next projects.
        BalancerSettings global;
        // The instrument's record is read first and the project's settings are written over it;
        // four of its fields then go into the global units.
        globals.GetBalancerSettings(global);
        settings.PutGlobalSettings(global);
        globals.balancerUnits.amplitude = global.vibrationUnit;
        globals.balancerUnits.speed = global.speedUnit;
        globals.balancerUnits.mass = global.trialMassUnit;
        globals.balancerUnits.amplitudeDetectType = static_cast<int>(global.optionE);
        // A failed save of the units is logged and no more; the project still takes the new
        // settings.
        if (!instrumentConfig.SaveBalancer()) {
            appLog.WriteFormatted(0, L"AdvBalancerWnd::ApplySettings: the balancer units were not saved");
        }
    }
    bool vibrationOk = true, frequencyOk = true, massOk = true, valuesOk = true;
    m_model->ApplySettings(settings, vibrationOk, frequencyOk, massOk, valuesOk);
    SaveProject();
    if (firstChanged >= 0) {
        const auto b = static_cast<std::uint32_t>(firstChanged);
        // A page before the changed run is left alone. A page behind it is given up for the
        // changed run, before that run is calculated.
        if (b < m_run) {
            ShowPage(b, m_model->IsLastTrialRun(b));
        }
        CalculateRun(b);
    }
    // Applying the settings may have removed runs. If the page now lies behind the last one, the
    // last remaining run is shown; otherwise the same page is rebuilt for the new units and
    // counts.
    if (!m_model->HasRuns() ? m_run > 0 : m_run > m_model->GetLastRun()) {
        const std::uint32_t last = m_model->GetLastRun();
        ShowPage(last, m_model->AreCorrectionWeightsDefined(last));
    } else {
        TakeBatchOfFirstPoint();
        BuildPage();
    }
    // Told at the end, so that the box stands over the rebuilt page with the unit that stayed in
    // force.
    if (!vibrationOk) {
        Message(texts::BalancerError.AmplUnitCouldNotBeChangedBecauseSpeed, L"");
    }
    return true;
}

void AdvBalancerWnd::OnGlobalsChanged()
{
    m_model->SetAnglesCountingIfEmpty(globals.anglesCounting ? 1 : 0);
    BuildPage();
    Invalidate();
}

void AdvBalancerWnd::OnProjectOpened()
{
    m_model->SetAnglesCountingIfEmpty(globals.anglesCounting ? 1 : 0);
    // Either dialog may be cancelled; the settings the model already has remain in force then, and
    // the page is built in each case.
    if (!m_model->HasRuns()) {
        // A new project: its settings first.
        EditBasicSettings();
        EditUnitsSettings();
    }
    BuildPage();
    // Has the page painted before a message box can open over it.
    Update();
    ShowModelMessage();
}

// ---------------------------------------------------------------------------------------------
// Measuring

void AdvBalancerWnd::DestroyMeasurements()
{
    // The point map holds indices into the buffer list, and the buffers were created from the
    // definitions. They go in that order so that nothing refers to an object already destroyed.
    m_bufferPoints.clear();
    m_measBuffers.clear();
    m_measDefinitions.clear();
}

// Makes one buffer for each point of the current batch that has a channel. The caller gets plain
// pointers, while the window owns the buffers and drops them in DestroyMeasurements, so the
// pointers must not be used after that.
std::vector<DataBuffer*> AdvBalancerWnd::CreateMeasurements()
{
    DestroyMeasurements();
    const AdvBalancerSettings& settings = m_model->GetSettings();
    std::vector<DataBuffer*> buffers;
    for (std::uint32_t point = m_batchFirst; point < m_batchEnd && point < settings.channels.size(); ++point) {
        const std::int32_t channel = settings.channels[point];
        if (channel < 0) {
            continue;
        }
        auto definition = std::make_unique<MeasDefinition>();
        MeasDefinition::MakeMeasurement(*definition);
        definition->id = point;
        DataCellTypeParam& param = definition->content.settings.definition;
        param.dataType = DATA_TYPE_APS;
        param.baseDataType = DATA_TYPE_APS;
        // The defaults are loaded once the data type is set and before the fields below are
        // written; loaded later, they would overwrite them.
        param.LoadKindDefaults();
        ApsParam& aps = param.block.aps;
        aps.channel = static_cast<std::uint8_t>(channel);
        aps.unit = settings.vibrationUnit;
        aps.numAvg = settings.averages;
        // Guards against a setting of zero or a negative one, which would become a huge number in
        // the unsigned field.
        aps.resolution = static_cast<std::uint32_t>(std::max(settings.revolutions, 1));
        aps.sampling = settings.sampling;
        // Imbalance acts once per turn of the rotor, so the component at the rotation frequency is
        // measured.
        aps.order = 1.0f;
        std::unique_ptr<DataBuffer> buffer = DataBuffer::Create(definition.get(), nullptr);
        if (!buffer) {
            appLog.WriteFormatted(0, L"AdvBalancerWnd::CreateMeasurements: no buffer for point %d", static_cast<int>(point));
            continue;
        }
        // The index is not the point number, since points may be skipped. In a batch 0 to 4 with
        // point 1 switched off, buffers 0, 1 and 2 belong to points 0, 2 and 3.
        m_bufferPoints[m_measBuffers.size()] = point;
        buffers.push_back(buffer.get());
        m_measBuffers.push_back(std::move(buffer));
        m_measDefinitions.push_back(std::move(definition));
    }
    // Formatted in two steps: with 10 averages this gives "%d/10", into which OnMeasTimer puts the
    // count reached, for example "3/10".
    m_progressFormat = platform::FormatWide(L"%%d/%d", static_cast<int>(settings.averages));
    return buffers;
}

void AdvBalancerWnd::OnMeasTimer()
{
    const AdvBalancerSettings& settings = m_model->GetSettings();
    const int type = settings.amplitudeType >= 1 && settings.amplitudeType <= 3 ? static_cast<int>(settings.amplitudeType)
                                                                                 : AMPLITUDE_RMS;
    // Stays negative when no changed buffer had valid data; the progress label is then left as it
    // is.
    int averagesDone = -1;
    bool changed = false;
    for (const auto& [index, point] : m_bufferPoints) {
        DataBuffer& buffer = *m_measBuffers[index];
        PointReading reading;
        {
            // The lock covers the flag, the header and the values, so that they belong to the same
            // state of the buffer. It is released before the model is written.
            std::lock_guard lock(buffer.Mutex());
            if (!buffer.IsChanged()) {
                continue;
            }
            // Reset under the lock before the data are read, so a result that arrives afterwards
            // raises the flag again and is fetched at the next tick.
            buffer.SetChanged(false);
            const BlockHeader& header = buffer.GetCurrentHeader();
            auto* aps = dynamic_cast<DataBufferAps*>(&buffer);
            // A changed buffer without valid data leaves the reading in its initial state, and
            // that is stored too, so an older value does not stay behind as if it were current.
            if (buffer.IsFilled() && header.status == 0 && aps != nullptr) {
                averagesDone = static_cast<int>(header.averages);
                const double rms = aps->Amplitude();
                if (!IsNoValue(rms) && std::isfinite(rms)) {
                    reading.amplitude = rms * AmplitudeTypeFactor(AMPLITUDE_RMS, type);
                }
                const double phase = aps->Phase();
                if (!IsNoValue(phase) && std::isfinite(phase)) {
                    reading.phase = phase;
                }
                double speed = header.speed;
                // The header's speed is in hertz and is stored in the project's frequency unit: 50
                // Hz becomes 3000 where the unit is revolutions per minute. If the conversion
                // fails, the speed is not set.
                if (!IsNoValue(speed) && std::isfinite(speed) &&
                    ConvertValueTo(header.speed, &speed, settings.frequencyUnit, Unit{UNIT_ID_HZ, PREFIX_NONE}) &&
                    std::isfinite(speed)) {
                    reading.speed = speed;
                }
            }
        }
        m_model->SetReading(m_run, point, reading);
        changed = true;
    }
    if (changed) {
        // The fields are refilled once after all buffers have been looked at, as each refill also
        // lays out the page.
        FillRunValues();
    }
    if (averagesDone >= 0 && !m_progressFormat.empty()) {
        m_progressLabel.SetValueText(platform::FormatWide(m_progressFormat.c_str(), averagesDone));
        m_progressLabel.Show(true);
    }
}

void AdvBalancerWnd::OnMeasStopped()
{
    m_progressLabel.Show(false);
    bool valid = false;
    // The first buffer stands for the whole batch. The inner block matters: the lock has to be
    // released before DestroyMeasurements destroys the buffer together with its mutex.
    if (!m_measBuffers.empty()) {
        DataBuffer& first = *m_measBuffers.front();
        std::lock_guard lock(first.Mutex());
        valid = first.IsFilled() && first.GetCurrentHeader().status == 0;
    }
    // The readings were taken into the model tick by tick.
    DestroyMeasurements();
    // After an invalid end the readings taken so far are still saved, but no calculation is
    // started from them.
    if (valid) {
        CalculateRun(m_run);
    }
    SaveProject();
    RefreshKeys();
}

// ---------------------------------------------------------------------------------------------
// Saving, protocol, test values

void AdvBalancerWnd::SaveProject()
{
    // A project without a folder has no place on disc and is skipped silently.
    if (m_model->GetFolder().empty()) {
        return;
    }
    // A failure is shown to the user and not passed on, so the callers carry on with the project
    // in memory.
    if (m_model->Save() != 0) {
        utils::UtilsError error(texts::Messages.ErrSavingProject, L"Error while saving adv balancer project");
        error.Show();
    }
}

std::vector<std::wstring> AdvBalancerWnd::ReportLines() const
{
    const AdvBalancerSettings& settings = m_model->GetSettings();
    const std::uint32_t planes = m_model->GetPlanes();
    const std::uint32_t points = m_model->GetPoints();
    std::vector<std::wstring> lines;
    const auto label = [&](const std::wstring& name, const std::wstring& value) { lines.push_back(name + L": " + value); };
    label(texts::BalancerProtocol.Name, GetProjectName());

    // The current time stands in when the project has no folder or its file time cannot be read.
    std::time_t changed = std::time(nullptr);
    std::error_code ec;
    const std::filesystem::path file = FsPath(m_model->GetFilePath());
    const auto stamp = std::filesystem::last_write_time(file, ec);
    if (!ec && !m_model->GetFolder().empty()) {
        // The file clock may count from another epoch than the system clock, so the age of the
        // file is measured on its own clock and added to the present system time. A file written
        // an hour ago gives now minus one hour.
        const auto system = std::chrono::system_clock::now() +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                stamp - std::filesystem::file_time_type::clock::now());
        changed = std::chrono::system_clock::to_time_t(system);
    }
    std::tm local{};
    localtime_r(&changed, &local);
    std::wstring when = FormatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + L" " +
                        FormatTime(local.tm_hour, local.tm_min, local.tm_sec);
    std::erase(when, L' ');
    label(texts::BalancerProtocol.DateTime, when);
    label(texts::BalancerBasicDlg.Planes, std::to_wstring(planes));
    label(texts::BalancerBasicDlg.Points, std::to_wstring(points));
    label(texts::BalancerRotorDlg.BalancingSpeed,
          platform::FormatWide(L"%s %s", ValueText(m_model->GetReferenceSpeed()), UnitText(settings.frequencyUnit)));
    lines.emplace_back();
    lines.push_back(texts::BalancerBasicDlg.RemoveTrial);
    for (std::uint32_t n = 1; n <= planes; ++n) {
        label(texts::Balancer.Plane + L" " + std::to_wstring(n),
              m_model->IsTrialWeightRemoved(n) ? texts::Common.yes : texts::Common.no);
    }
    lines.emplace_back();
    const std::wstring degrees = Unit{UNIT_ID_DEGREE, PREFIX_NONE}.ToText();
    for (std::uint32_t run = 0; run < m_model->GetRunCount(); ++run) {
        lines.push_back(RunName(run));
        for (std::uint32_t i = 0; i < points; ++i) {
            const PointReading reading = m_model->GetReadingForDisplay(run, i, 0);
            label(texts::Balancer.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + i)),
                  platform::FormatWide(L"%s %s, %s%s", ValueText(reading.amplitude), UnitText(settings.vibrationUnit),
                                       FormatPhase(PhaseIntoRange(reading.phase)), degrees));
        }
        // Runs before the last trial run have no weights, and neither does a run not yet
        // calculated; their section ends after the readings.
        if (m_model->AreCorrectionWeightsDefined(run)) {
            lines.emplace_back();
            lines.push_back(GetCorrectionWeightText(static_cast<int>(run), static_cast<int>(planes)));
            const std::uint32_t solutions = m_model->GetSolutionCount(run);
            for (std::uint32_t s = 0; s < solutions; ++s) {
                if (solutions >= 2) {
                    lines.push_back(SolutionSuffix(solutions, s));
                }
                for (std::uint32_t n = 0; n < planes; ++n) {
                    const PolarValue w = m_model->GetCorrectionWeight(run, s, n);
                    label(texts::Balancer.Plane + L" " + std::to_wstring(n + 1),
                          platform::FormatWide(L"%s %s, %s%s", ValueText(w.magnitude), UnitText(settings.massUnit),
                                               FormatAngle(NormalizeAngle180(w.angle)), degrees));
                }
            }
        }
        lines.emplace_back();
    }
    return lines;
}

void AdvBalancerWnd::ExportReport()
{
    const std::wstring disc = WaitForFlashPath();
    // An empty path means that there is no disc to write to, and the export ends without a box.
    if (disc.empty()) {
        return;
    }
    const std::wstring folder = utils::JoinPath(disc, L"KM7balancer_protocol");
    std::error_code ec;
    // The report goes into a folder that is already on the disc; it is not created here.
    if (!std::filesystem::is_directory(FsPath(folder), ec)) {
        return;
    }
    const std::wstring path = utils::JoinPath(folder, GetProjectName() + L".txt");
    // A report of the same project name is replaced. Binary mode keeps the line ends and the UTF-8
    // bytes exactly as written.
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    for (const std::wstring& line : ReportLines()) {
        out << platform::WideToUtf8(line) << '\n';
    }
    // Written text may still sit in the buffer; flushing it first lets a full or removed disc show
    // up in the stream state read next. A file that could not be opened fails the same test.
    out.flush();
    const bool ok = static_cast<bool>(out);
    out.close();
    Message(platform::FormatWide(ok ? texts::BalancerProtocol.Saved : texts::BalancerProtocol.NotSaved,
                                 texts::MenuBalancer.BalancingReport),
            L"");
}

bool AdvBalancerWnd::FillRandomValues()
{
    // Test aid only: never over a real project's measured runs.
    if (!g_testMode || IsBusy()) {
        return false;
    }
    for (std::uint32_t run = 0; run < m_model->GetRunCount(); ++run) {
        if (m_model->HasReadings(run)) {
            return false;
        }
    }
    const std::uint32_t planes = m_model->GetPlanes();
    const std::uint32_t points = m_model->GetPoints();
    // The check receives the same numbers as the model, as texts and in a fixed order: the
    // readings by run and point, then mass and angle per plane. OnSolverFinished uses it up.
    if (!m_crossCheck) {
        m_crossCheck = std::make_unique<CrossCheck>(static_cast<std::int32_t>(points), static_cast<std::int32_t>(planes));
    }
    std::random_device device;
    std::mt19937 engine(device());
    // Gives numbers from 0 up to but not including 1, on which the ranges below are built.
    const auto u = [&] { return std::generate_canonical<double, 64>(engine); };
    const Unit hz{UNIT_ID_HZ, PREFIX_NONE};
    double speed = 50.0;
    // The readings need the speed in the project's unit. The variable starts at 50, so it has a
    // value even if the conversion does not set one.
    ConvertValueTo(50.0, &speed, m_model->GetSettings().frequencyUnit, hz);
    // The plane count is included: run 0 without a trial weight plus one trial run per plane, so 2
    // planes give 3 runs.
    for (std::uint32_t i = 0; i <= planes; ++i) {
        for (std::uint32_t p = 0; p < points; ++p) {
            PointReading reading;
            // Whole amplitudes from 1 to 10, so that no zero appears, and below whole phases from
            // 0 to 360.
            reading.amplitude = std::round(u() * 9 + 1);
            reading.phase = std::round(u() * 359.999);
            reading.speed = speed;
            m_model->SetReading(i, p, reading);
            m_crossCheck->TypeValue(FormatValue(reading.amplitude));
            m_crossCheck->TypeValue(FormatPhase(reading.phase));
        }
    }
    for (std::uint32_t i = 1; i <= planes; ++i) {
        const double angle = std::round(u() * 359.999);
        // The mass is the same for each plane and only the angle is random; runs 1 up to the plane
        // count carry the trial weights.
        m_model->SetTrialWeight(i, 100.0, angle);
        m_crossCheck->TypeValue(FormatValue(100.0));
        m_crossCheck->TypeValue(FormatPhase(angle));
    }
    FillRunValues();
    // The run on the page is the one calculated, so the weights follow here only if that run can
    // already be solved.
    CalculateRun(m_run);
    return true;
}

}  // namespace k6120
