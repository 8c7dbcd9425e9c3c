/*
 * Reads, writes, moves, deletes and names files and folders, and loads and stores two JSON
 * documents. Paths arrive as wide text and pass through NativePath before they reach
 * std::filesystem. The functions outside namespace utils answer with codes or totals, while the
 * throwing helpers inside it report through ThrowUtilsError, which picks the error type. JSON goes
 * through ReadDocument and WriteDocument, and RethrowWrapped adds the context of the document
 * concerned. The only changeable state is the disc root provider, which g_discLock guards;
 * register it before MakeDiscPath is called if the default disc folder is not wanted.
 */
#include "utils/FileUtils.hpp"

#include "utils/UtilsError.hpp"

#include "platform/FileReplace.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The user's texts, in the language of the language file.
const std::wstring& TEXT_ERR_CREAT_DIR = texts::Messages.ErrCreatDir;
// Bound by reference, so the text is read when an error is raised and not copied at program start.
const std::wstring& TEXT_ERR_OPEN_FILE = texts::Messages.ErrOpenFile;
const std::wstring& TEXT_ERR_READ_FILE = texts::Messages.ErrReadFile;
const std::wstring& TEXT_ERR_MOVE_FILE = texts::Messages.ErrMoveFile;
const std::wstring& TEXT_ERR_DELETE = texts::Messages.ErrDelete;
const std::wstring& TEXT_ERR_READING_SENSORS_LIST = texts::SensorDlg.ErrReadingSensorsList;
const std::wstring& TEXT_ERR_WRITING_SENSORS_LIST = texts::SensorDlg.ErrWritingSensorsList;

// The one place where the utility error is raised: the message (user text), the English detail,
// the operating-system error when there is one, and the error it wraps. A user's abort passes
// unchanged; any other error object is carried as the cause; other exceptions add their text.
[[noreturn]] void ThrowUtilsError(const std::wstring& message, const std::wstring& detail, int osError = 0,
                                  std::exception_ptr inner = nullptr)
{
    // With an inner error every path below throws, so osError counts only when inner is null. The
    // handlers are tried in order, which is why the abort stands before the general error.
    if (inner) {
        try {
            std::rethrow_exception(inner);
        } catch (const utils::UtilsErrorUserAbort& abort) {
            throw utils::UtilsErrorUserAbort(abort);
        } catch (const utils::UtilsError& cause) {
            throw utils::UtilsError(message, detail, cause);
        } catch (const std::exception& e) {
            utils::UtilsError error(message, detail);
            error.AddTextBack(platform::Utf8ToWide(e.what()));
            throw error;
        } catch (...) {
            throw utils::UtilsError(message, detail);
        }
    }
    if (osError != 0) {
        throw utils::UtilsErrorWinError(message, detail, osError);
    }
    throw utils::UtilsError(message, detail);
}

std::string N(const std::wstring& path) { return platform::WideToUtf8(path); }

// The UTF-8 bytes become the native path unchanged on Linux, so names outside ASCII do not depend
// on the locale.
fs::path NativePath(const std::wstring& path) { return fs::path(N(path)); }

// Exists without following a final link: a dangling link still takes its name.
bool PathTaken(const std::wstring& path)
{
    // When the status cannot be read for another reason, such as a folder without search
    // permission, the answer is false, as for a free name.
    std::error_code ec;
    return fs::symlink_status(NativePath(path), ec).type() != fs::file_type::not_found && !ec;
}

std::wstring JoinName(const std::wstring& folder, const std::wstring& name)
{
    // Without this case an empty folder would turn "a.txt" into "/a.txt", a path at the file
    // system's root.
    if (folder.empty()) {
        return name;
    }
    return folder.back() == L'/' ? folder + name : folder + L'/' + name;
}

// The part before the last separator (paths written on a Windows instrument use "\").
std::wstring ParentOf(const std::wstring& path)
{
    // "data/logs/x" gives "data/logs"; both "x" and "/x" give an empty text, which ends the
    // recursion in CreateDirectoryPath.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Sums the files below a folder without following links; false when a listing failed (the
// total keeps what was added before).
bool SumTree(const fs::path& folder, std::uint64_t& total)
{
    std::error_code ec;
    // Without follow_directory_symlink the iterator does not descend into linked folders, so a
    // link cycle cannot trap the walk. Each entry has its own error code e2: a file that vanishes
    // adds 0 and the walk goes on, while an error in ec ends it.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && !it->is_symlink(e2)) {
            const auto size = it->file_size(e2);
            total += e2 ? 0 : size;
        }
    }
    return !ec;
}

