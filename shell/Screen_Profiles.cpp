// Three global menu commands that work through the screen's overlay list or a settings dialog:
// the profiles (named copies of the whole configuration), the signal-source list and the
// shortcut keys.
#include "dialogs/RecPropertiesDlg.hpp"
#include "dialogs/SettingsDialogOpeners.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "projects/ProjectRecorder.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/RecordWav.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/InstrumentDisc.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Overlay list ids of the global menu's lists.
constexpr int SOURCE_LIST_ID = 5;
// The handlers below compare a list's id with these values, since both lists share the screen's
// one overlay list.
constexpr int PROFILES_LIST_ID = 6;

// Rows of the profiles list.
enum ProfileRow : int { PROFILE_SAVE_CURRENT = 1, PROFILE_SAVE_NEW = 2, PROFILE_FACTORY = 3, PROFILE_FILE = 4 };

// Row ids of the signal-source list: the source kinds of the configuration.
enum SourceRow : int { SOURCE_LIVE = 0, SOURCE_RECORD = 1, SOURCE_DEMO = 2, SOURCE_GENERATOR = 3, SOURCE_WAV = 4 };

// Text entry mode of a name.
constexpr std::int32_t NAME_ENTRY_MODE = 49;
constexpr int PROFILE_NAME_LIMIT = 64;

// Paths are kept as wide text and become UTF-8 for the file system; names read from a folder go
// back through Utf8ToWide.
fs::path ProfilesPathOf(const std::wstring& wide) { return fs::path(platform::WideToUtf8(wide)); }

// A name the user may give a file: not blank, none of . / \ | ? * < > : and the double quote.
bool IsPlainName(const std::wstring& name)
{
    // An empty name ends here too, because the search finds nothing in it.
    if (name.find_first_not_of(L" \t") == std::wstring::npos) {
        return false;
    }
    // The dot has to be refused because ListProfiles cuts names at the first one: a profile "a.b"
    // would be listed as "a". The slashes would lead out of the intended folder.
    return name.find_first_of(L"./\\|?*<>:\"") == std::wstring::npos &&
           std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; });
}

