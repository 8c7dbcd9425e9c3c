// The editing operations of the analyser screen: projects of the app folder (new, copy, rename,
// delete, clear, clear checks, lock, notes, measuring script) and items of the open project (add,
// copy, rename, delete, clear), the shown point's data and the trend entries. Every typed name is
// checked before it reaches a folder: the instrument disc is FAT, so a name must be a valid FAT
// name and may not differ from a sibling's only in case.
#include "apps/ScreenModulAnalyser.hpp"

#include "shell/ScreenNotes.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/TarvelScript.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DirIterator.hpp"
#include "storage/DiscCopyJobs.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <functional>

using k6120::FileErrorCode::Code;
using k6120::MeasDefinition;
using k6120::ProjectAnalyser;

namespace {

// Item names are stored in a 50-byte field (49 bytes and a terminator); new project names may
// be longer.
constexpr int ITEM_NAME_LIMIT = 49;
// The folder may carry this longer name; NewProject cuts the root item's own copy with ItemNameOf.
// Copying and renaming a project ask with ITEM_NAME_LIMIT instead.
constexpr int NEW_PROJECT_NAME_LIMIT = 100;
constexpr int LOCK_CODE_LIMIT = 3;
// The longest folder name Linux file systems take, in bytes.
constexpr std::size_t FOLDER_NAME_BYTES = 255;
// Entry mode for the lock code; the name entries in this file pass 0.
constexpr int NUMERIC_ENTRY = 1;
// AnalyserCopyBase both searches for this word and appends it. The two uses must stay the same
// text, or the copy of a copy would collect one suffix after another.
constexpr std::wstring_view COPY_WORD = L"_copy";
// MoveProject's answer when the disc refused the rename (and said so already).
constexpr int DISC_RENAME_FAILED = -1;

// Joins with a line break between entries and none at the ends: {"a", "b"} gives "a\nb", and an
// empty list gives an empty text.
std::wstring EditLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    return text;
}

std::wstring CodeText(int code) { return k6120::GetInterfaceErrorText(code); }

// The name as the top item of a new project holds it: at most the field's 49 bytes, cut before
// a letter that would not fit whole.
std::string ItemNameOf(const std::wstring& name)
{
    // The limit is in bytes, so the length is measured after the conversion to UTF-8; a letter
    // outside ASCII takes two or more.
    std::string text = platform::WideToUtf8(name);
    if (text.size() > static_cast<std::size_t>(ITEM_NAME_LIMIT)) {
        std::size_t end = ITEM_NAME_LIMIT;
        // A byte of the form 10xxxxxx continues a letter begun earlier. While the first byte to be
        // dropped is one, the cut moves back to the letter's lead byte. With 48 ASCII letters and
        // then "é" in bytes 48 and 49, text[49] is a continuation byte, so end becomes 48 and the
        // whole "é" goes.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text.resize(end);
    }
    return text;
}

// The upper-case letter as a FAT folder compares it: the Latin, Greek and Cyrillic letters by
// table (whatever the process locale), others by the C library.
wchar_t FatUpper(wchar_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    // Both bounds are inclusive.
    const auto in = [u](std::uint32_t from, std::uint32_t to) { return u >= from && u <= to; };
    // In these blocks the capital lies 0x20 below the small letter: 0xE9 (é) gives 0xC9 (É). The
    // division sign 0xF7 is left out because it would turn into the multiplication sign 0xD7, and
    // the final sigma 0x3C2 because 0x3A2 is no letter.
    if (in(L'a', L'z') || (in(0xE0, 0xFE) && u != 0xF7) || (in(0x3B1, 0x3C9) && u != 0x3C2) ||
        in(0x430, 0x44F)) {
        return static_cast<wchar_t>(u - 0x20);
    }
    // The capital of ÿ lies outside the Latin-1 block; the 0x20 step would give 0xDF, which is ß.
    if (u == 0xFF) {
        return static_cast<wchar_t>(0x178);
    }
    // The second row of small Cyrillic letters has its capitals 0x50 lower: 0x451 (ё) gives 0x401
    // (Ё).
    if (in(0x450, 0x45F)) {
        return static_cast<wchar_t>(u - 0x50);
    }
    // Latin Extended-A: pairs of capital and small letter, the capital first (at an even code
    // from 0x100 and 0x14A, at an odd code from 0x139 and 0x179).
    if ((in(0x100, 0x137) || in(0x14A, 0x177)) && (u & 1) != 0) {
        // For example 0x10D (č) is odd and gives 0x10C (Č), while 0x10C itself is even and stays
        // as it is.
        return static_cast<wchar_t>(u - 1);
    }
    if ((in(0x139, 0x148) || in(0x179, 0x17E)) && (u & 1) == 0) {
        // Here the parity is the other way round: 0x17E (ž) is even and gives 0x17D (Ž).
        return static_cast<wchar_t>(u - 1);
    }
    // What is left of ASCII and Latin Extended-A is returned unchanged. Ending here keeps the C
    // library, and with it the locale, from deciding about these ranges.
    if (u < 0x80 || in(0x100, 0x17F)) {
        return c;
    }
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

// The marked rows, or the selected row when none is marked; with their texts and the first
// marked position.
struct ListSelection {
    // Copies of the row texts, so they stay valid after the list is rebuilt. The project
    // operations work with the texts, the tree and trend operations with the ids.
    std::vector<std::wstring> texts;
    std::vector<int> ids;
    // The index of the selected row, used to select the same place again once the list is rebuilt;
    // it stays -1 for a null list.
    int position = -1;
};

// A null list gives an empty selection, so callers need to test only for emptiness, not for the
// window.
ListSelection SelectionOf(const widgets::MySelectDlg* list)
{
    ListSelection selection;
    if (list == nullptr) {
        return selection;
    }
    int first = -1;
    list->GetMarkedTexts(selection.texts, first);
    list->GetMarkedIds(selection.ids, first);
    selection.position = list->GetSelectedIndex();
    // Marks win over the selection: the selected row is taken only when no row is marked, so a
    // user who marked rows does not also change the row the cursor happens to stand on.
    if (selection.texts.empty() && list->GetSelectedIndex() >= 0) {
        selection.texts.push_back(list->GetSelectedTextCopy());
        selection.ids.push_back(list->GetSelectedId());
    }
    return selection;
}

// "%s %s?" with the word and the name for one item, else the count question.
std::wstring DeleteOrClearQuestion(const std::wstring& word, const std::wstring& countQuestion,
                                   const std::vector<std::wstring>& names)
{
    // Callers rule out an empty list beforehand; zero names would fall through to the count
    // question with 0.
    if (names.size() == 1) {
        return utils::Format(DISPLAY_FORMAT_QUESTION, word, names.front());
    }
    return utils::Format(countQuestion, static_cast<int>(names.size()));
}

// Whatever else the box returns counts as a refusal, so the operations behind it go ahead only on
// an explicit Yes.
bool AskYes(const std::wstring& question) { return AnalyserBox(question, L"", BOX_YES_NO) == BOX_ANSWER_YES; }

// One non-zero field of the two is enough; RenameItem refuses such items.
bool IsVondraItem(const MeasDefinition& node) { return node.cellId != 0 || node.linkWord != 0; }

std::wstring NameOf(const MeasDefinition& node) { return platform::Utf8ToWide(std::string(node.Name())); }

// The folder names of the app folder (projects and anything else living there).
std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    // Read once into a vector, so that the search for a free name can test many candidates without
    // going through the folder again for each.
    std::vector<std::wstring> names;
    for (k6120::DirIterator entries(folder); entries.Next();) {
        names.push_back(entries.Name());
    }
    return names;
}

