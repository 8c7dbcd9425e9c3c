/*
 * Lets the user pick a stored record from a list, look through it in a preview, edit its settings,
 * save a selected part under a new name and start a recording into it. The screen moves between
 * the list, the open record without a preview and the preview, and the key setup follows from
 * which of these exists. The engine, graph, preview, reader and record depend on one another, so
 * CloseRecordViews takes them down in a fixed order before another record is opened. Registered
 * hooks can stand in for the dialogs and message boxes.
 */
#include "apps/ScreenModulRecorder.hpp"

#include "apps/RecorderCommands.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "dialogs/RecPropertiesDlg.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraphRecActual.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/RecConverter.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "units/DateText.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/LayerWndRecPreviewAll.hpp"

#include <algorithm>

using widgets::FnKeyBar;

namespace {

// A registered hook answers in place of a real box and receives the arguments unchanged. Without
// one, BOX_YES_NO returns the user's choice, while any other button set shows a plain message and
// returns BOX_OK.
int RecorderBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    if (buttons == BOX_YES_NO) {
        return static_cast<int>(widgets::AskYesNo(heading, message));
    }
    widgets::ShowMessageBox(heading, message);
    return BOX_OK;
}

bool RecorderAskYes(const std::wstring& heading) { return RecorderBox(heading, L"", BOX_YES_NO) == BOX_ANSWER_YES; }

// An empty optional means the entry was cancelled. A confirmed but empty text still comes back as
// a value, so callers test the optional first and judge the text separately.
std::optional<std::wstring> AskText(const std::wstring& heading, const std::wstring& text, bool numeric)
{
    if (const auto entry = RecorderTextEntry().Get()) {
        return entry(heading, text, numeric);
    }
    widgets::CTextEditDlg dialog(heading, text, 0, std::nullopt, numeric ? 1 : 0, L"");
    if (dialog.DoModal() != 1) {
        return std::nullopt;
    }
    return dialog.GetText();
}

// Which arrows of the preview can act in its present key mode (selection, zoom, pan).
struct PreviewArrows {
    // The order of these fields matters: PreviewArrowStates fills them by position as left, right,
    // up, down, so moving one would silently swap the enabled state of two arrows.
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// The modes are the ones OnTabKey steps through: 0 moves the selection and changes its length, 1
// zooms, any other value pans. In mode 0 up stands for shrinking and down for growing. The result
// only enables the arrow keys; the action itself is done by the preview's own key methods in
// OnArrowKey.
PreviewArrows PreviewArrowStates(const widgets::LayerWndRecPreviewAll& preview)
{
    const widgets::RecSelection& r = preview.Ranges();
    switch (preview.GetKeyMode()) {
    case 0: return {r.CanMoveLeft(), r.CanMoveRight(), r.CanShrink(), r.CanGrow()};
    case 1: return {r.CanZoomIn(), r.CanZoomOut(), preview.CanZoomOutY(), preview.CanZoomInY()};
    default: return {r.CanPanLeft(), r.CanPanRight(), preview.CanScrollUpY(), preview.CanScrollDownY()};
    }
}

// A time of 0 ticks means that no time is known; the row then gets an empty text instead of a date
// formatted from zero.
std::wstring RowTime(std::uint64_t ticks)
{
    platform::FileTime time;
    time.ticks = ticks;
    return ticks != 0 ? k6120::FormatFileTime(time) : std::wstring();
}

}  // namespace

utils::Hook<bool(Tools::WavExportSettings& settings)>& RecorderWavExportDialog()
{
    // A function-local static is built on the first call, so code that registers a hook during
    // start-up doesn't depend on the initialisation order of other source files. The three hook
    // accessors below work the same way.
    static utils::Hook<bool(Tools::WavExportSettings& settings)> hook;
    return hook;
}

