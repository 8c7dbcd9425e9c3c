#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>

// The choice of buffer kind for a measurement type and the holders' helpers that replace a held
// buffer with a fresh one made from settings. `DataBuffer::CreateByType` and `DataBuffer::Create`
// make the buffers themselves; the frequency-response kinds come through a maker of their own.
namespace k6120 {

class DataBuffer;

// Every kind the factory makes; None for type ids without a buffer.
enum class BufferKind {
    None,
    Static,
    Time,
    Orbit,
    Spec,
    TolvekNew,
    Orda,
    Aps,
    Frf,
    Pas,
    Gaps,
    Binary,
    Octave,
    Ceps,
    Verdix,
    PhaseShift,
    Record,
    Ultrasound,
    FOrbit,
    Image,
    Mca,
    Smax,
    Density,
    Tarvel,
};

// The kind for type id t with second type id u; `frespMode` is the frequency-response mode of
// the settings (3 selects the Pas kind). A min/max measurement (35) takes the kind of u, looked
// up once: a u of 35 again gives None.
BufferKind BufferKindForType(std::int32_t t, std::int32_t u, std::int32_t frespMode);
// The frequency-response mode of a settings record whose effective kind is 11; else 0.
std::int32_t FrespModeOf(const DataCellTypeParam& settings);

// Makes a frequency-response buffer (the Pas form when `pas`). Unset: no buffer, logged.
extern utils::Hook<std::unique_ptr<DataBuffer>(bool pas)> MakeFrespBuffer;

// The holder drops its buffer (writing a pending block) and takes one made from a fresh
// measurement node with these settings and point identifier, or none.
void ResetDataBuffer(std::unique_ptr<DataBuffer>& holder, const DataCellTypeParam& settings, std::uint32_t pointId);
void ResetDataBufferFromSettings(std::unique_ptr<DataBuffer>& holder, const MeasSettings& settings, std::uint32_t pointId);
void ResetDataBufferFromDefinition(std::unique_ptr<DataBuffer>& holder, const MeasDefinition& definition);
std::unique_ptr<DataBuffer> MakeDataBuffer(const DataCellTypeParam& settings, std::uint32_t pointId);
std::unique_ptr<DataBuffer> MakeDataBufferFromSettings(const MeasSettings& settings, std::uint32_t pointId);

}  // namespace k6120
