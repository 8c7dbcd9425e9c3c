/*
 * Lets the user edit notes kept in files, either as one plain text or as a list of entries
 * belonging to an item. Each path reads the file, runs a modal dialog and touches the disk only
 * after the dialog was accepted; emptied notes delete their file. A cancelled dialog counts as
 * success, so false stands for a failed read or write, or for the user declining to go on after a
 * failed read.
 */
#include "shell/ScreenNotes.hpp"

#include "online/NotesFile.hpp"
#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextFileStream.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MyDialogNotes.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path NotesPathOf(const std::wstring& path) { return std::filesystem::path(platform::WideToUtf8(path)); }

}  // namespace

bool EditNoticesFile(const std::wstring& path, const std::wstring& title)
{
    if (path.empty()) {
        widgets::ShowMessageBox(texts::Messages.NoticesNotOpened, L"");
        return false;
    }
    std::wstring text;
    {
        // A file that is there but cannot be read must not be replaced by an empty edit.
        std::error_code error;
        const bool exists = std::filesystem::exists(NotesPathOf(path), error);
        TextFileStream stream;
        bool read = false;
        if (stream.OpenRead(NotesPathOf(path), texts::Localization.CodePage)) {
            read = stream.ReadAll(text);
        }
        // A file that does not exist gives read, exists and error all false, and the dialog opens
        // empty. A failed existence query is treated like an unreadable file.
        if (!read && (exists || error)) {
            appLog.WriteFormatted(0, L"Notices file %s could not be read", path);
            widgets::ShowMessageBox(texts::Messages.NoticesNotOpened, L"");
            return false;
        }
    }
    widgets::MyDialogNotices dialog(text, texts::MenuProject.Notices, title, false);
    if (dialog.DoModal() != 1) {
        return true;
    }
    const std::wstring kept = dialog.GetText();
    std::error_code error;
    if (kept.empty()) {
        // Removing a file that was never there sets no error, so accepting an empty dialog for new
        // notes succeeds.
        std::filesystem::remove(NotesPathOf(path), error);
    } else {
        // The text is saved as UTF-16 little-endian, whatever encoding it was read in.
        const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(kept, true);
        error = platform::ReplaceFileContents(NotesPathOf(path), bytes, false);
    }
    if (error) {
        widgets::ShowMessageBox(texts::Messages.NoticesNotSaved, platform::Utf8ToWide(error.message()));
        return false;
    }
    return true;
}

bool EditNotes(const std::wstring& itemFolder, const std::wstring& notesFolder, const std::wstring& notesFile,
               const std::wstring& title, bool& changed)
{
    changed = false;
    std::error_code error;
    std::vector<NoteEntry> notes;
    const bool fileExists = std::filesystem::exists(NotesPathOf(notesFile), error);
    // An item folder without a notes file means no notes, and the read is skipped.
    if (fileExists || !std::filesystem::exists(NotesPathOf(itemFolder), error)) {
        NotesReader reader;
        if (!reader.ReadNotes(notesFile, notes)) {
            // A missing file of an item that has no folder yet is no notes at all.
            const bool nothingYet = !fileExists && reader.ErrorKind() == NotesReader::ERROR_FILE;
            if (!nothingYet) {
                // Drops entries read before the failure. If the user goes on, the dialog starts
                // empty, and saving new notes replaces the file that could not be read.
                notes.clear();
                widgets::CMsgDlg box(texts::Messages.NoticesNotOpened, widgets::MB_OK | widgets::MB_CANCEL, 0,
                                     platform::Utf8ToWide(reader.ErrorText()));
                if (box.DoModal() != static_cast<int>(widgets::MB_OK)) {
                    return false;
                }
            }
        }
    }
    widgets::MyDialogNotes dialog(texts::MenuProject.Notices, title, notes, 0);
    if (dialog.DoModal() != 1) {
        return true;
    }
    const std::vector<NoteEntry> kept = dialog.GetNotes();
    // Unchanged notes are not written. This also leaves an unreadable file alone when the user
    // enters nothing.
    if (NotesEqual(kept, notes)) {
        return true;
    }
    if (kept.empty()) {
        // The existence check comes first because remove also returns false for a missing file,
        // which would be reported as a failure.
        if (std::filesystem::exists(NotesPathOf(notesFile), error) && !std::filesystem::remove(NotesPathOf(notesFile), error)) {
            widgets::ShowMessageBox(texts::Messages.NoticesNotSaved, platform::Utf8ToWide(error.message()));
            return false;
        }
        changed = true;
        return true;
    }
    std::filesystem::create_directories(NotesPathOf(notesFolder), error);
    if (error) {
        widgets::ShowMessageBox(texts::Messages.ErrCreatDir, platform::Utf8ToWide(error.message()));
        return false;
    }
    NotesWriter writer;
    if (!writer.WriteNotes(notesFile, kept)) {
        widgets::ShowMessageBox(texts::Messages.NoticesNotSaved, platform::Utf8ToWide(writer.ErrorText()));
        return false;
    }
    changed = true;
    return true;
}

bool EditNotesOfItem(const std::wstring& itemFolder, std::uint32_t id, const std::wstring& title, bool& changed)
{
    const std::wstring notesFolder = JoinFolder(itemFolder, L"notices");
    wchar_t name[32];
    // Id 42 gives "Notices_00042.txt"; ids above 99999 simply get longer.
    std::swprintf(name, 32, L"Notices_%05u.txt", static_cast<unsigned>(id));
    return EditNotes(itemFolder, notesFolder, JoinFolder(notesFolder, name), title, changed);
}
