/*
 * Writes time-stamped log lines into a ring of numbered files and can pass each line on to a hook.
 * A writing call takes the logger's lock, moves to the next file if the current one is full,
 * builds the line in m_lineBuffer and ends in FlushLine, which opens the file when needed, writes,
 * records a failure and forwards. Open chooses the file to continue, but the file itself is opened
 * by the first line. That order and the shared buffers rely on the lock being held from rotation
 * to flush. The hook and its on/off flag are shared by all loggers.
 */
#include "utils/Logger.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/UtilsError.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>

// ReportFailure compares against this object's address, which keeps the application log from
// reporting its own failures into itself.
Logger appLog;

namespace {

// After a failed open, further opens wait this long (a missing disc costs one try per hour).
constexpr platform::Tick HOLD_BACK_MS = 3'600'000;
// The format buffer holds 4,096 wide characters with the terminator.
constexpr std::size_t FORMAT_LIMIT = 4095;
constexpr std::size_t READ_PIECE = 4096;

// The mutex is held just long enough to copy or swap the pointer. The hook is called after it is
// released, so a slow hook does not block SetLogForwardHook.
struct Forwarding {
    std::mutex lock;
    std::shared_ptr<const LogForwardFunction> hook;
};

Forwarding& GetForwarding()
{
    // Built on first use, so a hook set or a line written while other globals are still being
    // constructed finds it ready.
    static Forwarding forwarding;
    return forwarding;
}

// Relaxed order is enough for this flag because it publishes no other data; the hook has its own
// mutex.
std::atomic<bool> useSendingLogs{false};

// Collects the digits from the lowest up, pads with zeros and then emits them in reverse. The
// width is a minimum: 7 at width 3 gives "007", while 2024 at width 2 keeps all four digits. Zero
// still gives one digit because the loop body runs before the test. Ten places hold the largest
// 32-bit value, 4294967295.
void AppendDigits(std::string& out, unsigned value, int width)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 10);
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// "YYYY/MM/DD hh:mm:ss[.mmm]" appended to `out`.
void AppendStamp(std::string& out, const platform::SystemTime& t, bool noMilliseconds)
{
    AppendDigits(out, t.wYear, 4);
    out.push_back('/');
    AppendDigits(out, t.wMonth, 2);
    out.push_back('/');
    AppendDigits(out, t.wDay, 2);
    out.push_back(' ');
    AppendDigits(out, t.wHour, 2);
    out.push_back(':');
    AppendDigits(out, t.wMinute, 2);
    out.push_back(':');
    AppendDigits(out, t.wSecond, 2);
    if (!noMilliseconds) {
        out.push_back('.');
        AppendDigits(out, t.wMilliseconds, 3);
    }
}

// Log files keep the Windows text-mode line end: every "\n" is stored as CR LF (a CR LF given
// by the caller stays as it is).
void ToFileLineEnds(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() + 8);
    // Starts afresh on each call, so a CR LF pair must arrive within one text. "a\nb\r\n" becomes
    // "a\r\nb\r\n".
    char previous = 0;
    for (char c : text) {
        if (c == '\n' && previous != '\r') {
            out.push_back('\r');
        }
        out.push_back(c);
        previous = c;
    }
}

// Splits "folder/name.ext" into base and extension at the name's last "."; a name without a dot,
// or whose text before the last dot is only dots, has no extension.
void SplitLogPath(const std::wstring& path, std::wstring& base, std::wstring& extension)
{
    const std::size_t slash = path.rfind(L'/');
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind(L'.');
    // The dot must lie in the name, not in a folder: "logs/app.txt" splits into "logs/app" and
    // ".txt", while "a.b/name" keeps its whole text as the base. For "logs/.cfg" the first
    // character that is not a dot comes after the last dot, so there is no extension either.
    const bool hasExtension =
        dot != std::wstring::npos && dot >= nameStart && path.find_first_not_of(L'.', nameStart) < dot;
    base = hasExtension ? path.substr(0, dot) : path;
    extension = hasExtension ? path.substr(dot) : std::wstring();
}