// The exception is compared exactly, the rest ignoring case. With "Pump" in the folder, the name
// "PUMP" is a twin when `except` is empty, but not when `except` is "Pump"; that lets a project
// change only the case of its own name.
bool AnyFatTwin(const std::vector<std::wstring>& names, const std::wstring& name, const std::wstring& except)
{
    return std::any_of(names.begin(), names.end(), [&](const std::wstring& other) {
        return other != except && ::SameFatName(other, name);
    });
}

// A free name beside the project for the middle step of a rename that changes only case.
std::wstring TemporaryName(const std::vector<std::wstring>& names, const std::wstring& name)
{
    // "Pump" gives "Pump~ren01", or "Pump~ren02" when the first is there already in any spelling
    // of case.
    return AnalyserNumberedName(name + L"~ren", [&](const std::wstring& candidate) {
        return AnyFatTwin(names, candidate, std::wstring());
    });
}

}  // namespace

// ---- names -------------------------------------------------------------------------------------

std::wstring AnalyserNumberedName(const std::wstring& base, const std::function<bool(const std::wstring&)>& taken)
{
    // The number is padded to two digits but may grow: 01 to 99, then 100 and on. Without a
    // `taken` function the first candidate is returned; when all 99999 are taken the bare base
    // comes back, which `taken` was not asked about.
    for (int n = 1; n < 100000; ++n) {
        std::wstring candidate = base + utils::Format(L"%02d", n);
        if (!taken || !taken(candidate)) {
            return candidate;
        }
    }
    return base;
}

std::wstring AnalyserCopyBase(const std::wstring& name)
{
    // "Pump" gives "Pump_copy", and so does "Pump_copy01", so the copy of a copy only gets the
    // next number. The search distinguishes case and cuts at the first hit, dropping whatever
    // follows it.
    const std::size_t at = name.find(COPY_WORD);
    return (at == std::wstring::npos ? name : name.substr(0, at)) + std::wstring(COPY_WORD);
}

bool SameFatName(std::wstring_view a, std::wstring_view b)
{
    // FatUpper maps one character to one character, so names of different length cannot match and
    // "ß" is not the same as "SS".
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FatUpper(a[i]) != FatUpper(b[i])) {
            return false;
        }
    }
    return true;
}

// An empty entry is refused before the comparison; otherwise it would match a setting that is
// empty.
bool IsProjectLockCode(const std::wstring& typed) { return !typed.empty() && typed == globals.projectLockCode; }

utils::Hook<bool(k6120::MeasSettings& settings)>& ItemMeasurementDialog()
{
    // A local static is built on the first call, so a registration made during program start does
    // not depend on the order in which source files are initialised.
    static utils::Hook<bool(k6120::MeasSettings& settings)> hook;
    return hook;
}

utils::Hook<bool(const std::wstring& folder, std::uint32_t item, const std::wstring& title)>& ItemNotesDialog()
{
    static utils::Hook<bool(const std::wstring& folder, std::uint32_t item, const std::wstring& title)> hook;
    return hook;
}

