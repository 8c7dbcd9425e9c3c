/*
 * Carries out the project menu commands on the rows of the record list. FillMenu1 enables commands
 * from the rows, the marks and the presence of recorded data; the chosen row's id then goes
 * through OnMenu1Chosen to RunCommand, which calls the handler. Handlers take their records from
 * ChosenRecords (the marked rows, else the selected one) or from SelectedRecord, ask through Box,
 * Yes, Ask and AskName, and pass the work to the project and export functions. Those that change
 * the folder reload the list before selecting a row, since the selection must refer to the new
 * rows.
 */
#include "apps/ScreenModulRecorder.hpp"

#include "apps/RecorderCommands.hpp"
#include "dialogs/WavExportDlg.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/RecordCsvExport.hpp"
#include "jobs/RecordWavExport.hpp"
#include "projects/Project.hpp"
#include "shell/ScreenNotes.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/CodeTexts.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GuiLongProcessDlg.hpp"

#include <algorithm>

namespace {

// Shows a message and returns the answer. An installed message box hook takes over completely, for
// questions as well as plain messages; without one, each button set other than BOX_YES_NO becomes
// a plain message answered with BOX_OK.
int Box(const std::wstring& heading, const std::wstring& message, int buttons)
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

bool Yes(const std::wstring& heading) { return Box(heading, L"", BOX_YES_NO) == BOX_ANSWER_YES; }

// Returns the typed text, or nothing on cancel. An empty text that was confirmed is still a value,
// so callers must test the optional and not the string.
std::optional<std::wstring> Ask(const std::wstring& heading, const std::wstring& text, bool numeric)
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

}  // namespace

// ---- the list ---------------------------------------------------------------------------------------

std::wstring ScreenModulRecorder::SelectedRecord() const
{
    const widgets::MySelectDlg* list = GetBaseList();
    return list != nullptr ? list->GetSelectedTextCopy() : std::wstring();
}

// Marked rows take precedence over the selected row, which counts only when nothing is marked.
// With no marks and the selection at index 3, the result is that one name and firstIndex 3.
// Without a list or rows the result is empty and firstIndex is 0. Callers keep firstIndex to
// restore the position after a reload.
std::vector<std::wstring> ScreenModulRecorder::ChosenRecords(int& firstIndex) const
{
    std::vector<std::wstring> names;
    firstIndex = 0;
    const widgets::MySelectDlg* list = GetBaseList();
    if (list == nullptr || list->RowCount() == 0) {
        return names;
    }
    list->GetMarkedTexts(names, firstIndex);
    if (names.empty()) {
        names.push_back(list->GetSelectedTextCopy());
        firstIndex = list->GetSelectedIndex();
    }
    return names;
}

bool ScreenModulRecorder::ListHasRows() const
{
    const widgets::MySelectDlg* list = GetBaseList();
    return list != nullptr && list->RowCount() > 0;
}

bool ScreenModulRecorder::ListHasMarks() const
{
    const widgets::MySelectDlg* list = GetBaseList();
    return list != nullptr && list->HasMarked();
}

// Looks at the same records a command would work on and stops at the first one with data. An empty
// choice gives false.
bool ScreenModulRecorder::AnyRecordHasData() const
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    return std::any_of(names.begin(), names.end(),
                       [this](const std::wstring& name) { return k6120::RecorderProjectHasData(m_folder, name); });
}

void ScreenModulRecorder::FillMenu1(widgets::MyListBox& menu)
{
    if (GetBaseList() == nullptr) {
        return;
    }
    const bool rows = ListHasRows();
    // A single mark already turns this off, because Copy, Rename and Notices work on the selected
    // row, which need not be the marked one. With five rows and one mark, Delete and Export stay
    // enabled while these three are disabled.
    const bool single = rows && !ListHasMarks();
    // One chosen record with data is enough to enable Clear Data and the WAV and CSV exports, so
    // their handlers can also be given records that have none.
    const bool data = AnyRecordHasData();
    menu.AddTextRow(texts::MenuProject.New, CMD_NEW, true);
    menu.AddTextRow(texts::MenuProject.Copy, CMD_COPY, single);
    menu.AddTextRow(texts::MenuProject.Rename, CMD_RENAME, single);
    menu.AddTextRow(texts::MenuProject.Delete, CMD_DELETE, rows);
    menu.AddTextRow(texts::MenuProject.ClearData, CMD_CLEAR, data);
    menu.AddTextRow(texts::MenuProject.Notices, CMD_NOTICES, single);
    menu.AddTextRow(texts::MenuProject.Export, CMD_EXPORT, rows);
    menu.AddTextRow(texts::MenuMeas.ExportToWav, CMD_EXPORT_WAV, data);
    menu.AddTextRow(texts::Recorder.ExportToWavSettings, CMD_WAV_SETTINGS, true);
    menu.AddTextRow(texts::MenuMeas.ExportToCsv, CMD_EXPORT_CSV, data);
    if (globals.enableChangeSpeed) {
        menu.AddTextRow(L"Change speed", CMD_CHANGE_SPEED, rows);
    }
}

