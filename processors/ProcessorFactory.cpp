/*
 * Finds the processor kind for a measurement's settings and builds the processor. One table maps a
 * type id, with tests on the settings, to a kind name; a second one gives the creators that fill a
 * registry on its first use. Creation goes from settings to name to creator, and an empty name or
 * a name without a creator ends in null. Registration can replace a creator at run time and hands
 * back the means to undo it. The registry is shared state, used under its lock.
 */
#include "processors/ProcessorFactory.hpp"

#include "buffers/DataBuffer.hpp"
#include "processors/DataProcessorLevel.hpp"
#include "processors/DataProcessorMca.hpp"
#include "processors/DataProcessorOrbit.hpp"
#include "processors/DataProcessorCeps.hpp"
#include "processors/DataProcessorDensity.hpp"
#include "processors/DataProcessorFresp.hpp"
#include "processors/DataProcessorOctave.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "processors/DataProcessorPhaseShift.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/DataProcessorSmax.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorSpecComplex.hpp"
#include "processors/DataProcessorTarvel.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/DataProcessorUltrasound.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "processors/DataProcessorVfdBearing.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"

#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

using k6120::DataCellTypeParam;

namespace {

// How an id picks its kind: `test` (when set) chooses `kind`, otherwise the entry's last kind.
using KindTest = bool (*)(const DataCellTypeParam&);

// A null test accepts any settings. A null kind marks an unused place, which is what the places
// left out of a table row become.
struct KindChoice {
    KindTest test;
    const char* kind;
};

bool SpeedControlled(const DataCellTypeParam& s) { return s.IsTrigControlled(); }
bool FullSpectrum(const DataCellTypeParam& s) { return s.IsFullSpectrum(); }
// Full spectrum takes precedence over zoom: settings with both set are no zoom here, whatever the
// order of the choices.
bool Zoom(const DataCellTypeParam& s) { return !s.IsFullSpectrum() && s.IsZoom(); }

struct IdEntry {
    std::int32_t id;
    // Tried from left to right, first match wins. A row therefore ends with a choice without a
    // test, or some settings would find no kind.
    KindChoice choices[3];
};

// The measurement type ids that have a processor kind. Ids missing here build none.
constexpr IdEntry ID_TABLE[] = {
    {1, {{SpeedControlled, "DataProcessorWidebandSpeedControled"}, {nullptr, "DataProcessorWideband"}}},
    {2, {{SpeedControlled, "DataProcessorTimeSpeedControled"}, {nullptr, "DataProcessorTime"}}},
    {3, {{SpeedControlled, "DataProcessorOrbitSpeedControled"}, {nullptr, "DataProcessorOrbit"}}},
    {4, {{FullSpectrum, "DataProcessorFullSpec"}, {Zoom, "DataProcessorSpecZoom"}, {nullptr, "DataProcessorSpec"}}},
    {6, {{nullptr, "DataProcessorSpeed"}}},
    {7, {{nullptr, "DataProcessorTime"}}},
    {9, {{nullptr, "DataProcessorOrda"}}},
    {10, {{nullptr, "DataProcessorAps"}}},
    {11, {{nullptr, "DataProcessorFresp"}}},
    {12, {{nullptr, "DataProcessorWideband"}}},
    {13, {{nullptr, "DataProcessorSpec"}}},
    {14, {{nullptr, "DataProcessorTime"}}},
    {15, {{nullptr, "DataProcessorDc"}}},
    {16, {{nullptr, "DataProcessorGaps"}}},
    {17, {{nullptr, "DataProcessorRealSmax"}}},
    {19, {{nullptr, "DataProcessorOctave"}}},
    {20, {{nullptr, "DataProcessorLevel"}}},
    {21, {{nullptr, "DataProcessorEqLevel"}}},
    {22, {{nullptr, "DataProcessorCeps"}}},
    {23, {{nullptr, "DataProcessorVerdix"}}},
    {24, {{nullptr, "DataProcessorPhaseShift"}}},
    {25, {{nullptr, "DataProcessorRecord"}}},
    {27, {{nullptr, "DataProcessorUltrasound"}}},
    {28, {{nullptr, "DataProcessorFOrbit"}}},
    {29, {{FullSpectrum, "DataProcessorOrdFullSpec"}, {nullptr, "DataProcessorOrdSpec"}}},
    {32, {{nullptr, "DataProcessorMca"}}},
    {33, {{nullptr, "DataProcessorComplexSmax"}}},
    {34, {{nullptr, "DataProcessorDensity"}}},
    {47, {{nullptr, "DataProcessorTime"}}},
    {48, {{nullptr, "DataProcessorSpec"}}},
    {49, {{nullptr, "DataProcessorSpec"}}},
    {50, {{nullptr, "DataProcessorWideband"}}},
    {51, {{nullptr, "DataProcessorWideband"}}},
    {52, {{nullptr, "DataProcessorTarvel"}}},
    {53, {{nullptr, "DataProcessorVfdBearing"}}},
    {54, {{nullptr, "DataProcessorVfdBearingSpec"}}},
};

// The kinds built so far and their creators. A new kind adds its row here.
struct KindCreator {
    // Must be spelled exactly as in the id table, since the two tables are joined by this name
    // only.
    const char* kind;
    ProcessorCreator create;
};

// The order of the rows has no effect, as they are looked up by name. Each creator returns a new,
// default constructed processor as the base type, and the caller owns it.
const KindCreator BUILT_KINDS[] = {
    {"DataProcessorSpec", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorSpec>()); }},
    {"DataProcessorWideband", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorWideband>()); }},
    {"DataProcessorTime", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorTime>()); }},
    {"DataProcessorDc", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorDc>()); }},
    {"DataProcessorTimeSpeedControled",
     [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorTimeSpeedControled>()); }},
    {"DataProcessorWidebandSpeedControled",
     [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorWidebandSpeedControled>()); }},
    {"DataProcessorSpecZoom", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorSpecZoom>()); }},
    {"DataProcessorFullSpec", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorFullSpec>()); }},
    {"DataProcessorLevel", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorLevel>()); }},
    {"DataProcessorEqLevel", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorEqLevel>()); }},
    {"DataProcessorSpeed", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorSpeed>()); }},
    {"DataProcessorGaps", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorGaps>()); }},
    {"DataProcessorTarvel", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorTarvel>()); }},
    {"DataProcessorCeps", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorCeps>()); }},
    {"DataProcessorFresp", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorFresp>()); }},
    {"DataProcessorOctave", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOctave>()); }},
    {"DataProcessorDensity", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorDensity>()); }},
    {"DataProcessorOrda", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOrda>()); }},
    {"DataProcessorAps", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorAps>()); }},
    {"DataProcessorPhaseShift", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorPhaseShift>()); }},
    {"DataProcessorVfdBearing", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorVfdBearing>()); }},
    {"DataProcessorVfdBearingSpec",
     [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorVfdBearingSpec>()); }},
    {"DataProcessorRealSmax", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorRealSmax>()); }},
    {"DataProcessorComplexSmax", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorComplexSmax>()); }},
    {"DataProcessorFOrbit", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorFOrbit>()); }},
    {"DataProcessorOrdSpec", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOrdSpec>()); }},
    {"DataProcessorOrdFullSpec", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOrdFullSpec>()); }},
    {"DataProcessorOrbit", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOrbit>()); }},
    {"DataProcessorOrbitSpeedControled",
     [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorOrbitSpeedControled>()); }},
    {"DataProcessorVerdix", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorVerdix>()); }},
    {"DataProcessorRecord", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorRecord>()); }},
    {"DataProcessorMca", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorMca>()); }},
    {"DataProcessorUltrasound", [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorUltrasound>()); }},
};

