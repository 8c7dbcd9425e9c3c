#pragma once

#include <cstdint>
#include <string>

class ModalParamDlg;

// Row helpers shared by the small settings dialogs of the measuring apps, the record properties,
// the WAV export, the run-up globals and the date-and-time dialogs: value texts, the numbers read
// from a typed text, and the AC channel choice list.
namespace appdlg {

// The value printed with the format (one %f conversion), then trailing "0" characters, a trailing
// "." and a trailing "," removed ("400.0" → "400", "0.250" → "0.25").
std::wstring TrimmedNumber(double value, const wchar_t* format);
// The leading integer of the text (blanks skipped, an optional sign); 0 when there is none.
// Values beyond 32 bits are held at the 32-bit limits.
std::int32_t LeadingInteger(const std::wstring& text);
// The leading floating-point number of the text; 0 when the text does not begin with one.
double LeadingNumber(const std::wstring& text);

std::wstring YesNo(bool on);
std::wstring OnOff(bool on);
// The channel as the channel rows show it (width 1).
std::wstring ChannelText(std::uint8_t channel);
// Every AC channel of the instrument: module count × AC channels per module.
int AcChannelCount();
// Adds one choice per AC channel of the instrument (none without a channel).
void AddChannelChoices(ModalParamDlg& dlg);
// Adds the "yes"/"no" or "on"/"off" items storing true and false.
void AddYesNoChoices(ModalParamDlg& dlg);
void AddOnOffChoices(ModalParamDlg& dlg);
// The limit as the limit messages show it (the parameters' display precision).
std::wstring LimitText(double limit);

}  // namespace appdlg
