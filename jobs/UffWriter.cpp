/*
 * Builds fixed-column text lines and supplies the words and codes that go into them. A file goes
 * through Open, then BeginLine, field calls and EndLine for each line, then Finish. Fields are
 * placed in m_line at m_column, EndLine moves the line to m_pending, and FlushPending passes that
 * on in large pieces. The first failure stays in error, which turns later lines into no-ops until
 * Finish reports it. The free functions below translate measurement settings, time stamps and
 * units into header texts.
 */
#include "jobs/UffWriter.hpp"

#include "platform/Clock.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace k6120 {

namespace {

// Lines collected before they go to the file in one write.
constexpr std::size_t UFF_FLUSH_SIZE = 1 << 20;

}  // namespace

bool UffWriter::Open(const std::wstring& path)
{
    // Close runs before error is cleared, so a failure while closing the earlier file cannot stick
    // to the new one. Lines still pending from that file are dropped, not written.
    Close();
    m_pending.clear();
    // A new file starts without the error of an earlier one.
    error = 0;
    return OpenWrite(path);
}

bool UffWriter::Finish()
{
    FlushPending();
    // Taken before Close and tested again after it, so a failure in either the last write or the
    // closing makes the result false.
    const bool ok = error == 0;
    Close();
    return ok && error == 0;
}

void UffWriter::BeginLine()
{
    // Blanks replace the previous line's characters, so a column that no field fills is sent as a
    // blank.
    std::memset(m_line, ' ', sizeof m_line);
    m_column = 0;
}

// A field that does not fit is cut at the line width: with 3 columns left, a field of 10
// characters keeps its first 3. Relies on m_column not being beyond LINE_WIDTH.
void UffWriter::Put(std::string_view field)
{
    const std::size_t room = static_cast<std::size_t>(LINE_WIDTH - m_column);
    const std::size_t n = std::min(room, field.size());
    std::memcpy(m_line + m_column, field.data(), n);
    m_column += static_cast<int>(n);
}

// The width is a minimum: 42 in width 5 gets three leading blanks, while 123456 takes six columns
// and shifts the fields after it. The width must stay below the size of the local array.
void UffWriter::Int(long long value, int width)
{
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%*lld", width, value);
    Put(std::string_view(text, static_cast<std::size_t>(std::max(n, 0))));
}

void UffWriter::Real(double value)
{
    char text[48];
    // Yields 13 characters: 0.5 becomes "5.00000E-01" with two blanks in front, which also keep
    // neighbouring numbers apart.
    const int n = std::snprintf(text, sizeof text, "%13.5E", value);
    Put(std::string_view(text, static_cast<std::size_t>(std::max(n, 0))));
}

// Left-aligned, padded or cut to exactly the width: "Time" in 20 columns is followed by 16 blanks,
// so the next field starts at its fixed place.
void UffWriter::Text(std::string_view text, int width)
{
    std::string field(static_cast<std::size_t>(width), ' ');
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
    Put(field);
}

void UffWriter::Raw(std::string_view text) { Put(text); }

void UffWriter::EndLine()
{
    // After a failure lines are dropped, so the pending text does not grow for a file that is
    // already lost.
    if (error != 0) {
        return;
    }
    // Takes the line up to the current column: padding written by Text is kept, while the unused
    // rest of the line is not sent.
    m_pending.append(m_line, static_cast<std::size_t>(m_column));
    m_pending += "\r\n";
    if (m_pending.size() >= UFF_FLUSH_SIZE) {
        FlushPending();
    }
}

void UffWriter::FlushPending()
{
    if (error == 0 && !m_pending.empty()) {
        Write(m_pending.data(), static_cast<std::uint32_t>(m_pending.size()));
    }
    // Emptied after a failure as well; the error code is what remains of it.
    m_pending.clear();
}