void ScreenModulRecorder::OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    // The row id is the command id given to AddTextRow. The menu is closed before the command
    // runs, as the commands open dialogs of their own.
    CloseMenu(true);
    RunCommand(rowId);
}

void ScreenModulRecorder::RunCommand(int id)
{
    // The handlers work on list rows, so without the list no command runs, not even New or the WAV
    // settings.
    if (GetBaseList() == nullptr) {
        return;
    }
    switch (id) {
    case CMD_NEW: NewRecord(); break;
    case CMD_COPY: CopyRecord(); break;
    case CMD_RENAME: RenameRecord(); break;
    case CMD_DELETE: DeleteRecords(); break;
    case CMD_CLEAR: ClearRecords(); break;
    case CMD_NOTICES: EditRecordNotices(); break;
    case CMD_EXPORT: ExportRecordsToDisc(); break;
    case CMD_EXPORT_WAV: ExportRecordsToWav(); break;
    case CMD_WAV_SETTINGS: EditWavExportSettings(); break;
    case CMD_EXPORT_CSV: ExportRecordsToCsv(); break;
    case CMD_CHANGE_SPEED: ChangeRecordSpeed(); break;
    default: break;
    }
    // Refreshed after every command, cancelled ones included, since a handler may have rebuilt the
    // list or changed the selection.
    UpdateHeader();
    UpdateKeyBar();
}

// Repeats the question until a name passes both CheckRecordName and apply, or the user cancels.
// apply runs once per valid attempt, so it can run several times, and anything it stores in the
// caller belongs to the latest attempt. Its return value is a file error code, with 0 ending the
// loop.
bool ScreenModulRecorder::AskName(std::wstring proposal, const std::function<int(const std::wstring&)>& apply)
{
    for (;;) {
        const std::optional<std::wstring> name = Ask(texts::Messages.EnterNewName, proposal, false);
        if (!name) {
            return false;
        }
        // A typed name is one entry of the recorder folder, never a path out of it.
        int code = recorder::CheckRecordName(*name);
        if (code == 0) {
            code = apply(*name);
            if (code == 0) {
                return true;
            }
        }
        // InvalidName has its own text in the catalogue; the other codes are translated by
        // GetInterfaceErrorText.
        Box(code == k6120::FileErrorCode::InvalidName ? texts::Messages.InvalidName : k6120::GetInterfaceErrorText(code),
            L"", BOX_OK);
        // The refused name becomes the next proposal, so the user corrects it and need not type it
        // again.
        proposal = *name;
    }
}

void ScreenModulRecorder::NewRecord()
{
    std::wstring created;
    // The result is not used here: created holds the last name tried, and the check below looks
    // for its folder on the disk. The list is therefore also reloaded when the user cancelled
    // after an attempt whose folder exists.
    AskName(MakeNumberedName(m_folder, texts::Moduls.Recorder), [&](const std::wstring& name) {
        created = name;
        return k6120::CreateRecorderProject(m_folder, name);
    });
    if (!created.empty() && k6120::IsDir(k6120::JoinPath(m_folder, created))) {
        ShowRecordList();
        SelectRecordRow(created);
    }
}

void ScreenModulRecorder::CopyRecord()
{
    const std::wstring source = SelectedRecord();
    // RunCommand is public and can be called without the menu, so the condition that enables the
    // menu row is tested again here.
    if (source.empty() || ListHasMarks()) {
        return;
    }
    std::wstring created;
    if (AskName(MakeNumberedName(m_folder, k6120::MakeCopyName(source)), [&](const std::wstring& name) {
            created = name;
            // The new name comes before the source. MoveProjectFolder in RenameRecord takes its
            // names in the same order, new before old.
            return k6120::CopyRecorderProject(m_folder, name, source);
        })) {
        ShowRecordList();
        SelectRecordRow(created);
    }
}

void ScreenModulRecorder::RenameRecord()
{
    const std::wstring old = SelectedRecord();
    if (old.empty() || ListHasMarks()) {
        return;
    }
    std::wstring renamed;
    if (AskName(old, [&](const std::wstring& name) {
            renamed = name;
            // Confirming the unchanged name counts as success without a move. This test must
            // precede the FAT comparison, which would otherwise send an identical name through two
            // moves.
            if (name == old) {
                return 0;
            }
            // A change of case alone is one entry on FAT: the move goes through a free name.
            if (k6120::SameFatName(name, old)) {
                // Renaming "Pump" to "PUMP" first moves the folder to a free name built from
                // "Pump_", then from there to "PUMP". MakeUniqueName yields a path, while the move
                // wants only the last part.
                const std::wstring step = k6120::FileNameOf(k6120::MakeUniqueName(m_folder, old + L"_"));
                if (const int code = Tools::MoveProjectFolder(m_folder, step, old); code != 0) {
                    return code;
                }
                return Tools::MoveProjectFolder(m_folder, name, step);
            }
            return Tools::MoveProjectFolder(m_folder, name, old);
        })) {
        ShowRecordList();
        SelectRecordRow(renamed);
    }
}

