// The analyser's exports: CSV, UFF and WAV files of the shown graph onto the instrument disc,
// measurement records into the recorder or onto the disc, projects onto the disc or into the
// analyser's and run-up app's folders, trend entries onto the disc, and the measurement menu that
// dispatches the graph window's commands. Each export asks its name, builds its job, runs it
// modally and frees it before it returns.
#include "apps/AnalyserCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/Axe.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/AnalyzerJobs.hpp"
#include "jobs/CsvConvertor.hpp"
#include "jobs/MeasurementSet.hpp"
#include "jobs/ProcessorsDlg.hpp"
#include "jobs/UffConvertor.hpp"
#include "jobs/WavConvertor.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DirIterator.hpp"
#include "storage/DiscCopyJobs.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/KindTexts.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>

using k6120::DataBuffer;

namespace {

// The characters a file name cannot hold; the keyboards of the name entry leave them out.
constexpr std::wstring_view FILE_NAME_EXCLUDED = L"\\/|?*<>:\"";
// The edit kind of the export name entries.
constexpr std::int32_t NAME_EDIT_KIND = 49;

// Takes the text by value, so the caller's string stays as it was. Characters are dropped, not
// replaced: L"a/b:c" without the file name characters becomes L"abc".
std::wstring WithoutChars(std::wstring text, std::wstring_view chars)
{
    std::erase_if(text, [chars](wchar_t c) { return chars.find(c) != std::wstring_view::npos; });
    return text;
}

// The kind name of the buffer's measurement as the default names begin.
std::wstring KindNameOf(const DataBuffer& buffer)
{
    return k6120::GetMeasurementKindName(buffer.GetLiveSettings().dataType);
}

// Runs a job of this screen under the job dialog until it has ended.
void RunJob(const std::wstring& title, Processor& job)
{
    {
        // The dialog gets the job's address and lives only in this inner block, so it is gone
        // before the wait below. The job belongs to the caller, mostly as a local object, and the
        // wait keeps the caller from destroying it while it still runs.
        ProcessorsDlg dialog(title, &job);
        dialog.DoModal();
    }
    job.WaitForEnd();
}

// The disc's export folder `name` made sure of; empty when the disc was not found or the folder
// could not be made (the failure shown).
std::wstring DiscExportFolder(const wchar_t* name)
{
    // The disc is waited for first because the folder's path is built from it. Both failures end
    // in the same empty string, so callers need a single test before they build a path; joining a
    // file name to an empty folder would point away from the disc.
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return {};
    }
    const std::wstring folder = JoinFolder(disc, name);
    return k6120::EnsureDirWithMessage(folder) ? folder : std::wstring();
}

// Before a job deletes and makes again the folder: an existing one is replaced only on the user's
// Yes.
bool MayReplaceFolder(const std::wstring& folder, const std::wstring& name)
{
    // Nothing is there to lose, so the user is not asked. The function itself deletes nothing; it
    // just gives the consent.
    if (!k6120::PathExists(folder)) {
        return true;
    }
    return AnalyserBox(utils::Format(texts::Common.Exists, name), texts::Buttons.Rewrite + L"?", BOX_YES_NO) ==
           BOX_ANSWER_YES;
}

// The box with All (F2), One (F4) and Cancel (F3); the pressed button's flag.
unsigned AskAllOrOne()
{
    constexpr unsigned flags = widgets::MB_EXPORT_ALL | widgets::MB_EXPORT_ONE | widgets::MB_CANCEL;
    // When a hook is set, it answers in place of the dialog and gets the same flags, so its answer
    // must be one of the same button flags that the caller compares against.
    if (const auto box = ShellMessageBoxHook().Get()) {
        return static_cast<unsigned>(box(texts::Messages.ExportAllOneQuestion, L"", static_cast<int>(flags)));
    }
    widgets::CMsgDlg box(texts::Messages.ExportAllOneQuestion, flags, 0, L"");
    return static_cast<unsigned>(box.DoModal());
}

