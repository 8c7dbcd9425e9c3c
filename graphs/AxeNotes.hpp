#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Point-by-point description of a data buffer's abscissa: how many points, the x value and text
// of each, and the axis symbol and unit. The CSV export writes the symbol and unit in its first
// column's header and the text of every valid point as the first cell of its row.
namespace k6120 {

class AxeNotes {
public:
    AxeNotes(std::uint32_t count, std::wstring symbol, std::wstring unit)
        : count(count), symbol(std::move(symbol)), unit(std::move(unit))
    {
    }
    virtual ~AxeNotes() = default;

    virtual bool IsValid(std::uint32_t i) const { return i < count; }
    virtual double Value(std::uint32_t i) const = 0;
    virtual std::wstring Text(std::uint32_t i) const = 0;

    std::uint32_t count;
    std::wstring symbol;
    std::wstring unit;
};

// Equally spaced points: time, frequency, quefrency.
class AxeNotesCommon : public AxeNotes {
public:
    AxeNotesCommon(std::uint32_t count, std::wstring symbol, std::wstring unit, double start, double step);
    double Value(std::uint32_t i) const override;
    // 6 significant digits.
    std::wstring Text(std::uint32_t i) const override;

private:
    double m_start;
    double m_step;
};

// Octave or fractional-octave bands, described by their centre frequencies in Hz.
class AxeNotesOctave : public AxeNotes {
public:
    AxeNotesOctave(std::wstring symbol, std::wstring unit, int bandsPerOctave, std::vector<double> centres);
    double Value(std::uint32_t i) const override;
    std::wstring Text(std::uint32_t i) const override;

private:
    int m_bandsPerOctave;
    std::vector<double> m_centres;
};

// Harmonic orders; point 0 is the half order, written only when included.
class AxeNotesOrda : public AxeNotes {
public:
    AxeNotesOrda(std::uint32_t count, std::wstring symbol, std::wstring unit, bool includeFirst);
    bool IsValid(std::uint32_t i) const override;
    double Value(std::uint32_t i) const override;
    std::wstring Text(std::uint32_t i) const override;

private:
    bool m_includeFirst;
};

// What a buffer tells about its abscissa.
struct AxeNotesSource {
    std::int32_t xKind = 0;  // 1 time, 2 frequency, 3 orders, 4 octave bands, 5 quefrency
    std::uint32_t pointCount = 0;
    double firstX = 0.0;
    double xResolution = 0.0;
    std::uint16_t ordersSetting = 0;  // high byte: orders - 1; low byte: half order included
    int bandsPerOctave = 1;
    std::vector<double> bandCentres;  // one per band
};

std::unique_ptr<AxeNotes> CreateAxeNotes(const AxeNotesSource& source);

}  // namespace k6120
