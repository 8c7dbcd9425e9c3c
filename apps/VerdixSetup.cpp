/*
 * Turns the app's settings record into a measurement definition and a live buffer, and reads a
 * finished result back out as a speed and a diagnosis text. SetSettings builds the one buffer that
 * ResetBuffer, GetVerdix, GetSub and SetUnit then work on; until it has succeeded they find none.
 * VerdixResult::Take copies what it needs while its caller holds the buffer's lock, so GetText can
 * run later without it. The free functions keep no state.
 */
#include "apps/VerdixSetup.hpp"

#include "analysis/VerdixValueCell.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "utils/Logger.hpp"

#include <cmath>
#include <mutex>

namespace {

constexpr double TOP_FREQUENCY = 800.0;
constexpr double SPEED_MULTIPLE = 5.0;
// The buffer's measurement id (the graphs' control ids follow it).
constexpr std::uint32_t MEASUREMENT_ID = 1;

// The two level bytes and the five shares of one result, as the diagnosis text reads them.
class ResultLevels : public SignalAnalysis::VerdixResultSource {
public:
    // Only the levels and shares are filled in; the rest of m_result keeps its defaults.
    ResultLevels(std::uint8_t vibration, std::uint8_t bearing, const std::array<double, 5>& shares)
    {
        m_result.levels[SignalAnalysis::VERDIX_LEVEL_MACHINE] = vibration;
        m_result.levels[SignalAnalysis::VERDIX_LEVEL_BEARING] = bearing;
        m_result.scores = shares;
    }
    bool HasResult() const override { return true; }
    SignalAnalysis::VerdixResult GetResult() const override { return m_result; }
    k6120::Unit OverallBaseUnit() const override { return k6120::UNIT_MM_S; }
    k6120::Unit OneTimesBaseUnit() const override { return k6120::UNIT_HZ; }

private:
    SignalAnalysis::VerdixResult m_result;
};

}  // namespace

double VerdixSpectrumTop(double speedHz)
{
    // The negated comparison also turns away NaN. Infinity needs its own test, since the loop
    // below would end at once and return 800.
    if (!(speedHz > 0.0) || !std::isfinite(speedHz)) {
        return 0.0;
    }
    double top = TOP_FREQUENCY;
    // At 25 Hz the bound is 125: 800 halves to 400 and 200, and stops there because 100 is not
    // above 125. The comparison is strict, so 40 Hz (bound 200) gives 400. From 80 Hz up nothing
    // is halved.
    while (top / 2.0 > SPEED_MULTIPLE * speedHz) {
        top /= 2.0;
    }
    return top;
}

k6120::DataCellTypeParam VerdixDefinition(const Tools::VerdixSettings& record)
{
    k6120::DataCellTypeParam settings = k6120::DataCellTypeParam::Default();
    settings.dataType = k6120::DATA_TYPE_VERDIX;
    settings.baseDataType = k6120::DATA_TYPE_VERDIX;
    // The kind is set before its defaults are loaded, and the record's values are written after
    // them, so the defaults cannot overwrite the user's choice.
    settings.LoadKindDefaults();
    k6120::VerdixParam& verdix = settings.block.verdix;
    verdix.channel = record.channel;
    verdix.velFmin = record.fmin;
    verdix.velLimitsMultiplier = record.velCoef;
    verdix.accFmin = record.accFmin;
    verdix.accLimitsMultiplier = record.accCoef;
    return settings;
}

// Only the five values that VerdixDefinition writes come back; anything else changed in the
// definition is lost on the way.
Tools::VerdixSettings VerdixRecordOf(const k6120::DataCellTypeParam& definition)
{
    const k6120::VerdixParam& verdix = definition.block.verdix;
    Tools::VerdixSettings record;
    record.channel = verdix.channel;
    record.fmin = verdix.velFmin;
    record.velCoef = verdix.velLimitsMultiplier;
    record.accFmin = verdix.accFmin;
    record.accCoef = verdix.accLimitsMultiplier;
    return record;
}

bool VerdixIgnoresAddFailure(const k6120::Unit& unit)
{
    // GetConversion needs somewhere to put the factor; only its yes or no counts here.
    double scale = 1.0;
    return k6120::GetConversion(unit, k6120::UNIT_G, scale);
}

std::wstring VerdixDiagnosisText(bool valid, std::uint8_t vibrationLevel, std::uint8_t bearingLevel,
                                 const std::array<double, 5>& shares)
{
    if (!valid) {
        return {};
    }
    const ResultLevels source(vibrationLevel, bearingLevel, shares);
    return SignalAnalysis::DiagnosisText(&source);
}