// The marked rows' texts of the list, or the selected row's when none is marked.
std::vector<std::wstring> MarkedOrSelectedTexts(const widgets::MySelectDlg& list)
{
    // Marks win over the selection: with rows 2 and 5 marked and row 7 selected, the result holds
    // rows 2 and 5. Without marks it holds row 7, and with neither it is empty, which callers must
    // test. The second output of GetMarkedTexts is required by the call but not used here.
    std::vector<std::wstring> names;
    int first = 0;
    list.GetMarkedTexts(names, first);
    if (names.empty() && list.GetSelectedIndex() >= 0) {
        names.push_back(list.GetSelectedTextCopy());
    }
    return names;
}

// Same rule as MarkedOrSelectedTexts, for lists whose rows are identified by id. The result is a
// separate vector, so a caller may change the marks while walking through it.
std::vector<int> MarkedOrSelectedIds(const widgets::MySelectDlg& list)
{
    std::vector<int> ids;
    int first = 0;
    list.GetMarkedIds(ids, first);
    if (ids.empty() && list.GetSelectedIndex() >= 0) {
        ids.push_back(list.GetSelectedId());
    }
    return ids;
}

}  // namespace

// ---- names ----------------------------------------------------------------------------------------

std::wstring AnalyserReadingName(const std::wstring& kindName, int graphNumber, std::uint64_t fileTime)
{
    // The kind name is cleaned because it may hold characters a file name cannot: a slash would
    // otherwise split the name into folders. Kind L"a/b" on graph 2 gives L"ab_2_" followed by the
    // time text.
    return utils::Format(L"%s_%d_%s", WithoutChars(kindName, FILE_NAME_EXCLUDED), graphNumber,
                         k6120::FormatBlockTimeName(fileTime));
}

// The dot is removed too, because the name also serves as a plain folder name, whose entry refuses
// dots. The number is padded to three digits, so kind L"a.b" on graph 3 gives L"ab_003"; a number
// above 999 simply takes more digits.
std::wstring AnalyserHistoryName(const std::wstring& kindName, int graphNumber)
{
    std::wstring chars(FILE_NAME_EXCLUDED);
    chars += L'.';
    return utils::Format(L"%s_%03d", WithoutChars(kindName, chars), graphNumber);
}

// The whole text must be one number, apart from spaces around it. L" -2.5 " gives 2.5, while L"",
// L"5x" and L"0" are refused. On refusal fullScale keeps its former value.
bool ParseWavFullScale(const std::wstring& text, double& fullScale)
{
    const std::string narrow = platform::WideToUtf8(text);
    const char* begin = narrow.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod leaves end at the start when it found no number at all; without this test such a text
    // would pass on as the value 0.
    if (end == begin) {
        return false;
    }
    while (*end == ' ')
        ++end;
    // Text left after the number means the entry was not purely a number. The finite test also
    // refuses L"inf", L"nan" and an entry too large for a double, such as L"1e400", which strtod
    // turns into infinity.
    if (*end != '\0' || !std::isfinite(value) || value == 0.0) {
        return false;
    }
    // The sign carries no meaning for a full scale, so a negative entry is taken as its magnitude.
    fullScale = std::fabs(value);
    return true;
}

// Turns a node's path into the front part of a file name. Path L"a/b" gives L"a_b"; for a record
// on an instrument with more than one module, channel group 1 adds a letter and gives L"a_b_B".
std::wstring RecordExportBase(const std::wstring& nodePath, std::uint32_t moduleCount, bool isRecord,
                              std::uint32_t channelGroup)
{
    std::wstring base = nodePath;
    std::replace(base.begin(), base.end(), L'/', L'_');
    if (moduleCount > 1 && isRecord) {
        base += L'_';
        // The remainder keeps the letter within A to Z, so group 25 gives Z and group 26 starts
        // again at A.
        base += static_cast<wchar_t>(L'A' + static_cast<wchar_t>(channelGroup % 26));
    }
    return base;
}