void ScreenModulRecorder::DeleteRecords()
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    if (names.empty()) {
        return;
    }
    // One record is asked about by name, several by their number.
    const std::wstring question = names.size() == 1
                                      ? utils::Format(L"%s %s?", texts::Messages.Delete, names.front())
                                      : utils::Format(texts::Messages.DeleteItems, static_cast<int>(names.size()));
    if (!Yes(question)) {
        return;
    }
    k6120::DeleteOnFlash(std::nullopt, m_folder, names);
    ShowRecordList();
    // The deleted names are gone, so the position is restored by index and not by name as after a
    // copy or rename.
    SelectRowIndex(first);
}

void ScreenModulRecorder::ClearRecords()
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    if (names.empty()) {
        return;
    }
    const std::wstring question = names.size() == 1
                                      ? utils::Format(L"%s %s?", texts::Messages.Clear, names.front())
                                      : utils::Format(texts::Messages.ClearItems, static_cast<int>(names.size()));
    if (!Yes(question)) {
        return;
    }
    {
        // The inner block limits the life of the notice: it ends before the list is reloaded.
        widgets::NotifyWndGuard notice(texts::Messages.Clearing);
        for (const std::wstring& name : names) {
            if (const int code = k6120::ClearRecorderProject(m_folder, name); code != 0) {
                Box(texts::Messages.CannotClearItem, name + L"\n" + k6120::GetInterfaceErrorText(code), BOX_OK);
                // The first failure ends the loop. Records cleared before it stay cleared and the
                // later ones are untouched; with three names and an error on the second, only the
                // first has been cleared. The list is reloaded in either case.
                break;
            }
        }
    }
    ShowRecordList();
    SelectRowIndex(first);
}

void ScreenModulRecorder::EditRecordNotices()
{
    const std::wstring name = SelectedRecord();
    if (name.empty() || ListHasMarks()) {
        return;
    }
    const widgets::MySelectDlg* list = GetBaseList();
    // Read before the editor opens, because the reload below rebuilds the rows and the old
    // position has to be set again.
    const int index = list != nullptr ? list->GetSelectedIndex() : 0;
    EditNoticesFile(k6120::RecorderNoticesPath(m_folder, name), name);
    ShowRecordList();
    SelectRowIndex(index);
}

void ScreenModulRecorder::ExportRecordsToDisc()
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    if (!names.empty()) {
        k6120::CopyToFlash(k6120::DISC_RECORDER_FOLDER, m_folder, names);
    }
}

void ScreenModulRecorder::ExportRecordsToWav()
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    if (names.empty()) {
        return;
    }
    const std::wstring disc = k6120::WaitForFlashPath();
    // An empty path means there is no disc to write to, and the export ends without a further
    // message.
    if (disc.empty()) {
        return;
    }
    // The folder is made when missing; one that is there (an earlier export) is used.
    const std::wstring target = k6120::JoinPath(disc, L"wav");
    if (const int code = k6120::EnsureDirCode(target); code != 0) {
        Box(k6120::GetInterfaceErrorText(code), target, BOX_OK);
        return;
    }
    // The dialog and the job refer to each other: the job gets the dialog's address, and SetText
    // hands the job to the dialog. Both are locals, so they must live until DoModal returns;
    // declared in this order, the job is destroyed first.
    widgets::GuiLongProcessDlg dialog;
    RecordConverter job(m_folder, target, names, instrumentConfig.wavExport, 0, &dialog);
    // Only an explicit Yes lets an existing file be replaced. The question shows the file name
    // without its folder.
    job.SetReplaceQuestion([](const std::wstring& path) {
        return Yes(texts::Messages.OverwriteQuestion + L"\n" + k6120::FileNameOf(path));
    });
    dialog.SetText(ReplaceModelWord(texts::Messages.SavingToVondra), &job);
    dialog.DoModal();
}

