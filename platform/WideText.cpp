/*
 * Converts between wide text and UTF-8, UTF-16 and the Windows or ISO code pages. A wide character
 * holds a whole code point here, so surrogate pairs exist only on the UTF-16 side. The Unicode
 * forms are converted by hand and replace bad input with U+FFFD; code pages go through iconv with
 * UTF-8 as the middle step. DecodeTextFile picks among these paths by looking at the bytes. Shared
 * state is the process-wide ANSI page, while iconv descriptors belong to a thread.
 */
#include "platform/WideText.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Surrogates and values above U+10FFFF are replaced first, so the output is well-formed UTF-8.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || IsSurrogate(c)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at `i`; returns the code point or U+FFFD and advances `i`
// past the sequence (one byte for an invalid lead or a truncated/overlong sequence).
char32_t DecodeUtf8At(std::string_view s, size_t& i, bool& valid)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // `minimum` is the smallest code point that needs this length. It exposes overlong forms: C0
    // 80 decodes to 0, which is below 0x80.
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1; c = b0 & 0x1F; minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2; c = b0 & 0x0F; minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3; c = b0 & 0x07; minimum = 0x10000;
    } else {
        ++i;
        valid = false;
        return kReplacement;
    }
    // i + extra is the index of the sequence's last byte; the check keeps the loop below inside
    // the text.
    if (i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        valid = false;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Moves past the lead byte only, so the byte that broke the sequence is decoded by
            // itself: C3 41 gives U+FFFD and then "A".
            ++i;
            valid = false;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || IsSurrogate(c)) {
        ++i;
        valid = false;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

// Relaxed access is enough, since no other data is published together with this number.
std::atomic<int> g_ansiCodePage{CP_WINDOWS_1252};

// An empty result means that the page is not supported; SetAnsiCodePage and both code page
// conversions rely on that.
std::string IconvName(int codePage)
{
    switch (codePage) {
    case CP_UTF8: return "UTF-8";
    // With the byte order in the name, iconv neither expects nor writes a byte order mark.
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 20866: return "KOI8-R";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: break;
    }
    if (codePage >= 1250 && codePage <= 1258) {
        return "CP" + std::to_string(codePage);
    }
    if (codePage == 437 || codePage == 850 || codePage == 852 || codePage == 866 || codePage == 874) {
        return "CP" + std::to_string(codePage);
    }
    return {};
}

// Turns the placeholder pages into the ANSI page set at the time of the call; other numbers pass
// through.
int ResolvePage(int codePage)
{
    return (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1 || codePage == 2)
               ? AnsiCodePage()
               : codePage;
}

// The iconv descriptors of a thread, one per direction, opened at first use and closed with the
// thread: opening one loads the conversion's tables, which costs more than converting a whole
// configuration file.
class IconvDescriptors {
public:
    IconvDescriptors() = default;
    ~IconvDescriptors()
    {
        for (const auto& [direction, cd] : m_open) {
            iconv_close(cd);
        }
    }
    // A copy would close the same descriptors a second time in its destructor.
    IconvDescriptors(const IconvDescriptors&) = delete;
    IconvDescriptors& operator=(const IconvDescriptors&) = delete;

    // In its initial state; (iconv_t)-1 when iconv knows no such conversion.
    iconv_t Get(const char* to, const char* from)
    {
        // The line feed keeps the two names apart, so different pairs cannot form the same key.
        const std::string direction = std::string(to) + '\n' + from;
        auto it = m_open.find(direction);
        if (it == m_open.end()) {
            const iconv_t cd = iconv_open(to, from);
            // Failures are not stored, so an unknown pair is tried again at each call.
            if (cd == reinterpret_cast<iconv_t>(-1)) {
                return cd;
            }
            it = m_open.emplace(direction, cd).first;
        }
        // Clears any shift state that the previous conversion left, perhaps after stopping
        // halfway.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::map<std::string, iconv_t> m_open;
};

iconv_t OpenIconv(const char* to, const char* from)
{
    // A descriptor carries conversion state and must not be used by two threads at once; one set
    // per thread needs no lock. Callers must not close what they get, as the set keeps it.
    thread_local IconvDescriptors descriptors;
    return descriptors.Get(to, from);
}

// Runs iconv over the whole input; nullopt when the conversion is unknown or fails.
std::optional<std::string> RunIconv(const char* to, const char* from, std::string_view input, bool replaceInvalid)
{
    iconv_t cd = OpenIconv(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    // A generous first guess, 56 bytes for 10 bytes of input; the E2BIG branch covers whatever
    // needs more.
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        // iconv moves both pointers and both counts even when it fails, so the next call resumes
        // where this one stopped.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // resize may move the string's memory, so the position is kept as an offset and
                // the pointer rebuilt from it.
                const size_t used = static_cast<size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            if (errno == EILSEQ && replaceInvalid && inLeft > 0) {
                // Undecodable byte: U+FFFD in its place, as the Windows conversion does without strict flags.
                static const char kReplacementUtf8[] = "\xEF\xBF\xBD";
                // The replacement is copied without iconv's own bounds check, so room for its
                // three bytes must be made first.
                if (outLeft < 3) {
                    const size_t used = static_cast<size_t>(outPtr - out.data());
                    out.resize(out.size() * 2 + 3);
                    outPtr = out.data() + used;
                    outLeft = out.size() - used;
                }
                std::memcpy(outPtr, kReplacementUtf8, 3);
                outPtr += 3;
                outLeft -= 3;
                // Skips exactly one input byte, so decoding resumes at the next one. A bad byte
                // between "a" and "b" gives five bytes: a, EF BF BD, b.
                ++in;
                --inLeft;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            ok = false;
            break;
        }
    }
    if (!ok) {
        return std::nullopt;
    }
    // Cuts the unused rest of the buffer.
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    // Each decoded character uses up at least one byte, so the byte count is an upper bound.
    out.reserve(utf8.size());
    size_t i = 0;
    bool valid = true;
    while (i < utf8.size()) {
        out.push_back(static_cast<wchar_t>(DecodeUtf8At(utf8, i, valid)));
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    bool valid = true;
    while (i < bytes.size()) {
        DecodeUtf8At(bytes, i, valid);
        // Must be checked after each character, because the next decode sets `valid` to true
        // again.
        if (!valid) {
            return false;
        }
    }
    return true;
}

std::string WideToUtf8(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        // Each wide character stands alone: a surrogate pair stored as two of them becomes two
        // U+FFFD, not one character.
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || IsSurrogate(c)) {
            c = kReplacement;
        }
        if (c >= 0x10000) {
            // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, whose upper
            // ten bits are 0x3D and lower ten 0x200, giving D83D DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

namespace {

// UTF-16 units (`unit(i)` the i-th of `count`) as wide characters: a pair of surrogates is one
// character, a lone surrogate U+FFFD. Written into place: a text of a language file has some
// hundred thousand units.
template <class UnitAt>
std::wstring DecodeUtf16(std::size_t count, UnitAt unit)
{
    // A unit yields at most one character, so `count` is enough room and the writes need no bounds
    // check.
    std::wstring out(count, L'\0');
    wchar_t* next = out.data();
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end gets 0 as its partner, which is no low surrogate,
            // so nothing is read past the end.
            const char16_t low = i + 1 < count ? unit(i + 1) : char16_t{0};
            if (low >= 0xDC00 && low <= 0xDFFF) {
                *next++ = static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                               (static_cast<char32_t>(low) - 0xDC00));
                // Only a matching low unit is consumed. After a lone high one the next unit is
                // decoded by itself: D800 0041 gives U+FFFD and "A".
                ++i;
            } else {
                *next++ = static_cast<wchar_t>(kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            *next++ = static_cast<wchar_t>(kReplacement);
        } else {
            *next++ = static_cast<wchar_t>(u);
        }
    }
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
}

}  // namespace

std::wstring Utf16ToWide(std::u16string_view utf16)
{
    return DecodeUtf16(utf16.size(), [utf16](size_t i) { return utf16[i]; });
}

// Writes the low byte of each unit first, whatever the machine's own order: U+20AC with the mark
// gives FF FE AC 20.
std::vector<std::uint8_t> WideToUtf16LeBytes(std::wstring_view wide, bool withBom)
{
    const std::u16string units = WideToUtf16(wide);
    const std::size_t bom = withBom ? 2 : 0;
    std::vector<std::uint8_t> out(bom + units.size() * 2);
    if (withBom) {
        out[0] = 0xFF;
        out[1] = 0xFE;
    }
    std::uint8_t* next = out.data() + bom;
    for (const char16_t u : units) {
        *next++ = static_cast<std::uint8_t>(u & 0xFF);
        *next++ = static_cast<std::uint8_t>(u >> 8);
    }
    return out;
}

std::wstring Utf16BytesToWide(std::span<const std::uint8_t> bytes, bool bigEndian)
{
    const std::uint8_t* data = bytes.data();
    // Half the byte count is the number of units, so an odd last byte is not read.
    return DecodeUtf16(bytes.size() / 2, [data, bigEndian](size_t i) {
        const unsigned first = data[2 * i];
        const unsigned second = data[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
    });
}

// Marks are tested first, then strict UTF-8, and the ANSI page comes last because nearly any bytes
// can be read as a code page. The mark itself is not part of the returned text. Plain ASCII and an
// empty file report Utf8.
std::wstring DecodeTextFile(std::span<const std::uint8_t> bytes, TextEncoding* detected)
{
    auto report = [&](TextEncoding e) {
        if (detected != nullptr) {
            *detected = e;
        }
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        report(TextEncoding::Utf16Le);
        return Utf16BytesToWide(bytes.subspan(2), false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        report(TextEncoding::Utf16Be);
        return Utf16BytesToWide(bytes.subspan(2), true);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Must precede the general UTF-8 test, which would accept the mark too and leave U+FEFF at the
    // start of the text.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        report(TextEncoding::Utf8Bom);
        return Utf8ToWide(text.substr(3));
    }
    if (IsValidUtf8(text)) {
        report(TextEncoding::Utf8);
        return Utf8ToWide(text);
    }
    report(TextEncoding::Ansi);
    if (auto wide = CodePageToWide(text, CP_ACP)) {
        return *wide;
    }
    // Reached when the code page conversion gives nothing; the caller still gets text, with U+FFFD
    // for bad bytes, and Ansi stays reported.
    return Utf8ToWide(text);
}

int AnsiCodePage() { return g_ansiCodePage.load(std::memory_order_relaxed); }

void SetAnsiCodePage(int codePage)
{
    // An unsupported page leaves the current one in force. CP_ACP is turned down because it stands
    // for the stored page itself.
    if (!IconvName(codePage).empty() && codePage != CP_ACP) {
        g_ansiCodePage.store(codePage, std::memory_order_relaxed);
    }
}

std::optional<std::wstring> CodePageToWide(std::string_view bytes, int codePage)
{
    const int page = ResolvePage(codePage);
    if (page == CP_UTF8) {
        return Utf8ToWide(bytes);
    }
    const std::string name = IconvName(page);
    if (name.empty()) {
        return std::nullopt;
    }
    // Undecodable bytes are replaced here, so they alone do not make the result nullopt.
    auto utf8 = RunIconv("UTF-8", name.c_str(), bytes, true);
    if (!utf8) {
        return std::nullopt;
    }
    return Utf8ToWide(*utf8);
}

std::optional<std::string> WideToCodePage(std::wstring_view wide, int codePage)
{
    const int page = ResolvePage(codePage);
    if (page == CP_UTF8) {
        return WideToUtf8(wide);
    }
    const std::string name = IconvName(page);
    if (name.empty()) {
        return std::nullopt;
    }
    // Characters the page lacks become "?", as the Windows conversion does without a default character.
    iconv_t cd = OpenIconv(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Passing through WideToUtf8 guarantees iconv well-formed input, on which the length
    // calculation below depends.
    std::string utf8 = WideToUtf8(wide);
    std::string out(utf8.size() + 16, '\0');
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // Success means that the whole input was consumed, so there is nothing left to loop for.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
            break;
        }
        const size_t used = static_cast<size_t>(outPtr - out.data());
        // Also grows when the buffer is exactly full, so that the "?" written below has its byte.
        if (errno == E2BIG || outLeft < 1) {
            out.resize(out.size() * 2 + 16);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // The character the page lacks (or any that iconv refuses), whole: "?" in its place.
        const auto lead = static_cast<unsigned char>(*in);
        // The lead byte tells the length, so one character gives one "?": U+20AC, which ISO-8859-1
        // lacks, skips all three bytes E2 82 AC.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const size_t skip = std::min(length, inLeft);
        in += skip;
        inLeft -= skip;
        *outPtr++ = '?';
        --outLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

// Changes A to Z only, independent of the locale; accented letters pass unchanged.
wchar_t AsciiToLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }
wchar_t AsciiToUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b)
{
    // Equal lengths are also what makes indexing `b` by the positions of `a` valid below.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
