/*
 * Feeds one set of frequency response signals (real part, imaginary part and coherence) from a
 * measurement buffer and its stored blocks. The signal object holds the values; the methods here
 * size it, write it to a stream, fill it from a stored block and give it units and display
 * settings. Units come either from the current settings or, when a block is loaded, from the
 * settings and channels stored with that block. In both cases channel 0 supplies the input unit
 * and channel 1 the output unit.
 */
#include "buffers/DataBufferFresp.hpp"

#include "utils/Logger.hpp"

namespace k6120 {

namespace {

// The unit of channel `index` of the set-up; no unit when it holds no such channel.
Unit ChannelUnit(const ChannelSetup& channels, std::size_t index)
{
    return index < channels.sensors.size() ? channels.sensors[index].GetUnit() : UNIT_NONE;
}

}  // namespace

DataBufferFresp::DataBufferFresp(bool pas) : m_signals(MakeFrespSignals(pas))
{
    m_abscissaKind = ABSCISSA_FREQUENCY;
}

DataBufferFresp::~DataBufferFresp()
{
    // The sets still live here, so a pending block is written and the project told.
    CloseDataFile();
}

std::vector<SignalSet*> DataBufferFresp::GetComponents() { return m_signals->GetComponents(); }

std::vector<SignalSet*> DataBufferFresp::GetTransforms()
{
    return m_signals->GetTransforms(GetMeasSettings().extended.frespView);
}

// Gives writable pointers from a const method: the constness of this buffer does not reach the
// sets behind m_signals, and the cast removes the one on their data.
std::vector<double*> DataBufferFresp::GetValueArrays() const
{
    FrespSignals& signals = *m_signals;
    const auto first = [](SignalSet* set) { return const_cast<double*>(set->GetSignalData(0)); };
    return {first(signals.GetReal()), first(signals.GetImag()), first(signals.GetCoherence())};
}

void DataBufferFresp::Resize(std::int32_t n)
{
    // A negative count is treated as 0 before the conversion to an unsigned size, where -1 would
    // become a huge number.
    const std::size_t lines = n > 0 ? static_cast<std::size_t>(n) : 0;
    m_signals->RealData(lines);
    m_signals->ImagData(lines);
    m_signals->CoherenceData(lines);
}

bool DataBufferFresp::Save(Stream& stream, std::uint32_t& written)
{
    const std::int32_t lines = GetCurrentHeader().lineCount;
    // Cleared first, so a failed save reports 0 bytes.
    written = 0;
    if (!m_signals->Save(stream, lines)) {
        return false;
    }
    written = static_cast<std::uint32_t>(DataSize(lines > 0 ? lines : 0));
    return true;
}

bool DataBufferFresp::LoadBlock(std::size_t index)
{
    if (index >= m_history.Count()) {
        return false;
    }
    const BlockEntry& entry = m_history.At(index);
    // The units come from the block's own entry, not the current settings, which may have changed
    // since it was stored.
    FrespUnitSetup setup;
    setup.input = ChannelUnit(entry.channels, 0);
    setup.output = ChannelUnit(entry.channels, 1);
    setup.lineOrigin = entry.settings->GetFrequencyOffset();
    setup.lineStep = entry.settings->GetAxisStep();
    setup.samplePeriodSeconds = entry.settings->GetSampleInterval();
    setup.highPrecision = entry.header.HasFlag103();
    m_signals->SetupUnits(setup);

    bool loaded = false;
    // A block with neither bytes nor lines is a valid empty one, so it loads as zero lines without
    // a file read.
    if (entry.header.dataBytes == 0 && entry.header.lineCount == 0) {
        StreamMem empty;
        loaded = m_signals->Load(empty, 0);
    } else if (ReadStoredBlock(index, m_reader)) {
        StreamMem stream;
        // The reader's bytes are not changed through the stream: it is only read.
        stream.Attach(const_cast<std::uint8_t*>(m_reader.Data().data()), m_reader.Size());
        loaded = m_signals->Load(stream, entry.header.lineCount);
    } else {
        StreamMem empty;
        // The result is dropped on purpose: `loaded` stays false, so the failed read is still
        // logged and returned.
        m_signals->Load(empty, 0);
    }
    if (!loaded) {
        appLog.WriteFormatted(1, L"DataBuffer::LoadBlock: point %u: stored block %u cannot be read", GetPointId(),
                              static_cast<unsigned>(index));
    }
    return loaded;
}

void DataBufferFresp::SetupUnits(bool highPrecision)
{
    const DataCellTypeParam& settings = GetCurrentSettings();
    FrespUnitSetup setup;
    setup.input = ChannelUnit(GetCurrentChannels(), 0);
    setup.output = ChannelUnit(GetCurrentChannels(), 1);
    setup.lineOrigin = settings.GetFrequencyOffset();
    setup.lineStep = settings.GetAxisStep();
    setup.samplePeriodSeconds = settings.GetSampleInterval();
    setup.highPrecision = highPrecision;
    m_signals->SetupUnits(setup);
}

void DataBufferFresp::SetupDisplay(const GraphPropertiesGlobals& globals)
{
    m_signals->SetupDisplay(globals, MakeFrespDisplaySetup(GetMeasSettings().extended, globals));
}

bool DataBufferFresp::LoadReference(const std::wstring& pointFolder)
{
    (void)pointFolder;
    return true;
}

std::unique_ptr<DataBuffer> MakeDataBufferFresp(bool pas)
{
    if (pas) {
        return std::make_unique<DataBufferPas>();
    }
    return std::make_unique<DataBufferFrf>();
}

}  // namespace k6120