// ---- helpers of the screen -----------------------------------------------------------------------

bool ScreenModulAnalyser::AskText(const std::wstring& heading, std::wstring& text, int limit, int entryMode)
{
    // `text` is both the proposal shown and the result. It is written only after a confirmation,
    // so on Cancel the caller still has what it passed in.
    widgets::CTextEditDlg dialog(heading, text, 0, std::nullopt, entryMode);
    dialog.SetLimitText(limit);
    if (dialog.DoModal() != 1) {
        return false;
    }
    text = dialog.GetText();
    return true;
}

// 0, or the code whose text tells the user why the name cannot name a project: 12 for a name
// the disc cannot hold, 9 for a name the app folder (ignoring case) holds already.
int ScreenModulAnalyser::CheckNewProjectName(const std::wstring& name, const std::wstring& current) const
{
    // The form of the name is judged first, and the folder is read only for a name that passes.
    // `current` is the project being renamed and is exempt from the twin test; new and copied
    // projects pass an empty text, which exempts nothing.
    if (const int code = CheckAnalyserName(name, FOLDER_NAME_BYTES); code != 0) {
        return code;
    }
    return AnyFatTwin(FolderEntries(m_appFolderPath), name, current) ? Code::ItemExists : Code::NoError;
}

// Moves the project folder in the app folder and then on the disc; a failure on the disc moves
// it back here. A change of case alone goes through a free temporary name (a FAT folder holds
// the old and the new name as one).
int ScreenModulAnalyser::MoveProject(const std::wstring& oldName, const std::wstring& newName)
{
    // MoveProjectFolder takes the destination before the source, the reverse of this lambda and of
    // RenameOnFlash.
    const auto moveHere = [this](const std::wstring& from, const std::wstring& to) {
        if (!::SameFatName(from, to)) {
            return Tools::MoveProjectFolder(m_appFolderPath, to, from);
        }
        // For "pump" to "Pump" the folder goes "pump", "pump~ren01", "Pump".
        const std::wstring middle = TemporaryName(FolderEntries(m_appFolderPath), from);
        int code = Tools::MoveProjectFolder(m_appFolderPath, middle, from);
        if (code == Code::NoError) {
            code = Tools::MoveProjectFolder(m_appFolderPath, to, middle);
            if (code != Code::NoError) {
                // The second step failed, so the first is taken back to give the project its old
                // name again. The code returned is still that of the failed step, since it tells
                // the user the reason.
                Tools::MoveProjectFolder(m_appFolderPath, from, middle);
            }
        }
        return code;
    };
    // The same two-step move for the disc, except that RenameOnFlash answers true for success
    // where MoveProjectFolder answers with a code.
    const auto moveOnDisc = [this](const std::wstring& from, const std::wstring& to) {
        if (!::SameFatName(from, to)) {
            return k6120::RenameOnFlash(m_appFolderName, from, to);
        }
        const std::wstring disc = k6120::FindFlashPath();
        // The free name is looked for among the disc's own entries, which may differ from those of
        // the app folder. When no disc path is found the list is empty and the first candidate is
        // used.
        const std::wstring middle =
            TemporaryName(disc.empty() ? std::vector<std::wstring>{} : FolderEntries(JoinFolder(disc, m_appFolderName)),
                          from);
        // Nothing has been renamed at this point, so there is nothing to undo; after the next
        // rename there is.
        if (!k6120::RenameOnFlash(m_appFolderName, from, middle)) {
            return false;
        }
        if (!k6120::RenameOnFlash(m_appFolderName, middle, to)) {
            k6120::RenameOnFlash(m_appFolderName, middle, from);
            return false;
        }
        return true;
    };
    const int code = moveHere(oldName, newName);
    // The order of the tests matters: the disc is renamed only after the app folder succeeded and
    // only when a disc is in use. The code returned here is NoError unless the first move failed.
    if (code != Code::NoError || !UsesInstrumentDisc() || moveOnDisc(oldName, newName)) {
        return code;
    }
    // The disc said why (or the user gave up waiting for it): the rename here is undone.
    if (moveHere(newName, oldName) != Code::NoError) {
        // If the way back fails too, the app folder keeps the new name while the disc rename was
        // refused. That is only logged; the caller gets the same answer as after a successful
        // undo.
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::RenameProject: \"%s\" could not be renamed back to \"%s\"",
                              newName, oldName);
    }
    return DISC_RENAME_FAILED;
}

void ScreenModulAnalyser::SelectMainRowAt(int index)
{
    if (widgets::MySelectDlg* list = GetMainList(); list != nullptr && list->RowCount() > 0) {
        // Raising -1 to 0 selects the first row when nothing was selected before. The clamping
        // covers an index beyond the end, as after deleting the last rows.
        list->SelectClamped(std::max(index, 0));
    }
}

// ---- project list --------------------------------------------------------------------------------