// The name goes in as the proposal and comes out as the entry. It returns true only with a name
// that passed the check; false means the dialog was left without confirming. With plain set, the
// dot is barred from the keyboard and the stricter name check applies, as needed where the name
// becomes a folder.
bool ScreenModulAnalyser::AskExportName(const std::wstring& heading, std::wstring& name, bool plain, bool caretAtDot)
{
    std::wstring excluded(FILE_NAME_EXCLUDED);
    if (plain) {
        excluded += L'.';
    }
    for (;;) {
        widgets::CTextEditDlg dialog(heading, name, NAME_EDIT_KIND, excluded, 0, L"");
        if (caretAtDot) {
            // The caret goes before the last dot, so typing changes the name and leaves the
            // extension alone: for L"x.uff" it stands at position 1. A name without a dot gets the
            // caret at its end.
            const std::size_t dot = name.rfind(L'.');
            dialog.SetCaretPos(static_cast<std::int32_t>(dot == std::wstring::npos ? name.size() : dot));
        }
        if (dialog.DoModal() != 1) {
            return false;
        }
        // The entry is stored before it is checked, so a refused name comes back as the next
        // proposal and the user can correct it instead of typing it again.
        name = dialog.GetText();
        if (plain ? k6120::IsValidPlainName(name) : k6120::IsValidFileName(name)) {
            return true;
        }
        AnalyserBox(texts::Messages.InvalidName, L"", BOX_OK);
    }
}

// Returns null without a graph window, so a buffer that is not null also proves that m_graphWnd
// exists. DeleteActiveMeasurement and FillExportContext rely on this when they use the window
// directly.
DataBuffer* ScreenModulAnalyser::ActiveExportBuffer()
{
    return m_graphWnd ? m_graphWnd->GetActiveBuffer() : nullptr;
}

int ScreenModulAnalyser::ActiveGraphNumber()
{
    // The window counts graphs from 0 and the names count from 1; 0 therefore means that there is
    // no window.
    return m_graphWnd ? m_graphWnd->GetActiveIndex() + 1 : 0;
}

std::wstring ScreenModulAnalyser::ActiveReadingName()
{
    const DataBuffer* buffer = ActiveExportBuffer();
    // The time is that of the reading now shown, not the time of the export, so exporting the same
    // reading again proposes the same name.
    return buffer ? AnalyserReadingName(KindNameOf(*buffer), ActiveGraphNumber(), ShownReadingTime()) : std::wstring();
}

// ---- CSV ------------------------------------------------------------------------------------------

void ScreenModulAnalyser::ExportCsv()
{
    DataBuffer* buffer = ActiveExportBuffer();
    const bool trend = IsTrendView();
    // The convertor is told whether the current reading or the trend is meant. The same flag has
    // to be used for this test and for the job below, or the test would vouch for different data
    // than the job writes.
    if (buffer == nullptr || !k6120::CsvConvertor::CsvExportable(buffer, !trend)) {
        return;
    }
    std::wstring name = trend ? AnalyserHistoryName(KindNameOf(*buffer), ActiveGraphNumber()) : ActiveReadingName();
    if (!AskExportName(texts::Messages.EnterCsvName, name, false, false)) {
        return;
    }
    // The folder is made after the name is confirmed, so a cancelled entry leaves nothing on the
    // disc.
    const std::wstring folder = DiscExportFolder(L"csv");
    if (folder.empty()) {
        return;
    }
    k6120::CsvConvertor job(!trend, NoticeTextOfShownReading());
    job.AddEntry(buffer, JoinFolder(folder, name));
    RunJob(texts::Messages.Saving, job);
}