namespace {

std::string Fmt(const char* format, auto... args)
{
    char text[160];
    const int n = std::snprintf(text, sizeof text, format, args...);
    // snprintf returns the length it wanted, not the length it stored. A result of 200 is cut to
    // the 159 characters present, and a negative one gives an empty string.
    return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

const char* ValueKindName(const DataCellTypeParam& s)
{
    const DetectTypes* kind = s.GetDetectTypeConst();
    static const char* const names[] = {"RMS", "0-P", "P-P", "CREST", "KURTOSIS"};
    // The table is indexed by the detector's value, so its order must follow the DetectTypes
    // numbering. A missing or unknown detector gives an empty name.
    if (kind == nullptr || *kind < 0 || *kind >= 5) {
        return "";
    }
    return names[*kind];
}

int Ch(const DataCellTypeParam& s, int index)
{
    const std::uint8_t* channel = index == 0 ? s.GetChannelConst() : s.GetChannel2Const();
    // Channels are stored from 0 and printed from 1, which leaves 0 to mean that no channel is
    // set.
    return channel != nullptr ? *channel + 1 : 0;
}

double Fmin(const DataCellTypeParam& s)
{
    const float* f = s.GetFminConst();
    return f != nullptr ? *f : 0.0;
}

double Fmax(const DataCellTypeParam& s)
{
    const float* f = s.GetFmaxConst();
    return f != nullptr ? *f : 0.0;
}

// A full spectrum takes precedence over zoom. With withFull false the full form is left out, and a
// zoomed setting is then written as zoom.
std::string SpectrumLine(const DataCellTypeParam& s, bool withFull)
{
    const bool zoom = s.IsZoom();
    const bool full = withFull && s.IsFullSpectrum();
    if (zoom && !full) {
        const double start = s.GetFrequencyOffset();
        // In zoom, Fmax is the width of the band: an offset of 1000 with Fmax 200 prints
        // "B:1000-1200Hz".
        return Fmt("SPECTRUM ch:%d B:%g-%gHz", Ch(s, 0), start, start + Fmax(s));
    }
    if (full) {
        return Fmt("FULL SPECTRUM ch:%d, %d B:%g-%gHz", Ch(s, 0), Ch(s, 1), Fmin(s), Fmax(s));
    }
    return Fmt("SPECTRUM ch:%d B:%g-%gHz", Ch(s, 0), Fmin(s), Fmax(s));
}

}  // namespace

// Settings that are absent print as 0. The result can be empty for an unlisted kind, which
// WriteOutput sends as a blank line.
std::string UffIdLine(const DataCellTypeParam& s, unsigned output)
{
    const int c1 = Ch(s, 0);
    const int c2 = Ch(s, 1);
    switch (s.GetEffectiveKind()) {
    case DATA_TYPE_WIDEBAND:
        return Fmt("%s ch:%d B:%g-%gHz", ValueKindName(s), c1, Fmin(s), Fmax(s));
    case DATA_TYPE_TIME:
        return Fmt("TIME WAVEFORM ch:%d B:%g-%gHz", c1, Fmin(s), Fmax(s));
    case DATA_TYPE_ORBIT:
        return Fmt("ORBIT ch:%d,%d B:%gHz", c1, c2, Fmax(s));
    case DATA_TYPE_SPEC:
        return SpectrumLine(s, true);
    case DATA_TYPE_SPEED:
        return "SPEED";
    case DATA_TYPE_TOLVEK_TIME: {
        const float* fs = s.GetFsTolvekConst();
        return Fmt("TOLVEK ch:%d FSC:%gHz", c1, fs != nullptr ? static_cast<double>(*fs) : 0.0);
    }
    case DATA_TYPE_ORDERS:
        return Fmt("ORDA ch:%d", c1);
    case DATA_TYPE_APS:
        return Fmt("APS ch:%d", c1);
    case DATA_TYPE_FRESP:
        // The output number has to mean the same as in KindOf: 1 is the coherence file.
        return Fmt(output == 1 ? "COHERENCE ch:%d,%d B:%gHz" : "FRF ch:%d,%d B:%gHz", c1, c2, Fmax(s));
    case DATA_TYPE_DEMOD_WIDEBAND:
        return Fmt("DEMOD %s ch:%d B:%g-%gHz", ValueKindName(s), c1, Fmin(s), Fmax(s));
    case DATA_TYPE_DEMOD_SPEC:
        return Fmt("DEMOD SPECTRUM ch:%d B:%g-%gHz", c1, Fmin(s), Fmax(s));
    case DATA_TYPE_DEMOD_TIME:
        return Fmt("DEMOD TIME WAVEFORM ch:%d B:%g-%gHz", c1, Fmin(s), Fmax(s));
    case DATA_TYPE_DC:
        return Fmt("DC ch:%d", c1);
    case DATA_TYPE_CENTER_LINE:
        return Fmt("CENTERLINE ch:%d,%d", c1, c2);
    case DATA_TYPE_SMAX:
        return Fmt("SMAX ch:%d,%d B:%gHz", c1, c2, Fmax(s));
    case DATA_TYPE_BINARY_INPUT:
        return Fmt("BINARY ch:%d", c1);
    case DATA_TYPE_OCTAVE_SPECTRUM: {
        const OctResolutions* r = s.GetOctResolutionConst();
        // Codes 1, 2 and 3 print 1/3, 1/12 and 1/24; a missing or other code prints 1/1.
        const int n = r == nullptr ? 1 : *r == 1 ? 3 : *r == 2 ? 12 : *r == 3 ? 24 : 1;
        return Fmt("OCTAVE ANALYSIS 1/%d ch:%d", n, c1);
    }
    case DATA_TYPE_SOUND_LEVEL:
        return Fmt("SOUND LEVEL ch:%d", c1);
    case DATA_TYPE_EQ_SOUND_LEVEL:
        return Fmt("EQUIVALENT SOUND LEVEL ch:%d", c1);
    case DATA_TYPE_CEPSTRUM:
        return Fmt("SPECTRUM ch:%d B:%g-%gHz", c1, Fmin(s), Fmax(s));
    case DATA_TYPE_FILTERED_ORBIT:
        return Fmt("FILTERED ORBIT ch:%d,%d", c1, c2);
    case DATA_TYPE_ORDER_SPECTRUM:
        return Fmt("ORDER SPECTRUM ch:%d", c1);
    case DATA_TYPE_COMPLEX_SMAX:
        return Fmt("COMPLEX SMAX ch:%d,%d B:%gHz", c1, c2, Fmax(s));
    case 53:
        return Fmt("VFD BEARING ch:%d B:%g-%gHz", c1, Fmin(s), Fmax(s));
    case 54:
        return SpectrumLine(s, false);
    default:
        return {};
    }
}

std::string UffDateText(std::uint64_t timeStamp)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const platform::SystemTime t = platform::FileTimeToSystemTime(platform::FileTime{timeStamp});
    // The check keeps the index inside the table when the converted month is out of range.
    const char* month = t.wMonth >= 1 && t.wMonth <= 12 ? months[t.wMonth - 1] : "Jan";
    // DD-MMM-YY: the form the format's readers take (year first read back as another date).
    return Fmt("%02d-%s-%02d %02d:%02d:%02d", static_cast<int>(t.wDay), month, t.wYear % 100,
               static_cast<int>(t.wHour), static_cast<int>(t.wMinute), static_cast<int>(t.wSecond));
}

