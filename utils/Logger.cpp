#include "utils/Logger.hpp"

#include "platform/WideText.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

Logger appLog;

namespace {

constexpr platform::Tick kOneHourMs = 3'600'000;

}  // namespace

void AppendLogTimeStamp(std::string& out, bool noMilliseconds)
{
    const platform::SystemTime t = platform::GetLocalTime();
    out = noMilliseconds ? platform::FormatNarrow("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                                  t.wMinute, t.wSecond)
                         : platform::FormatNarrow("%04d/%02d/%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay,
                                                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

Logger::Logger() = default;

Logger::~Logger()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

std::wstring Logger::FileName(int n) const
{
    if (m_base.empty()) {
        return {};
    }
    return platform::FormatWide(L"%s_(%d)%s", m_base, n, m_extension);
}

std::wstring Logger::CurrentFile() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_currentFile;
}

void Logger::Open(const std::wstring& path, int linesPerFile, int fileCount, bool forward, const std::string& logName)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_linesPerFile = linesPerFile;
    m_fileCount = fileCount < 1 ? 1 : fileCount;
    m_forward = forward;
    const std::filesystem::path p(path);
    m_logName = logName.empty() ? platform::WideToUtf8(p.stem().wstring()) : logName;
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'/');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) &&
                              path.find_first_not_of(L'.', slash == std::wstring::npos ? 0 : slash + 1) < dot;
    m_base = hasExtension ? path.substr(0, dot) : path;
    m_extension = hasExtension ? path.substr(dot) : std::wstring();
    m_folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);

    // Continue in the newest file of the ring; equal times keep the lower number.
    m_fileNumber = 1;
    std::filesystem::file_time_type best{};
    bool any = false;
    for (int n = 1; n <= m_fileCount; ++n) {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(std::filesystem::path(FileName(n)), ec);
        if (!ec && (!any || std::chrono::floor<std::chrono::seconds>(t) > std::chrono::floor<std::chrono::seconds>(best))) {
            best = t;
            m_fileNumber = n;
            any = true;
        }
    }
    m_currentFile = FileName(m_fileNumber);
    m_lineCount = 0;
    if (std::FILE* f = std::fopen(platform::WideToUtf8(m_currentFile).c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
            for (size_t i = 0; i < n; ++i) {
                m_lineCount += buffer[i] == '\n' ? 1 : 0;
            }
        }
        std::fclose(f);
    }
    m_openAttempted = false;
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_folder), ec);
    }
}

bool Logger::EnsureOpenLocked()
{
    if (m_file != nullptr) {
        return true;
    }
    if (m_currentFile.empty()) {
        return false;
    }
    const platform::Tick now = platform::GetTickCount();
    if (m_openAttempted && platform::TickElapsed(now, m_lastOpenTime) < kOneHourMs) {
        return false;
    }
    m_openAttempted = true;
    m_lastOpenTime = now;
    m_file = std::fopen(platform::WideToUtf8(m_currentFile).c_str(), "ab");
    if (m_file == nullptr) {
        return false;
    }
    m_openAttempted = false;
    if (!m_header.empty() && std::ftell(m_file) == 0) {
        std::string header = m_header.substr(0, m_header.size() - 1) + "\r\n";
        std::fwrite(header.data(), 1, header.size(), m_file);
        ++m_lineCount;
    }
    return true;
}

void Logger::WriteLocked(std::string_view utf8, bool withTimeStamp)
{
    if (m_linesPerFile > 0 && m_lineCount >= m_linesPerFile && !m_currentFile.empty()) {
        if (m_file != nullptr) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        m_fileNumber = m_fileNumber % m_fileCount + 1;
        m_currentFile = FileName(m_fileNumber);
        std::FILE* f = std::fopen(platform::WideToUtf8(m_currentFile).c_str(), "wb");
        if (f != nullptr) {
            std::fclose(f);
        }
        m_lineCount = 0;
        m_openAttempted = false;
    }
    if (!EnsureOpenLocked()) {
        return;
    }
    std::string line;
    if (withTimeStamp) {
        AppendLogTimeStamp(line, m_noMilliseconds);
        line += ';';
    }
    line.append(utf8);
    // Log files keep the Windows line end.
    std::string out;
    out.reserve(line.size() + 2);
    for (char c : line) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    out += "\r\n";
    std::fwrite(out.data(), 1, out.size(), m_file);
    std::fflush(m_file);
    ++m_lineCount;
    if (m_closeAfterEachLine) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void Logger::WriteFormatted(int level, std::wstring_view text)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!IsLevelEnabled(level)) {
        return;
    }
    WriteLocked(platform::WideToUtf8(text.substr(0, 4095)), true);
}

void Logger::WriteFormattedArgs(int level, std::wstring_view format, std::span<const platform::FormatArg> args)
{
    std::wstring text;
    try {
        platform::FormatAppend(text, format, args);
    } catch (const platform::FormatError& e) {
        text = std::wstring(format) + L" [format error: " + platform::Utf8ToWide(e.what()) + L"]";
    }
    WriteFormatted(level, text);
}

void Logger::WriteLine(const std::string& utf8)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    WriteLocked(utf8, true);
}

void Logger::WriteRaw(const std::string& utf8)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    WriteLocked(utf8, false);
}

void Logger::LogOncePerHour(int level, const std::wstring& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const platform::Tick now = platform::GetTickCount();
    auto it = m_suppression.find(message);
    if (it != m_suppression.end() && platform::TickElapsed(now, it->second.lastWritten) < kOneHourMs) {
        ++it->second.suppressedCount;
        return;
    }
    m_suppression[message] = Suppressed{now, 0};
    WriteFormatted(level, message);
}

void Logger::LogLastError(const std::wstring& text)
{
    const int code = errno;
    WriteFormatted(0, L"%s Err %d, %hs", text, code, std::strerror(code));
}

int Logger::GetLevel() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_level;
}

void Logger::SetLevel(int level)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_level = level;
}

void Logger::SetDefaultLevel(int level)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_defaultLevel = level;
}

bool Logger::IsEnabled(int level) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return IsLevelEnabled(level);
}

bool Logger::IsLevelEnabled(int level) const { return m_level >= (level == -1 ? m_defaultLevel : level); }

void Logger::SetHeader(const std::string& header)
{
    if (header.empty()) {
        throw std::invalid_argument("Logger::SetHeader: empty header");
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_header = header.back() == '\n' ? header : header + "\n";
}

void Logger::OmitMilliseconds() { m_noMilliseconds = true; }

void Logger::Suspend()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_closeAfterEachLine = true;
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool Logger::IsSuspended() const { return m_closeAfterEachLine; }

void Logger::CloseFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_openAttempted = false;
}