void ScreenModulAnalyser::ExportCsvAll()
{
    if (!m_graphWnd) {
        return;
    }
    const bool trend = IsTrendView();
    struct Graph {
        DataBuffer* buffer;
        int number;
    };
    std::vector<Graph> graphs;
    for (int i = 0; i < m_graphWnd->GraphCount(); ++i) {
        const k6120::CGraph* graph = m_graphWnd->GraphAt(i);
        DataBuffer* buffer = graph != nullptr ? graph->GetBuffer() : nullptr;
        // A measurement of the set is enabled while it has a kind.
        if (buffer != nullptr && buffer->GetLiveSettings().dataType != k6120::DATA_TYPE_UNDEF) {
            // The number is the graph's place in the window, not in this vector. If graph 2 has no
            // kind, the others keep the numbers 1 and 3, matching what ExportCsv would propose for
            // them.
            graphs.push_back({buffer, i + 1});
        }
    }
    if (graphs.empty()) {
        return;
    }
    // This name becomes a folder below csv that takes one file per graph. An open project supplies
    // the proposal; otherwise the entry starts empty.
    std::wstring name = IsProjectOpen() ? m_data.GetProjectDisplayName() : std::wstring();
    if (!AskExportName(texts::Messages.EnterName, name, false, false)) {
        return;
    }
    k6120::CsvConvertor job(!trend, NoticeTextOfShownReading());
    const std::wstring instrument = Instrument::GetComputerName();
    bool added = false;
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    // Only the paths are built here. Nothing is made on the disc until it is known that at least
    // one graph can be exported.
    const std::wstring csvFolder = JoinFolder(disc, L"csv");
    const std::wstring target = JoinFolder(csvFolder, name);
    for (const Graph& graph : graphs) {
        if (!k6120::CsvConvertor::CsvExportable(graph.buffer, !trend)) {
            continue;
        }
        const std::wstring channels = k6120::GetMeasChannelsText(graph.buffer->GetLiveSettings(), L"and");
        // The graph number at the end keeps the files apart even when two graphs share kind and
        // channels. The numbered form is used for single readings as well as for trends, so these
        // names carry no time.
        const std::wstring file =
            instrument + L"_" + channels + L"_" + AnalyserHistoryName(KindNameOf(*graph.buffer), graph.number);
        job.AddEntry(graph.buffer, JoinFolder(target, file));
        added = true;
    }
    // The order matters: with nothing to export the function ends before the user is asked and
    // before an earlier export is deleted. The parent folder must exist before the target can be
    // made in it.
    if (!added || !k6120::EnsureDirWithMessage(csvFolder) || !MayReplaceFolder(target, name)) {
        return;
    }
    // The old folder goes as a whole, so files of an earlier export with other graphs do not
    // remain among the new ones. If it cannot be deleted, the export stops and names the folder.
    if (k6120::PathExists(target) && k6120::DeleteDir(target, nullptr) != 0) {
        AnalyserBox(k6120::FileErrorText(k6120::FileErrorCode::DirNotDeleted), target, BOX_OK);
        return;
    }
    if (!k6120::EnsureDirWithMessage(target)) {
        return;
    }
    RunJob(texts::Messages.Saving, job);
}

// ---- UFF ------------------------------------------------------------------------------------------

void ScreenModulAnalyser::ExportUff()
{
    DataBuffer* buffer = ActiveExportBuffer();
    if (buffer == nullptr || !k6120::UffConvertor::CanConvert(buffer)) {
        return;
    }
    bool all = false;
    if (IsTrendView()) {
        const unsigned answer = AskAllOrOne();
        // Cancel and every other answer end the export; without this test they would be taken for
        // One by the assignment below.
        if (answer != widgets::MB_EXPORT_ALL && answer != widgets::MB_EXPORT_ONE) {
            return;
        }
        all = answer == widgets::MB_EXPORT_ALL;
        bool hasData = false;
        {
            // The buffer's mutex is held just for this look at its content and is released before
            // a box opens. All needs at least one stored entry, One needs a filled reading.
            std::lock_guard lock(buffer->Mutex());
            hasData = all ? buffer->GetHistory().Count() > 0 : buffer->IsFilled();
        }
        if (!hasData) {
            AnalyserBox(texts::Messages.Error, texts::Error.NoData, BOX_OK);
            return;
        }
    } else if (!buffer->IsFilled()) {
        return;
    }
    std::wstring name =
        all ? AnalyserHistoryName(KindNameOf(*buffer), ActiveGraphNumber()) : ActiveReadingName() + L".uff";
    // Passing all as the plain flag bars the dot for a folder name and allows it for a file name,
    // which needs it for the extension.
    if (!AskExportName(texts::Messages.EnterUffName, name, all, true)) {
        return;
    }
    const std::wstring folder = DiscExportFolder(L"uff");
    if (folder.empty()) {
        return;
    }
    const std::wstring path = JoinFolder(folder, name);
    // Only the All export writes to a folder that is replaced, so the question is put for that
    // case alone.
    if (all && !MayReplaceFolder(path, name)) {
        return;
    }
    k6120::UffConvertor job;
    job.SetAllStored(all);
    // The job receives the address of path. That string is declared ahead of the job and so
    // outlives it.
    job.SetSource(buffer, &path);
    RunJob(texts::Messages.Saving, job);
}