struct Registry {
    // Guards creators, both for lookups and for changes. It is not recursive, so a creator must
    // not be called while it is held if it might register a kind itself.
    std::mutex lock;
    // The transparent comparison lets find take a string_view without building a string first.
    std::map<std::string, ProcessorCreator, std::less<>> creators;

    Registry()
    {
        for (const KindCreator& row : BUILT_KINDS) {
            // emplace keeps the first entry of a name, so a second row with the same kind would
            // have no effect.
            creators.emplace(row.kind, row.create);
        }
    }
};

// The local static is built on the first call, and only once even when several threads arrive
// together.
Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

// The returned view points at a string literal of the table, so it stays valid for the whole run.
// It is empty when the id has no row.
std::string_view KindOfId(const DataCellTypeParam& settings, std::int32_t id)
{
    for (const IdEntry& entry : ID_TABLE) {
        if (entry.id != id) {
            continue;
        }
        for (const KindChoice& choice : entry.choices) {
            // The first unused place ends the row; testing it would return a null name.
            if (choice.kind == nullptr) {
                break;
            }
            if (choice.test == nullptr || choice.test(settings)) {
                return choice.kind;
            }
        }
        return {};
    }
    return {};
}

}  // namespace

// A min/max measurement is resolved through its underlying type: with a base type of 4 the call
// repeats once with useUnderlying set and yields one of the spectrum kinds. If the base type is
// min/max as well, the result is empty.
std::string_view SelectProcessorKind(const DataCellTypeParam& settings, bool useUnderlying)
{
    const std::int32_t id = useUnderlying ? settings.baseDataType : settings.dataType;
    if (id == k6120::DATA_TYPE_MIN_MAX) {
        // A min/max over a min/max would ask for itself without end.
        return useUnderlying ? std::string_view{} : SelectProcessorKind(settings, true);
    }
    return KindOfId(settings, id);
}