// Counts line feeds, so an unfinished last line is not counted. A file that is missing or cannot
// be opened counts as 0, which also makes ReopenFile treat it as new and write the header.
int CountLines(const std::wstring& file)
{
    // Only a regular file is read: a device or a pipe in the ring's place could read for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(platform::WideToUtf8(file)), ec)) {
        return 0;
    }
    platform::FileHandle in;
    if (in.Open(platform::WideToUtf8(file), platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                platform::OPEN_EXISTING) != 0) {
        return 0;
    }
    char buffer[READ_PIECE];
    int lines = 0;
    for (;;) {
        std::size_t got = 0;
        if (in.Read(buffer, sizeof(buffer), got) != 0 || got == 0) {
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            lines += buffer[i] == '\n' ? 1 : 0;
        }
        // A short read is taken as the end of the file, which saves one more read; a file of
        // exactly 4,096 bytes needs the second read that returns nothing.
        if (got < sizeof(buffer)) {
            break;
        }
    }
    return lines;
}

}  // namespace

void AppendLogTimeStamp(std::string& out, bool noMilliseconds)
{
    // Clearing here is what drops the previous line from m_lineBuffer, so the stamp has to be
    // written before the message text is appended.
    out.clear();
    AppendStamp(out, platform::GetLocalTime(), noMilliseconds);
    out.push_back(';');
}

std::string FileTimeToLogTextUtf8(platform::FileTime time, bool noMilliseconds)
{
    std::string out;
    AppendStamp(out, platform::FileTimeToSystemTime(time), noMilliseconds);
    return out;
}

std::wstring FileTimeToLogText(platform::FileTime time, bool noMilliseconds)
{
    return platform::Utf8ToWide(FileTimeToLogTextUtf8(time, noMilliseconds));
}

// The returned registration carries the hook that was active before and puts it back when undone.
// Nested registrations must therefore be undone in reverse order, or an outdated hook comes back.
HookRegistration SetLogForwardHook(LogForwardFunction hook)
{
    Forwarding& forwarding = GetForwarding();
    std::shared_ptr<const LogForwardFunction> previous;
    {
        std::lock_guard<std::mutex> lock(forwarding.lock);
        previous = forwarding.hook;
        forwarding.hook = hook ? std::make_shared<const LogForwardFunction>(std::move(hook)) : nullptr;
    }
    return HookRegistration([previous] {
        Forwarding& f = GetForwarding();
        std::lock_guard<std::mutex> lock(f.lock);
        f.hook = previous;
    });
}

void SetUseSendingLogs(bool on) { useSendingLogs.store(on, std::memory_order_relaxed); }

bool GetUseSendingLogs() { return useSendingLogs.load(std::memory_order_relaxed); }

void LogErrorCode(int code, std::wstring_view text)
{
    appLog.WriteFormatted(0, L"%s: %d (%hs)", text.empty() ? std::wstring_view(L"Last error") : text, code,
                          platform::ErrorText(code));
}

void LogLastError(std::wstring_view text)
{
    const int code = platform::LastErrorCode();
    LogErrorCode(code, text);
}

void ResetAppLogForTest() { appLog.ResetForTest(); }

Logger::Logger() = default;

Logger::~Logger() = default;

std::wstring Logger::FileName(int n) const
{
    if (m_base.empty()) {
        return {};
    }
    // With base "logs/app" and extension ".txt", file 2 is "logs/app_(2).txt".
    return platform::FormatWide(L"%s_(%d)%s", m_base, n, m_extension);
}

std::wstring Logger::CurrentFile() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_currentFile;
}

std::string Logger::GetErrorText() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_errorText;
}

