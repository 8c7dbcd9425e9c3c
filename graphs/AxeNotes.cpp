/*
 * Gives the position and text of the abscissa points of a data buffer. CreateAxeNotes picks the
 * class from xKind: equal steps from a start, a table of band centres, or order numbers. The first
 * two format their text from Value, the orders straight from the index.
 */
#include "graphs/AxeNotes.hpp"

#include "graphs/Axe.hpp"
#include "graphs/SignalWindow.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"

namespace k6120 {

AxeNotesCommon::AxeNotesCommon(std::uint32_t count, std::wstring symbol, std::wstring unit, double start, double step)
    : AxeNotes(count, std::move(symbol), std::move(unit)), m_start(start), m_step(step)
{
}

double AxeNotesCommon::Value(std::uint32_t i) const
{
    return i * m_step + m_start;
}

std::wstring AxeNotesCommon::Text(std::uint32_t i) const
{
    return FormatNumber(Value(i), 6);
}

// The base is initialised before the members, so the count is read before the vector is moved into
// m_centres.
AxeNotesOctave::AxeNotesOctave(std::wstring symbol, std::wstring unit, int bandsPerOctave, std::vector<double> centres)
    : AxeNotes(static_cast<std::uint32_t>(centres.size()), std::move(symbol), std::move(unit)),
      m_bandsPerOctave(bandsPerOctave), m_centres(std::move(centres))
{
}

double AxeNotesOctave::Value(std::uint32_t i) const
{
    return i < m_centres.size() ? m_centres[i] : 0.0;
}

std::wstring AxeNotesOctave::Text(std::uint32_t i) const
{
    return OctaveLabelText(Value(i), m_bandsPerOctave);
}

AxeNotesOrda::AxeNotesOrda(std::uint32_t count, std::wstring symbol, std::wstring unit, bool includeFirst)
    : AxeNotes(count, std::move(symbol), std::move(unit)), m_includeFirst(includeFirst)
{
}

bool AxeNotesOrda::IsValid(std::uint32_t i) const
{
    // A left-out point 0 is still included in count, so index and order number stay equal.
    return i < count && (i != 0 || m_includeFirst);
}

double AxeNotesOrda::Value(std::uint32_t i) const
{
    return i;
}

std::wstring AxeNotesOrda::Text(std::uint32_t i) const
{
    return FormatOrder(static_cast<int>(i));
}

std::unique_ptr<AxeNotes> CreateAxeNotes(const AxeNotesSource& source)
{
    const auto common = [&](const wchar_t* symbol, const wchar_t* unit) {
        return std::make_unique<AxeNotesCommon>(source.pointCount, symbol, unit, source.firstX, source.xResolution);
    };
    switch (source.xKind) {
    case 1: return common(L"t", L"s");
    case 2: return common(L"f", L"Hz");
    case 3:
        // Point 0 comes on top of the high byte: 0x0A01 gives 10 + 1 = 11 points, 0 to 10, and its
        // non-zero low byte makes point 0 valid.
        return std::make_unique<AxeNotesOrda>((source.ordersSetting >> 8) + 1u, L"n", L"",
                                              (source.ordersSetting & 0xFF) != 0);
    case 4: return std::make_unique<AxeNotesOctave>(L"f", L"Hz", source.bandsPerOctave, source.bandCentres);
    case 5: return common(L"q", L"s");
    // An unknown kind still gives equally spaced points, so the result is not null.
    default: return common(L"", L"");
    }
}

}  // namespace k6120