void ScreenModulAnalyser::NewProject(int type)
{
    if (GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    // Supplies the template record, the level's word and the prompt together; without them the
    // command ends with no message.
    if (!GetLevelInfo(type, templ, word, prompt)) {
        return;
    }
    const std::vector<std::wstring> entries = FolderEntries(m_appFolderPath);
    // The app's own level caption is preferred, and the level's word stands in when none is set.
    const std::wstring base = m_levelCaption != nullptr ? *m_levelCaption : *word;
    std::wstring name = AnalyserNumberedName(
        base, [&](const std::wstring& candidate) { return AnyFatTwin(entries, candidate, std::wstring()); });
    // `name` keeps what was typed, so after an error the entry opens with it for correction. The
    // loop ends only with a created project or with Cancel.
    for (;;) {
        if (!AskText(*prompt, name, NEW_PROJECT_NAME_LIMIT, 0)) {
            return;
        }
        int code = CheckNewProjectName(name, std::wstring());
        if (code == Code::NoError) {
            // The root is a copy, so naming it leaves the template as it was for the next project.
            MeasDefinition root(*templ);
            // The folder takes the full typed name, while the item inside takes only what fits its
            // field.
            root.SetName(ItemNameOf(name), 0);
            code = k6120::CreateAnalyserProject(m_appFolderPath, name, root);
        }
        if (code == Code::NoError) {
            break;
        }
        AnalyserBox(CodeText(code), L"", BOX_OK);
    }
    MarkProjectForDisc(name);
    ShowProjectList();
    SelectMainRowByText(name);
}

void ScreenModulAnalyser::CopyProject()
{
    const widgets::MySelectDlg* list = GetMainList();
    // The list identifier is tested first: only with the project list shown is `list` sure to be
    // non-null. Marked rows end the command because it works on a single project.
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list->HasMarked() || list->GetSelectedIndex() < 0) {
        return;
    }
    const std::wstring source = list->GetSelectedTextCopy();
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    if (!GetLevelInfo(k6120::RootLevelOf(m_appFolderPath, source), templ, word, prompt)) {
        return;
    }
    const std::vector<std::wstring> entries = FolderEntries(m_appFolderPath);
    // Copying "Pump" proposes "Pump_copy01"; with that one present, copying either of them
    // proposes "Pump_copy02".
    std::wstring name = AnalyserNumberedName(AnalyserCopyBase(source), [&](const std::wstring& candidate) {
        return AnyFatTwin(entries, candidate, std::wstring());
    });
    for (;;) {
        if (!AskText(*prompt, name, ITEM_NAME_LIMIT, 0)) {
            return;
        }
        int code = CheckNewProjectName(name, std::wstring());
        if (code == Code::NoError) {
            code = k6120::CopyProjectStructure(m_appFolderPath, name, source);
        }
        if (code == Code::NoError) {
            break;
        }
        AnalyserBox(CodeText(code), L"", BOX_OK);
    }
    MarkProjectForDisc(name);
    ShowProjectList();
    SelectMainRowByText(name);
}

void ScreenModulAnalyser::RenameProject()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list->HasMarked() || list->GetSelectedIndex() < 0) {
        return;
    }
    const std::wstring current = list->GetSelectedTextCopy();
    // A file named "lock" in the project folder is what makes a project locked; a locked one is
    // not renamed, and no message appears.
    if (k6120::IsFile(JoinFolder(JoinFolder(m_appFolderPath, current), L"lock"))) {
        return;
    }
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    if (!GetLevelInfo(k6120::RootLevelOf(m_appFolderPath, current), templ, word, prompt)) {
        return;
    }
    std::wstring name = current;
    for (;;) {
        // Confirming the unchanged name ends like Cancel. The comparison is exact, so a change of
        // case alone goes on to MoveProject and its temporary name.
        if (!AskText(*prompt, name, ITEM_NAME_LIMIT, 0) || name == current) {
            return;
        }
        int code = CheckNewProjectName(name, current);
        if (code == Code::NoError) {
            code = MoveProject(current, name);
        }
        if (code == Code::NoError) {
            break;
        }
        // The disc step has already told the user, so a second box is left out. The loop still
        // asks again with the typed name.
        if (code != DISC_RENAME_FAILED) {
            AnalyserBox(CodeText(code), L"", BOX_OK);
        }
    }
    ShowProjectList();
    SelectMainRowByText(name);
}

void ScreenModulAnalyser::DeleteProjects()
{
    if (GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    const ListSelection selection = SelectionOf(GetMainList());
    if (selection.texts.empty() ||
        !AskYes(DeleteOrClearQuestion(texts::Messages.Delete, texts::Messages.DeleteItems, selection.texts))) {
        return;
    }
    std::vector<std::wstring> names;
    // Only names that IsSafeEntryName accepts reach the deleter; the others are passed over
    // without a message.
    for (const std::wstring& name : selection.texts) {
        if (k6120::IsSafeEntryName(name)) {
            names.push_back(name);
        }
    }
    // The disc is only looked at, never waited for: a project missing there needs no deleting.
    std::wstring discApps;
    // `discApps` stays empty when no disc is in use, none is found or it has no folder for this
    // app.
    if (UsesInstrumentDisc()) {
        const std::wstring disc = k6120::FindFlashPath();
        if (!disc.empty() && k6120::IsDir(JoinFolder(disc, m_appFolderName))) {
            discApps = JoinFolder(disc, m_appFolderName);
        }
    }
    k6120::Deleter job(m_appFolderPath, discApps, names, nullptr);
    const k6120::JobOutcome outcome = k6120::RunDiscJob(texts::Messages.Deleting, job);
    // An incomplete deletion is logged, and the list is rebuilt in either case, since some
    // projects may already be gone.
    if (outcome.result != k6120::JobResult::Done) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::DeleteProjects: the deletion ended with %d", outcome.code);
    }
    ShowProjectList();
    SelectMainRowAt(selection.position);
}