// Sets up the ring under the lock, then creates the folder with the lock released so that other
// threads' lines do not wait for it. Looking for existing files before the folder exists does no
// harm: nothing is found, and the ring starts at file 1 with no lines.
void Logger::Open(const std::wstring& path, int linesPerFile, int fileCount, bool forward, const std::string& logName)
{
    std::wstring folder;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        CloseFileLocked();
        m_linesPerFile = linesPerFile;
        // A ring needs at least one file; a count below 1 would leave no valid file number.
        m_fileCount = fileCount < 1 ? 1 : fileCount;
        m_forward = forward;
        SplitLogPath(path, m_base, m_extension);
        const std::size_t slash = m_base.rfind(L'/');
        // Without a given name the log is called after the file, less folder and extension:
        // "logs/app.txt" gives "app".
        m_logName = !logName.empty() ? logName
                                     : platform::WideToUtf8(slash == std::wstring::npos ? m_base : m_base.substr(slash + 1));

        // Continue in the newest file of the ring, compared in whole seconds; ties keep the lower number.
        m_fileNumber = 1;
        std::int64_t bestSeconds = 0;
        bool found = false;
        for (int n = 1; n <= m_fileCount; ++n) {
            std::error_code ec;
            const auto time = std::filesystem::last_write_time(std::filesystem::path(platform::WideToUtf8(FileName(n))), ec);
            if (ec) {
                continue;
            }
            // Rounds down for negative times too, so the moments just before and just after the
            // clock's epoch do not fall into the same second. Files written at 5.1 s and 5.9 s
            // tie, and the lower number wins.
            const std::int64_t seconds =
                std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
            // (The file clock's epoch may lie in the future, so times can be negative.)
            if (!found || seconds > bestSeconds) {
                found = true;
                bestSeconds = seconds;
                m_fileNumber = n;
            }
        }
        m_lineCount = 0;
        m_currentFile = FileName(m_fileNumber);
        // The count carries on from the earlier run: a file that is already full is left by the
        // first line, and one with lines in it gets no second header.
        m_lineCount = CountLines(m_currentFile);
        // Lifts the hour's wait left by an earlier failure, so the first line tries the new file
        // at once.
        m_openAttempted = false;
        m_pendingOpenError = 0;
        const std::size_t folderEnd = path.rfind(L'/');
        m_folder = folderEnd == std::wstring::npos ? std::wstring() : path.substr(0, folderEnd);
        folder = m_folder;
    }
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(platform::WideToUtf8(folder)), ec);
    if (ec) {
        // Reported, not thrown: the first line then fails to open its file and says so.
        try {
            utils::UtilsError error(L"Logger: Error while creating logger", L"",
                                    utils::UtilsErrorWinError(L"Logger: cannot create the folder " + folder, ec.value()));
        } catch (...) {
        }
    }
}

void Logger::WriteTimeStampLocked() { AppendLogTimeStamp(m_lineBuffer, m_noMilliseconds); }

// Shared end of both formatted paths; the caller holds the lock. The limit applies to the message
// without its stamp and is taken in wide characters before conversion, so the cut cannot fall
// inside the UTF-8 bytes of one wide character. Of 5,000 characters the last 905 are dropped.
void Logger::ComposeFormattedLocked(std::wstring_view text)
{
    RotateIfFull();
    WriteTimeStampLocked();
    m_lineBuffer += platform::WideToUtf8(text.substr(0, FORMAT_LIMIT));
    FlushLine();
}

void Logger::WriteFormatted(int level, std::wstring_view text)
{
    if (!IsLevelEnabled(level)) {
        return;
    }
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The level may have been changed while this thread waited for the lock.
        if (IsLevelEnabled(level)) {
            ComposeFormattedLocked(text);
        }
    } catch (...) {
        // Logging never throws into its caller; the line is lost (out of memory).
    }
}

// Formatting happens under the lock because m_formatBuffer is shared by all callers. On a mismatch
// the buffer is assigned anew, which discards whatever was formatted before the error.
void Logger::WriteFormattedArgs(int level, std::wstring_view format, std::span<const platform::FormatArg> args)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!IsLevelEnabled(level)) {
            return;
        }
        m_formatBuffer.clear();
        try {
            platform::FormatAppend(m_formatBuffer, format, args);
        } catch (const platform::FormatError& e) {
            // A wrong format or argument list must not cost the message.
            m_formatBuffer.assign(format);
            m_formatBuffer += L" [format error: ";
            m_formatBuffer += platform::Utf8ToWide(e.what());
            m_formatBuffer += L"]";
        }
        ComposeFormattedLocked(m_formatBuffer);
    } catch (...) {
    }
}