// Guards g_discRoot, which one thread may replace while another is building a path.
std::mutex g_discLock;
utils::DiscRootProvider g_discRoot;

}  // namespace

void AddPathSize(std::uint64_t& total, const std::wstring& path)
{
    std::error_code ec;
    // The status of the path itself decides the branch, so a link to a folder is not walked. A
    // failed size query adds 0 and leaves the earlier total intact.
    const fs::file_status st = fs::symlink_status(NativePath(path), ec);
    if (ec || st.type() == fs::file_type::not_found) {
        return;
    }
    if (fs::is_directory(st)) {
        SumTree(NativePath(path), total);
        return;
    }
    const auto size = fs::file_size(NativePath(path), ec);
    total += ec ? 0 : size;
}

int ValidateDir(const std::wstring& folder)
{
    const std::wstring marker = JoinName(folder, utils::FOLDER_MARKER_NAME);
    // A marker found implies that the folder exists, so the result depends on its removal alone.
    // The folder is tested only when there is no marker, which makes a second call after a success
    // return FILE_OK again.
    if (PathTaken(marker)) {
        std::error_code ec;
        return fs::remove(NativePath(marker), ec) && !ec ? FILE_OK : FILE_OPERATION_FAILED;
    }
    std::error_code ec;
    return fs::is_directory(NativePath(folder), ec) ? FILE_OK : FILE_VALIDITY_ERROR;
}

int ValidateFile(const std::wstring& destination)
{
    const std::wstring marked = destination + utils::FILE_MARKER_SUFFIX;
    if (!PathTaken(marked)) {
        return FILE_OK;
    }
    std::error_code ec;
    // The rename replaces an existing destination in one step: "log.txt.err" takes the place of
    // "log.txt". On failure the marked file keeps its name, so the call can be repeated.
    fs::rename(NativePath(marked), NativePath(destination), ec);
    return ec ? FILE_OPERATION_FAILED : FILE_OK;
}

void SortFindData(std::vector<FindData>& list)
{
    std::sort(list.begin(), list.end(), [](const FindData& a, const FindData& b) {
        // wchar_t holds whole code points on Linux, and their order differs from UTF-16 above
        // U+FFFF. U+1F600 starts with the unit D83D and so sorts before U+FF01, although its code
        // point is larger.
        return platform::WideToUtf16(a.name) < platform::WideToUtf16(b.name);
    });
}

void SortFindDataByTime(std::vector<FindData>& list)
{
    // std::sort is not stable, so entries with equal times come out in no fixed order.
    std::sort(list.begin(), list.end(),
              [](const FindData& a, const FindData& b) { return a.lastWriteTime < b.lastWriteTime; });
}

namespace utils {

std::wstring MakeUniqueFileName(const std::wstring& folder, const std::wstring& name, const std::wstring& extension)
{
    std::wstring candidate = name;
    // With "log.txt" and "log_(01).txt" present, "log" and "log_(01)" are rejected and "log_(02)"
    // is returned, without folder or extension. Nothing is created here, so the name stays free
    // only until someone takes it.
    for (int counter = 1; PathTaken(JoinName(folder, candidate + extension)); ++counter) {
        const std::wstring digits = std::to_wstring(counter);
        candidate = name + L"_(" + (counter < 10 ? L"0" : L"") + digits + L")";
    }
    return candidate;
}

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes, std::uintmax_t maxBytes)
{
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. On
    // this return, as on a failed open, bytes keeps its former content.
    if (size < 0 || static_cast<std::uintmax_t>(size) > maxBytes) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank meanwhile gives what it held.
    bytes.resize(static_cast<size_t>(in.gcount()));
    // A short read sets the eof and fail bits but not the bad bit, so it still counts as success.
    return !in.bad();
}

void ReadTextFile(const std::wstring& path, std::string& out)
{
    // Templates and reports are small; a text past this size is not one of them.
    constexpr std::uintmax_t maxBytes = 256u << 20;
    // ReadWholeFile answers false for any failure, so this first open tells a file that cannot be
    // opened from one that cannot be read or is too large.
    std::ifstream probe(NativePath(path), std::ios::binary);
    if (!probe) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_OPEN_FILE, path),
                        platform::FormatWide(L"Error while opening file (%s)", path), errno != 0 ? errno : ENOENT);
    }
    probe.close();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, maxBytes)) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_READ_FILE, path),
                        platform::FormatWide(L"Error while reading file (%s)", path), EIO);
    }
    // Text mode: each CR LF pair becomes LF.
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays.
        // In "a\r\r\nb" the first CR is kept and the second goes.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text.push_back(static_cast<char>(bytes[i]));
    }
    // Assigned last, so the caller's text is unchanged when an error is thrown.
    out = std::move(text);
}