void ScreenModulAnalyser::ClearProjects()
{
    if (GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    const ListSelection selection = SelectionOf(GetMainList());
    if (selection.texts.empty() ||
        !AskYes(DeleteOrClearQuestion(texts::Messages.Clear, texts::Messages.ClearItems, selection.texts))) {
        return;
    }
    std::vector<std::wstring> errors;
    std::vector<std::wstring> cleared;
    {
        // The notice lives only in this block, so it is closed before the error box opens. A
        // failure on one project is collected and the others are still cleared.
        widgets::NotifyWndGuard notice(texts::Messages.Clearing);
        for (const std::wstring& name : selection.texts) {
            const int code = k6120::ClearProjectData(m_appFolderPath, name);
            if (code == Code::NoError) {
                cleared.push_back(name);
            } else {
                errors.push_back(utils::Format(L"%s: %s", name, CodeText(code)));
            }
        }
    }
    // Only projects whose data were really cleared are marked; a failed one is reported below
    // instead.
    for (const std::wstring& name : cleared) {
        MarkProjectForDisc(name);
    }
    if (!errors.empty()) {
        AnalyserBox(texts::Messages.CannotClearItem, EditLines(errors), BOX_OK);
    }
    ShowProjectList();
    SelectMainRowAt(selection.position);
}

// Each clearing is logged in the project's "clearchecks"; a project whose checks could not be
// cleared is reported and not marked for the disc.
void ScreenModulAnalyser::ClearProjectChecks()
{
    if (GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    const ListSelection selection = SelectionOf(GetMainList());
    std::vector<std::wstring> errors;
    // No question is asked before clearing checks. An empty selection just skips the loop and
    // redraws the list.
    for (const std::wstring& name : selection.texts) {
        const int code = k6120::ClearChecksOfProject(m_appFolderPath, name);
        if (code == Code::NoError) {
            MarkProjectForDisc(name);
        } else {
            errors.push_back(utils::Format(L"%s: %s", name, CodeText(code)));
        }
    }
    if (!errors.empty()) {
        AnalyserBox(texts::Messages.CannotClearItem, EditLines(errors), BOX_OK);
    }
    ShowProjectList();
    SelectMainRowAt(selection.position);
}

void ScreenModulAnalyser::LockProjects() { ChangeProjectLocks(true); }

void ScreenModulAnalyser::UnlockProjects() { ChangeProjectLocks(false); }

// The typed code is compared with the setting; a wrong one changes nothing.
void ScreenModulAnalyser::ChangeProjectLocks(bool lock)
{
    if (GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    const ListSelection selection = SelectionOf(GetMainList());
    if (selection.texts.empty()) {
        return;
    }
    const std::wstring& word = lock ? texts::MenuAnalyzer.Lock : texts::MenuAnalyzer.Unlock;
    std::wstring typed;
    if (!AskText(utils::Format(texts::Common.Enter, word), typed, LOCK_CODE_LIMIT, NUMERIC_ENTRY)) {
        return;
    }
    // The same code serves locking and unlocking, and it is asked once for the whole selection.
    if (!IsProjectLockCode(typed)) {
        AnalyserBox(texts::Common.Invalid, L"", BOX_OK);
        return;
    }
    for (const std::wstring& name : selection.texts) {
        ProjectAnalyser project;
        project.SetBinding(m_appFolderPath, name);
        // The name is checked before the lock file is created or removed, so a refused name never
        // touches a folder.
        const int code = k6120::IsSafeEntryName(name) ? (lock ? project.CreateLock() : project.RemoveLock())
                                                     : static_cast<int>(Code::InvalidName);
        if (code != Code::NoError) {
            AnalyserBox(CodeText(code), name, BOX_OK);
            // The first failure stops the run; projects handled before it keep their new lock
            // state.
            return;
        }
    }
    ShowProjectList();
    SelectMainRowAt(selection.position);
}

void ScreenModulAnalyser::EditProjectNotes()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list->HasMarked() || list->GetSelectedIndex() < 0) {
        return;
    }
    const std::wstring name = list->GetSelectedTextCopy();
    const int position = list->GetSelectedIndex();
    const std::wstring folder = JoinFolder(m_appFolderPath, name);
    MeasDefinition root;
    // A locked project or an unreadable root ends the command with no message. The root is read
    // only for its identifier, under which the notes are kept.
    if (k6120::IsFile(JoinFolder(folder, L"lock")) || !k6120::ReadRoot(m_appFolderPath, name, root)) {
        return;
    }
    // A registered dialog (tests) or the screens' notes of the item.
    bool changed = false;
    if (const auto notes = ItemNotesDialog().Get()) {
        changed = notes(folder, root.id, name);
    } else {
        EditNotesOfItem(folder, root.id, name, changed);
    }
    if (!changed) {
        return;
    }
    ShowProjectList();
    SelectMainRowAt(position);
    ExportToDiscQuestion(name);
}

void ScreenModulAnalyser::ExportToDiscQuestion(const std::wstring& name)
{
    // The model word is replaced in the message before the project name goes in, so a name that
    // happens to contain that word is shown unaltered.
    const std::wstring question = utils::Format(ReplaceModelWord(texts::Messages.LoadToVondraQuestion), name);
    if (AnalyserBox(question, L"", BOX_YES_NO) == BOX_ANSWER_YES) {
        CopyProjectToDisc(name);
    } else {
        // Every answer but Yes leaves the mark, so the project is still noted as pending for the
        // disc.
        MarkProjectForDisc(name);
    }
}

// The set of the selected project as the measuring script of an online installation: one
// channel group per module of the instrument, one definition per measurement in set order.
void ScreenModulAnalyser::WriteMeasuringScript()
{
    const widgets::MySelectDlg* list = GetMainList();
    // Unlike the other single-project commands this one does not look at marks: the selected row
    // is written even when other rows are marked.
    if (GetMainListId() != ANALYSER_LIST_PROJECTS || list->GetSelectedIndex() < 0) {
        return;
    }
    const std::wstring name = list->GetSelectedTextCopy();
    ProjectAnalyser project;
    // Only read: a locked project may be written as a script too.
    if (const int code = project.Open(m_appFolderPath, name, true); code != Code::NoError) {
        AnalyserBox(texts::Messages.CannotOpen, CodeText(code), BOX_OK);
        return;
    }
    const MeasDefinition* root = project.GetRoot();
    const std::wstring& heading = texts::Messages.ErrReadingProject;
    if (root == nullptr) {
        AnalyserBox(heading, texts::Messages.EmptyProject, BOX_OK);
        return;
    }
    // The measurements are looked for directly below the root, so only a project whose top level
    // is a point can be written.
    if (root->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
        AnalyserBox(heading, texts::Messages.WrongLevel, BOX_OK);
        return;
    }
    k6120::TarvelScript script;
    for (const MeasDefinition* child : project.FindChildren(static_cast<std::int32_t>(root->id))) {
        // Children of other kinds are skipped; a point without any measurement ends at the
        // empty-project message below and no file is written.
        if (child->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
            k6120::TarvelDefinition element;
            element.definition = k6120::TarvelMeasDefinition(*child);
            script.definitions.push_back(element);
        }
    }
    if (script.definitions.empty()) {
        AnalyserBox(heading, texts::Messages.EmptyProject, BOX_OK);
        return;
    }
    const std::u16string title = platform::WideToUtf16(name);
    script.name = title;
    const Instrument& instrument = GetInstrument();
    for (std::uint32_t i = 0; i < instrument.GetModuleCount(); ++i) {
        // A module position without a slot adds no group, so there may be fewer groups than
        // GetModuleCount reports.
        if (const ModuleSlot* slot = instrument.GetModule(i)) {
            k6120::TarvelChannelGroup group;
            group.settings = k6120::TarvelGroupSettings(slot->channels);
            script.groups.push_back(group);
        }
    }
    // The script goes to the parent of the app folder, beside the projects' folder and not into
    // the project. Its file name does not depend on the project, so a later writing for this app
    // targets the same file.
    const std::filesystem::path appFolder(platform::WideToUtf8(m_appFolderPath));
    const std::wstring path = platform::Utf8ToWide((appFolder.parent_path() / "script.k20").string());
    if (const int code = script.Save(path); code != 0) {
        AnalyserBox(heading, CodeText(code), BOX_OK);
    }
}

// ---- tree list ----------------------------------------------------------------------------------

bool ScreenModulAnalyser::AskChildName(std::wstring& name, const std::wstring& prompt, const std::wstring& proposal)
{
    // On Cancel `name` may hold the proposal or a rejected entry, so callers may use it only after
    // true.
    name = proposal;
    for (;;) {
        if (!AskText(prompt, name, ITEM_NAME_LIMIT, 0)) {
            return false;
        }
        // The limit counts bytes of the stored field: 25 letters of two bytes each need 50 and do
        // not fit, although 25 characters are far below the entry's limit.
        if (CheckAnalyserName(name, ITEM_NAME_LIMIT) != Code::NoError) {
            AnalyserBox(texts::Messages.InvalidName, L"", BOX_OK);
            continue;
        }
        if (m_data.ChildNameExists(platform::WideToUtf8(name))) {
            AnalyserBox(utils::Format(texts::Common.Exists, name), L"", BOX_OK);
            continue;
        }
        return true;
    }
}

void ScreenModulAnalyser::AddItem()
{
    const MeasDefinition* node = m_data.GetActualNode();
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_TREE || node == nullptr) {
        return;
    }
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    // A new item is one level below the actual node, so its kind is the node's kind plus one.
    const int type = static_cast<int>(node->content.itemKind) + 1;
    if (!GetLevelInfo(type, templ, word, prompt)) {
        return;
    }
    const std::wstring proposal = AnalyserNumberedName(
        *word, [this](const std::wstring& candidate) { return m_data.ChildNameExists(platform::WideToUtf8(candidate)); });
    std::wstring name;
    if (!AskChildName(name, *prompt, proposal)) {
        return;
    }
    k6120::MeasSettings settings = k6120::MeasSettings::Default();
    const bool measurement = type == static_cast<int>(ProjectAnalyser::LEVEL_MEASUREMENT);
    if (measurement) {
        const auto dialog = ItemMeasurementDialog().Get();
        // A registered dialog can cancel the insertion or edit the settings; with none registered
        // the defaults are used. Nothing has been added to the project yet, so returning needs no
        // undo.
        if (dialog && !dialog(settings)) {
            return;
        }
    }
    // The selected row's identifier tells InsertItem where to insert; -1 stands for no selection.
    const std::int32_t position = list->GetSelectedIndex() >= 0 ? list->GetSelectedId() : -1;
    std::vector<std::wstring> errors;
    const MeasDefinition* added =
        m_data.InsertItem(position, platform::WideToUtf8(name), measurement ? &settings : nullptr, errors);
    if (added == nullptr) {
        AnalyserBox(texts::Messages.CannotAddItem, EditLines(errors), BOX_OK);
        return;
    }
    if (type == static_cast<int>(ProjectAnalyser::LEVEL_POINT)) {
        // A new point measures with the instrument's channels as they are now.
        MeasDefinition point(*added);
        GetInstrument().GetSetup(point.content.channels);
        m_data.GetActualProject()->UpdateRecord(point, false);
    }
    // The identifier is saved before ShowTree, so the record pointer is not needed once the list
    // has been rebuilt.
    const std::int32_t id = static_cast<std::int32_t>(added->id);
    ShowTree();
    SelectMainRowById(id);
}