// ---- WAV ------------------------------------------------------------------------------------------

void ScreenModulAnalyser::ExportWav()
{
    DataBuffer* buffer = ActiveExportBuffer();
    if (buffer == nullptr || !WavConvertor::CanConvert(buffer)) {
        return;
    }
    std::wstring name = ActiveReadingName() + L".wav";
    if (!AskExportName(texts::Messages.EnterWavName, name, false, true)) {
        return;
    }
    const std::wstring folder = DiscExportFolder(L"wav");
    if (folder.empty()) {
        return;
    }
    double proposal = 0.0;
    std::wstring unitText;
    {
        // The lock covers reading the proposal and the unit together, so both belong to the same
        // state of the buffer. It ends before the dialog opens, otherwise the buffer would stay
        // locked while the user types.
        std::lock_guard lock(buffer->Mutex());
        proposal = k6120::NiceCeil(WavConvertor::GetFullScaleProposal(buffer));
        unitText = k6120::UnitToText(buffer->GetLiveSettings().GetUnitConst());
    }
    const std::wstring heading = utils::Format(L"%s [%s]", texts::Messages.EnterWavFullscaleValue, unitText);
    // The proposal is shown with six significant digits, and the job takes its scale from the text
    // as confirmed, not from the unrounded proposal.
    std::wstring text = k6120::FormatSignificant(proposal, 6);
    double fullScale = 0.0;
    for (;;) {
        widgets::CTextEditDlg dialog(heading, text, 0, std::nullopt, 1, L"");
        if (dialog.DoModal() != 1) {
            return;
        }
        // A refused entry stays in text and is offered again; leaving the dialog ends the export
        // without a file being written.
        text = dialog.GetText();
        // A full scale of zero or no number would leave the samples without a scale.
        if (ParseWavFullScale(text, fullScale)) {
            break;
        }
        AnalyserBox(texts::Messages.InvalidValue, text, BOX_OK);
    }
    const std::wstring path = JoinFolder(folder, name);
    WavConvertor job;
    // An encoding setting other than 1 is passed on as 0, so the job gets no value outside these
    // two.
    job.SetSource(buffer, &path, fullScale, globals.wavEncoding == 1 ? 1 : 0);
    RunJob(texts::Messages.Saving, job);
}

// ---- records --------------------------------------------------------------------------------------

std::wstring ScreenModulAnalyser::RecordFolderOfActiveGraph()
{
    // A negative number stands for no measurement and must be caught before the cast below, where
    // -1 would become 4294967295. Callers read the empty path as "no record folder".
    const std::int32_t measurement = GraphWndCurrentMeasurement();
    if (measurement < 0 || !IsProjectOpen()) {
        return {};
    }
    return JoinFolder(m_data.GetActualProjectPath(), k6120::NodeRecordsFolder(static_cast<std::uint32_t>(measurement)));
}

void ScreenModulAnalyser::ExportMarkedRecords(bool toDisc)
{
    const widgets::MySelectDlg* list = GetOverlayList();
    if (list == nullptr) {
        return;
    }
    // The rows' texts are used as the records' names in the source folder, so this works only with
    // a list that shows those names unchanged.
    ExportRecords(toDisc, MarkedOrSelectedTexts(*list));
}