// ---- result -------------------------------------------------------------------------------------

void VerdixResult::Take(k6120::DataBufferVerdix* buffer)
{
    // Cleared first, so each early return below leaves an invalid result. Old levels and shares
    // may remain, but GetText and GetSpeed look at m_valid before using them.
    m_valid = false;
    m_speedHz = 0.0;
    if (buffer == nullptr || !buffer->IsFilled()) {
        return;
    }
    VerdixRecord record;
    const auto& bytes = buffer->Records().verdix;
    if (!record.FromBytes(std::span<const std::uint8_t>(bytes.data(), VerdixRecord::STORED_SIZE))) {
        return;
    }
    m_valid = true;
    const double speed = buffer->GetCurrentHeader().speed;
    // An unusable speed does not spoil the result: it stays valid and reports 0 Hz.
    m_speedHz = std::isfinite(speed) && speed > 0.0 ? speed : 0.0;
    m_vibration = record.velSeverity;
    m_bearing = record.bearingSeverity;
    // The record holds no base share: it counts as 0, so a record without any fault amount names
    // no fault.
    m_shares = {0.0, record.unbalance, record.misalignment, record.looseness, record.other};
}

std::wstring VerdixResult::GetText() const { return VerdixDiagnosisText(m_valid, m_vibration, m_bearing, m_shares); }

// ---- setup --------------------------------------------------------------------------------------

VerdixSetup::VerdixSetup() = default;
// Defined here because the header only forward-declares DataBuffer, and deleting it through the
// unique_ptr needs the complete type.
VerdixSetup::~VerdixSetup() = default;

void VerdixSetup::GetBuffers(std::vector<k6120::DataBuffer*>& list) const
{
    list.clear();
    // The setup keeps ownership. Without a buffer the list still gets one entry, a null pointer.
    list.push_back(buffer.get());
}

void VerdixSetup::ResetBuffer()
{
    if (buffer) {
        std::lock_guard guard(buffer->Mutex());
        buffer->Clear();
    }
}

bool VerdixSetup::SetSettings(const Tools::VerdixSettings& record)
{
    const k6120::DataCellTypeParam settings = VerdixDefinition(record);
    // The old buffer goes before the new one is made, so a failure leaves the setup with none.
    // Pointers taken earlier from GetBuffers or GetVerdix are dead from here on.
    buffer.reset();
    std::unique_ptr<k6120::DataBuffer> made = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    if (!made) {
        appLog.WriteFormatted(0, L"VerdixSetup::SetSettings: no Verdix buffer");
        return false;
    }
    made->GetLiveSettings() = settings;
    made->GetDefinition().id = MEASUREMENT_ID;
    if (auto* verdixBuffer = dynamic_cast<k6120::DataBufferVerdix*>(made.get())) {
        // Called once the live settings and the id are in place, so that it has the final values
        // to pass on.
        verdixBuffer->PropagateSettings();
    }
    {
        std::lock_guard guard(made->Mutex());
        made->ResetKind();
        made->Clear();
    }
    // Stored only when fully set up and cleared, after the lock on it has been released.
    buffer = std::move(made);
    return true;
}

k6120::DataBufferVerdix* VerdixSetup::GetVerdix() const { return dynamic_cast<k6120::DataBufferVerdix*>(buffer.get()); }

k6120::DataBuffer* VerdixSetup::GetSub(std::size_t index) const
{
    const k6120::DataBufferVerdix* verdix = GetVerdix();
    return verdix != nullptr ? verdix->SubBuffer(index) : nullptr;
}

void VerdixSetup::SetUnit(const k6120::Unit& unit)
{
    if (!buffer) {
        return;
    }
    // Each buffer is locked only for its own change, one after the other, so no two of these locks
    // are held together.
    const auto apply = [&unit](k6120::DataBuffer& target) {
        std::lock_guard guard(target.Mutex());
        // A part measured in another quantity (the acceleration overall) keeps showing its own unit.
        const k6120::Unit& measured = target.GetLiveSettings().GetUnitOrNone();
        double scale = 1.0;
        // A buffer that has no unit of its own yet takes the new one without a conversion test.
        if (measured.IsNone() || k6120::GetConversion(measured, unit, scale)) {
            target.GetMeasSettings().extended.graphUnit = unit;
        }
    };
    apply(*buffer);
    for (std::size_t i = 0; i < 4; ++i) {
        if (k6120::DataBuffer* sub = GetSub(i)) {
            apply(*sub);
        }
    }
}
