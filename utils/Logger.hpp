#pragma once

#include "platform/Clock.hpp"
#include "platform/FileHandle.hpp"
#include "platform/Format.hpp"
#include "utils/HookRegistration.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

// Time-stamped log lines in a ring of numbered UTF-8 files ("%s_(%d)%s", CR LF line ends).
// `appLog` is the application log; owners create further loggers for their own logs. Every line
// is written at once under the logger's lock; a filtered-out level costs one comparison and no
// formatting. A secondary logger reports its own failures into `appLog`, taking `appLog`'s lock
// while it holds its own; `appLog` never takes another logger's lock.
class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Selects the file to continue (the newest of the ring) and counts its lines. Never throws;
    // a log folder that cannot be created is reported in `appLog`.
    void Open(const std::wstring& path, int linesPerFile, int fileCount, bool forward = false,
              const std::string& logName = {});

    // One line at a level (-1 = the default message level). With no arguments the text is
    // written unchanged ("%" not interpreted). A format that does not match its arguments never
    // throws: the format is written with a note instead.
    void WriteFormatted(int level, std::wstring_view text);
    template <class... A>
        requires(sizeof...(A) > 0)
    void WriteFormatted(int level, std::wstring_view format, const A&... args)
    {
        if (!IsLevelEnabled(level)) {
            return;
        }
        const std::array<platform::FormatArg, sizeof...(A)> list{platform::FormatArg(args)...};
        WriteFormattedArgs(level, format, std::span<const platform::FormatArg>(list.data(), list.size()));
    }
    void WriteFormattedArgs(int level, std::wstring_view format, std::span<const platform::FormatArg> args);

    // A time-stamped line without level test, and a line without time stamp (column headers).
    void WriteLine(std::string_view utf8);
    void WriteRaw(std::string_view utf8);
    // Writes the message at most once per hour; the next write tells how often it was held back.
    void LogOncePerHour(int level, std::wstring_view message);
    // "%s Err %d, %s": the text, errno (taken first) and its system text, at level 0.
    void LogLastError(std::wstring_view text);

    int GetLevel() const;
    void SetLevel(int level);
    int GetDefaultLevel() const;
    void SetDefaultLevel(int level);
    // threshold >= level, where -1 stands for the default message level. Both read the levels
    // atomically, so neither needs the lock.
    bool IsEnabled(int level) const { return IsLevelEnabled(level); }
    bool IsLevelEnabled(int level) const
    {
        const int wanted = level == -1 ? m_defaultLevel.load(std::memory_order_relaxed) : level;
        return m_level.load(std::memory_order_relaxed) >= wanted;
    }

    // Set-up, before the logger is shared. An empty header is an invalid argument.
    void SetHeader(const std::string& header);
    void OmitMilliseconds();
    // From now on every line opens the file, appends and closes it again.
    void Suspend();
    bool IsSuspended() const;
    // Closes the file; the next line opens it again at once.
    void CloseFile();

    // The name of file n of the ring (1-based); empty before Open.
    std::wstring FileName(int n) const;
    std::wstring CurrentFile() const;
    // The report of the last failed open or write (a time-stamped line), empty when the last
    // line went well.
    std::string GetErrorText() const;

    // Messages the once-per-hour table holds (its size is bounded).
    std::size_t GetOncePerHourTableSize() const;

    // Back to the state of a new logger (tests only): file closed, settings and table cleared.
    void ResetForTest();

    // The suppression table keeps at most this many messages. When it is full, entries that
    // would behave as new go first; then the one written longest ago, preferring one that holds
    // no count.
    static constexpr std::size_t ONCE_PER_HOUR_TABLE_LIMIT = 1024;

private:
    struct Suppressed {
        platform::Tick lastWritten = 0;
        std::uint32_t suppressedCount = 0;
        bool written = false;
    };

    void ComposeFormattedLocked(std::wstring_view text);
    void WriteTimeStampLocked();
    void RotateIfFull();
    void ReopenFile(bool truncate, bool writeHeader);
    void FlushLine();
    bool WriteBytes(std::string_view bytes, int& errorCode);
    void ReportFailure(bool opening, int code);
    void AppendReportLocked(const std::string& errorText);
    void Forward(const std::string& text);
    void TrimSuppressionTable(platform::Tick now);
    void CloseFileLocked();

    std::wstring m_folder;
    std::wstring m_base;
    std::wstring m_extension;
    std::wstring m_currentFile;
    int m_linesPerFile = 0;
    int m_fileCount = 0;
    bool m_forward = false;
    std::string m_logName;
    int m_lineCount = 0;
    int m_fileNumber = 1;
    std::atomic<bool> m_closeAfterEachLine{false};
    bool m_noMilliseconds = false;
    std::wstring m_formatBuffer;
    std::string m_lineBuffer;
    std::string m_outBuffer;
    std::string m_errorText;
    std::atomic<int> m_level{0};
    std::atomic<int> m_defaultLevel{0};
    platform::FileHandle m_file;
    mutable std::recursive_mutex m_lock;
    platform::Tick m_lastOpenTime = 0;
    bool m_openAttempted = false;
    int m_pendingOpenError = 0;
    std::string m_header;
    std::map<std::wstring, Suppressed, std::less<>> m_suppression;
};

// The application log of both programs.
extern Logger appLog;

// Tests only: closes `appLog` and returns it to the state of a new logger.
void ResetAppLogForTest();

// Where the lines of the loggers with the forward flag go when "use sending logs" is on
// (acqcore's log buffer): log name, text, error text. Called under the writing logger's lock:
// it must not write to a logger itself. An empty function forwards nothing.
using LogForwardFunction =
    std::function<void(const std::string& logName, const std::string& text, const std::string& errorText)>;
[[nodiscard]] HookRegistration SetLogForwardHook(LogForwardFunction hook);
// The configuration flag "use sending logs" of section "LOG"; read on every line without a lock.
void SetUseSendingLogs(bool on);
bool GetUseSendingLogs();

// "%s: %d (%s)" at level 0 into `appLog`: the text ("Last error" when empty), errno (taken
// first) and its system text. LogErrorCode does the same for a given code.
void LogLastError(std::wstring_view text);
void LogErrorCode(int code, std::wstring_view text);

// Replaces `out` with the local time stamp "%04d/%02d/%02d %02d:%02d:%02d.%03d;" (no
// milliseconds: "%04d/%02d/%02d %02d:%02d:%02d;").
void AppendLogTimeStamp(std::string& out, bool noMilliseconds);

// "%04d/%02d/%02d %02d:%02d:%02d.%03d" of a file time taken as it is (no time zone change), no ";".
std::wstring FileTimeToLogText(platform::FileTime time, bool noMilliseconds);
std::string FileTimeToLogTextUtf8(platform::FileTime time, bool noMilliseconds);