// Copies the named records of the active graph. Several records are copied under built names
// without a question; a single one lets the user choose its name first.
void ScreenModulAnalyser::ExportRecords(bool toDisc, const std::vector<std::wstring>& names)
{
    const std::wstring source = RecordFolderOfActiveGraph();
    const DataBuffer* buffer = ActiveExportBuffer();
    if (source.empty() || buffer == nullptr || names.empty()) {
        return;
    }
    std::wstring target = GetPaths().recorderFolder;
    if (toDisc) {
        const std::wstring disc = k6120::WaitForFlashPath();
        if (disc.empty()) {
            return;
        }
        target = JoinFolder(disc, L"KM7recorder");
    }
    // The folder is checked again even when the call reported no error. In that case code is 0 and
    // has no text to show, so the box falls back to the text for a folder not created.
    if (const int code = k6120::EnsureDirCode(target); code != 0 || !k6120::IsDir(target)) {
        AnalyserBox(k6120::FileErrorText(code != 0 ? code : k6120::FileErrorCode::DirNotCreated), L"", BOX_OK);
        return;
    }
    const k6120::DataCellTypeParam& settings = buffer->GetLiveSettings();
    const bool isRecord = settings.dataType == k6120::DATA_TYPE_RECORD;
    const std::wstring base =
        RecordExportBase(m_data.GetActualPathText(), GetInstrument().GetModuleCount(), isRecord,
                         isRecord ? settings.block.record.signalSource.channelGroup : 0);
    std::vector<k6120::CopyItem> items;
    for (const std::wstring& record : names) {
        // The node's base goes in front of each record name, so records with equal names from
        // different nodes get different destinations: base L"a_b" and record L"r1" give L"a_b_r1".
        items.push_back({JoinFolder(source, record), JoinFolder(target, base + L"_" + record)});
    }
    if (items.size() == 1) {
        std::wstring name = base + L"_" + names.front();
        for (;;) {
            if (!AskExportName(texts::Messages.EnterName, name, false, false)) {
                return;
            }
            // The loop ends only with a name not yet present in the target, or when the user
            // leaves the entry. A taken name is reported and offered again for changing.
            if (!k6120::PathExists(JoinFolder(target, name))) {
                break;
            }
            AnalyserBox(k6120::FileErrorText(k6120::FileErrorCode::ItemExists), L"", BOX_OK);
        }
        items.front().destination = JoinFolder(target, name);
    }
    // The dialog is declared before the copier that holds its address, so it is destroyed after
    // it. The two are tied both ways: SetText below hands the job to the dialog.
    widgets::GuiLongProcessDlg dialog;
    k6120::CopierEx job(std::move(items), toDisc, &dialog);
    dialog.SetText(toDisc ? ReplaceModelWord(texts::MenuMeas.ExportToKM7_DISC) : texts::MenuMeas.ExportToRecords,
                   &job);
    dialog.DoModal();
    // A stop by the user is no failure and is not logged.
    if (dialog.GetError() && !dialog.IsUserAbort()) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::ExportRecords: %s", dialog.GetError()->GetFirstText());
    }
}

// A row of the record lists (0 records, 1 instrument disc).
void ScreenModulAnalyser::ExportRecord(const std::wstring& record, int target)
{
    // Only 1 means the disc; every other value selects the recorder folder.
    ExportRecords(target == 1, {record});
}

// ---- projects -------------------------------------------------------------------------------------

void ScreenModulAnalyser::CopyProjectToDisc(const std::wstring& name)
{
    k6120::CopyToFlash(m_appFolderName, m_appFolderPath, {name});
    // The mark is updated whatever the copy's outcome was, since the result is not looked at here.
    UpdateRouteDiscMark(name);
}

void ScreenModulAnalyser::CopyMarkedProjectsToDisc()
{
    const widgets::MySelectDlg* list = GetMainList();
    // The main list shows different contents at different times. Only while it shows projects are
    // its row texts project names, which are then used as folder names to copy.
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list == nullptr || list->RowCount() == 0 || IsSelectionLocked()) {
        return;
    }
    const std::vector<std::wstring> names = MarkedOrSelectedTexts(*list);
    if (names.empty()) {
        return;
    }
    // All names go into one copy job, and the marks follow in a second pass once it has returned.
    k6120::CopyToFlash(m_appFolderName, m_appFolderPath, names);
    for (const std::wstring& name : names) {
        UpdateRouteDiscMark(name);
    }
}

