#include "engine/LubriPair.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasDefinition.hpp"

#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

// A measurement's definition from the reset one with its settings in place.
k6120::MeasDefinition MeasurementDefinition(const k6120::DataCellTypeParam& settings)
{
    k6120::MeasDefinition definition = k6120::MeasDefinition::Default();
    definition.content.itemKind = k6120::ItemContent::MEASUREMENT;
    definition.content.settings.valid = true;
    definition.content.settings.definition = settings;
    return definition;
}

bool IsValue(double value)
{
    return std::isfinite(value) && value < static_cast<double>(FLT_MAX);
}

}  // namespace

LubriPair::~LubriPair()
{
    m_spectrum.reset();
    m_overall.reset();
}

k6120::MeasDefinition LubriPair::OverallDefinition(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_WIDEBAND;
    settings.subtype = 0;
    settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    // RMS of the acceleration from 500 Hz to 25.6 kHz, blocks of 65536 samples, one average.
    k6120::WidebandParam& overall = settings.block.wideband;
    overall = k6120::WidebandParam{};
    overall.detectType = 0;
    overall.highpass = 500.0f;
    overall.lowpassLegacy = 0.0f;
    overall.channel = channel;
    overall.numSamples = 65536;
    overall.numAvgLegacy = 1;
    overall.unit = k6120::UNIT_G;
    overall.trigControl = false;
    overall.reserved = 0;
    overall.statAvg = 0;
    overall.numAvg = 1;
    overall.fs = 0.0f;
    overall.lowpass = 25600.0f;
    return MeasurementDefinition(settings);
}

k6120::MeasDefinition LubriPair::SpectrumDefinition(std::uint8_t channel)
{
    k6120::DataCellTypeParam settings = AcqCore::DefaultVelocitySpectrum(channel);
    settings.baseDataType = k6120::DATA_TYPE_SPEC;
    // The velocity spectrum's layout, in acceleration up to 25.6 kHz at 1 Hz per line.
    settings.block.spectrum.range = 25600.0f;
    settings.block.spectrum.lines = 25600;
    settings.block.spectrum.unit = k6120::UNIT_G;
    return MeasurementDefinition(settings);
}

void LubriPair::SetUp(std::uint8_t channel)
{
    m_channel = channel;
    k6120::ResetDataBufferFromDefinition(m_overall, OverallDefinition(channel));
    k6120::ResetDataBufferFromDefinition(m_spectrum, SpectrumDefinition(channel));
    Restart();
}

void LubriPair::Restart()
{
    m_dataTime = 0;
    m_updated = true;
    m_hasValue = false;
    m_firstValue = 0.0;
    m_latestValue = 0.0;
    if (m_overall) {
        m_overall->Clear();
    }
    if (m_spectrum) {
        m_spectrum->Clear();
    }
}

void LubriPair::ListBuffers(std::vector<k6120::DataBuffer*>& buffers) const
{
    buffers.clear();
    buffers.push_back(m_overall.get());
    buffers.push_back(m_spectrum.get());
}

bool LubriPair::Poll()
{
    if (!m_overall || !m_overall->GetNewBlockTime(m_dataTime)) {
        return false;
    }
    m_updated = true;
    {
        std::lock_guard guard(m_overall->Mutex());
        auto* values = dynamic_cast<k6120::DataBufferStatic*>(m_overall.get());
        const double value = values != nullptr ? values->Value() : DBL_MAX;
        if (IsValue(value)) {
            m_hasValue = true;
            m_latestValue = value;
        } else {
            m_hasValue = false;
            m_firstValue = 0.0;
            m_latestValue = 0.0;
        }
    }
    if (m_firstValue <= 0.0) {
        m_firstValue = m_latestValue;
    }
    return true;
}

double LubriPair::GetPercent() const
{
    return m_hasValue && m_firstValue > 0.0 ? m_latestValue / m_firstValue * 100.0 : 0.0;
}