void ScreenModulAnalyser::CopyItem()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_TREE || list->HasMarked() || list->GetSelectedIndex() < 0) {
        return;
    }
    const MeasDefinition* source = m_data.GetChild(list->GetSelectedId());
    if (source == nullptr) {
        return;
    }
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    if (!GetLevelInfo(static_cast<int>(source->content.itemKind), templ, word, prompt)) {
        return;
    }
    const std::wstring proposal =
        AnalyserNumberedName(AnalyserCopyBase(NameOf(*source)), [this](const std::wstring& candidate) {
            return m_data.ChildNameExists(platform::WideToUtf8(candidate));
        });
    std::wstring name;
    if (!AskChildName(name, *prompt, proposal)) {
        return;
    }
    const bool measurement = source->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT;
    // A copy of the settings is cleared and edited, which leaves the source measurement with its
    // own results. For other kinds of item the settings are not passed on at all.
    k6120::MeasSettings settings = source->content.settings;
    if (measurement) {
        settings.ClearResults();
        const auto dialog = ItemMeasurementDialog().Get();
        if (dialog && !dialog(settings)) {
            return;
        }
    }
    std::vector<std::wstring> errors;
    const MeasDefinition* copy = m_data.DuplicateItem(static_cast<std::int32_t>(source->id),
                                                      platform::WideToUtf8(name), measurement ? &settings : nullptr,
                                                      errors);
    if (copy == nullptr) {
        AnalyserBox(texts::Messages.CannotCopyItem, EditLines(errors), BOX_OK);
        return;
    }
    const std::int32_t id = static_cast<std::int32_t>(copy->id);
    ShowTree();
    SelectMainRowById(id);
}