// The hook edits both arguments in place and returns whether the entry was confirmed.
// EditRecordSettings hands it copies, so changes followed by false never reach the record.
utils::Hook<bool(k6120::RecordSettings& settings, k6120::RecordTrigger& trigger)>& RecorderSettingsDialog()
{
    static utils::Hook<bool(k6120::RecordSettings& settings, k6120::RecordTrigger& trigger)> hook;
    return hook;
}

utils::Hook<void(k6120::ProjectRecorder& record)>& RecorderPropertiesDialog()
{
    static utils::Hook<void(k6120::ProjectRecorder& record)> hook;
    return hook;
}

utils::Hook<std::optional<std::wstring>(const std::wstring& heading, const std::wstring& text, bool numeric)>&
RecorderTextEntry()
{
    static utils::Hook<std::optional<std::wstring>(const std::wstring&, const std::wstring&, bool)> hook;
    return hook;
}

// The registered factory builds a new screen at each call, so no state of an earlier visit is
// carried over. The caller receives the registration handles.
std::vector<utils::HookRegistration> RegisterRecorderApp()
{
    std::vector<utils::HookRegistration> handles;
    handles.push_back(RegisterAppScreen(APP_RECORDER, []() -> std::unique_ptr<ScreenModul> {
        return std::make_unique<ScreenModulRecorder>();
    }));
    return handles;
}

ScreenModulRecorder::ScreenModulRecorder()
    : m_folder(GetPaths().recorderFolder), m_appSettingsHandler(this, &ScreenModulRecorder::OnMenuAppSettings)
{
    // The recorder records from the instrument itself: a played record is put aside and
    // installed again when the app is left.
    Instrument& instrument = GetInstrument();
    if (instrument.HasRecordModule()) {
        // The name is taken before the instrument is switched to its hardware modules. It stays
        // empty when no record was being played, and Leave then has nothing to reopen.
        m_sourceRecordName = instrument.GetOpenRecordName().value_or(std::wstring());
        instrument.SetModulesHardware();
    }
}

// Takes the same steps as CloseRecordViews, for a screen that is destroyed with something still
// open. The record played before is not reopened here; that belongs to Leave.
ScreenModulRecorder::~ScreenModulRecorder()
{
    // The engine writes into the buffer and the record: it ends before either goes.
    DeleteEngine();
    ClosePreview();
    DeleteGraph();
    m_record.Close();
}

// ---- views ----------------------------------------------------------------------------------------

void ScreenModulRecorder::CreateContent()
{
    ScreenModul::CreateContent();
    // The folder has to exist before records are listed from it or saved into it.
    k6120::CreateDirRecursive(m_folder);
    SetFocus();
    // An argument names a record to open at once. If it opens but has no blocks to preview, the
    // settings dialog comes up instead. With no argument, or when opening fails, the list appears
    // with the previously played record selected.
    if (!Argument().empty() && OpenRecord(Argument())) {
        if (!OpenPreview()) {
            EditRecordSettings();
        }
    } else {
        ShowRecordList();
        SelectRecordRow(m_sourceRecordName);
    }
    UpdateTitle();
    UpdateKeyBar();
}

// Ends the progress display first, then the engine, then the views and the record. Only after that
// is the instrument given its earlier record back, when this screen no longer holds anything open.
void ScreenModulRecorder::Leave(int reason)
{
    KillTimer(SCREEN_PROGRESS_TIMER);
    DeleteProgressBar();
    if (AcqCoreGuiUtils::Get() != nullptr) {
        AcqCoreGuiUtils::Close();
    }
    DeleteEngine();
    CloseRecordViews();
    // An ordinary leave plays the record again that was played before; not at program end.
    if (reason == 0 && !m_sourceRecordName.empty()) {
        GetInstrument().OpenRecord(m_folder, m_sourceRecordName, true);
        // Cleared so that a second call doesn't open the record again.
        m_sourceRecordName.clear();
    }
}