// The response flag matters for force alone, which has one code on the output side of a response
// (9) and another elsewhere (13). Quantities without a code of their own share 1 with unitless
// data.
int UffDataType(const Unit& unit, bool response)
{
    if (unit.IsNone()) {
        return 1;
    }
    switch (unit.GetQuantity()) {
    case QUANTITY_LENGTH:
        return 8;
    case QUANTITY_VELOCITY:
        return 11;
    case QUANTITY_ACCELERATION:
        return 12;
    case QUANTITY_TEMPERATURE:
        return 5;
    case QUANTITY_FREQUENCY:
    case QUANTITY_REVOLUTIONS_RATE:
        return 19;
    case QUANTITY_MASS:
        return 16;
    case QUANTITY_TIME:
        return 17;
    case QUANTITY_PRESSURE:
        return 15;
    case QUANTITY_FORCE:
        return response ? 9 : 13;
    default:
        return 1;
    }
}

std::string UffUnitText(const Unit& unit)
{
    if (unit.IsNone()) {
        return {};
    }
    if (unit.IsUser()) {
        // A user-defined unit goes out as its stored bytes, with no prefix added.
        return std::string(unit.GetUserBytes());
    }
    std::string text;
    const char letter = GetPrefixLetter(unit.GetPrefix());
    // A blank or a zero means no prefix; otherwise the letter goes directly before the symbol, as
    // in "mV".
    if (letter != ' ' && letter != 0) {
        text += letter;
    }
    const char* symbol = GetUnitInfo(unit).ascii;
    if (symbol != nullptr) {
        text += symbol;
    }
    return text;
}

}  // namespace k6120