void ScreenModulAnalyser::RenameItem()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_TREE || list->HasMarked() || list->GetSelectedIndex() < 0) {
        return;
    }
    const std::int32_t id = list->GetSelectedId();
    const MeasDefinition* item = m_data.GetChild(id);
    if (item == nullptr) {
        return;
    }
    // Refused before the name entry opens, with the reason, so the user does not type a name in
    // vain.
    if (IsVondraItem(*item)) {
        AnalyserBox(texts::Messages.CannotRenameItem, texts::Messages.CannotRenameVondraItems, BOX_OK);
        return;
    }
    MeasDefinition* templ = nullptr;
    const std::wstring* word = nullptr;
    const std::wstring* prompt = nullptr;
    if (!GetLevelInfo(static_cast<int>(item->content.itemKind), templ, word, prompt)) {
        return;
    }
    const std::wstring current = NameOf(*item);
    std::wstring name = current;
    for (;;) {
        if (!AskText(*prompt, name, ITEM_NAME_LIMIT, 0) || name == current) {
            return;
        }
        if (CheckAnalyserName(name, ITEM_NAME_LIMIT) != Code::NoError) {
            AnalyserBox(texts::Messages.CannotRenameItem, texts::Messages.InvalidName, BOX_OK);
            continue;
        }
        std::vector<std::wstring> errors;
        // No sibling test is made here as AskChildName does: a refusal by RenameItem brings its
        // own error texts, and the loop asks again with the typed name.
        if (m_data.RenameItem(id, platform::WideToUtf8(name), errors)) {
            break;
        }
        AnalyserBox(texts::Messages.CannotRenameItem, EditLines(errors), BOX_OK);
    }
    ShowTree();
    SelectMainRowById(id);
}

void ScreenModulAnalyser::DeleteItems()
{
    // The first text is not shown as a heading: it is the word of the question for a single item,
    // while the second is the question for several.
    ApplyToSelectedItems(texts::Messages.Delete, texts::Messages.DeleteItems, texts::Messages.CannotDeleteItem,
                         [this](int id, std::vector<std::wstring>& errors) { return m_data.DeleteItem(id, errors); });
}

void ScreenModulAnalyser::ClearItems()
{
    ApplyToSelectedItems(texts::Messages.Clear, texts::Messages.ClearItems, texts::Messages.CannotClearItem,
                         [this](int id, std::vector<std::wstring>& errors) { return m_data.ClearChecksData(id, errors); });
}