std::wstring ScreenModulRecorder::GetTitle()
{
    if (!m_record.IsOpen()) {
        return {};
    }
    if (m_preview) {
        platform::FileTime start;
        start.ticks = m_record.GetStartTime();
        // Times are counted in ticks of 100 ns, thus 10,000,000 to the second. A duration of
        // 37,250,000,000 ticks gives 3725 seconds, shown as 3725 / 3600 = 1 hour, 3725 / 60 % 60 =
        // 2 minutes and 3725 % 60 = 5 seconds. The hours are not wrapped at 24.
        const std::uint64_t seconds = m_record.GetDuration() / 10000000ull;
        return utils::Format(L"%s - %s (%s)", m_record.GetName(), k6120::FormatFileTime(start),
                             k6120::FormatTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                        static_cast<int>(seconds % 60)));
    }
    return m_record.GetName();
}

void ScreenModulRecorder::UpdateTitle()
{
    UpdateHeader();
    widgets::CMyStatusBar* bar = GetMainBar();
    // While a menu or a selection list is on top, the status bar items are left alone; only the
    // header is updated.
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(GetTitle(), 0, widgets::CMyStatusBar::TEXT_LEFT);
    if (bar->LastItemIndex() >= 1) {
        bar->SetItemText(m_stateText, 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// Builds the list anew from the folder, so callers use it after anything that may have changed the
// records. It selects the first enabled row; a caller that wants a certain record selected calls
// SelectRecordRow afterwards.
void ScreenModulRecorder::ShowRecordList()
{
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    CloseBaseList(false);
    if (!ShowBaseList(RECORD_LIST)) {
        appLog.WriteFormatted(0, L"ScreenModulRecorder::ShowRecordList: no list window");
        return;
    }
    widgets::MySelectDlg* list = GetBaseList();
    list->BringToTop();
    list->title = texts::MenuProject.ProjectList;
    list->SetMultiSelect(true);
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Menu.MainScreen;
    list->f8Label = texts::Menu.Project;
    list->rightAllowed = true;
    for (const recorder::RecordRow& row : recorder::ListRecords(m_folder)) {
        list->AddRow(row.name, {}, 0, 0, {}, 0, {}, {}, 0, true, RowTime(row.time),
                     recorder::NoticeMark(texts::MenuProject.Notices, row.notices));
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateTitle();
    UpdateKeyBar();
}

// Gives the names in row order, because SelectRecordRow uses a name's position as its row index.
// Without a list the result is empty.
std::vector<std::wstring> ScreenModulRecorder::ListedNames() const
{
    std::vector<std::wstring> names;
    if (const widgets::MySelectDlg* list = GetBaseList()) {
        for (int i = 0; i < list->RowCount(); ++i) {
            if (const widgets::MyListBoxCell* row = list->GetRow(i)) {
                names.push_back(row->Label());
            }
        }
    }
    return names;
}

// Falls back to the first row when the name is empty or no longer listed, for example after the
// record was deleted. The comparison is exact, including upper and lower case.
void ScreenModulRecorder::SelectRecordRow(const std::wstring& name)
{
    const std::vector<std::wstring> names = ListedNames();
    const auto at = std::find(names.begin(), names.end(), name);
    SelectRowIndex(at == names.end() ? 0 : static_cast<int>(at - names.begin()));
}

void ScreenModulRecorder::SelectRowIndex(int index)
{
    widgets::MySelectDlg* list = GetBaseList();
    if (list == nullptr || list->RowCount() == 0) {
        return;
    }
    list->SelectClamped(index);
    RefreshTopList();
}

// Returns true only when m_record is open and ready for use. On every other path the user has
// already been asked or told about the reason, so callers need no message of their own.
bool ScreenModulRecorder::OpenRecord(const std::wstring& name)
{
    int code = 0;
    {
        // The inner block ends the loading notice before a question or an error box can appear.
        widgets::NotifyWndGuard notice(texts::Messages.Loading);
        code = m_record.Open(m_folder, name);
    }
    if (code == k6120::FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"project \"%s\" opened", name);
        return true;
    }
    if (code == k6120::FileErrorCode::BadVersionConvertable) {
        if (RecorderAskYes(texts::Messages.Convert)) {
            widgets::GuiLongProcessDlg dialog;
            // The job works with the dialog's address, so the dialog is declared first and
            // destroyed last.
            RecConverter job(m_folder, name, &dialog);
            dialog.SetText(texts::Messages.Converting, &job);
            dialog.DoModal();
            // The list is rebuilt with the record's row selected, but the result is still false: a
            // converted record isn't opened by this call, the user chooses it again.
            ShowRecordList();
            SelectRecordRow(name);
        }
        return false;
    }
    RecorderBox(texts::Messages.CannotOpen, k6120::GetInterfaceErrorText(code), BOX_OK);
    return false;
}

void ScreenModulRecorder::CloseRecord()
{
    if (!m_record.IsOpen()) {
        return;
    }
    // Copied first, since CloseRecordViews closes the record the name comes from, and the name is
    // needed afterwards to find the row again.
    const std::wstring name = m_record.GetName();
    CloseRecordViews();
    ShowRecordList();
    SelectRecordRow(name);
}

// The order matters. DeleteGraph releases the buffer only once the engine is gone, and the preview
// reads through m_reader, so both end before the record is closed. It may be called with nothing
// open.
void ScreenModulRecorder::CloseRecordViews()
{
    DeleteEngine();
    ClosePreview();
    DeleteGraph();
    m_record.Close();
}

void ScreenModulRecorder::DeleteGraph()
{
    if (m_graph) {
        m_graph->DestroyWindow();
        m_graph.reset();
    }
    // Nothing runs over the buffer any more: the engine was deleted before.
    if (GetEngine() == nullptr) {
        m_buffer.reset();
    }
}

// False means that there is nothing to preview, either because the record has no blocks yet or
// because the reader or the window failed; callers then offer the record settings. The preview
// reads through m_reader, which opens the record by name separately from m_record.
bool ScreenModulRecorder::OpenPreview()
{
    if (!m_record.IsOpen() || m_record.GetBlockCount() == 0) {
        return false;
    }
    ClosePreview();
    if (!m_reader.Open(m_folder, m_record.GetName(), true)) {
        return false;
    }
    DeleteGraph();
    m_preview = std::make_unique<widgets::LayerWndRecPreviewAll>();
    if (!m_preview->Create(&m_reader.GetPreviewReader(), this, GetWorkRect(), 0)) {
        // On failure both halves are undone, so that a null m_preview goes together with a closed
        // reader.
        m_preview.reset();
        m_reader.Close();
        return false;
    }
    // The keys stay with the screen, which hands the arrows to the preview.
    SetFocus();
    UpdateTitle();
    UpdateKeyBar();
    return true;
}

void ScreenModulRecorder::OnGlobalsChanged()
{
    if (m_graph) {
        m_graph->Redraw();
    }
    if (m_preview) {
        // The preview is built again from scratch rather than redrawn, and this code carries over
        // neither the selection nor the zoom of the old one.
        OpenPreview();
    }
}

// The window goes before the reader, because it was created with a pointer to the reader's preview
// data. The reader is closed even without a preview, so OpenPreview can start from a closed one.
void ScreenModulRecorder::ClosePreview()
{
    if (m_preview) {
        m_preview->DestroyWindow();
        m_preview.reset();
    }
    m_reader.Close();
}

bool ScreenModulRecorder::EditRecordSettings()
{
    if (!m_record.IsOpen()) {
        return false;
    }
    // The dialog runs under a heading of its own; the old title is kept here and put back at the
    // end, whether the entry was confirmed or not.
    const std::wstring title = GetScreenTitle();
    SetScreenTitle(texts::RecordDlg.EditRecord);
    UpdateHeader();
    // Both are copies. The record's header changes only after a confirmation, through the two
    // setters below.
    k6120::RecordSettings settings = m_record.GetHeader().settings;
    k6120::RecordTrigger trigger = m_record.GetHeader().trigger;
    bool confirmed = false;
    if (const auto edit = RecorderSettingsDialog().Get()) {
        confirmed = edit(settings, trigger);
    } else {
        RecordParamsDlg dialog;
        dialog.SetSettings(settings, trigger);
        confirmed = dialog.DoModal() != 0;
        settings = dialog.GetRecordSettings();
        trigger = dialog.GetHeaderBlock();
    }
    if (confirmed) {
        m_record.SetTrigger(&trigger);
        m_record.SetRecordSettings(&settings);
        // A failed save is reported in a box, but the return value still says only whether the
        // user confirmed.
        if (const int code = m_record.SaveHeader(); code != 0) {
            RecorderBox(texts::Messages.Error, k6120::GetInterfaceErrorText(code), BOX_OK);
        }
    }
    SetScreenTitle(title);
    UpdateTitle();
    UpdateKeyBar();
    return confirmed;
}

bool ScreenModulRecorder::SaveSelectionAs()
{
    if (!m_preview || !m_record.IsOpen()) {
        return false;
    }
    // The start values describe an empty range, which the check below refuses. A range such as 5
    // to 5 passes, 0 to -1 doesn't.
    std::int64_t first = 0;
    std::int64_t last = -1;
    m_preview->GetSelection(first, last);
    if (first < 0 || last < first) {
        return false;
    }
    // The record's name with "_" and the first free two-digit number: Enter alone keeps the
    // selection under a new name instead of meeting the record's own one.
    const std::wstring proposal = MakeNumberedName(m_folder, m_record.GetName() + L"_");
    // Only an invalid or already used name leads to another round. Cancelling, success and any
    // other error leave the loop.
    for (;;) {
        const std::optional<std::wstring> name = AskText(texts::Messages.EnterNewName, proposal, false);
        if (!name) {
            return false;
        }
        int code = 0;
        {
            widgets::NotifyWndGuard notice(texts::Recorder.RecSavingSelection);
            // Negative positions were refused above, so the casts to unsigned keep the values.
            code = recorder::SaveSelection(m_record, m_folder, *name, static_cast<std::uint64_t>(first),
                                           static_cast<std::uint64_t>(last));
        }
        if (code == k6120::FileErrorCode::InvalidName || code == k6120::FileErrorCode::ItemExists) {
            RecorderBox(texts::Messages.InvalidName, L"", BOX_OK);
            continue;
        }
        // The user learns under which name the selection went into the list.
        if (code == 0) {
            appLog.WriteFormatted(0, L"ScreenModulRecorder: selection %lld..%lld of %s saved as %s",
                                  static_cast<long long>(first), static_cast<long long>(last), m_record.GetName(), *name);
        } else {
            appLog.WriteFormatted(0, L"ScreenModulRecorder: selection of %s not saved as %s (%d)", m_record.GetName(),
                                  *name, code);
        }
        RecorderBox(code == 0 ? texts::Messages.RecSelSaved : texts::Messages.RecSelNotSaved, *name, BOX_OK);
        return code == 0;
    }
}

// ---- keys -------------------------------------------------------------------------------------------

bool ScreenModulRecorder::OnMenuAppSettings()
{
    if (m_record.IsOpen() && !IsBusy()) {
        return EditRecordSettings();
    }
    return false;
}

// Goes back one step at a time: from an open record to the list, and from the list to whatever the
// base class does.
bool ScreenModulRecorder::OnBack()
{
    if (m_record.IsOpen()) {
        CloseRecord();
        return true;
    }
    return ScreenModul::OnBack();
}

bool ScreenModulRecorder::OnEnterKey()
{
    // An Enter that closes a notice is used up by that, so it doesn't start a recording as well.
    if (CloseNotifyWnd()) {
        return true;
    }
    if (!m_record.IsOpen()) {
        return false;
    }
    StartRecording();
    return true;
}

bool ScreenModulRecorder::OnEscapeKey()
{
    // During a recording Escape only requests the stop and the record stays open; it takes another
    // Escape to close it.
    if (IsBusy()) {
        RequestStop();
        return true;
    }
    CloseRecord();
    return true;
}

bool ScreenModulRecorder::OnTabKey()
{
    if (!m_preview) {
        return false;
    }
    m_preview->NextKeyMode();
    // The arrows that can act depend on the key mode, so the key bar has to be set up again after
    // the change.
    UpdateKeyBar();
    return true;
}

// With a preview the key always counts as handled, even when the entry was cancelled or the save
// failed. SaveSelectionAs runs first because it is the left operand.
bool ScreenModulRecorder::OnF2Key() { return m_preview ? SaveSelectionAs() || true : false; }

bool ScreenModulRecorder::OnF3Key()
{
    // While recording the engine writes the record's header.
    if (!m_record.IsOpen() || IsBusy()) {
        return false;
    }
    ShowProperties(m_record);
    return true;
}

bool ScreenModulRecorder::OnBaseListProperties()
{
    if (GetBaseList() == nullptr) {
        return ScreenModul::OnBaseListProperties();
    }
    const std::wstring name = SelectedRecord();
    if (name.empty()) {
        return true;
    }
    // A record of its own: the open record and its views stay as they are.
    k6120::ProjectRecorder record;
    if (const int code = record.Open(m_folder, name); code != k6120::FileErrorCode::NoError) {
        RecorderBox(texts::Messages.CannotOpen, k6120::GetInterfaceErrorText(code), BOX_OK);
        return true;
    }
    ShowProperties(record);
    return true;
}

// The dialog works on a pointer to the record's header, so the record must stay open until DoModal
// returns.
void ScreenModulRecorder::ShowProperties(k6120::ProjectRecorder& record)
{
    if (const auto dialog = RecorderPropertiesDialog().Get()) {
        dialog(record);
        return;
    }
    RecPropertiesDlg dialog;
    dialog.SetRecord(&record.GetHeader(), record.GetDuration(), 0);
    dialog.DoModal(true);
}

bool ScreenModulRecorder::OnArrowKey(int code)
{
    if (!m_preview) {
        return false;
    }
    // At least one step, so a key press moves something even when the acceleration is zero.
    const int repeat = std::max(1, GetArrowAcceleration());
    switch (code) {
    case gui::VK_LEFT: m_preview->KeyLeft(repeat); break;
    case gui::VK_RIGHT: m_preview->KeyRight(repeat); break;
    case gui::VK_UP: m_preview->KeyUp(repeat); break;
    case gui::VK_DOWN: m_preview->KeyDown(repeat); break;
    default: break;
    }
    return true;
}

void ScreenModulRecorder::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    if (listId != RECORD_LIST) {
        ScreenModul::OnBaseListChosen(code, listId, rowId, rowText);
        return;
    }
    constexpr int LIST_ENTER = 1;
    constexpr int LIST_BACK = 2;
    constexpr int LIST_RIGHT = 4;
    if (code == LIST_ENTER || code == LIST_RIGHT) {
        // The views of the earlier record are closed before OpenRecord uses m_record again. If
        // opening fails, the list stays up for another choice.
        CloseRecordViews();
        if (!rowText.empty() && OpenRecord(rowText)) {
            CloseBaseList(true);
            if (!OpenPreview()) {
                EditRecordSettings();
            }
            UpdateTitle();
            UpdateKeyBar();
        }
    } else if (code == LIST_BACK) {
        // Calls the base class directly: Back in the list leaves the screen's own handling of an
        // open record aside.
        ScreenModul::OnBack();
    }
}

// The first match decides: an open menu, then the list, then the preview, then the bare record.
// Key index 0 is F2, so the common keys 7, 8 and 9 at the end are F9, F10 and F11.
void ScreenModulRecorder::SetupKeys()
{
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    const bool measuring = IsBusy();
    if (!m_preview) {
        // The zoom page belongs to the preview.
        PageSelector(0)->Invoke();
    }
    if (widgets::MySelectDlg* list = GetBaseList()) {
        // Right opens the record here; the properties are the old style's Right.
        list->offersProperties = false;
        SetSelectListKeys(false);
    } else if (m_preview) {
        SetPreviewKeys(measuring);
        if (GetKeyPage() == 1) {
            // The zoom page's four pairs take F2 to F9; F10 and F11 stay empty.
            return;
        }
    } else {
        widgets::FnKeyBar::ClearKeys();
        if (m_record.IsOpen()) {
            FnKeyBar::SetKeyText(0, measuring ? texts::Buttons.Stop : texts::Buttons.Start, true, nullptr,
                                 measuring ? &Handlers().escape : &Handlers().enter);
        }
        FnKeyBar::SetKeyText(FnKeyBar::ENTER, texts::Buttons.Start, !measuring, nullptr, &Handlers().enter);
        FnKeyBar::SetKeyText(FnKeyBar::ESC, measuring ? texts::Buttons.Stop : texts::Menu.CloseProject, true, nullptr,
                             &Handlers().escape);
    }
    // The common keys.
    FnKeyBar::SetKeyText(7, GetShortcutText(7), IsShortcutActive(7) && !measuring, nullptr, &Handlers().shortcuts[7]);
    FnKeyBar::SetKeyText(8, texts::Moduls.Recorder, !measuring && m_record.IsOpen(), nullptr, &m_appSettingsHandler);
    FnKeyBar::SetKeyText(9, texts::MenuGlobals.MENU, !measuring, nullptr, &Handlers().mainMenu);
}

// Needs an existing preview, which it dereferences at once. Since the enabled states are read when
// the keys are set, the key bar must be updated again whenever the selection, zoom or key mode
// changes.
void ScreenModulRecorder::SetPreviewKeys(bool measuring)
{
    widgets::LayerWndRecPreviewAll& preview = *m_preview;
    const widgets::RecSelection& ranges = preview.Ranges();
    FnKeyBar::ClearKeys();
    // The arrows act by the preview's key mode (Tab switches it), each enabled while it can act.
    const widgets::KeyImages& images = widgets::GetKeyImages();
    const PreviewArrows arrows = PreviewArrowStates(preview);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, arrows.left, &images.left, &Handlers().left);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, arrows.right, &images.right, &Handlers().right);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, arrows.up, &images.up, &Handlers().up);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, arrows.down, &images.down, &Handlers().down);
    FnKeyBar::SetKey(FnKeyBar::TAB, nullptr, true, nullptr, &Handlers().tab);
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, texts::Buttons.Start, !measuring, nullptr, &Handlers().enter);
    FnKeyBar::SetKeyText(FnKeyBar::ESC, texts::Menu.CloseProject, true, nullptr, &Handlers().escape);
    if (GetKeyPage() == 1) {
        // Here the first argument counts pairs, not single keys: pair n takes keys 2n and 2n + 1.
        // Pair 3 therefore covers keys 6 and 7, which are F8 and F9.
        FnKeyBar::SetFnKeyWithIconText(0, texts::Graph.ZoomX, ranges.CanZoomIn(), &preview.zoomIn,
                                       ranges.CanZoomOut(), &preview.zoomOut);
        FnKeyBar::SetFnKeyWithIcon(1, texts::Graph.ZoomY, preview.CanZoomOutY(), &preview.zoomOutY,
                                   preview.CanZoomInY(), &preview.zoomInY);
        FnKeyBar::SetFnKeyWithIcon(2, texts::Graph.MoveY, preview.CanScrollUpY(), &preview.scrollUpY,
                                   preview.CanScrollDownY(), &preview.scrollDownY);
        FnKeyBar::SetFnKeyWithIconText(3, texts::Graph.MoveX, ranges.CanPanLeft(), &preview.panLeft,
                                       ranges.CanPanRight(), &preview.panRight);
        return;  // F10 and F11 stay cleared
    }
    // The selection page: the length grows on the upper half and shrinks on the lower one.
    FnKeyBar::SetFnKeyWithIcon(0, texts::Graph.Length, ranges.CanGrow(), &preview.grow, ranges.CanShrink(),
                               &preview.shrink);
    // Pair 0 has taken keys 0 and 1, so single keys start at 2, which is F4. It switches to the
    // zoom page handled above.
    FnKeyBar::SetKey(2, &texts::ZDM.Zoom, true, nullptr, PageSelector(1));
    FnKeyBar::SetKeyText(4, texts::Buttons.SaveSelectionAs, ranges.CanSaveSelection() && !measuring, nullptr,
                         &Handlers().f2);
    FnKeyBar::SetKeyText(5, texts::Buttons.Properties, !measuring, nullptr, &Handlers().f3);
}

