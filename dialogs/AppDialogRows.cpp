/*
 * Turns setting values into row texts, reads numbers back from typed text and fills choice lists
 * that several dialogs share. The functions keep no state of their own; the channel helpers ask
 * the instrument for its size at each call. Typed text that holds no usable number becomes 0, and
 * an integer that is too large is held at a limit, instead of raising an error.
 */
#include "dialogs/AppDialogRows.hpp"

#include "dialogs/ModalParamDlg.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NumberText.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <stdexcept>

namespace appdlg {

std::wstring TrimmedNumber(double value, const wchar_t* format)
{
    std::wstring text = platform::FormatWide(format, value);
    // Zeros are stripped only when a separator is present; without this test a whole number
    // printed as "400" would shrink to "4".
    if (text.find_first_of(L".,") != std::wstring::npos) {
        while (!text.empty() && text.back() == L'0') {
            text.pop_back();
        }
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L',') {
        text.pop_back();
    }
    return text;
}

std::int32_t LeadingInteger(const std::wstring& text)
{
    // On overflow wcstoll returns the long long limit, so the range tests below also cover very
    // long digit strings: "99999999999" gives 2147483647.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    if (end == begin) {
        return 0;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

double LeadingNumber(const std::wstring& text)
{
    // An exception from the parser and an infinite or NaN result both end as 0.
    try {
        const double value = ModalParamDlg::ParseNumberText(text);
        return std::isfinite(value) ? value : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::wstring YesNo(bool on) { return on ? texts::Common.yes : texts::Common.no; }

std::wstring OnOff(bool on) { return on ? texts::Common.on : texts::Common.off; }

std::wstring ChannelText(std::uint8_t channel) { return k6120::FormatChannelNumber(&channel, 1); }

int AcChannelCount()
{
    const Instrument& instrument = GetInstrument();
    return static_cast<int>(instrument.GetModuleCount() * instrument.GetAcPerModule());
}

void AddChannelChoices(ModalParamDlg& dlg)
{
    // The stored channel is one byte, so the list stops at 256 entries; index 256 would wrap to 0
    // and repeat the first channel.
    const int count = std::min(AcChannelCount(), 256);
    for (int i = 0; i < count; ++i) {
        const auto channel = static_cast<std::uint8_t>(i);
        dlg.AddChoiceItem(ChannelText(channel), 0, channel);
    }
}

void AddYesNoChoices(ModalParamDlg& dlg)
{
    dlg.AddChoiceItem(texts::Common.yes, 0, true);
    dlg.AddChoiceItem(texts::Common.no, 0, false);
}

void AddOnOffChoices(ModalParamDlg& dlg)
{
    dlg.AddChoiceItem(texts::Common.on, 0, true);
    dlg.AddChoiceItem(texts::Common.off, 0, false);
}

std::wstring LimitText(double limit) { return k6120::FormatNumber(limit, globals.precisionParams, true); }

}  // namespace appdlg