void ScreenModulRecorder::ExportRecordsToCsv()
{
    int first = 0;
    const std::vector<std::wstring> names = ChosenRecords(first);
    if (names.empty()) {
        return;
    }
    // The outer creator wraps the CSV creator and carries the replace question;
    // ConvertRecordsToDiscFolder receives it together with the target folder name "csv".
    auto creator = std::make_shared<Tools::RecordConverterCreator>(std::make_shared<Tools::EcoderCsvCreator>());
    creator->SetReplaceQuestion([](const std::wstring& path) {
        return Yes(texts::Messages.OverwriteQuestion + L"\n" + k6120::FileNameOf(path));
    });
    k6120::ConvertRecordsToDiscFolder(m_folder, L"csv", names, creator);
}

namespace {

// The WAV export dialog over a copy of the settings; true when it was saved.
bool RunWavExportDialog(Tools::WavExportSettings& settings)
{
    WavExportDlg dialog;
    dialog.range.mode = settings.rangeType;
    dialog.range.value = settings.rangeValue;
    dialog.factors = {settings.ac1, settings.ac2, settings.ac3, settings.ac4};
    dialog.mixer = settings.mixer;
    dialog.tacho = settings.tacho;
    if (!dialog.DoModal()) {
        return false;
    }
    settings.rangeType = dialog.range.mode;
    settings.rangeValue = dialog.range.value;
    double* const factors[] = {&settings.ac1, &settings.ac2, &settings.ac3, &settings.ac4};
    for (std::size_t i = 0; i < 4 && i < dialog.factors.size(); ++i) {
        *factors[i] = dialog.factors[i];
    }
    settings.mixer = dialog.mixer;
    settings.tacho = dialog.tacho;
    return true;
}

}  // namespace

void ScreenModulRecorder::EditWavExportSettings()
{
    const auto hooked = RecorderWavExportDialog().Get();
    // An installed hook replaces the built-in dialog. Both have the same signature, so the code
    // below does not depend on which one runs.
    const std::function<bool(Tools::WavExportSettings&)> dialog =
        hooked ? std::function<bool(Tools::WavExportSettings&)>(hooked) : RunWavExportDialog;
    // The title is borrowed while the dialog is open and put back at the end, whether the settings
    // were saved or cancelled.
    const std::wstring title = GetScreenTitle();
    SetScreenTitle(texts::Recorder.ExportToWavSettings);
    UpdateHeader();
    // The dialog edits a copy, so a cancel leaves the configuration as it was. On OK the copy is
    // taken over before it is written; if writing fails, the new values still apply in memory and
    // the user gets an error box.
    Tools::WavExportSettings settings = instrumentConfig.wavExport;
    if (dialog(settings)) {
        instrumentConfig.wavExport = settings;
        if (!instrumentConfig.SaveWavExport()) {
            Box(texts::Messages.Error, L"Wav Export", BOX_OK);
        }
    }
    SetScreenTitle(title);
    UpdateHeader();
}

// Works on the selected row only, even when other rows are marked. The record is opened in a local
// object, separate from the open record of the screen.
void ScreenModulRecorder::ChangeRecordSpeed()
{
    const std::wstring name = SelectedRecord();
    if (name.empty()) {
        return;
    }
    const std::wstring heading = L"Enter the speed [" + k6120::GetSpeedUnitText() + L"] for " + name;
    const std::optional<std::wstring> text = Ask(heading, L"", true);
    if (!text) {
        return;
    }
    k6120::ProjectRecorder record;
    // Opened before the typed text is checked, because the permitted range depends on the record's
    // sample rate.
    if (const int code = record.Open(m_folder, name); code != 0) {
        appLog.WriteFormatted(0, L"Error while opening project");
        Box(texts::Messages.ErrOpeningProject, k6120::GetInterfaceErrorText(code), BOX_OK);
        return;
    }
    double speed = 0.0;
    const std::int32_t rate = record.GetHeader().info.format.sampleRate;
    if (!recorder::ParseChangeSpeed(*text, rate, [](const std::wstring& t) { return k6120::ParseFrequency(t); }, speed)) {
        // The limit shown is half the sample rate in whole Hz: 24000 for a rate of 48000.
        Box(texts::Messages.Error, utils::Format(L"0 < %s <= %d Hz", k6120::GetSpeedUnitText(), rate / 2), BOX_OK);
        return;
    }
    double effective = 0.0;
    int code = 0;
    {
        widgets::NotifyWndGuard notice(texts::Common.Wait);
        // effective receives the speed that was really set. The final box shows this value and not
        // the typed one, as the two may differ.
        code = record.SetConstantSpeed(speed, &effective);
    }
    if (code != 0) {
        appLog.WriteFormatted(0, L"Error while changing speed");
        Box(L"Error while changing speed", k6120::GetInterfaceErrorText(code), BOX_OK);
        return;
    }
    Box(L"Done", utils::Format(L"Speed = %s %s", k6120::FormatFrequency(effective, globals.precisionGraph, false),
                               k6120::GetSpeedUnitText()),
        BOX_OK);
}