void ScreenModulRecorder::SetupSoftKeys()
{
    // Old style: a soft key sends the instrument key of its position (2 Esc, 3 F2, 4 F3, 5 to 9
    // F5 to F9, 10 to 14 the arrows and Enter).
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool measuring = IsBusy();
    const bool open = m_record.IsOpen();
    if (widgets::MySelectDlg* list = GetBaseList()) {
        // Right shows the selected record's properties.
        list->offersProperties = true;
        SetSelectListSoftKeys();
    } else if (m_preview) {
        // The preview labels the arrows, Arrow Mode and Save Selection As itself, over keys
        // emptied of what the list left on them.
        for (int key : {0, 10, 11, 13, 14}) {
            bar.SetKey(key, nullptr, nullptr, false, 0);
        }
        // Must come after the clearing loop, which would otherwise wipe the preview's labels, and
        // before the screen's own labels for keys 2, 12 and 4.
        m_preview->UpdateKeys();
        bar.SetKeyLabel(2, nullptr, texts::Menu.CloseProject, true, 0);
        bar.SetKeyLabel(12, nullptr, texts::Buttons.Start, !measuring, 0);
        bar.SetKeyLabel(4, nullptr, texts::Buttons.Properties, !measuring, 0);
    } else {
        widgets::ShowSharedDisplaysText(false);
        for (int key : {0, 1, 3, 4, 10, 11, 13, 14}) {
            bar.SetKey(key, nullptr, nullptr, false, 0);
        }
        bar.SetKeyLabel(2, nullptr, measuring ? texts::Buttons.Stop : texts::Menu.CloseProject, true, 0);
        bar.SetKeyLabel(12, nullptr, texts::Buttons.Start, !measuring, 0);
    }
    const widgets::MySelectDlg* list = GetBaseList();
    if (list != nullptr) {
        bar.SetKeyLabel(5, nullptr, list->f8Label, !measuring, 0);
    } else {
        bar.SetKey(5, nullptr, nullptr, false, 0);
    }
    bar.SetKeyLabel(6, nullptr, texts::Menu.Sensors, !measuring, 0);
    // The settings key gets a label only with an open record, matching OnMenuAppSettings, which
    // does nothing without one.
    if (open) {
        bar.SetKeyLabel(7, nullptr, texts::Moduls.Recorder, !measuring, 0);
    } else {
        bar.SetKey(7, nullptr, nullptr, false, 0);
    }
    bar.SetKeyLabel(8, nullptr, texts::Menu.Global, !measuring, 0);
    // The label follows what OnBack does: with an open record it closes that record, otherwise it
    // leaves for the main screen.
    bar.SetKeyLabel(9, nullptr, open ? texts::Menu.CloseProject : texts::Menu.MainScreen, !measuring, 0);
}
