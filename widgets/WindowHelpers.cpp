/*
 * Repairs date and time fields, converts between clock forms, folds angles, finds centres and
 * splits text from the arguments alone, while the window, key and disc queries ask the platform.
 * Input out of range is mostly clamped or answered with a neutral value instead of being reported.
 * NormalizeDateTime settles the month before the day, because DaysInMonth supplies the day's upper
 * limit.
 */
#include "widgets/WindowHelpers.hpp"

#include "platform/gui/Window.hpp"
#include "storage/FileSystem.hpp"

#include <cfloat>
#include <cmath>
#include <cwctype>

namespace widgets {

bool IsEditControl(gui::Handle window)
{
    const gui::Window* w = gui::Window::FromHandle(window);
    return w && w->ClassName() == L"Edit";
}

bool IsKeyToggled(int vk)
{
    const gui::Ui* ui = gui::Ui::Get();
    return ui && ui->IsKeyToggled(vk);
}

void To24Hour(platform::SystemTime& time, int pm)
{
    int hour = time.wHour;
    if (hour > 12) {
        hour = 12;
    }
    if (hour == 0) {
        hour = 1;
    }
    // Twelve is the exception of the 12-hour clock: 12 AM becomes 0 and 12 PM stays 12, while 7 PM
    // becomes 19.
    if (hour == 12) {
        hour = pm != 0 ? 12 : 0;
    } else if (pm != 0) {
        hour += 12;
    }
    time.wHour = static_cast<std::uint16_t>(hour);
}

void To12Hour(platform::SystemTime& time, int& pm)
{
    int hour = time.wHour;
    if (hour > 23) {
        hour = 23;
    }
    // Tested before the remainder below removes the half of the day; 0 and 12 then both come out
    // as 12, and 15 as 3.
    if (hour >= 12) {
        pm = 1;
    }
    hour %= 12;
    time.wHour = static_cast<std::uint16_t>(hour == 0 ? 12 : hour);
}

int DaysInMonth(int year, int month)
{
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

int NormalizeDateTime(platform::SystemTime& time, const platform::SystemTime& reference, bool hours24)
{
    if (time.wMonth == 0 || time.wMonth > 12) {
        time.wMonth = reference.wMonth;
        // A reference that is no date itself must not leave a month without days.
        if (time.wMonth == 0 || time.wMonth > 12) {
            time.wMonth = 1;
        }
    }
    if (time.wDay == 0) {
        time.wDay = 1;
    }
    // The month must lie in 1..12 by now, otherwise the limit would be 0 and the day would become
    // 0. 31 April turns into 30 April.
    const int days = DaysInMonth(time.wYear, time.wMonth);
    if (time.wDay > days) {
        time.wDay = static_cast<std::uint16_t>(days);
    }
    if (hours24) {
        if (time.wHour > 23) {
            time.wHour = 23;
        }
    } else if (time.wHour == 0) {
        time.wHour = 1;
    } else if (time.wHour > 12) {
        time.wHour = 12;
    }
    if (time.wMinute >= 60) {
        time.wMinute = 59;
    }
    if (time.wSecond >= 60) {
        time.wSecond = 59;
    }
    return time.wHour;
}

// Both halves are cut to whole numbers separately: a = 0, b = 5, size = 3 gives 2 + 0 - 1 = 1.
int CenterOffset(int a, int b, int size) { return (b - a) / 2 + a - size / 2; }

int DigitCount(long long n)
{
    // Counted by division: the logarithm is off by one near powers of ten in floating point.
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

int RectCenterX(const gui::Rect& r) { return r.left + (r.right - r.left) / 2; }

int RectCenterY(const gui::Rect& r) { return r.top + (r.bottom - r.top) / 2; }

double NormalizeAngle(double degrees)
{
    // The marker has to leave before fmod, which would turn it into an ordinary-looking angle.
    if (degrees >= DBL_MAX) {
        return degrees;
    }
    if (degrees > -180.0 && degrees <= 180.0) {
        return degrees;
    }
    // The remainder keeps the sign of the input and stays within one turn, so a single correction
    // is enough: 270 becomes -90, and -540 becomes -180 and then 180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180.0) {
        r -= 360.0;
    } else if (r <= -180.0) {
        r += 360.0;
    }
    return r;
}

bool DiskSpaceInfo(const std::wstring& path, double& totalGB, double& freeGB, double& usedGB, double& freePercent,
                   double& usedPercent)
{
    totalGB = freeGB = usedGB = freePercent = usedPercent = 0.0;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    // After a failure the sizes mean nothing, and a volume of no size has no shares.
    if (!k6120::GetDiskSpace(path, freeBytes, totalBytes) || totalBytes == 0) {
        return false;
    }
    // Keeps the unsigned subtraction for the used space from wrapping round.
    if (freeBytes > totalBytes) {
        freeBytes = totalBytes;
    }
    constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
    totalGB = static_cast<double>(totalBytes) / GIB;
    freeGB = static_cast<double>(freeBytes) / GIB;
    usedGB = static_cast<double>(totalBytes - freeBytes) / GIB;
    freePercent = static_cast<double>(freeBytes) / static_cast<double>(totalBytes) * 100.0;
    usedPercent = 100.0 - freePercent;
    return true;
}

void SplitText(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& list, bool keepEmpty)
{
    std::size_t pos = 0;
    // An empty separator would be found at the same position again and again, and the loop would
    // never end.
    if (!separator.empty()) {
        for (std::size_t at = text.find(separator, pos); at != std::wstring_view::npos;
             at = text.find(separator, pos)) {
            if (at > pos || keepEmpty) {
                list.emplace_back(text.substr(pos, at - pos));
            }
            pos = at + separator.size();
        }
    }
    // Text that ends with a separator gives no last empty piece, even with keepEmpty: "a,b,"
    // yields "a" and "b".
    if (pos >= text.size()) {
        return;
    }
    std::wstring_view rest = text.substr(pos);
    while (!rest.empty() && std::iswspace(static_cast<wint_t>(rest.front()))) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() || keepEmpty) {
        list.emplace_back(rest);
    }
}

}  // namespace widgets