// The length limit of formatted messages does not apply here. An empty text still gives a line
// holding just the stamp.
void Logger::WriteLine(std::string_view utf8)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        RotateIfFull();
        WriteTimeStampLocked();
        m_lineBuffer.append(utf8);
        FlushLine();
    } catch (...) {
    }
}

void Logger::WriteRaw(std::string_view utf8)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        RotateIfFull();
        // Replaces the whole buffer, so no stamp precedes the text. With an empty text FlushLine
        // has nothing to write and returns at once.
        m_lineBuffer.assign(utf8);
        FlushLine();
    } catch (...) {
    }
}

std::size_t Logger::GetOncePerHourTableSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_suppression.size();
}

// Runs before a new message is inserted, which keeps the table within its limit: if none of 1,024
// entries can be dropped as expired, one is evicted and the insertion brings the size back to
// 1,024. The caller holds the lock.
void Logger::TrimSuppressionTable(platform::Tick now)
{
    if (m_suppression.size() < ONCE_PER_HOUR_TABLE_LIMIT) {
        return;
    }
    // An entry past its hour with nothing held back behaves exactly like a missing one.
    std::erase_if(m_suppression, [now](const auto& entry) {
        const Suppressed& s = entry.second;
        return !s.written || (platform::TickElapsed(now, s.lastWritten) > HOLD_BACK_MS && s.suppressedCount == 0);
    });
    if (m_suppression.size() < ONCE_PER_HOUR_TABLE_LIMIT) {
        return;
    }
    // Then the entry written longest ago, preferring one with no held-back count to lose.
    auto oldest = m_suppression.end();
    for (auto it = m_suppression.begin(); it != m_suppression.end(); ++it) {
        if (oldest == m_suppression.end()) {
            oldest = it;
            continue;
        }
        const bool itFree = it->second.suppressedCount == 0;
        const bool oldestFree = oldest->second.suppressedCount == 0;
        const bool older =
            platform::TickElapsed(now, it->second.lastWritten) > platform::TickElapsed(now, oldest->second.lastWritten);
        // An entry without a count goes before one with a count, whatever their ages; age decides
        // only between equals. A message written 5 minutes ago with nothing held back is evicted
        // before one written 50 minutes ago that holds a count of 3.
        if ((itFree && !oldestFree) || (itFree == oldestFree && older)) {
            oldest = it;
        }
    }
    m_suppression.erase(oldest);
}

// A message written at minute 0 and repeated at minutes 10 and 30 is only counted; at minute 61 it
// appears as "2x " and the text. The count is shown only if the message comes again. Calls stopped
// by the level do not count.
void Logger::LogOncePerHour(int level, std::wstring_view message)
{
    if (!IsLevelEnabled(level)) {
        return;
    }
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!IsLevelEnabled(level)) {
            return;
        }
        const platform::Tick now = platform::GetTickCount();
        // The map's transparent comparison allows a search by view, so a held-back message costs
        // no string copy.
        auto it = m_suppression.find(message);
        if (it == m_suppression.end()) {
            TrimSuppressionTable(now);
            it = m_suppression.emplace(std::wstring(message), Suppressed{}).first;
        }
        Suppressed& entry = it->second;
        // Exactly one hour still counts as held back; the message is written again from the next
        // millisecond on.
        if (entry.written && platform::TickElapsed(now, entry.lastWritten) <= HOLD_BACK_MS) {
            ++entry.suppressedCount;
            return;
        }
        entry.lastWritten = now;
        entry.written = true;
        RotateIfFull();
        WriteTimeStampLocked();
        if (entry.suppressedCount != 0) {
            m_lineBuffer += platform::FormatNarrow("%ux ", entry.suppressedCount);
            entry.suppressedCount = 0;
        }
        m_lineBuffer += platform::WideToUtf8(message);
        FlushLine();
    } catch (...) {
    }
}

