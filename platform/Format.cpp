/*
 * Formats printf-style text from typed arguments, with one template serving wide and narrow
 * output. A parser splits the format into literal text and specs; each spec takes its arguments in
 * order and checks their kind, so a mismatch throws FormatError. Plain numbers go through
 * std::to_chars and the rest through snprintf under the "C" locale, and text is converted when its
 * width differs from the output's. The same parser reduces a format to a signature of the argument
 * kinds it takes.
 */
#include "platform/Format.hpp"

#include "platform/WideText.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>

namespace platform {

namespace {

// A "C" locale object used around snprintf, so a changed process locale never reaches numbers.
locale_t CLocale()
{
    // Made once, on first use, and kept for the life of the process, so no call pays for newlocale
    // again.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// uselocale changes only the calling thread's locale, so other threads are not disturbed. The
// destructor puts the old one back even when a conversion throws.
class ScopedCLocale {
public:
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_old); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_old;
};

// The size prefix of a conversion. The integer conversions single out Char, Short and LongLong;
// the other values mean 32 bits.
enum class Size { Default, Char, Short, Long, LongLong, Wide, Narrow };

// One parsed conversion, where a width or precision of -1 means none was given. The flag
// characters are kept for snprintf, while leftAlign and zeroPad serve the padding done here.
// "%-08.3f" gives the flags "-0", width 8, precision 3 and conversion 'f'.
struct Spec {
    char flags[6] = {};
    int flagCount = 0;
    bool leftAlign = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    char conversion = 0;
};

[[noreturn]] void Fail(const char* what) { throw FormatError(what); }

// A cursor over the format. The caller moves `pos` over literal text and the '%', then ReadSpec
// moves it past the whole conversion.
template <class Ch>
struct Parser {
    std::basic_string_view<Ch> format;
    size_t pos = 0;

    bool AtEnd() const { return pos >= format.size(); }
    // The zero at the end matches no flag, digit or prefix, so the parsing below can look ahead
    // without testing the length each time.
    Ch Peek() const { return AtEnd() ? Ch(0) : format[pos]; }

    // Reads a width or precision: digits, or '*' (-2 tells the caller to take an argument).
    int ReadNumber()
    {
        if (Peek() == Ch('*')) {
            ++pos;
            return -2;
        }
        int value = 0;
        bool any = false;
        while (!AtEnd() && Peek() >= Ch('0') && Peek() <= Ch('9')) {
            value = value * 10 + static_cast<int>(Peek() - Ch('0'));
            // Tested after each digit, so the value never exceeds 1,000,009 and the int cannot
            // overflow.
            if (value > 100000) {
                Fail("format width or precision too large");
            }
            ++pos;
            any = true;
        }
        // -1 tells a missing number from a written 0.
        return any ? value : -1;
    }