void ScreenModulAnalyser::ExportMarkedProjects(const std::wstring& destination, const std::wstring& title)
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list == nullptr) {
        return;
    }
    const std::vector<std::wstring> names = MarkedOrSelectedTexts(*list);
    if (names.empty()) {
        return;
    }
    const std::wstring source = m_appFolderPath;
    k6120::AnalyzerCopier job;
    // The job is given addresses, so the names, the source and the destination have to stay alive
    // until RunJob returns. The destination belongs to the caller, which waits here for the whole
    // run.
    job.Setup(&names, &source, &destination);
    RunJob(title, job);
}

void ScreenModulAnalyser::ExportMarkedToAnalyzer()
{
    ExportMarkedProjects(GetPaths().analyserFolder, texts::MenuAnalyzer.ExportToAnalyzer);
}

void ScreenModulAnalyser::ExportMarkedToRunup()
{
    ExportMarkedProjects(GetPaths().runupFolder, texts::MenuAnalyzer.ExportToRunup);
}

void ScreenModulAnalyser::ExportMarkedSetsToRunup()
{
    const widgets::MySelectDlg* list = GetMainList();
    k6120::ProjectAnalyser* project = m_data.GetActualProject();
    // The ids mean measurements of the open project only while the main list shows the tree, so
    // the list kind and the project are both checked before the ids are read.
    if (!m_mode.analyser || GetMainListId() != ANALYSER_LIST_TREE || list == nullptr || project == nullptr) {
        return;
    }
    std::vector<std::int32_t> items;
    for (const int id : MarkedOrSelectedIds(*list)) {
        items.push_back(id);
    }
    if (items.empty()) {
        return;
    }
    const std::wstring destination = GetPaths().runupFolder;
    k6120::SetCopier job;
    job.Setup(&items, project, &destination);
    RunJob(texts::MenuAnalyzer.ExportToRunup, job);
}

// Copies the marked trend entries to the project's folder on the disc, one job per entry. A row
// loses its mark when its copy is done, so after a stop the remaining marks show what has not been
// copied.
void ScreenModulAnalyser::CopyMarkedListItemsToDisc()
{
    widgets::MySelectDlg* list = GetOverlayList();
    if (GetSecondListId() != ANALYSER_LIST_TRENDS || list == nullptr || list->RowCount() == 0 || !IsProjectOpen()) {
        return;
    }
    if (DiscAppFolder().empty()) {
        return;
    }
    const std::vector<std::wstring>& entries = m_data.GetDataFolders();
    const std::wstring target = JoinFolder(m_appFolderName, m_data.GetActualProjectName());
    for (const int id : MarkedOrSelectedIds(*list)) {
        // The row id serves as an index into the project's data folders. It is tested for below
        // zero first, because the cast to an unsigned type would hide the sign; a row without a
        // folder name is skipped.
        if (id < 0 || static_cast<std::size_t>(id) >= entries.size() || entries[static_cast<std::size_t>(id)].empty()) {
            continue;
        }
        if (k6120::CopyToFlash(target, m_data.GetActualProjectPath(), {entries[static_cast<std::size_t>(id)]}) !=
            k6120::JobResult::Done) {
            // The first entry that does not finish ends the run, whether it failed or was stopped,
            // so the user is not asked about each remaining one.
            break;
        }
        // Copied: the row is no longer marked.
        list->UnmarkById(id);
    }
    // Also reached after a stop, since rows copied before it have already lost their marks and
    // must be redrawn.
    list->Invalidate(true);
}

// ---- the measurement menu --------------------------------------------------------------------------

