/*
 * Keeps fourteen amplitude fields consistent at one frequency. Speed and frequency mirror each
 * other, and each change of either copies its value across before the amplitudes are recomputed. A
 * typed amplitude becomes the source, remembered by its index, and RecomputeAmplitudes derives the
 * other thirteen from it. Without a usable frequency it falls back to plain unit conversion.
 */
#include "calculators/VibrationsLayer.hpp"

#include "calculators/StdCalculatorLayer.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ValueConversion.hpp"

#include <cmath>

namespace k6120 {

// The order is tied to the layout in OnCreate: indexes 0 to 6 fill the metric column and 7 to 13
// the imperial one, each with three accelerations, two velocities and two displacements. Fields i
// and i + 7 share a row, so a unit moved here also needs the matching row and kind there.
const std::array<Unit, VibrationsLayer::AMPLITUDE_COUNT>& VibrationsLayer::AmplitudeUnits()
{
    static const std::array<Unit, AMPLITUDE_COUNT> units{
        UNIT_G,   UNIT_M_S2, Unit(UNIT_ID_METER_PER_SECOND2, PREFIX_MILLI), UNIT_MM_S, UNIT_M_S, UNIT_UM, UNIT_MM,
        UNIT_G,   UNIT_IPS2, Unit(38, PREFIX_NONE),                          UNIT_IPS,  Unit(37, PREFIX_NONE),
        UNIT_MIL, UNIT_IN,
    };
    return units;
}

VibrationsLayer::VibrationsLayer()
{
    // The fields are made here because Amplitude dereferences these pointers without a check.
    for (auto& amplitude : m_amplitudes) {
        amplitude = std::make_unique<smart::ValueEntry<double>>();
    }
}

VibrationsLayer::~VibrationsLayer() = default;

ChangeCall* VibrationsLayer::Listener(std::function<void()> call)
{
    // The listener keeps a bare pointer to this call, so both are stored in the layer and live as
    // long as it does.
    m_callbacks.push_back(std::make_unique<KeyCall>(std::move(call), false));
    m_listeners.push_back(std::make_unique<ChangeCall>(m_callbacks.back().get()));
    return m_listeners.back().get();
}

int VibrationsLayer::OnCreate()
{
    // A newly created page has no source yet, so a speed entered first leaves the amplitudes
    // alone.
    m_frequencySource = -1;
    m_sourceAmplitude = -1;
    m_layout = widgets::PercentLayout();
    widgets::PercentGrid grid = FormGrid({2, 1, 2, 1, 2, 1});
    if (!MakeDisplay(m_title, grid.CellRange(0, 0, 6, 1), TitleStyle(), texts::Calculator.VibrationUnitsConverter,
                     true) ||
        !MakeDisplay(m_speedCaption, grid.CellRange(0, 1, 2, 2), CaptionStyle(), texts::Common.Speed)) {
        return -1;
    }
    const widgets::PercentRect speedUnit = grid.CellRange(1, 2, 2, 3);
    if (!MakeValueEntry(m_speed, nullptr, grid.CellRange(0, 2, 1, 3), &speedUnit, UNIT_RPM, texts::Common.Speed,
                        Listener([this] { SpeedChanged(); }), nullptr)) {
        return -1;
    }
    // The limit excludes 0 itself: going from acceleration to velocity or displacement divides by
    // the frequency.
    m_speed.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
    smart::Display::Colors orStyle = CentredCaptionStyle();
    if (!MakeDisplay(m_or, grid.CellRange(0, 3, 1, 4), orStyle, texts::Common.Or)) {
        return -1;
    }
    const widgets::PercentRect frequencyUnit = grid.CellRange(1, 4, 2, 5);
    if (!MakeValueEntry(m_frequency, nullptr, grid.CellRange(0, 4, 1, 5), &frequencyUnit, UNIT_HZ,
                        texts::Common.Speed, Listener([this] { FrequencyChanged(); }), nullptr)) {
        return -1;
    }
    m_frequency.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
    const std::wstring* rowNames[3] = {&texts::Common.Acceleration, &texts::Common.Velocity,
                                       &texts::Common.Displacement};
    // Each caption stands on the first row of its group; rows 10 and 13 stay empty as gaps between
    // the groups.
    const int captionRows[3] = {7, 11, 14};
    for (int r = 0; r < 3; ++r) {
        if (!MakeDisplay(m_rowCaptions[static_cast<std::size_t>(r)], grid.CellRange(0, captionRows[r], 2, captionRows[r] + 1),
                         CaptionStyle(), *rowNames[r])) {
            return -1;
        }
    }
    if (!MakeDisplay(m_columnCaptions[0], grid.CellRange(2, 6, 4, 7), CentredCaptionStyle(),
                     texts::GlobalDlg.UnitsMetric) ||
        !MakeDisplay(m_columnCaptions[1], grid.CellRange(4, 6, 6, 7), CentredCaptionStyle(),
                     texts::GlobalDlg.UnitsImperial)) {
        return -1;
    }
    // Rows of the seven fields of a column and the row caption each belongs to.
    const int rows[7] = {7, 8, 9, 11, 12, 14, 15};
    const int kinds[7] = {0, 0, 0, 1, 1, 2, 2};
    for (int i = 0; i < AMPLITUDE_COUNT; ++i) {
        // Field 12, for example, lands in column 4, and 12 % 7 = 5 gives row 14 and kind 2, a
        // displacement, matching the mil at index 12 of AmplitudeUnits.
        const int column = i < 7 ? 2 : 4;
        const int row = rows[i % 7];
        const widgets::PercentRect unitRect = grid.CellRange(column + 1, row, column + 2, row + 1);
        if (!MakeValueEntry(Amplitude(i), nullptr, grid.CellRange(column, row, column + 1, row + 1), &unitRect,
                            AmplitudeUnits()[static_cast<std::size_t>(i)], *rowNames[kinds[i % 7]],
                            Listener([this, i] { AmplitudeChanged(i); }), nullptr)) {
            return -1;
        }
        Amplitude(i).SetDigits(AMPLITUDE_DIGITS);
        Amplitude(i).SetNumberFormat(false, true);
    }
    return 0;
}

void VibrationsLayer::SpeedChanged()
{
    m_frequencySource = 0;
    // RecomputeAmplitudes reads only the frequency field, so the speed must be copied there first:
    // 600 rpm becomes 10 Hz.
    smart::CopyConverted(m_speed, m_frequency);
    RecomputeAmplitudes();
}

void VibrationsLayer::FrequencyChanged()
{
    m_frequencySource = 1;
    smart::CopyConverted(m_frequency, m_speed);
    RecomputeAmplitudes();
}

void VibrationsLayer::AmplitudeChanged(int i)
{
    // The index stays set after this call, so later speed or frequency changes start from the same
    // field.
    m_sourceAmplitude = i;
    RecomputeAmplitudes();
}

void VibrationsLayer::RecomputeAmplitudes()
{
    const int s = m_sourceAmplitude;
    // Until an amplitude has been typed the index is -1 and there is nothing to derive from.
    if (s < 0 || s >= AMPLITUDE_COUNT) {
        return;
    }
    smart::ValueEntry<double>& source = Amplitude(s);
    // The frequency and the source are read once for all fields (a refused frequency would
    // otherwise show its error box once per field).
    bool haveFrequency = true;
    double hz = 0;
    try {
        // Asks for Hz whatever unit the field shows, as the formula needs. An exception here is
        // not an error for the page; it selects the plain conversion below.
        hz = m_frequency.GetValue(UNIT_HZ, true);
    } catch (...) {
        haveFrequency = false;
    }
    bool haveSource = true;
    double value = 0;
    if (haveFrequency) {
        try {
            // Read without naming a unit; the number is paired with the source field's own unit
            // when it is converted below.
            value = source.GetValue(Unit(), false);
        } catch (...) {
            haveSource = false;
        }
    }
    for (int j = 0; j < AMPLITUDE_COUNT; ++j) {
        if (j == s) {
            continue;
        }
        smart::ValueEntry<double>& target = Amplitude(j);
        if (!haveFrequency) {
            // A plain unit conversion: fields of the source's quantity follow, the others clear.
            smart::CopyConverted(source, target);
            continue;
        }
        if (!haveSource) {
            // A source that cannot be read empties the whole table, itself included, so no results
            // of an earlier value remain.
            source.Clear();
            target.Clear();
            continue;
        }
        try {
            const Unit from = source.GetUnit();
            const Unit to = target.GetUnit();
            // Units and frequency together decide the result: a velocity of 1 mm/s at 10 Hz is an
            // acceleration of 62.8319 mm/s². A failure clears just this target, and the loop goes
            // on with the next.
            target.SetValue(RecalculateAmplitude(value, hz, &from, &to), Unit());
        } catch (...) {
            target.Clear();
        }
    }
    RefitDisplays();
}

}  // namespace k6120