// Lists the transforms a measurement will need, so far as its settings tell. Settings without a
// line count, or with one below 1, give an empty list, as do all kinds but the three spectrum
// ones. A min/max over a spectrum counts as that spectrum.
std::vector<StartTransform> StartTransformsOf(const DataCellTypeParam& settings)
{
    const std::int32_t* lines = settings.GetLinesConst();
    if (lines == nullptr || *lines < 1) {
        return {};
    }
    // The block lengths of the spectrum kinds' set-ups: a real transform of the span's samples,
    // a complex one of half of them for a zoom band, of all of them for a full spectrum.
    const std::int32_t samples = k6120::SamplesForSpan(*lines);
    const std::string_view kind = SelectProcessorKind(settings, false);
    if (kind == "DataProcessorSpec") {
        return {{SignalAnalysis::FftwPlanKind::RealForward, samples}};
    }
    if (kind == "DataProcessorSpecZoom") {
        // With 2048 samples the zoom kind asks for a complex transform of 1024, the plain spectrum
        // for a real one of 2048.
        return {{SignalAnalysis::FftwPlanKind::ComplexInPlace, samples / 2}};
    }
    if (kind == "DataProcessorFullSpec") {
        return {{SignalAnalysis::FftwPlanKind::ComplexInPlace, samples}};
    }
    return {};
}

// Null means that no kind fits the settings, that the kind has no creator, or that memory ran out.
// Callers have to test for it.
std::unique_ptr<DataProcessor> CreateDataProcessor(const k6120::DataBuffer& buffer, bool useUnderlying)
{
    const std::string_view kind = SelectProcessorKind(buffer.GetLiveSettings(), useUnderlying);
    if (kind.empty()) {
        return nullptr;
    }
    // The creator is copied under the lock and called after its release. Building a processor thus
    // holds up no other thread, and the copy stays usable if the kind is replaced meanwhile.
    ProcessorCreator create;
    {
        Registry& registry = GetRegistry();
        std::lock_guard guard(registry.lock);
        const auto it = registry.creators.find(kind);
        if (it == registry.creators.end()) {
            return nullptr;
        }
        create = it->second;
    }
    // Only a lack of memory is turned into null; any other exception from a constructor reaches
    // the caller.
    try {
        return create();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Installs a creator for a name, in place of an earlier one if there is any, and returns a
// registration whose action puts the old state back. A name that the id table does not contain can
// be registered, but CreateDataProcessor will not ask for it.
utils::HookRegistration RegisterProcessorKind(std::string_view kindName, ProcessorCreator creator)
{
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    const std::string key(kindName);
    // Empty when the name had no creator, which tells the undo step to erase the entry instead of
    // restoring one. It has to be read before the assignment below overwrites the entry.
    std::optional<ProcessorCreator> previous;
    if (const auto it = registry.creators.find(key); it != registry.creators.end()) {
        previous = it->second;
    }
    registry.creators[key] = std::move(creator);
    // The key is captured as a string of its own because kindName is only a view and may be gone
    // by then. Nested registrations of one name must be undone in reverse order: with A and then B
    // installed, undoing B brings back A, and undoing A brings back what was there before.
    return utils::HookRegistration([key, previous = std::move(previous)] {
        Registry& r = GetRegistry();
        // The action takes the lock itself, so it must not run on a thread that already holds it.
        std::lock_guard inner(r.lock);
        if (previous) {
            r.creators[key] = *previous;
        } else {
            r.creators.erase(key);
        }
    });
}
