#pragma once

#include "platform/Clock.hpp"
#include "platform/gui/GuiTypes.hpp"
#include "platform/gui/Ui.hpp"

#include <string>
#include <string_view>
#include <vector>

// Small stateless helpers shared by the dialogs, the key filters, the on-screen keyboard, the date
// and time dialog, the information dialog and the drawing windows: window tests, 12/24-hour and
// calendar clamping, angles, disc space and text splitting. The line through two points is
// LinearCoefficients of utils/GuiResources.hpp. User-interface thread where a window is involved.
namespace widgets {

// True when the window is an edit control (class name "Edit"); false for a dead handle.
bool IsEditControl(gui::Handle window);
// The toggle state of the key (Caps Lock on); false without a loop.
bool IsKeyToggled(int vk);

// 12-hour clock to 24 (pm: 0 AM, 1 PM); the hour is changed in place.
void To24Hour(platform::SystemTime& time, int pm);
// 24-hour clock to 12; sets pm for afternoon hours and never clears it.
void To12Hour(platform::SystemTime& time, int& pm);
// Clamps the fields of an edited date and time into valid ranges: a month of 0 or above 12 is the
// reference's, the day is kept within the month (Gregorian leap years), the hour within the
// clock's range, minutes and seconds within 59. Returns the hour.
int NormalizeDateTime(platform::SystemTime& time, const platform::SystemTime& reference, bool hours24);
// Days of the month (1..12) in the year by the Gregorian rule; 0 for any other month.
int DaysInMonth(int year, int month);

// The start that centres `size` between a and b.
int CenterOffset(int a, int b, int size);
// Decimal digits of n; 1 for n <= 0.
int DigitCount(long long n);
int RectCenterX(const gui::Rect& r);
int RectCenterY(const gui::Rect& r);
// The angle in degrees folded into (-180, 180]; the missing-value marker (DBL_MAX, and anything
// at or above it) comes back unchanged.
double NormalizeAngle(double degrees);

// Total, free and used space of the volume holding the path, in GiB (2^30 bytes), and the free and
// used shares in percent. False, with every output 0, when the volume cannot be read or reports
// no size: callers then show "-".
bool DiskSpaceInfo(const std::wstring& path, double& totalGB, double& freeGB, double& usedGB, double& freePercent,
                   double& usedPercent);

// Splits the text at the separator (one or more characters; empty: none), appending to the list: pieces between separators
// are kept when not empty, or always with keepEmpty; the rest after the last separator loses its
// leading white space first. (utils::SplitText, which splits at any of several characters, is a
// different helper.)
void SplitText(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& list, bool keepEmpty);

}  // namespace widgets