    // Parses the conversion after a '%' (pos points past the '%').
    Spec ReadSpec(int& widthFromArg, int& precisionFromArg)
    {
        Spec spec;
        widthFromArg = 0;
        precisionFromArg = 0;
        while (!AtEnd()) {
            const Ch c = Peek();
            if (c == Ch('-') || c == Ch('+') || c == Ch(' ') || c == Ch('#') || c == Ch('0')) {
                if (c == Ch('-')) {
                    spec.leftAlign = true;
                }
                if (c == Ch('0')) {
                    spec.zeroPad = true;
                }
                // The array holds the flags in their order. Counting stops at five however many
                // are written, while the two booleans above are set in any case.
                if (spec.flagCount < 5) {
                    spec.flags[spec.flagCount++] = static_cast<char>(c);
                }
                ++pos;
            } else {
                break;
            }
        }
        // The flags have already taken leading zeros, so "%08d" arrives here with the zero flag
        // set and "8" left to read.
        spec.width = ReadNumber();
        if (spec.width == -2) {
            widthFromArg = 1;
            spec.width = -1;
        }
        if (Peek() == Ch('.')) {
            ++pos;
            spec.precision = ReadNumber();
            if (spec.precision == -2) {
                precisionFromArg = 1;
                spec.precision = -1;
            } else if (spec.precision < 0) {
                // A point without digits means precision 0, as in printf: "%.f" prints no
                // decimals.
                spec.precision = 0;
            }
        }
        // Size prefixes, Windows and C99 forms.
        const Ch c = Peek();
        if (c == Ch('h')) {
            ++pos;
            spec.size = Size::Short;
            if (Peek() == Ch('h')) {
                ++pos;
                spec.size = Size::Char;
            }
        } else if (c == Ch('l')) {
            ++pos;
            spec.size = Size::Long;
            if (Peek() == Ch('l')) {
                ++pos;
                spec.size = Size::LongLong;
            }
        } else if (c == Ch('w')) {
            ++pos;
            spec.size = Size::Wide;
        } else if (c == Ch('L') || c == Ch('q') || c == Ch('j') || c == Ch('z') || c == Ch('t')) {
            ++pos;
            spec.size = Size::LongLong;
        } else if (c == Ch('I')) {
            ++pos;
            // "I64" means 64 bits and "I32" the default 32. An 'I' followed by anything else is
            // the pointer-sized prefix, 64 bits here, and the characters after it are left for the
            // conversion.
            if (pos + 1 < format.size() && format[pos] == Ch('6') && format[pos + 1] == Ch('4')) {
                pos += 2;
                spec.size = Size::LongLong;
            } else if (pos + 1 < format.size() && format[pos] == Ch('3') && format[pos + 1] == Ch('2')) {
                pos += 2;
                spec.size = Size::Default;
            } else {
                spec.size = Size::LongLong;
            }
        }
        if (AtEnd()) {
            Fail("format ends inside a conversion");
        }
        const Ch conv = format[pos++];
        // Without this test the cast below could turn a wide character into a valid conversion:
        // U+0164 would become 'd' (0x64).
        if (conv > Ch(127)) {
            Fail("unknown format conversion");
        }
        spec.conversion = static_cast<char>(conv);
        return spec;
    }
};

// Hands out the arguments one after the other; `next` is shared by a spec's width, precision and
// value, so the order of the calls decides which is which.
const FormatArg& Take(std::span<const FormatArg> args, size_t& next)
{
    if (next >= args.size()) {
        Fail("too few arguments for format");
    }
    return args[next++];
}

int TakeInt(std::span<const FormatArg> args, size_t& next)
{
    const FormatArg& a = Take(args, next);
    if (a.GetKind() != FormatArg::Kind::Signed && a.GetKind() != FormatArg::Kind::Unsigned) {
        Fail("'*' needs an integer argument");
    }
    return static_cast<int>(a.AsSigned());
}

// Builds the narrow printf conversion for snprintf from the parsed spec.
std::string CSpec(const Spec& spec, const char* length, char conversion)
{
    // A length given in the format is replaced by the caller's, which matches the type actually
    // passed: "%-8.3hd" with "ll" becomes "%-8.3lld". A negative precision is left out, as if none
    // had been given.
    std::string s = "%";
    s.append(spec.flags, static_cast<size_t>(spec.flagCount));
    if (spec.width >= 0) {
        s += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        s += '.';
        s += std::to_string(spec.precision);
    }
    s += length;
    s += conversion;
    return s;
}

template <class... T>
std::string CFormat(const std::string& cspec, T... values)
{
    char small[128];
    ScopedCLocale c;
    // `n` is the full length without the terminator, even when the buffer was too small. 127
    // characters still fit; at 128 the text is formatted again into a string with one extra place
    // for the terminator.
    const int n = std::snprintf(small, sizeof(small), cspec.c_str(), values...);
    if (n < 0) {
        Fail("number conversion failed");
    }
    if (static_cast<size_t>(n) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), cspec.c_str(), values...);
    big.resize(static_cast<size_t>(n));
    return big;
}

// An integer argument cut to the conversion's size ("hh", "h", "ll" or none) and widened again,
// as printf takes it.
long long SizedSigned(const Spec& spec, const FormatArg& arg)
{
    // The cast drops the high bits: 300 under "%hhd" prints 44, and 2^32 + 5 under "%d" prints 5.
    switch (spec.size) {
    case Size::Char: return static_cast<signed char>(arg.AsSigned());
    case Size::Short: return static_cast<short>(arg.AsSigned());
    case Size::LongLong: return static_cast<long long>(arg.AsSigned());
    default: return static_cast<int>(arg.AsSigned());  // "%ld" is 32 bits, as on Windows
    }
}

unsigned long long SizedUnsigned(const Spec& spec, const FormatArg& arg)
{
    switch (spec.size) {
    case Size::Char: return static_cast<unsigned char>(arg.AsUnsigned());
    case Size::Short: return static_cast<unsigned short>(arg.AsUnsigned());
    case Size::LongLong: return static_cast<unsigned long long>(arg.AsUnsigned());
    default: return static_cast<unsigned int>(arg.AsUnsigned());
    }
}

std::string FormatInteger(const Spec& spec, const FormatArg& arg)
{
    if (arg.GetKind() != FormatArg::Kind::Signed && arg.GetKind() != FormatArg::Kind::Unsigned) {
        Fail("integer conversion given a non-integer argument");
    }
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    if (isSigned) {
        // The sized value comes back as long long, so the length passed to snprintf is "ll"
        // whatever the format said.
        return CFormat(CSpec(spec, "ll", spec.conversion), SizedSigned(spec, arg));
    }
    return CFormat(CSpec(spec, "ll", spec.conversion), SizedUnsigned(spec, arg));
}

std::string FormatFloating(const Spec& spec, const FormatArg& arg)
{
    if (arg.GetKind() != FormatArg::Kind::Double) {
        Fail("floating-point conversion given a non-floating argument");
    }
    // The argument is passed as a double, so no length goes into the spec, whatever prefix the
    // format had.
    return CFormat(CSpec(spec, "", spec.conversion), arg.AsDouble());
}

std::string FormatPointer(const Spec& spec, const FormatArg& arg)
{
    // Text arguments are accepted too and print the address of their characters.
    if (arg.GetKind() != FormatArg::Kind::Pointer && arg.GetKind() != FormatArg::Kind::WideText &&
        arg.GetKind() != FormatArg::Kind::NarrowText) {
        Fail("pointer conversion given a non-pointer argument");
    }
    const void* p = arg.GetKind() == FormatArg::Kind::Pointer   ? arg.AsPointer()
                    : arg.GetKind() == FormatArg::Kind::WideText ? static_cast<const void*>(arg.AsWide().data())
                                                                  : static_cast<const void*>(arg.AsNarrow().data());
    // The digits are passed on as a string, where a precision would cut them off. Only the width
    // and the '-' flag are kept, so "%-20p" prints 16 digits and 4 spaces.
    Spec plain = spec;
    plain.precision = -1;
    // Windows prints a pointer as 16 upper-case hex digits on a 64-bit system.
    const std::string digits = CFormat(std::string("%016llX"), static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    plain.flagCount = 0;
    if (spec.leftAlign) {
        plain.flags[plain.flagCount++] = '-';
    }
    return CFormat(CSpec(plain, "", 's'), digits.c_str());
}

// ---- fast paths ----
// std::to_chars is locale-free and writes what printf writes for the plain specs (flags '-' and
// '0', a width, a precision for floating point): no printf format text, no locale switch, no
// temporary string. Anything else takes the snprintf path.

bool PlainFlags(const Spec& spec)
{
    // '+', ' ' and '#' change the number's own characters, which the fast paths do not do, so they
    // need snprintf.
    for (int i = 0; i < spec.flagCount; ++i) {
        if (spec.flags[i] != '-' && spec.flags[i] != '0') {
            return false;
        }
    }
    return true;
}

template <class Str>
void AppendAscii(Str& out, const char* text, size_t n)
{
    out.append(text, text + n);
}

// A number's characters padded to the width: spaces before it, after it (left-aligned), or zeros
// between its sign and its digits.
template <class Str>
void AppendNumberField(Str& out, const Spec& spec, const char* text, size_t n)
{
    using Ch = typename Str::value_type;
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = width > n ? width - n : 0;
    // "-42" under "%06d" has n = 3 and pad = 3; the sign goes first, then three zeros and "42",
    // giving "-00042". Left alignment is tested before zero padding and wins when both are set, as
    // in printf.
    if (pad == 0) {
        AppendAscii(out, text, n);
    } else if (spec.leftAlign) {
        AppendAscii(out, text, n);
        out.append(pad, Ch(' '));
    } else if (spec.zeroPad) {
        const size_t sign = n > 0 && text[0] == '-' ? 1 : 0;
        AppendAscii(out, text, sign);
        out.append(pad, Ch('0'));
        AppendAscii(out, text + sign, n - sign);
    } else {
        out.append(pad, Ch(' '));
        AppendAscii(out, text, n);
    }
}

template <class Str>
bool TryFastInteger(Str& out, const Spec& spec, const FormatArg& arg)
{
    // A precision on an integer sets a minimum number of digits ("%.3d" prints 7 as "007"), which
    // AppendNumberField does not know. A wrong kind also returns false, and FormatInteger then
    // throws.
    if (!PlainFlags(spec) || spec.precision >= 0 ||
        (arg.GetKind() != FormatArg::Kind::Signed && arg.GetKind() != FormatArg::Kind::Unsigned)) {
        return false;
    }
    // The longest result is 22 characters, the octal digits of a 64-bit value, so to_chars cannot
    // run out of room.
    char text[32];
    std::to_chars_result r{};
    if (spec.conversion == 'd' || spec.conversion == 'i') {
        r = std::to_chars(text, text + sizeof text, SizedSigned(spec, arg));
    } else {
        const unsigned long long v = SizedUnsigned(spec, arg);
        const int base = spec.conversion == 'u' ? 10 : spec.conversion == 'o' ? 8 : 16;
        r = std::to_chars(text, text + sizeof text, v, base);
        // to_chars writes lower-case digits only, so 'X' raises them afterwards.
        if (spec.conversion == 'X') {
            for (char* c = text; c != r.ptr; ++c) {
                if (*c >= 'a' && *c <= 'f') {
                    *c = static_cast<char>(*c - 'a' + 'A');
                }
            }
        }
    }
    AppendNumberField(out, spec, text, static_cast<size_t>(r.ptr - text));
    return true;
}

template <class Str>
bool TryFastFloating(Str& out, const Spec& spec, const FormatArg& arg)
{
    // Infinity and NaN go to snprintf because printf pads them with spaces even under the '0'
    // flag, where AppendNumberField would insert zeros.
    if (!PlainFlags(spec) || arg.GetKind() != FormatArg::Kind::Double || !std::isfinite(arg.AsDouble()) ||
        spec.precision > 60) {
        return false;
    }
    std::chars_format form;
    switch (spec.conversion) {
    case 'f': form = std::chars_format::fixed; break;
    case 'e': form = std::chars_format::scientific; break;
    case 'g': form = std::chars_format::general; break;
    // The upper-case forms and hexadecimal floating point are left to snprintf.
    default: return false;
    }
    char text[128];
    // Six is printf's default precision. It has to be passed, since to_chars without one writes
    // the shortest digits that read back to the same value.
    const int precision = spec.precision >= 0 ? spec.precision : 6;
    // A value whose digits do not fit (fixed notation of 1e200) takes the snprintf path.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, arg.AsDouble(), form, precision);
    // Nothing has been appended yet, so the caller can format the same argument again through
    // snprintf.
    if (r.ec != std::errc()) {
        return false;
    }
    AppendNumberField(out, spec, text, static_cast<size_t>(r.ptr - text));
    return true;
}

// Pads `text` (already cut to precision) to the spec's width.
template <class Str>
void AppendPadded(Str& out, const Str& text, const Spec& spec, size_t length)
{
    using Ch = typename Str::value_type;
    // `length` is counted in characters by the caller and can be less than text.size() for UTF-8.
    // Text is padded with spaces even when the '0' flag is set.
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = width > length ? width - length : 0;
    if (!spec.leftAlign) {
        out.append(pad, Ch(' '));
    }
    out += text;
    if (spec.leftAlign) {
        out.append(pad, Ch(' '));
    }
}

void AppendNumber(std::wstring& out, const std::string& ascii)
{
    for (char c : ascii) {
        // Each char becomes one wide character; going through unsigned char keeps a negative char
        // from being sign-extended.
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
}

void AppendNumber(std::string& out, const std::string& ascii) { out += ascii; }

void AppendText(std::wstring& out, const Spec& spec, const FormatArg& arg)
{
    // Declared outside the branch because `text` may point into it until the end of the function.
    std::wstring converted;
    std::wstring_view text;
    if (arg.IsNullText()) {
        text = L"(null)";
    } else if (arg.GetKind() == FormatArg::Kind::WideText) {
        text = arg.AsWide();
    } else {
        converted = Utf8ToWide(arg.AsNarrow());
        text = converted;
    }
    // Precision and width both count wide characters here, after the conversion from UTF-8.
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
        text = text.substr(0, static_cast<size_t>(spec.precision));
    }
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = width > text.size() ? width - text.size() : 0;
    if (!spec.leftAlign) {
        out.append(pad, L' ');
    }
    out.append(text);
    if (spec.leftAlign) {
        out.append(pad, L' ');
    }
}

void AppendText(std::string& out, const Spec& spec, const FormatArg& arg)
{
    std::string text;
    // The width is measured in `chars`, not in the bytes of the result. A wide "é" under "%5s" is
    // one character in two UTF-8 bytes and gets 4 spaces.
    size_t chars = 0;
    if (arg.IsNullText()) {
        text = "(null)";
        chars = text.size();
    } else if (arg.GetKind() == FormatArg::Kind::NarrowText) {
        text.assign(arg.AsNarrow());
        if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
            text.resize(static_cast<size_t>(spec.precision));
        }
        chars = text.size();
    } else {
        std::wstring_view w = arg.AsWide();
        // Cut before the conversion, so the precision counts wide characters and cannot split a
        // UTF-8 sequence.
        if (spec.precision >= 0 && w.size() > static_cast<size_t>(spec.precision)) {
            w = w.substr(0, static_cast<size_t>(spec.precision));
        }
        text = WideToUtf8(w);
        chars = w.size();
    }
    AppendPadded(out, text, spec, chars);
}

void AppendChar(std::wstring& out, const Spec& spec, char32_t c)
{
    AppendPadded(out, std::wstring(1, static_cast<wchar_t>(c)), spec, 1);
}

void AppendChar(std::string& out, const Spec& spec, char32_t c)
{
    const wchar_t w = static_cast<wchar_t>(c);
    // The character may take several UTF-8 bytes but counts as one for the width.
    AppendPadded(out, WideToUtf8(std::wstring_view(&w, 1)), spec, 1);
}

template <class Str>
void FormatAppendImpl(Str& out, std::basic_string_view<typename Str::value_type> format,
                      std::span<const FormatArg> args)
{
    using Ch = typename Str::value_type;
    // Each round copies the text up to the next '%' and then handles one conversion. Output goes
    // straight into `out`, so when a FormatError is thrown the part already written stays there.
    // Arguments left over at the end are ignored.
    Parser<Ch> parser{format, 0};
    size_t next = 0;
    // One allocation for a usual line: the format's text and some characters per argument.
    out.reserve(out.size() + format.size() + 16 * args.size());
    while (!parser.AtEnd()) {
        const size_t start = parser.pos;
        while (!parser.AtEnd() && parser.Peek() != Ch('%')) {
            ++parser.pos;
        }
        out.append(format.data() + start, parser.pos - start);
        if (parser.AtEnd()) {
            break;
        }
        ++parser.pos;  // the '%'
        // "%%" is settled before ReadSpec and takes no argument. A single '%' at the very end
        // reaches ReadSpec, which throws.
        if (parser.Peek() == Ch('%')) {
            ++parser.pos;
            out.push_back(Ch('%'));
            continue;
        }
        int widthFromArg = 0;
        int precisionFromArg = 0;
        Spec spec = parser.ReadSpec(widthFromArg, precisionFromArg);
        // The arguments are taken in printf's order: width, precision, then the value. "%*.*f"
        // with 8, 2 and 3.14159 prints "    3.14".
        if (widthFromArg != 0) {
            spec.width = TakeInt(args, next);
            // A negative width argument means left alignment: "%*d" with -6 and 42 prints "42" and
            // four spaces. The '-' is put into the flags as well, because the snprintf path reads
            // those and not leftAlign.
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.flags[spec.flagCount < 5 ? spec.flagCount++ : 4] = '-';
                spec.width = -spec.width;
            }
        }
        if (precisionFromArg != 0) {
            // A negative value here counts as no precision, since later steps test for >= 0.
            spec.precision = TakeInt(args, next);
        }
        switch (spec.conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
            const FormatArg& arg = Take(args, next);
            // The fast path appends nothing when it declines, so the slow one can start from the
            // same spec and argument.
            if (!TryFastInteger(out, spec, arg)) {
                AppendNumber(out, FormatInteger(spec, arg));
            }
            break;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            const FormatArg& arg = Take(args, next);
            if (!TryFastFloating(out, spec, arg)) {
                AppendNumber(out, FormatFloating(spec, arg));
            }
            break;
        }
        case 'p':
            AppendNumber(out, FormatPointer(spec, Take(args, next)));
            break;
        case 's': case 'S': {
            const FormatArg& arg = Take(args, next);
            // The argument's own kind decides how its text is read, so "%s", "%S", "%ls" and "%hs"
            // behave alike.
            if (arg.GetKind() != FormatArg::Kind::WideText && arg.GetKind() != FormatArg::Kind::NarrowText) {
                Fail("text conversion given a non-text argument");
            }
            AppendText(out, spec, arg);
            break;
        }
        case 'c': case 'C': {
            const FormatArg& arg = Take(args, next);
            if (arg.GetKind() != FormatArg::Kind::Signed && arg.GetKind() != FormatArg::Kind::Unsigned) {
                Fail("character conversion given a non-integer argument");
            }
            // The mask keeps 21 bits, enough for the highest code point, U+10FFFF.
            AppendChar(out, spec, static_cast<char32_t>(arg.AsUnsigned() & 0x1FFFFF));
            break;
        }
        // In printf %n writes through a pointer argument, so it is refused by name.
        case 'n':
            Fail("the %n conversion is not supported");
        default:
            Fail("unknown format conversion");
        }
    }
}

}  // namespace

