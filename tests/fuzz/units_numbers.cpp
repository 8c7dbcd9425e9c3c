// The text and number parsers: numbers in "C" conventions, typed values, clock times, integer
// lists, the stream-style integer and real readers, the configuration's unsigned keys, the text
// decoders, and the time-axis labels of any double.
#include "support/FuzzSupport.hpp"

#include "instrument/Config.hpp"
#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "units/DateText.hpp"
#include "units/NumberTextHelpers.hpp"
#include "units/TextEncodings.hpp"
#include "units/ValueTexts.hpp"
#include "utils/TextHelpers.hpp"

#include <cstring>
#include <ios>

namespace {

template <class F>
void Typed(F&& parse)
{
    try {
        parse();
    } catch (const k6120::ValueTextError&) {
        // The documented answer to a text that holds no number.
    }
}

template <class F>
void Stream(F&& parse)
{
    try {
        parse();
    } catch (const std::ios_base::failure&) {
        // The stream-style readers' answer to a text without a number or beyond the type's range.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    double x = 0.0;
    const std::uint32_t low = cursor.U32();
    const std::uint32_t high = cursor.U32();
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    std::memcpy(&x, &bits, sizeof x);
    const int scale = cursor.Byte() % 5;
    const int part = cursor.Byte() % 5;
    k6120::FormatTimeAxisLabel(x, scale, part);
    k6120::GetTimeScale(x);

    const auto rest = cursor.Rest();
    const std::string_view narrow(reinterpret_cast<const char*>(rest.data()), rest.size());
    const std::wstring wide = platform::Utf8ToWide(narrow);
    std::size_t consumed = 0;
    platform::ParseDoublePrefix(narrow, &consumed);
    platform::ParseInt64Prefix(narrow, &consumed);
    platform::ParseDoublePrefix(wide, &consumed);
    platform::ParseInt64Prefix(wide, &consumed);
    platform::ParseDoubleExact(wide);
    platform::ParseInt64Exact(wide);
    Typed([&] { k6120::ParseFrequency(wide); });
    Typed([&] { k6120::ParseSpeed(wide); });
    Typed([&] { k6120::ParseUShortText(wide); });
    Typed([&] { k6120::ParseHalved(wide); });
    Typed([&] { k6120::ParseFloat(wide); });
    k6120::ParseClockTime(wide);
    k6120::ParseNonNegativeInt(wide);
    utils::ParseIntegers(wide, L",; ");
    utils::SplitBySeparator(wide, L";");
    Stream([&] { k6120::ParseInt(wide); });
    Stream([&] { k6120::ParseDouble(wide); });
    Tools::ParseConfigUnsigned(wide);

    platform::DecodeTextFile(rest);
    platform::Utf16BytesToWide(rest, (size & 1) != 0);
    platform::CodePageToWide(narrow, platform::CP_WINDOWS_1252);
    platform::WideToUtf16(wide);
    return 0;
}
