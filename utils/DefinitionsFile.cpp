#include "utils/DefinitionsFile.hpp"

#include "platform/FileReplace.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::wstring& TEXT_ERR_LOADING = texts::Messages.ErrLoading;
const std::wstring& TEXT_ERR_LOADING_BACKUP = texts::Messages.ErrLoadingBackup;
const std::wstring& TEXT_LOADING_BACKUP = texts::Messages.LoadingBackup;
const std::wstring& TEXT_ERR_SAVING = texts::Messages.ErrSaving;

constexpr int FILE_NO_SPACE = 23;
constexpr int FILE_READ_FAILED = 25;
constexpr int FILE_OPEN_FAILED = 26;

// A definitions file holds a few hundred records; far more than this is not one.
constexpr std::uintmax_t MAX_DEFINITIONS_BYTES = 16u << 20;

// The user's text of a file error code: the InterfaceError entry at the code's position, the
// Unknown entry for any other code. (The same lookup the value formatting offers as
// GetInterfaceErrorText; kept here in one place until that is in the core.)
std::wstring FileErrorText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    if (code >= 0 && static_cast<size_t>(code) < entries.size() && entries[static_cast<size_t>(code)].target != nullptr) {
        return *entries[static_cast<size_t>(code)].target;
    }
    return texts::InterfaceError.Unknown;
}

fs::path P(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

bool Exists(const std::wstring& path)
{
    std::error_code ec;
    return fs::exists(P(path), ec);
}

void Show(const DefinitionsFileIo& io, const std::wstring& heading, const std::wstring& message)
{
    if (io.showMessage) {
        io.showMessage(heading, message);
    } else {
        appLog.WriteFormatted(0, L"LoadDefinitionsFile: %s: %s", heading, message);
    }
}

int ReadFile(const DefinitionsFileIo& io, const std::wstring& path)
{
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    const auto size = fs::file_size(P(path), ec);
    if (ec) {
        return FILE_OPEN_FAILED;
    }
    if (size > MAX_DEFINITIONS_BYTES || !utils::ReadWholeFile(path, bytes, MAX_DEFINITIONS_BYTES)) {
        return FILE_READ_FAILED;
    }
    return io.read ? io.read(bytes) : FILE_OPERATION_FAILED;
}

// Moves a file over another name, replacing it; false (shown) on failure.
bool MoveReplacing(const DefinitionsFileIo& io, const std::wstring& from, const std::wstring& to,
                   const std::wstring& listName)
{
    std::error_code ec;
    fs::rename(P(from), P(to), ec);
    if (ec) {
        appLog.WriteFormatted(0, L"LoadDefinitionsFile: Error while moving file (%s, %s): %hs", from, to, ec.message());
        Show(io, platform::FormatWide(L"%s\n%s", TEXT_ERR_LOADING, listName), FileErrorText(FILE_OPERATION_FAILED));
        return false;
    }
    return true;
}

}  // namespace

bool LoadDefinitionsFile(const DefinitionsFileIo& io, const std::wstring& path, const std::wstring& listName,
                         bool tryBackup, bool isBackup)
{
    if (Exists(path)) {
        appLog.WriteFormatted(0, L"Loading %s...", path);
        const int code = ReadFile(io, path);
        if (code == 0) {
            appLog.WriteFormatted(0, L"%s loaded", path);
            return true;
        }
        appLog.WriteFormatted(0, L"Error loading %s (file error %d)", path, code);
        Show(io, platform::FormatWide(L"%s\n%s", isBackup ? TEXT_ERR_LOADING_BACKUP : TEXT_ERR_LOADING, listName),
             FileErrorText(code));
    }
    const std::wstring backup = path + L".backup";
    if (!tryBackup || !Exists(backup)) {
        return false;
    }
    Show(io, TEXT_LOADING_BACKUP, listName);
    if (!LoadDefinitionsFile(io, backup, listName, false, true)) {
        // A damaged backup replaces nothing: both files stay for a later look.
        return false;
    }
    // The damaged file is set aside rather than deleted; the backup takes its name.
    if (Exists(path) && !MoveReplacing(io, path, path + L".damaged", listName)) {
        return true;
    }
    MoveReplacing(io, backup, path, listName);
    return true;
}

bool SaveDefinitionsFile(const DefinitionsFileIo& io, const std::wstring& path, const std::wstring& listName,
                         bool keepBackup)
{
    keepBackup = keepBackup && Exists(path);
    appLog.WriteFormatted(0, L"Saving %s...", path);
    std::vector<std::uint8_t> bytes;
    int code = io.write ? io.write(bytes) : FILE_OPERATION_FAILED;
    if (code == 0) {
        // Always through "path.tmp": a kill at any moment leaves the old or the new file.
        const std::error_code ec = platform::ReplaceFileContents(P(path), bytes, keepBackup);
        if (ec) {
            code = ec == std::errc::no_space_on_device ? FILE_NO_SPACE : FILE_OPERATION_FAILED;
        }
    }
    if (code != 0) {
        appLog.WriteFormatted(0, L"Error saving %s (file error %d)", path, code);
        Show(io, platform::FormatWide(L"%s\n%s", TEXT_ERR_SAVING, listName), FileErrorText(code));
        return false;
    }
    if (keepBackup) {
        // The new file is in place: the previous one is no longer needed.
        std::error_code ec;
        fs::remove(P(path + L".backup"), ec);
    }
    appLog.WriteFormatted(0, L"%s saved", path);
    return true;
}