// The profile names of the profiles folder: each file's name cut at its first ".".
std::vector<std::wstring> ListProfiles()
{
    std::vector<std::wstring> names;
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty list and no
    // exception.
    for (const auto& entry : fs::directory_iterator(ProfilesPathOf(instrumentConfig.GetProfilesFolder()), ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            continue;
        }
        std::wstring name = platform::Utf8ToWide(entry.path().filename().string());
        // Files "Pump.a" and "Pump.a.b" both become "Pump". A name without a dot is kept whole,
        // and one that starts with a dot becomes empty and is left out.
        name = name.substr(0, name.find(L'.'));
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    // A profile's file and its backup name one profile.
    std::sort(names.begin(), names.end());
    // unique removes only neighbouring duplicates, so it depends on the sort before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The entries of a folder of the data folder in name order.
std::vector<std::wstring> ListFolder(const std::wstring& folder)
{
    // Names keep their extension, and subfolders are listed like files. A missing folder gives an
    // empty list.
    std::vector<std::wstring> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ProfilesPathOf(folder), ec)) {
        names.push_back(platform::Utf8ToWide(entry.path().filename().string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The record projects of the recorder folder that hold data.
std::vector<std::wstring> ListRecords()
{
    const InstrumentHooks& hooks = GetInstrument().GetHooks();
    const std::wstring folder = hooks.GetRecordsFolder ? hooks.GetRecordsFolder() : GetPaths().recorderFolder;
    std::vector<std::wstring> names;
    for (const std::wstring& name : ListFolder(folder)) {
        // Without the RecordHasData hook no project can be tested, so the list stays empty.
        if (hooks.RecordHasData && hooks.RecordHasData(folder, name)) {
            names.push_back(name);
        }
    }
    return names;
}

std::wstring RecordsFolder()
{
    // The same choice of folder as in ListRecords. The two must agree, because a name picked from
    // that list is opened in the folder returned here.
    const InstrumentHooks& hooks = GetInstrument().GetHooks();
    return hooks.GetRecordsFolder ? hooks.GetRecordsFolder() : GetPaths().recorderFolder;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    return platform::Utf8ToWide((ProfilesPathOf(folder) / ProfilesPathOf(name)).string());
}

// The entries of a source folder of the data folder, together with those shipped beside the
// program under the same folder name (the demo and generator sources read a shipped file when the
// data folder has none of that name), sorted, each name once.
std::vector<std::wstring> ListSourceFolder(const std::wstring& dataFolder, const wchar_t* shippedName)
{
    std::vector<std::wstring> names = ListFolder(dataFolder);
    if (!GetPaths().programFolder.empty()) {
        // The names are moved out of the temporary list, which lives until the loop ends. A file
        // "Motor" present in both folders is left once by the sort and unique below.
        for (std::wstring& name : ListFolder(JoinPath(GetPaths().programFolder, shippedName))) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

int CurrentSourceKind()
{
    // Slot 0 speaks for all modules, and without it the answer is the live source.
    const ModuleSlot* slot = GetInstrument().GetModule(0);
    if (!slot) {
        return SOURCE_LIVE;
    }
    // An open record wins over the kind stored in the slot.
    if (GetInstrument().FindRecord()) {
        return SOURCE_RECORD;
    }
    // The result is compared with row ids of the source list, so SourceKind and SourceRow have to
    // keep the same numbers.
    return static_cast<int>(slot->kind);
}

// The signal source of every module slot into its "SIGNAL SOURCE <i>" section, then the record
// keys (which write the file).
void SaveSources(const std::wstring& wavPath)
{
    Instrument& instrument = GetInstrument();
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        const ModuleSlot* slot = instrument.GetModule(i);
        // Slot 0 goes to "SIGNAL SOURCE 0", slot 1 to "SIGNAL SOURCE 1", and so on.
        const std::wstring section = L"SIGNAL SOURCE " + std::to_wstring(i);
        int type = static_cast<int>(slot->kind);
        std::wstring name = slot->fileName;
        // The order decides: first the slot's own record, then the instrument's open record for a
        // slot of kind Record, then a WAV file. Otherwise the slot's own kind and file name are
        // kept. For example, a slot of kind Record with no record open and a non-empty wavPath is
        // saved as type 4 with that path.
        if (slot->record) {
            type = SOURCE_RECORD;
            name = slot->record->GetName();
        } else if (slot->kind == SourceKind::Record && instrument.FindRecord()) {
            type = SOURCE_RECORD;
            name = instrument.FindRecord()->GetName();
        } else if (slot->wav || (slot->kind == SourceKind::Record && !wavPath.empty())) {
            type = SOURCE_WAV;
            name = wavPath;
        }
        instrumentConfig.SetInt(section, L"type", type);
        instrumentConfig.SetString(section, L"name", name);
    }
    // A failure is only logged: the caller is not told and carries on with the source just chosen.
    if (!instrumentConfig.SaveRecordSource()) {
        appLog.WriteFormatted(0, L"Screen: the signal source could not be saved");
    }
}

std::unique_ptr<RecordWav> OpenWav(const std::wstring& path)
{
    auto wav = std::make_unique<RecordWav>();
    // Open reports by text: an empty string means success. On failure the text goes to the log and
    // the caller gets null, with no box for the user.
    const std::wstring error = wav->Open(path);
    if (!error.empty()) {
        appLog.WriteFormatted(0, L"Screen: %s", error);
        return nullptr;
    }
    return wav;
}

}  // namespace

// ---- profiles ------------------------------------------------------------------------------------

void Screen::OpenProfilesList()
{
    // The list has to be shown before it can be fetched and set up, and there may still be none
    // afterwards.
    ShowOverlayList(PROFILES_LIST_ID);
    widgets::MySelectDlg* list = GetOverlayList();
    if (!list) {
        return;
    }
    list->title = texts::Profiles.SelectProfile;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    list->hasPages = true;
    // This key is handled in OnOverlayListKey2, which acts on profile rows only.
    list->customKey2Label = texts::Buttons.Delete;
    FillProfilesList();
    RefreshTopList();
}

void Screen::FillProfilesList()
{
    widgets::MySelectDlg* list = GetOverlayList();
    if (!list) {
        return;
    }
    // The list is filled again after a profile is created or deleted, so the old rows go first.
    list->RemoveAll();
    const std::wstring& current = instrumentConfig.GetProfileName();
    // Without a named profile there is nothing to save back to, so this row is left out.
    if (!current.empty()) {
        list->AddTextRow(utils::Format(texts::Profiles.SaveSettingsTo.c_str(), current), PROFILE_SAVE_CURRENT);
    }
    list->AddTextRow(texts::Profiles.SaveSettingsAsNew, PROFILE_SAVE_NEW);
    list->AddTextRow(texts::Profiles.Factory, PROFILE_FACTORY);
    for (const std::wstring& name : ListProfiles()) {
        // All profiles share one row id; the row's text tells which one is meant.
        list->AddTextRow(name, PROFILE_FILE);
    }
    // Matching the id as well keeps a profile from being confused with a command row of the same
    // text. With no current profile, or one no longer listed, the factory row is selected.
    if (current.empty() || !list->SelectByTextAndId(current, PROFILE_FILE)) {
        list->SelectById(PROFILE_FACTORY);
    }
}

// Returns the name of the saved profile, or an empty string when none was made. A wrong or already
// used name asks again; cancelling or a failed save ends the loop.
std::wstring Screen::CreateProfile()
{
    const fs::path folder = ProfilesPathOf(instrumentConfig.GetProfilesFolder());
    std::error_code ec;
    // The second is_directory accepts a folder for which create_directories returned false only
    // because it already existed.
    if (instrumentConfig.GetProfilesFolder().empty() ||
        (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && !fs::is_directory(folder, ec))) {
        ShowOkBox(texts::Profiles.ProfileCouldNotBeCreated, texts::Profiles.ProfileDirectoryCouldNotBeCreated);
        return {};
    }
    for (;;) {
        widgets::CTextEditDlg entry(texts::Profiles.EnterProfileName, {}, 0, std::nullopt, NAME_ENTRY_MODE);
        entry.SetLimitText(PROFILE_NAME_LIMIT);
        if (entry.DoModal() != 1) {
            return {};
        }
        const std::wstring text = entry.GetText();
        // The name must satisfy both the rules for a file name and the configuration's own rule
        // for profiles.
        if (!IsPlainName(text) || !InstrumentConfig::IsValidProfileName(text)) {
            ShowOkBox(texts::Profiles.ProfileCouldNotBeCreated, texts::Messages.WrongName);
            continue;
        }
        const std::wstring path = instrumentConfig.GetProfilePath(text);
        // Tested before the file is created, because opening it for writing would empty an
        // existing profile.
        if (fs::exists(ProfilesPathOf(path), ec)) {
            ShowOkBox(texts::Profiles.ProfileCouldNotBeCreated, texts::Profiles.ProfileAlreadyExists);
            continue;
        }
        // A profile is saved only into an existing file: it is made first, holding only the
        // byte-order mark of the configuration's encoding (UTF-16LE).
        {
            // The stream's block ends before the save, so both bytes are written and the file is
            // closed when SaveToProfile needs it.
            std::ofstream create(ProfilesPathOf(path), std::ios::binary);
            create.put(static_cast<char>(0xFF));
            create.put(static_cast<char>(0xFE));
        }
        // The stream's state is not examined; a file that could not be created shows up here as
        // missing.
        if (fs::exists(ProfilesPathOf(path), ec) && instrumentConfig.SaveToProfile(text)) {
            ShowOkBox({}, texts::Profiles.SettingsSaved);
            return text;
        }
        // The file made for the failed save is removed, otherwise ListProfiles would offer it as a
        // profile.
        fs::remove(ProfilesPathOf(path), ec);
        ShowOkBox(texts::Profiles.ProfileCouldNotBeCreated, k6120::GetInterfaceErrorText(24));
        return {};
    }
}

bool Screen::OnOverlayListKey2()
{
    widgets::MySelectDlg* list = GetOverlayList();
    // False tells the caller that the key was not used: another list is open or the selected row
    // is not a profile. Once the question has been asked the answer is true, even if the user
    // declines.
    if (!list || static_cast<int>(list->Id()) != PROFILES_LIST_ID || list->GetSelectedId() != PROFILE_FILE) {
        return false;
    }
    // Name and position are taken now, because the list is emptied and filled again below.
    const std::wstring name = list->GetSelectedTextCopy();
    const int index = list->GetSelectedIndex();
    if (!AskYesNo(utils::Format(texts::Common.DeleteQuestion.c_str(), name))) {
        return true;
    }
    // The current profile's name is cleared and saved before its file goes, so the configuration
    // does not keep naming a deleted profile.
    if (name == instrumentConfig.GetProfileName()) {
        instrumentConfig.SetProfileName({});
        instrumentConfig.SaveProfileName();
        Invalidate(true);
    }
    // Only a file of the profiles folder that the list shows.
    const std::vector<std::wstring> listed = ListProfiles();
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(ProfilesPathOf(instrumentConfig.GetProfilesFolder()), ec)) {
            std::error_code typeError;
            const std::wstring file = platform::Utf8ToWide(entry.path().filename().string());
            // Cuts at the first dot just as ListProfiles does, so everything behind one row is
            // deleted together: for "Pump" both "Pump.a" and "Pump.a.b". Subfolders are left
            // alone.
            if (!entry.is_directory(typeError) && file.substr(0, file.find(L'.')) == name) {
                std::error_code removeError;
                if (!fs::remove(entry.path(), removeError)) {
                    appLog.WriteFormatted(0, L"Screen: profile %s not deleted (%hs)", file, removeError.message());
                }
            }
        }
    }
    FillProfilesList();
    RefreshTopList();
    if (list->GetRowCount() > 0) {
        // Keeps the selection near the deleted row: with the last of 6 rows deleted, index 5 is
        // limited to 4. The row count is tested first because clamp needs an upper limit not below
        // the lower one.
        list->Select(std::clamp(index, 0, list->GetRowCount() - 1), true);
    }
    return true;
}

void Screen::ApplyLoadedSettings()
{
    // Runs after SelectProfile has replaced the configuration: hardware, colours and language take
    // the new values before the screen is notified. The buffers are cleared last, so no data taken
    // under the old settings remains in them.
    SetHwChannels();
    widgets::ApplyColorScheme();
    ApplyLanguage();
    OnGlobalsChanged();
    OnGraphTemplateChanged();
    OnSensorsChanged();
    // The display's brightness is the backlight's own (no profile holds it).
    GetInstrument().ClearModuleBuffers();
}

// ---- the lists' choices --------------------------------------------------------------------------

void Screen::OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    // Activating a row and its right edge both count as a choice. Cancel closes either of the two
    // lists, and other codes or lists are ignored.
    if ((listId != PROFILES_LIST_ID && listId != SOURCE_LIST_ID) ||
        (code != static_cast<int>(widgets::MyCellBox::CODE_ACTIVATE) &&
         code != static_cast<int>(widgets::MyCellBox::CODE_RIGHT_EDGE))) {
        if (code == static_cast<int>(widgets::MyCellBox::CODE_CANCEL) &&
            (listId == PROFILES_LIST_ID || listId == SOURCE_LIST_ID)) {
            CloseOverlayList(true);
        }
        return;
    }
    if (listId == PROFILES_LIST_ID) {
        switch (rowId) {
        case PROFILE_SAVE_CURRENT:
            if (instrumentConfig.SaveToCurrentProfile()) {
                ShowOkBox({}, texts::Profiles.SettingsSaved);
                CloseOverlayList(true);
            } else {
                // The list stays open after a failure, so the user can save under another name.
                ShowOkBox({}, texts::Profiles.SettingsNotSaved);
            }
            return;
        case PROFILE_SAVE_NEW: {
            // An empty name means nothing was created, and the list stays as it was. Otherwise it
            // is refilled and stays open with the new profile selected.
            const std::wstring name = CreateProfile();
            if (!name.empty()) {
                FillProfilesList();
                RefreshTopList();
                if (widgets::MySelectDlg* list = GetOverlayList()) {
                    list->SelectByText(name);
                }
            }
            return;
        }
        case PROFILE_FACTORY:
        case PROFILE_FILE: {
            // The rows come from file names in the folder, which need not follow the rules for
            // profiles; such a row does nothing.
            if (rowId == PROFILE_FILE && !InstrumentConfig::IsValidProfileName(rowText)) {
                return;
            }
            // An empty name selects the factory settings. ApplyLoadedSettings must follow, since
            // it carries the new values to the instrument and the screen.
            instrumentConfig.SelectProfile(rowId == PROFILE_FACTORY ? std::wstring() : rowText);
            ApplyLoadedSettings();
            CloseOverlayList(true);
            ShowOkBox({}, texts::Profiles.SettingsLoaded);
            return;
        }
        default:
            return;
        }
    }
    Instrument& instrument = GetInstrument();
    // Stays empty for every source except a WAV file; SaveSources uses it as the name to store.
    std::wstring wavPath;
    switch (rowId) {
    case SOURCE_LIVE: instrument.SetModulesHardware(); break;
    case SOURCE_DEMO: instrument.SetModulesDemoFile(rowText); break;
    case SOURCE_GENERATOR: instrument.SetModulesGeneratorFile(rowText); break;
    case SOURCE_WAV: {
        wavPath = JoinPath(GetWavPath(), rowText);
        std::shared_ptr<RecordWav> wav = OpenWav(wavPath);
        // If the file cannot be opened or is not accepted, the list closes without saving, so the
        // configuration keeps the earlier source.
        if (!wav || !instrument.WavOpen(wav)) {
            CloseOverlayList(true);
            return;
        }
        break;
    }
    case SOURCE_RECORD: {
        const std::wstring folder = RecordsFolder();
        // A record the modules already use is not opened a second time; OpenRecord runs only when
        // the first test says no.
        if (!instrument.ModuleUsesRecord(folder, rowText) && !instrument.OpenRecord(folder, rowText, true)) {
            CloseOverlayList(true);
            return;
        }
        break;
    }
    default: return;
    }
    // Reached only after the source was switched. It is stored first, then the screen is told, and
    // the list closes last.
    SaveSources(wavPath);
    OnSourceChanged();
    CloseOverlayList(true);
}

// ---- signal sources ------------------------------------------------------------------------------

void Screen::OpenSignalSourceList()
{
    // The notice stays up until this method returns, which covers the reading of all the folders
    // below.
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    ShowOverlayList(SOURCE_LIST_ID);
    widgets::MySelectDlg* list = GetOverlayList();
    if (!list) {
        return;
    }
    list->title = texts::SignalSource.SelectSignalSource;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    list->hasPages = true;
    list->findAllowed = true;
    // A request for properties is answered by OnOverlayListProperties, for records and WAV files.
    list->offersProperties = true;
    list->AddTextRow(texts::SignalSource.Live, SOURCE_LIVE);
    for (const std::wstring& name : ListSourceFolder(GetDemoPath(), L"demo")) {
        list->AddTextRow(name, SOURCE_DEMO);
    }
    for (const std::wstring& name : ListSourceFolder(GetGeneratorPath(), L"Generator")) {
        list->AddTextRow(name, SOURCE_GENERATOR);
    }
    for (const std::wstring& name : ListFolder(GetWavPath())) {
        list->AddTextRow(name, SOURCE_WAV);
    }
    for (const std::wstring& name : ListRecords()) {
        list->AddTextRow(name, SOURCE_RECORD);
    }
    std::wstring current = GetInstrument().GetSourceName();
    if (const ModuleRecordFile* record = GetInstrument().FindRecord()) {
        // An open record is listed under its own name, and CurrentSourceKind returns the record
        // kind in that case, so text and id fit the same row.
        current = record->GetName();
    }
    // The same file name can occur under several kinds, so the text alone would not find the right
    // row. If nothing matches, the live row is selected.
    if (!list->SelectByTextAndId(current, CurrentSourceKind())) {
        list->SelectById(SOURCE_LIVE);
    }
    RefreshTopList();
}

bool Screen::OnOverlayListProperties()
{
    widgets::MySelectDlg* list = GetOverlayList();
    if (!list || static_cast<int>(list->Id()) != SOURCE_LIST_ID) {
        return false;
    }
    const int rowId = list->GetSelectedId();
    const std::wstring name = list->GetSelectedTextCopy();
    // Live, demo and generator rows have no properties to show, but the method still returns true
    // for them.
    if (rowId == SOURCE_RECORD) {
        k6120::ProjectRecorder record;
        // Open returns 0 on success. The record opened here is a local object that lasts until the
        // dialog has closed; if opening fails, nothing is shown.
        if (record.Open(RecordsFolder(), name) == 0) {
            SetScreenTitle(name);
            ShowRecordProperties(record);
            SetScreenTitle({});
        }
    } else if (rowId == SOURCE_WAV) {
        if (std::unique_ptr<RecordWav> wav = OpenWav(JoinPath(GetWavPath(), name))) {
            // The dialog expects a record header, so one is filled from the WAV header with the
            // sensors, DC channels and tacho; its other fields keep their defaults. It is declared
            // before the dialog, which receives a pointer to it.
            k6120::RecordHeader header;
            header.info.sensors = wav->GetHeader().sensors;
            header.info.dcChannels = wav->GetHeader().dcChannels;
            header.info.tacho = wav->GetHeader().tacho;
            SetScreenTitle(name);
            RecPropertiesDlg dialog;
            // The duration is signed: without the lower limit of 0, a value of -1 would become
            // 18446744073709551615 in the unsigned type.
            dialog.SetRecord(&header, static_cast<std::uint64_t>(std::max<std::int64_t>(wav->GetDuration(), 0)), 0);
            dialog.DoModal(true);
            SetScreenTitle({});
        }
    }
    return true;
}

void ShowRecordProperties(k6120::ProjectRecorder& record)
{
    RecPropertiesDlg dialog;
    // The dialog gets the address of the record's own header, so the record must stay alive until
    // DoModal returns.
    dialog.SetRecord(&record.GetHeader(), record.GetDuration(), 0);
    dialog.DoModal(true);
}

// ---- shortcuts -----------------------------------------------------------------------------------

void Screen::EditShortcuts(int key)
{
    std::vector<OfferedAction> offered;
    // Built with inGrid false, so command 28 is passed on as not offered and 5 follows the
    // brightness control. A command needs both states to be offered.
    for (const MenuItemState& item : BuildMainMenuItems(false)) {
        offered.push_back({item.command, item.enabled && item.available});
    }
    const SettingsDialogResult result = OpenShortcutsDialog(key, offered);
    // Both places that show the keys are refreshed after a save: this screen's key bar at once,
    // the main window through a posted message.
    if (result.saved) {
        UpdateKeyBar();
        if (gui::Window* main = Parent()) {
            main->Post(WM_REFRESH_KEYS);
        }
    }
}

// ---- export --------------------------------------------------------------------------------------

bool ExportAllToFlash()
{
    const k6120::JobResult result = k6120::ExportProjectsToFlash();
    if (result == k6120::JobResult::Failed) {
        appLog.WriteFormatted(0, L"ExportAllToFlash: the export failed");
    } else if (result == k6120::JobResult::Cancelled) {
        appLog.WriteFormatted(0, L"ExportAllToFlash: cancelled, or no disc to export to");
    } else if (result == k6120::JobResult::Done) {
        // The user learns where the projects went (the copy itself shows only a short progress).
        const std::wstring disc = k6120::FindFlashPath();
        appLog.WriteFormatted(0, L"ExportAllToFlash: the projects are exported to %s", disc);
        ShowOkBox(L"Export OK", disc);
    }
    // Cancelling, or having no disc to export to, returns false just like a failure; only the log
    // tells them apart.
    return result == k6120::JobResult::Done;
}