void ScreenModulAnalyser::DeleteActiveMeasurement()
{
    const DataBuffer* buffer = ActiveExportBuffer();
    if (buffer == nullptr) {
        return;
    }
    const k6120::MeasDefinition& definition = buffer->GetDefinition();
    // A measurement with a cell id or a link word is refused before the user is asked for
    // confirmation; both must be 0 for it to be deleted here.
    if (definition.cellId != 0 || definition.linkWord != 0) {
        AnalyserBox(texts::Messages.CannotDeleteItem, texts::Messages.CannotDeleteVondraItems, BOX_OK);
        return;
    }
    if (AnalyserBox(texts::Messages.DeleteMeas, L"", BOX_YES_NO) == BOX_ANSWER_YES) {
        m_graphWnd->DeleteActiveMeasurement();
    }
}

// The measurement menu works on the graph window.
void ScreenModulAnalyser::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    if (!HasGraphWnd()) {
        return;
    }
    switch (rowId) {
    case MEAS_NEW_ADVANCED: NewMeasurement(); break;
    case MEAS_NEW_BASIC: ShowBasicMeasurementList(0); break;
    case MEAS_COPY: CopyShownMeasurement(); break;
    case MEAS_EDIT: EditTargetMeasurement(); break;
    case MEAS_DELETE: DeleteActiveMeasurement(); break;
    case MEAS_INFO: ShowMeasurementInfo(); break;
    case MEAS_EXPORT_UFF: ExportUff(); break;
    case MEAS_EXPORT_WAV: ExportWav(); break;
    case MEAS_EXPORT_CSV: ExportCsv(); break;
    case MEAS_EXPORT_CSV_ALL: ExportCsvAll(); break;
    // The record rows copy nothing themselves. They open the list of records, whose kind tells
    // whether the recorder folder or the disc is the target.
    case MEAS_EXPORT_RECORDS: ShowRecordList(ANALYSER_LIST_RECORDS); break;
    case MEAS_EXPORT_DISC: ShowRecordList(ANALYSER_LIST_RECORDS_TO_DISC); break;
    case MEAS_LIMITS: EditLimits(); break;
    // An unknown row changed nothing, so it skips the refresh below. The known commands reach it
    // even when the user cancelled them.
    default: return;
    }
    UpdateKeyBar();
    UpdateStatusLine();
}

// What the measurement menu's export rows depend on.
void ScreenModulAnalyser::FillExportContext(AnalyserMenuContext& c)
{
    const DataBuffer* buffer = ActiveExportBuffer();
    if (buffer == nullptr) {
        return;
    }
    c.activeIsRecord = buffer->GetLiveSettings().dataType == k6120::DATA_TYPE_RECORD;
    if (c.activeIsRecord) {
        const std::wstring folder = RecordFolderOfActiveGraph();
        // The tests build on each other: the folder must be known and must exist before it is
        // asked whether it holds something.
        c.recordExportPathOk = !folder.empty() && k6120::IsDir(folder) && !k6120::IsDirEmpty(folder);
        // For a record the CSV, UFF and WAV flags keep the values the caller gave them.
        return;
    }
    const bool actual = !c.trendView;
    // Uses the same flag as ExportCsv, so the menu row and the command agree. The caller must have
    // set trendView before this call.
    c.activeCanCsv = k6120::CsvConvertor::CsvExportable(buffer, actual);
    // In the trend view an unfilled reading does not bar the row, because stored entries may still
    // be exported; ExportUff checks for data once the user has chosen All or One.
    c.activeCanUff = k6120::UffConvertor::CanConvert(buffer) && (c.trendView || buffer->IsFilled());
    c.activeCanWav = WavConvertor::CanConvert(buffer);
    // One exportable graph is enough for the row that exports all, so the search stops at the
    // first. The active graph need not be among them.
    for (int i = 0; i < m_graphWnd->GraphCount() && !c.anyCanCsv; ++i) {
        const k6120::CGraph* graph = m_graphWnd->GraphAt(i);
        c.anyCanCsv = graph != nullptr && k6120::CsvConvertor::CsvExportable(graph->GetBuffer(), actual);
    }
}
