#pragma once

#include "platform/Clock.hpp"
#include "platform/Format.hpp"

#include <cstdint>
#include <cstdio>
#include <array>
#include <map>
#include <span>
#include <stdexcept>
#include <mutex>
#include <string>
#include <string_view>

// Time-stamped log lines in a ring of numbered UTF-8 files ("%s_(%d)%s"). `appLog` is the
// application log; owners create further loggers for their own logs. Every write is one line,
// flushed at once, under the logger's lock; a filtered-out level costs no formatting.
class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Selects the file to continue (the newest of the ring) and counts its lines. Never throws.
    void Open(const std::wstring& path, int linesPerFile, int fileCount, bool forward = false,
              const std::string& logName = {});

    // One line at a level. With no arguments the text is written unchanged ("%" not interpreted).
    void WriteFormatted(int level, std::wstring_view text);
    template <class... A>
        requires(sizeof...(A) > 0)
    void WriteFormatted(int level, std::wstring_view format, const A&... args)
    {
        if (!IsEnabled(level)) {
            return;
        }
        const std::array<platform::FormatArg, sizeof...(A)> list{platform::FormatArg(args)...};
        WriteFormattedArgs(level, format, std::span<const platform::FormatArg>(list.data(), list.size()));
    }
    void WriteFormattedArgs(int level, std::wstring_view format, std::span<const platform::FormatArg> args);

    void WriteLine(const std::string& utf8);
    void WriteRaw(const std::string& utf8);
    void LogOncePerHour(int level, const std::wstring& message);
    void LogLastError(const std::wstring& text);

    int GetLevel() const;
    void SetLevel(int level);
    void SetDefaultLevel(int level);
    bool IsEnabled(int level) const;
    bool IsLevelEnabled(int level) const;
    void SetHeader(const std::string& header);
    void OmitMilliseconds();
    void Suspend();
    bool IsSuspended() const;
    void CloseFile();

    // The name of the numbered file n of the ring (1-based); empty before Open.
    std::wstring FileName(int n) const;
    std::wstring CurrentFile() const;

private:
    void WriteLocked(std::string_view utf8, bool withTimeStamp);
    bool EnsureOpenLocked();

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
    bool m_closeAfterEachLine = false;
    bool m_noMilliseconds = false;
    std::string m_errorText;
    int m_level = 0;
    int m_defaultLevel = 0;
    std::FILE* m_file = nullptr;
    mutable std::recursive_mutex m_lock;
    platform::Tick m_lastOpenTime = 0;
    bool m_openAttempted = false;
    std::string m_header;
    struct Suppressed {
        platform::Tick lastWritten = 0;
        std::uint32_t suppressedCount = 0;
    };
    std::map<std::wstring, Suppressed> m_suppression;
};

// The application log of both programs.
extern Logger appLog;

// "%04d/%02d/%02d %02d:%02d:%02d.%03d" of the current local time into `out`.
void AppendLogTimeStamp(std::string& out, bool noMilliseconds);