bool FormatArg::IsNullText() const
{
    // Only the text kinds count; a null argument of the pointer kind prints as zeros through "%p".
    return (m_kind == Kind::WideText && m_value.w.p == nullptr) ||
           (m_kind == Kind::NarrowText && m_value.s.p == nullptr);
}

void FormatArg::SetWide(const wchar_t* v)
{
    // The length is measured once, here. A null pointer is kept as null with length 0, because
    // wcslen must not be given one and IsNullText looks for it later.
    m_value.w = {v, v == nullptr ? 0 : std::wcslen(v)};
}

void FormatArg::SetNarrow(const char* v)
{
    m_value.s = {v, v == nullptr ? 0 : std::strlen(v)};
}

void FormatAppend(std::wstring& out, std::wstring_view format, std::span<const FormatArg> args)
{
    FormatAppendImpl(out, format, args);
}

void FormatAppend(std::string& out, std::string_view format, std::span<const FormatArg> args)
{
    FormatAppendImpl(out, format, args);
}

// Writes one letter for each argument the format takes, so formats that take the same kinds in the
// same order give equal strings. "%*d %s" gives "iis", and "100%%" gives an empty signature. A
// format that cannot be parsed, or that has an unknown conversion, gives nullopt, which is
// different from that empty string.
std::optional<std::string> FormatSignature(std::wstring_view format)
{
    Parser<wchar_t> parser{format, 0};
    std::string signature;
    try {
        while (!parser.AtEnd()) {
            if (parser.Peek() != L'%') {
                ++parser.pos;
                continue;
            }
            ++parser.pos;
            if (parser.Peek() == L'%') {
                ++parser.pos;
                continue;
            }
            int widthFromArg = 0;
            int precisionFromArg = 0;
            const Spec spec = parser.ReadSpec(widthFromArg, precisionFromArg);
            // A '*' takes an integer before the value itself, so "%.*f" becomes "if" and "%*.*f"
            // becomes "iif".
            signature.append(static_cast<size_t>(widthFromArg + precisionFromArg), 'i');
            switch (spec.conversion) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': signature += 'i'; break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': signature += 'f'; break;
            case 'p': signature += 'p'; break;
            case 's': case 'S': signature += 's'; break;
            case 'c': case 'C': signature += 'c'; break;
            // Includes 'n', which formatting refuses as well.
            default: return std::nullopt;
            }
        }
    } catch (const FormatError&) {
        return std::nullopt;
    }
    return signature;
}

}  // namespace platform