void ScreenModulAnalyser::ApplyToSelectedItems(const std::wstring& heading, const std::wstring& question,
                                               const std::wstring& failure,
                                               const std::function<bool(int, std::vector<std::wstring>&)>& operation)
{
    if (GetMainListId() != ANALYSER_LIST_TREE || m_data.GetActualNode() == nullptr) {
        return;
    }
    const ListSelection selection = SelectionOf(GetMainList());
    std::vector<std::wstring> names;
    for (int id : selection.ids) {
        // Only identifiers that are still children of the actual node are counted in the question;
        // with none left the command ends without asking.
        if (const MeasDefinition* item = m_data.GetChild(id)) {
            names.push_back(NameOf(*item));
        }
    }
    if (names.empty() || !AskYes(DeleteOrClearQuestion(heading, question, names))) {
        return;
    }
    for (int id : selection.ids) {
        std::vector<std::wstring> errors;
        if (!operation(id, errors)) {
            AnalyserBox(failure, EditLines(errors), BOX_OK);
            // Items handled before the failure stay deleted or cleared, which is why the tree is
            // rebuilt after a failure as well.
            break;
        }
    }
    ShowTree();
    SelectMainRowAt(selection.position);
}

// ---- graph view and trend list ------------------------------------------------------------------

void ScreenModulAnalyser::ClearShownMeasurement()
{
    k6120::MeasurementSet* set = m_data.GetActualSet();
    // Works on the whole set shown, so it is not offered while a single measurement is open.
    if (!HasGraphWnd() || set == nullptr || IsOneMeasurementOpen()) {
        return;
    }
    const k6120::MeasDefinition* point = m_data.GetActualSetPoint();
    // The question names the point by its path in the tree, or the project when the set has no
    // point.
    const std::wstring name = point != nullptr ? m_data.GetNodePathText(point) : m_data.GetActualProjectName();
    if (!AskYes(utils::Format(DISPLAY_FORMAT_QUESTION, texts::Messages.Clear, name))) {
        return;
    }
    // The trend view shows stored readings, whereas the clearing works on the actual set. The view
    // is therefore switched first, and the set is fetched again because the old pointer may no
    // longer be the current one.
    if (IsTrendView()) {
        bool cancelled = false;
        ShowGraphs(cancelled);
        set = m_data.GetActualSet();
        if (set == nullptr) {
            return;
        }
    }
    // In multi-record mode the emptied buffers are set to unchanged; otherwise they count as
    // changed.
    const bool markChanged = !IsMultiRecord();
    for (const auto& buffer : set->GetBuffers()) {
        // One lock covers all the steps on a buffer, so another thread using this mutex cannot
        // find it half cleared. It is released before the next buffer and before the window is
        // refreshed.
        std::lock_guard lock(buffer->Mutex());
        buffer->ClearStoredData();
        buffer->Clear();
        buffer->SetChanged(markChanged);
    }
    RefreshGraphWnd();
}

void ScreenModulAnalyser::DeleteTrendEntries()
{
    widgets::MySelectDlg* list = GetOverlayList();
    if (GetSecondListId() != ANALYSER_LIST_TRENDS || list == nullptr) {
        return;
    }
    const ListSelection selection = SelectionOf(list);
    if (selection.ids.empty() ||
        !AskYes(utils::Format(texts::Messages.DeleteItems, static_cast<int>(selection.ids.size())))) {
        return;
    }
    // Empty when no history set is loaded. Empty entries are skipped in the loop below, so this
    // value then matches none of them.
    const std::wstring loaded = m_data.GetHistorySet() != nullptr ? m_data.GetHistoryName() : std::wstring();
    // The rows name entries by their position in the list read before any is deleted.
    std::vector<std::wstring> entries;
    // Deleting by row position would hit the wrong entry as soon as the list moved up: after
    // removing entry 2, the former entry 3 would be number 2. The names are therefore collected
    // first.
    for (int id : selection.ids) {
        if (id >= 0) {
            entries.push_back(m_data.GetDataFolder(static_cast<std::size_t>(id)));
        }
    }
    for (const std::wstring& entry : entries) {
        if (entry.empty()) {
            continue;
        }
        // The entry about to be deleted is the one loaded for the trend view, so the window goes
        // back to the actual graphs before its folder disappears.
        if (entry == loaded) {
            bool cancelled = false;
            ShowGraphs(cancelled);
        }
        std::vector<std::wstring> errors;
        if (!m_data.DeleteDataFolder(entry, errors)) {
            AnalyserBox(texts::Messages.Error, EditLines(errors), BOX_OK);
            // The first failure ends the deletion, but the list below is still rebuilt, since
            // earlier entries are already gone.
            break;
        }
    }
    CloseOverlayList(true);
    // The remembered folder names are dropped and read anew before the list is shown, because its
    // rows refer to them by position.
    m_data.ClearDataFolders();
    m_data.RefreshDataFolders();
    ShowTrendList();
    // The overlay list is fetched again, as the earlier pointer belongs to the list closed above;
    // it may be null or empty when no entry is left.
    if (widgets::MySelectDlg* trends = GetOverlayList(); trends != nullptr && trends->RowCount() > 0) {
        trends->SelectClamped(std::max(selection.position, 0));
    }
}