void Logger::LogLastError(std::wstring_view text)
{
    const int code = platform::LastErrorCode();
    WriteFormatted(0, L"%s Err %d, %hs", text, code, platform::ErrorText(code));
}

int Logger::GetLevel() const { return m_level.load(std::memory_order_relaxed); }

void Logger::SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

int Logger::GetDefaultLevel() const { return m_defaultLevel.load(std::memory_order_relaxed); }

void Logger::SetDefaultLevel(int level) { m_defaultLevel.store(level, std::memory_order_relaxed); }

// Adds the line end if it is missing, so the first log line cannot run on after the header. The
// header goes into files that are started later; one already holding lines stays as it is.
void Logger::SetHeader(const std::string& header)
{
    if (header.empty()) {
        throw std::invalid_argument("Logger::SetHeader: empty header");
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_header = header.back() == '\n' ? header : header + "\n";
}

void Logger::OmitMilliseconds()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_noMilliseconds = true;
}

// The hour's wait after a failed open does not apply in this mode, as FlushLine has to open the
// file for every line. Only ResetForTest ends the mode.
void Logger::Suspend()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_closeAfterEachLine = true;
    CloseFileLocked();
}

bool Logger::IsSuspended() const { return m_closeAfterEachLine.load(); }

void Logger::CloseFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CloseFileLocked();
    // Without this the next line could be held back for up to an hour after the last open.
    // CloseFileLocked leaves the flag alone because ReportFailure depends on that wait.
    m_openAttempted = false;
}

void Logger::CloseFileLocked() { m_file.Close(); }

void Logger::ResetForTest()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CloseFileLocked();
    m_folder.clear();
    m_base.clear();
    m_extension.clear();
    m_currentFile.clear();
    m_linesPerFile = 0;
    // Zero is no danger to the modulo in RotateIfFull, which returns earlier while m_currentFile
    // is empty.
    m_fileCount = 0;
    m_forward = false;
    m_logName.clear();
    m_lineCount = 0;
    m_fileNumber = 1;
    m_closeAfterEachLine = false;
    m_noMilliseconds = false;
    m_formatBuffer.clear();
    m_lineBuffer.clear();
    m_errorText.clear();
    m_level = 0;
    m_defaultLevel = 0;
    m_lastOpenTime = 0;
    m_openAttempted = false;
    m_pendingOpenError = 0;
    m_header.clear();
    m_suppression.clear();
}

// Converts into a separate buffer so that the caller's text keeps its plain line feeds for
// Forward.
bool Logger::WriteBytes(std::string_view bytes, int& errorCode)
{
    ToFileLineEnds(bytes, m_outBuffer);
    std::size_t done = 0;
    errorCode = m_file.Write(m_outBuffer.data(), m_outBuffer.size(), done);
    return errorCode == 0;
}

// Must run before FlushLine, so that the line that finds the file full goes into the next one. The
// caller holds the lock.
void Logger::RotateIfFull()
{
    if (m_lineCount < m_linesPerFile || m_currentFile.empty()) {
        return;
    }
    // Steps through the ring from 1: with three files 1 goes to 2, 2 to 3, and 3 % 3 + 1 back to
    // 1, where the oldest content is truncated.
    m_fileNumber = m_fileNumber % m_fileCount + 1;
    // Has to be zero before ReopenFile, which writes the header only for a file without lines.
    m_lineCount = 0;
    ReopenFile(true, true);
}

void Logger::ReopenFile(bool truncate, bool writeHeader)
{
    CloseFileLocked();
    m_currentFile = FileName(m_fileNumber);
    const int code = m_file.OpenForAppend(platform::WideToUtf8(m_currentFile), truncate);
    // Noted for successful opens too: after a failed write the hour is measured from this moment,
    // not from the failure.
    m_lastOpenTime = platform::GetTickCount();
    m_openAttempted = true;
    // A failed open is reported by the line that it costs.
    m_pendingOpenError = code;
    if (code != 0 || !writeHeader || m_header.empty() || m_lineCount != 0) {
        return;
    }
    int writeError = 0;
    if (WriteBytes(m_header, writeError)) {
        // The header counts as one line towards the limit, however many line ends it contains.
        m_lineCount = 1;
    }
    Forward(m_header);
}

