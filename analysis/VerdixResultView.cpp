/*
 * Keeps a private copy of one stored diagnosis record with its zone, mark and machine class, and
 * turns it into texts, levels and shares on demand. Both Take overloads end in the one that clears
 * first and then accepts or rejects the parts, so a rejected record leaves nothing of the previous
 * one. SetUnits works independently of Take: factors and unit texts survive Clear, and the getters
 * apply them to the unconverted record at each call.
 */
#include "analysis/VerdixResultView.hpp"

#include "analysis/VerdixValueCell.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/Format.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "units/CodeTexts.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueTexts.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

namespace {

// Offsets of the level bytes in the stored record.
constexpr std::size_t LEVEL_MOTOR = 16;
constexpr std::size_t LEVEL_BEARING = 17;
constexpr std::size_t LEVEL_UNBALANCE = 18;
constexpr std::size_t LEVEL_LOOSENESS = 19;
constexpr std::size_t LEVEL_MISALIGNMENT = 20;
constexpr std::size_t LEVEL_OTHER = 21;

// The sign is tested on the unconverted value and finiteness on the product, so a NaN input or an
// overflowing conversion also gives the invalid mark. With value 0.5 and factor 1000, 500 is
// formatted; with value 0 the unit still appears, behind the mark.
std::wstring ValueWithUnit(bool filled, double value, double factor, const std::wstring& unit)
{
    const double shown = value * factor;
    if (filled && value > 0.0 && std::isfinite(shown)) {
        return platform::FormatWide(L"%s %s", k6120::FormatValue(shown), unit);
    }
    return platform::FormatWide(L"%s %s", std::wstring(k6120::InvalidValueText), unit);
}

}  // namespace

VerdixResultView::VerdixResultView() { SetUnits(k6120::UNIT_G, k6120::UNIT_MM_S); }

void VerdixResultView::Clear()
{
    m_filled = false;
    m_bytes.fill(0);
    m_zone = 0;
    m_isoValue = 0;
    m_isoClass = 0;
}

// Passes the parts on to the other overload, which does the checks and the copying.
void VerdixResultView::Take(k6120::DataBufferVerdixVal* buffer, std::uint8_t isoClass)
{
    if (buffer == nullptr) {
        Clear();
        return;
    }
    const k6120::BlockHeader& header = buffer->GetCurrentHeader();
    const auto& stored = buffer->Records().verdix;
    Take(buffer->IsFilled(), std::span<const std::uint8_t>(stored.data(), k6120::VERDIX_RECORD_SIZE),
         header.scaleClass, header.scaleMark, isoClass);
}

void VerdixResultView::Take(bool filled, std::span<const std::uint8_t> record, std::int32_t zone, double isoValue,
                            std::uint8_t isoClass)
{
    Clear();
    // The size check comes before the copy because copy_n below reads the full length of m_bytes
    // from the span.
    if (!filled || record.size() < m_bytes.size()) {
        return;
    }
    std::copy_n(record.begin(), m_bytes.size(), m_bytes.begin());
    m_filled = true;
    // Zones outside 1 to 4 become 0, which means "no evaluation": a header zone of 5 makes
    // IsoValueText show the invalid mark while IsoClassText still names the class.
    m_zone = zone >= 1 && zone <= 4 ? zone : 0;
    m_isoValue = isoValue;
    m_isoClass = isoClass;
}

void VerdixResultView::SetUnits(const k6120::Unit& acceleration, const k6120::Unit& velocity)
{
    m_accelerationFactor = 1.0;
    m_velocityFactor = 1.0;
    double scale = 1.0;
    if (k6120::GetConversion(k6120::UNIT_G, acceleration, scale)) {
        m_accelerationFactor = scale;
    }
    // Reset so that the acceleration scale cannot carry over into the velocity conversion.
    scale = 1.0;
    if (k6120::GetConversion(k6120::UNIT_MM_S, velocity, scale)) {
        m_velocityFactor = scale;
    }
    m_accelerationUnit = k6120::UnitToText(&acceleration);
    m_velocityUnit = k6120::UnitToText(&velocity);
}

std::array<double, 4> VerdixResultView::Shares() const
{
    if (!m_filled) {
        return {};
    }
    VerdixRecord record;
    if (!record.FromBytes(m_bytes)) {
        return {};
    }
    return VerdixShares(record);
}

std::array<std::uint8_t, 6> VerdixResultView::LevelBytes() const
{
    if (!m_filled) {
        return {};
    }
    // Misalignment (byte 20) goes before looseness (byte 19): the result follows the display
    // order, not the stored one, and Levels inherits it.
    return {m_bytes[LEVEL_MOTOR],        m_bytes[LEVEL_BEARING],   m_bytes[LEVEL_UNBALANCE],
            m_bytes[LEVEL_MISALIGNMENT], m_bytes[LEVEL_LOOSENESS], m_bytes[LEVEL_OTHER]};
}

std::array<int, 6> VerdixResultView::Levels() const
{
    const std::array<std::uint8_t, 6> bytes = LevelBytes();
    std::array<int, 6> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = VerdixLevelScale(bytes[i]);
    }
    return levels;
}

std::wstring VerdixResultView::VelocityText() const
{
    VerdixRecord record;
    // A record that cannot be decoded counts as not filled, so the text falls back to the invalid
    // mark.
    const bool read = m_filled && record.FromBytes(m_bytes);
    return ValueWithUnit(read, record.velOverall, m_velocityFactor, m_velocityUnit);
}

std::wstring VerdixResultView::AccelerationText() const
{
    VerdixRecord record;
    const bool read = m_filled && record.FromBytes(m_bytes);
    return ValueWithUnit(read, record.accOverall, m_accelerationFactor, m_accelerationUnit);
}

std::wstring VerdixResultView::IsoClassText() const
{
    return m_filled ? k6120::FormatIsoClassText(m_isoClass) : std::wstring(k6120::InvalidValueText);
}

std::wstring VerdixResultView::IsoValueText() const
{
    // The mark shares the velocity factor and unit, so one SetUnits call changes it together with
    // the overall velocity.
    return ValueWithUnit(m_filled && m_zone != 0, m_isoValue, m_velocityFactor, m_velocityUnit);
}

int VerdixResultView::IsoZone() const { return m_filled ? m_zone : 0; }

}  // namespace SignalAnalysis