void CreateDirectoryPath(const std::wstring& path, bool okIfExists)
{
    const std::wstring parent = ParentOf(path);
    // For "a/b/c" with nothing present, the calls nest down to "a" and the folders are then made
    // from the outside in. Parents pass true because okIfExists concerns the last folder alone.
    if (!parent.empty() && !PathTaken(parent)) {
        CreateDirectoryPath(parent, true);
    }
    std::error_code ec;
    if (PathTaken(path)) {
        if (okIfExists) {
            return;
        }
        // create_directory reports an existing folder by returning false without an error, so the
        // code is set by hand for the throw below.
        ec = std::make_error_code(std::errc::file_exists);
    } else if (!fs::create_directory(NativePath(path), ec) && !ec) {
        // Made meanwhile by another process or thread: that is the folder asked for.
        if (okIfExists && fs::is_directory(NativePath(path), ec)) {
            return;
        }
        ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_CREAT_DIR, path),
                        platform::FormatWide(L"Error while creating directory (%s)", path), ec.value());
    }
}

void CreateDirectories(const std::wstring& path)
{
    std::error_code ec;
    // Unlike PathTaken this follows links, so a link to a folder is accepted as the folder.
    const fs::file_status st = fs::status(NativePath(path), ec);
    if (fs::is_directory(st)) {
        return;
    }
    // An empty path or one that ends in white space is refused before anything is made on the
    // disc.
    if (path.empty() || std::iswspace(path.back())) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else if (fs::exists(st)) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        fs::create_directories(NativePath(path), ec);
    }
    if (ec) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_CREAT_DIR, path),
                        platform::FormatWide(L"Error while creating directory (%s)", path), ec.value());
    }
}

void DeletePath(const std::wstring& path)
{
    // A missing path is a success, so deleting twice does no harm. A dangling link counts as
    // present and is removed.
    if (!PathTaken(path)) {
        return;
    }
    std::error_code ec;
    fs::remove_all(NativePath(path), ec);
    if (ec) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_DELETE, path),
                        platform::FormatWide(L"Error while deleting path (%s)", path), ec.value());
    }
}

void MoveFile(const std::wstring& source, const std::wstring& destination)
{
    std::error_code ec;
    // A rename does not copy: when source and destination lie on different file systems it fails
    // and the error is thrown.
    fs::rename(NativePath(source), NativePath(destination), ec);
    if (ec) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s, %s)", TEXT_ERR_MOVE_FILE, source, destination),
                        platform::FormatWide(L"Error while moving file (%s, %s)", source, destination), ec.value());
    }
}

void SetFileCreationToCurrentTime(const std::wstring& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(NativePath(path), ec)) {
        const std::wstring text = platform::FormatWide(L"SetFileCreationToCurrentTime %s: Error while opening file", path);
        // A folder is refused too. In that case ec may hold no error, and ENOENT is reported
        // instead.
        ThrowUtilsError(text, text, ec ? ec.value() : ENOENT);
    }
    appLog.WriteFormatted(1, L"SetFileCreationToCurrentTime %s: creation time not kept on this system", path);
}

void DeleteEmptySubfolders(const std::wstring& folder)
{
    for (FileFinder finder(folder, L"*"); finder.HasEntry(); finder.Next()) {
        if (!finder.IsFolder()) {
            continue;
        }
        std::uint64_t total = 0;
        SumTree(NativePath(finder.GetPath()), total);
        // A total of 0 also covers folders that hold only empty files or empty folders; fs::remove
        // refuses these because they still have entries. With "a/b" empty, "a" therefore stays.
        if (total == 0) {
            // Removes only a folder without any entry; a failure is of no concern.
            std::error_code ec;
            fs::remove(NativePath(finder.GetPath()), ec);
        }
    }
}

void SetDiscRootProvider(DiscRootProvider provider)
{
    std::lock_guard lock(g_discLock);
    g_discRoot = std::move(provider);
}

void MakeDiscPath(std::wstring& path)
{
    DiscRootProvider provider;
    {
        // The provider is copied under the lock and called after it is released. It may wait long
        // for the disc, and holding the lock would block other threads or deadlock a provider that
        // registers a new one.
        std::lock_guard lock(g_discLock);
        provider = g_discRoot;
    }
    std::wstring root;
    if (provider) {
        root = provider();
    } else {
        std::error_code ec;
        const std::wstring disc = GetPaths().discFolder;
        if (!disc.empty() && fs::is_directory(NativePath(disc), ec)) {
            root = disc;
        }
    }
    // An empty root from a registered provider ends here too; the disc folder is not tried as a
    // substitute. The path is cleared first, so a caller that catches the error is not left with a
    // path lacking its root.
    if (root.empty()) {
        path.clear();
        ThrowUtilsError(ReplaceModelWord(texts::Messages.KM7DiscNotFound), L"KM7_DISC not found");
    }
    // With the root "/mnt/disc", "data/x" becomes "/mnt/disc/data/x".
    path = JoinName(root, path);
}