// Writes the composed line and keeps errors from the caller: a failure ends up in m_errorText. The
// line is forwarded in every case, even when the file could not take it. The caller holds the
// lock.
void Logger::FlushLine()
{
    if (m_lineBuffer.empty()) {
        return;
    }
    if (m_lineBuffer.back() != '\n') {
        m_lineBuffer.push_back('\n');
    }
    bool tryWrite = true;
    if (!m_file.IsOpen()) {
        // After a failed open at minute 0, lines up to minute 60 skip the file, and the first one
        // after that tries again.
        const bool heldBack = !m_closeAfterEachLine && m_openAttempted &&
                              platform::TickElapsed(platform::GetTickCount(), m_lastOpenTime) <= HOLD_BACK_MS;
        if (heldBack) {
            m_errorText.clear();
            tryWrite = false;
            // Only the first line after a failed rotation gets here, because ReportFailure clears
            // the code; the following lines are held back silently.
            if (m_pendingOpenError != 0) {
                // The open that failed while moving to the next file has not been reported yet.
                ReportFailure(true, m_pendingOpenError);
            }
        } else {
            ReopenFile(false, true);
        }
    }
    if (tryWrite) {
        m_errorText.clear();
        int code = 0;
        if (!m_file.IsOpen()) {
            ReportFailure(true, m_pendingOpenError);
        } else if (WriteBytes(m_lineBuffer, code)) {
            ++m_lineCount;
        } else {
            ReportFailure(false, code);
        }
    }
    m_pendingOpenError = 0;
    // Closed after the write, so in suspended mode the file is free between lines.
    if (m_closeAfterEachLine && m_file.IsOpen()) {
        CloseFileLocked();
    }
    Forward(m_lineBuffer);
}

// Builds the report, copies it into the application log if another logger failed, and closes the
// file so that the hour's wait in FlushLine applies. A failure of the application log itself stays
// in m_errorText, from where Forward hands it to the hook.
void Logger::ReportFailure(bool opening, int code)
{
    m_pendingOpenError = 0;
    AppendLogTimeStamp(m_errorText, m_noMilliseconds);
    m_errorText += platform::FormatNarrow(opening ? "Error while opening log file %s: %d, %s\n"
                                                  : "Error while writing to log file %s: %d, %s\n",
                                          platform::WideToUtf8(m_currentFile), code, platform::ErrorText(code));
    if (this != &appLog) {
        appLog.AppendReportLocked(m_errorText);
    }
    CloseFileLocked();
}

// Writes without a level test, so failures show at any setting. The report already has a stamp and
// a line end, so the line carries two stamps, the application log's first.
void Logger::AppendReportLocked(const std::string& errorText)
{
    // Lock order: the failing secondary logger's lock is held; appLog's comes second.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    RotateIfFull();
    WriteTimeStampLocked();
    m_lineBuffer += errorText;
    FlushLine();
}

// Called with the writing logger's lock held, for headers as well as lines.
void Logger::Forward(const std::string& text)
{
    if (!m_forward || !useSendingLogs.load(std::memory_order_relaxed)) {
        return;
    }
    std::shared_ptr<const LogForwardFunction> hook;
    {
        Forwarding& forwarding = GetForwarding();
        std::lock_guard<std::mutex> lock(forwarding.lock);
        // The copied pointer keeps the hook alive during the call even if it is replaced
        // meanwhile. A hook can therefore still be running shortly after its registration was
        // undone.
        hook = forwarding.hook;
    }
    if (!hook) {
        return;
    }
    try {
        (*hook)(m_logName, text, m_errorText);
    } catch (...) {
        // The log buffer is a copy for the server; losing a forwarded line is harmless.
    }
}
