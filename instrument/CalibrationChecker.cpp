/*
 * Reads the calibration and expiration dates from a small text file and compares the expiration
 * with the local clock. Check resets the state, opens the file, has a DateReader pick the numbers
 * out of the text, and leaves a status, two dates and a message that is empty when the user needs
 * none. The date texts run Check on first use and afterwards answer from the stored result until
 * Check is called again. Each outcome is also written to the application log.
 */
#include "instrument/CalibrationChecker.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

// The two dates stand in the first two lines; a file is read no further than this.
constexpr std::size_t MAX_READ_BYTES = 4096;

constexpr const wchar_t* TEXT_OPEN_ERROR = L"Error while opening calibration info:\n";
constexpr const wchar_t* TEXT_CHECK_ERROR = L"Error while checkig calibration info:\n";
constexpr const wchar_t* TEXT_BAD_FORMAT = L"bad format";
constexpr const wchar_t* TEXT_UNVALID_DATE = L"Unvalid date";

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::wstring SystemErrorText(int code)
{
    return platform::Utf8ToWide(std::system_category().message(code));
}

// Reads numbers and skips text the way a formatted input stream does: once a number cannot be
// read, every later read fails as well (the stream's fail state).
class DateReader {
public:
    explicit DateReader(std::string_view text) : m_text(text) {}

    // A decimal number of at most 16 bits after white space; 0 when none can be read.
    std::uint16_t ReadNumber()
    {
        if (m_failed) {
            return 0;
        }
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '+') {
            ++m_pos;
        }
        const std::size_t first = m_pos;
        unsigned value = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(m_text[m_pos] - '0');
            ++m_pos;
            // Testing after each digit keeps the value far from overflowing: "70000" fails at its
            // fifth digit, when 7000 becomes 70000.
            if (value > 0xffff) {
                m_failed = true;
                return 0;
            }
        }
        if (m_pos == first) {
            m_failed = true;
            return 0;
        }
        return static_cast<std::uint16_t>(value);
    }

    // Skips up to and including the next `c` (to the end when there is none).
    void SkipPast(char c)
    {
        if (m_failed) {
            return;
        }
        while (m_pos < m_text.size() && m_text[m_pos++] != c) {
        }
    }

    // "2025-3-7" gives 2025, 3 and 7. The day is read last and a failure sticks, so day 0 also
    // reveals an unreadable year or month.
    platform::SystemTime ReadDate()
    {
        platform::SystemTime date{0, 0, 0, 0, 0, 0, 0, 0};
        date.wYear = ReadNumber();
        SkipPast('-');
        date.wMonth = ReadNumber();
        SkipPast('-');
        date.wDay = ReadNumber();
        return date;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

}  // namespace

std::wstring CalibrationChecker::FilePath() const
{
    return utils::JoinPath(m_workRoot.empty() ? GetPaths().workRoot : m_workRoot, CALIBRATION_FILE_NAME);
}

std::wstring CalibrationChecker::Check()
{
    // Reset first, so that an early return below leaves no status or dates from an earlier check.
    m_status = STATUS_NO_DATE;
    m_calibrationDate = NoDate();
    m_expirationDate = NoDate();
    const std::wstring path = FilePath();
    appLog.WriteFormatted(0, L"Calibchecker: path = %s", path);

    const std::string narrowPath = platform::WideToUtf8(path);
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(narrowPath.c_str(), "rb"));
    if (!file) {
        // Copied before exists() runs, because that call may change errno.
        const int openError = errno;
        std::error_code ec;
        // Separates a file that is there but cannot be opened, which the user is told about, from
        // a missing one, which gives no message.
        if (std::filesystem::exists(narrowPath, ec)) {
            const std::wstring reason = SystemErrorText(openError);
            appLog.WriteFormatted(0, L"Calibchecker: error while opening calibration info (%s)", reason);
            return TEXT_OPEN_ERROR + reason;
        }
        m_status = STATUS_NO_FILE;
        appLog.WriteFormatted(0, L"Calibchecker: file doesn't exist");
        return {};
    }

    std::string text(MAX_READ_BYTES, '\0');
    errno = 0;
    // Cuts the text to the bytes read, so that the zero filling is not parsed.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    // ferror gives no reason, so EIO stands in when errno is still 0. The error is reported only
    // if no expiration day could be read.
    const int readError = std::ferror(file.get()) ? (errno != 0 ? errno : EIO) : 0;

    DateReader reader(text);
    m_calibrationDate = reader.ReadDate();
    appLog.WriteFormatted(0, L"Calibchecker: calibration date = %d-%d-%d", m_calibrationDate.wYear,
                          m_calibrationDate.wMonth, m_calibrationDate.wDay);
    reader.SkipPast('\n');
    m_expirationDate = reader.ReadDate();
    appLog.WriteFormatted(0, L"Calibchecker: expiration date = %d-%d-%d", m_expirationDate.wYear,
                          m_expirationDate.wMonth, m_expirationDate.wDay);

    // A failed number in the calibration date sticks in the reader, so this one test covers both
    // dates.
    if (m_expirationDate.wDay == 0) {
        const std::wstring reason = readError != 0 ? SystemErrorText(readError) : std::wstring(TEXT_BAD_FORMAT);
        appLog.WriteFormatted(0, L"Calibchecker: failed (%s)", reason);
        return TEXT_CHECK_ERROR + reason;
    }

    // The calibration ends at local midnight at the start of the expiration day.
    platform::FileTime expiration;
    if (!platform::SystemTimeToFileTime(m_expirationDate, expiration)) {
        appLog.WriteFormatted(0, L"Calibchecker: unvalid date");
        return std::wstring(TEXT_CHECK_ERROR) + TEXT_UNVALID_DATE;
    }
    m_status = STATUS_CHECKED;
    platform::FileTime now;
    // Both sides are local times converted the same way and compare directly: with expiration
    // 2025-03-07, 23:59 on 6 March is still valid and 00:01 on 7 March is out of date.
    platform::SystemTimeToFileTime(platform::GetLocalTime(), now);
    if (now > expiration) {
        appLog.WriteFormatted(0, L"Calibchecker: : calibration is out of date");
        return texts::Messages.CalibrationOutOfDate;
    }
    appLog.WriteFormatted(0, L"Calibchecker: : calibration is valid");
    return {};
}

// The parameter refers to one of the members that Check fills in, so after a first check it shows
// the new date; a copy would still hold day 0.
std::wstring CalibrationChecker::DateText(const platform::SystemTime& date)
{
    if (m_status == STATUS_NOT_CHECKED) {
        Check();
    }
    if (m_status == STATUS_NO_FILE) {
        return {};
    }
    if (date.wDay != 0) {
        return k6120::FormatDate(date.wYear, date.wMonth, date.wDay);
    }
    return L"???";
}

std::wstring CalibrationChecker::GetCalibrationDateText() { return DateText(m_calibrationDate); }

std::wstring CalibrationChecker::GetExpirationDateText() { return DateText(m_expirationDate); }

CalibrationChecker& GetCalibrationChecker()
{
    // Made on the first call. The test reset assigns into this same object, so references handed
    // out earlier stay valid.
    static CalibrationChecker checker;
    return checker;
}

void ResetCalibrationCheckerForTest() { GetCalibrationChecker() = CalibrationChecker(); }
