#pragma once

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>

namespace enginetest {

// A 400-line spectrum to 1600 Hz of one AC channel in `unit`, averaging `averages` blocks, as the
// measurement with definition id `id`.
inline std::unique_ptr<k6120::DataBuffer> MakeSpectrumBuffer(std::uint32_t id, std::uint8_t channel,
                                                            const k6120::Unit& unit, std::uint32_t averages)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.numAvg = averages;
    settings.block.spectrum.channel = channel;
    settings.block.spectrum.unit = unit;
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = id;
    return buffer;
}

// The simulated front-end "KM7" on `bus` (no multiplexer), a 1024 Hz sine without noise on its
// first `channels` channels, paced at `pace` times real time when `pace` > 0.
inline std::shared_ptr<simfrontend::SimulatedFrontEnd> AddSimulatedFrontEnd(simfrontend::SimulatedFrontEndBus& bus,
                                                                            int channels, double pace)
{
    SignalSourceHw::ResetConnectionTableForTest();
    instrumentConfig.multiplexer.port = -1;
    auto device = bus.Add("KM7", "SIM00001");
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 1024.0;
    signal.noise = 0.0;
    for (int c = 0; c < channels; ++c) {
        device->SetSignal(c, signal);
    }
    if (pace > 0.0) {
        device->SetPace(pace);
    }
    return device;
}

// The one module slot of a one-module instrument, measuring the hardware with `startMode`; with
// `fresh` its channel settings start from the defaults (the slot outlives a test).
inline ModuleSlot* HardwareSlot(std::uint32_t startMode, bool fresh)
{
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    if (fresh) {
        slot->channels = k6120::ChannelGroupSettings();
    }
    slot->kind = SourceKind::Hardware;
    slot->startMode = startMode;
    return slot;
}

}  // namespace enginetest