void GetUniquePath(const std::wstring& folder, std::wstring& name, const std::wstring& extension)
{
    const std::wstring base = name;
    std::wstring candidate = JoinName(folder, name + extension);
    if (!PathTaken(candidate)) {
        return;
    }
    for (int i = 1;; ++i) {
        // Each name is built from base, not from the previous try; otherwise the suffixes would
        // pile up as "log_(01)_(02)".
        name = platform::FormatWide(L"%s_(%02d)", base, i);
        candidate = JoinName(folder, name + extension);
        // Counters 1 to 1,000,000 are tested; the next one throws, so the search ends. name then
        // holds the last text built, not the caller's.
        if (i > 1'000'000) {
            const std::wstring text = platform::FormatWide(L"Error while geting unique path %s %s %s %s", folder,
                                                           name, extension, candidate);
            ThrowUtilsError(text, text);
        }
        if (!PathTaken(candidate)) {
            return;
        }
    }
}

// ---- Sorbit files ----------------------------------------------------------------------------

namespace sorbit {

namespace {

// Upper limit of 64 MiB for a JSON file; ReadDocument treats a larger one as a read failure.
constexpr std::uintmax_t MAX_JSON_BYTES = 64u << 20;

}  // namespace

bool ReadDocument(Document which, const std::wstring& path, Json::Value& document)
{
    if (!PathTaken(path)) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, MAX_JSON_BYTES)) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_READ_FILE, path),
                        platform::FormatWide(L"Error while reading file (%s)", path), EIO);
    }
    Json::CharReaderBuilder builder;
    // Matches useSpecialFloats in WriteDocument: NaN and infinities are written as bare words that
    // a strict reader would reject.
    builder["allowSpecialFloats"] = true;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    Json::Value parsed;
    bool parsedOk = false;
    try {
        parsedOk = reader->parse(begin, begin + bytes.size(), &parsed, &errors);
    } catch (const Json::Exception& e) {
        // A document nested deeper than jsoncpp's limit.
        errors = e.what();
    }
    if (!parsedOk) {
        const std::wstring text = platform::Utf8ToWide(errors);
        ThrowUtilsError(text, text);
    }
    // The callers look up members by name, so an array or a bare value is refused even though it
    // is valid JSON.
    if (!parsed.isObject()) {
        const std::wstring text = platform::FormatWide(L"%s: not a JSON object", path);
        ThrowUtilsError(text, text);
    }
    // The caller's document changes only after both checks have passed.
    document = std::move(parsed);
    return true;
}

void WriteDocument(Document which, const std::wstring& folder, const std::wstring& path, const Json::Value& document)
{
    CreateDirectories(folder);
    Json::StreamWriterBuilder builder;
    builder["useSpecialFloats"] = true;
    builder["emitUTF8"] = true;
    // The whole text is built in memory before the file is replaced, so a failure while formatting
    // leaves the old file as it was.
    const std::string text = Json::writeString(builder, document) + "\n";
    const std::error_code ec = platform::ReplaceFileContents(NativePath(path), text);
    if (ec) {
        ThrowUtilsError(platform::FormatWide(L"%s (%s)", TEXT_ERR_OPEN_FILE, path),
                        platform::FormatWide(L"Error while writing file (%s)", path), ec.value());
    }
}

void RethrowWrapped(Document which, bool writing, std::exception_ptr cause)
{
    // A user's abort passes unchanged once the error family is wired in; every other failure
    // gets the context of the file it concerns.
    const bool common = which == Document::CommonParams;
    std::wstring message;
    std::wstring detail;
    // The common parameters use the English detail as the user's message too; the sensors list
    // takes its message from the language file.
    if (common) {
        detail = writing ? L"Error while writing sorbit common param" : L"Error while reading sorbit common params";
        message = detail;
    } else {
        detail = writing ? L"Error while writing sensors list" : L"Error while reading sensors list";
        message = writing ? TEXT_ERR_WRITING_SENSORS_LIST : TEXT_ERR_READING_SENSORS_LIST;
    }
    // The operating-system error is 0 because the cause carries the details. cause should be the
    // exception in flight, as a null one would raise a plain error without a cause.
    ThrowUtilsError(message, detail, 0, cause);
}

}  // namespace sorbit

}  // namespace utils
