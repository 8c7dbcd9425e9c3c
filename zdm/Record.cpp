/*
 * Implements the two forms of a measured record: plain vectors in Record, and a live measurement
 * buffer in Binder and its derived classes. MakeBinder picks a binder by the definition's
 * effective kind; the Binder constructor checks that kind, creates the buffer and sizes it. The
 * derived binders then hand out pointers into the buffer's own storage under array numbers, so
 * values are edited in place. After an edit the amplitude and phase kinds call Recompute when
 * inverting, while the frequency response invalidates its signal sets on access.
 */
#include "zdm/Record.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "buffers/GraphPropertiesGlobals.hpp"
#include "instrument/GraphSettings.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace zdm {

using k6120::DataCellTypeParam;
using k6120::SensorSettings;

int RecordValueCount(const DataCellTypeParam& definition)
{
    // A negative point count becomes 0, since callers cast the result to an unsigned size, where
    // -1 would turn into a huge number.
    const std::int32_t count = definition.GetPointCount();
    return count > 0 ? count : 0;
}

IRecord::~IRecord() = default;

// ---- Record ----

namespace {

// The blank sensor of a plain record is spelled out field by field; Binder::Sensor grows its list
// with SensorSettings::Default() instead, so the two need not agree.
SensorSettings ZeroSensor()
{
    SensorSettings sensor;
    sensor.kind = 0;
    sensor.icp = false;
    sensor.sensitivity = 0.0f;
    sensor.angle = 0.0f;
    sensor.unit = k6120::Unit();
    sensor.dcChannel = 0;
    sensor.name = k6120::SensorName{};
    sensor.output = 0;
    sensor.sourceType = 0;
    sensor.sourceSn = 0;
    sensor.sourceChannel = 0;
    sensor.sourceSensitivity = 1.0f;
    return sensor;
}

}  // namespace

// Negative counts are raised to 0 before the cast to std::size_t, which would otherwise ask for an
// enormous vector. Record(2, 3, 100) makes two sensors and three arrays of 100 zeros.
Record::Record(int channels, int arrayCount, int values)
    : sensors(static_cast<std::size_t>(std::max(channels, 0)), ZeroSensor()),
      arrays(static_cast<std::size_t>(std::max(arrayCount, 0)),
             std::vector<double>(static_cast<std::size_t>(std::max(values, 0)), 0.0))
{
    header.Init();
}

// A negative index wraps to a huge std::size_t, so at() rejects it just as it does one past the
// end.
SensorSettings& Record::Sensor(int index) { return sensors.at(static_cast<std::size_t>(index)); }

const SensorSettings& Record::Sensor(int index) const { return sensors.at(static_cast<std::size_t>(index)); }

// The first array stands for all of them, because the constructor gives them one length. The
// arrays are public, so whoever resizes one must resize the others too.
int Record::ValueCount() const { return arrays.empty() ? 0 : static_cast<int>(arrays[0].size()); }

const double* Record::Values(int index) const { return arrays.at(static_cast<std::size_t>(index)).data(); }

double* Record::MutableValues(int index) { return arrays.at(static_cast<std::size_t>(index)).data(); }

// ---- Binder ----

Binder::Binder(const k6120::MeasDefinition& definition, std::int32_t kind, int channelCount, int arrayCount)
    : channels(channelCount), arrays(arrayCount)
{
    // The kind is compared before a buffer is made, because the derived binders cast the buffer to
    // the class that belongs to their kind.
    if (definition.content.settings.definition.GetEffectiveKind() != kind) {
        throw std::invalid_argument("zdm::Binder: measurement kind " +
                                    std::to_string(definition.content.settings.definition.GetEffectiveKind()) +
                                    " instead of " + std::to_string(kind));
    }
    buffer = k6120::DataBuffer::Create(&definition, nullptr);
    if (buffer == nullptr) {
        throw std::invalid_argument("zdm::Binder: no buffer for kind " + std::to_string(kind));
    }
    // The count is taken from the buffer's own live settings, the same source
    // BinderFresp::ValueCount reads later.
    buffer->Resize(RecordValueCount(buffer->GetLiveSettings()));
}

Binder::~Binder() = default;

SensorSettings& Binder::Sensor(int index)
{
    auto& sensors = buffer->GetLiveChannels().sensors;
    // An index outside the channels falls back to sensor 0 before the list is grown, so a bad
    // index cannot enlarge it. With two channels, index 5 gives sensor 0, and index 1 on an empty
    // list grows it to two default sensors. Growing may move the sensors, so do not keep a
    // reference across calls.
    const std::size_t i = index >= 0 && index < channels ? static_cast<std::size_t>(index) : 0;
    if (sensors.size() <= i) {
        sensors.resize(i + 1, SensorSettings::Default());
    }
    return sensors[i];
}

const SensorSettings& Binder::Sensor(int index) const
{
    // A negative index becomes the largest unsigned value, which lies past any real sensor list.
    // Unlike the writable overload, this one does not grow the list.
    return buffer->GetSensor(index >= 0 ? static_cast<std::uint32_t>(index) : 0xFFFFFFFFu);
}

void Binder::PrepareSignals(bool highPrecision)
{
    buffer->SetupUnits(highPrecision);
    buffer->SetupDisplay(k6120::InstrumentGraphProperties(globals));
}

k6120::Unit Binder::Unit() const
{
    if (const k6120::Unit* fixed = Definition().GetUnitConst()) {
        return *fixed;
    }
    // In this const method Sensor is the read-only overload, so asking for the unit never adds
    // sensors. The loop stops at the first channel whose unit differs from channel 0.
    const k6120::Unit first = Sensor(0).GetUnit();
    for (int i = 1; i < channels; ++i) {
        if (!(Sensor(i).GetUnit() == first)) {
            return k6120::Unit(k6120::UNIT_ID_NONE, k6120::PREFIX_NONE);
        }
    }
    return first;
}

std::int32_t Binder::UnitsType() const
{
    return k6120::GetUnitsTypeOrDefault(buffer->GetMeasSettings().extended, globals.unitsType);
}

namespace {

// The phase of the opposite direction: half a turn toward zero (0 becomes 180, NaN stays).
double InvertPhase(double phase) { return phase > 0.0 ? phase - 180.0 : (std::isnan(phase) ? phase : phase + 180.0); }

// These cast to references, so a buffer of another class raises std::bad_cast rather than giving
// null. Each binder's constructor goes through one of them, which makes a mismatch show at
// construction.
k6120::DataBufferAps& ApsOf(k6120::DataBuffer& buffer) { return dynamic_cast<k6120::DataBufferAps&>(buffer); }
k6120::DataBufferOrda& OrdaOf(k6120::DataBuffer& buffer) { return dynamic_cast<k6120::DataBufferOrda&>(buffer); }
k6120::FrespSignals& SignalsOf(k6120::DataBuffer& buffer)
{
    return dynamic_cast<k6120::DataBufferFresp&>(buffer).Signals();
}

}  // namespace

// ---- BinderAps ----

BinderAps::BinderAps(const k6120::MeasDefinition& definition) : Binder(definition, k6120::DATA_TYPE_APS, 1, 2)
{
    (void)ApsOf(*buffer);
}

double* BinderAps::MutableValues(int index)
{
    k6120::DataBufferAps& aps = ApsOf(*buffer);
    switch (index) {
    case 0: return &aps.Amplitude();
    case 1: return &aps.Phase();
    default: return nullptr;
    }
}

// Goes through the writable overload so that the index mapping is written down once.
const double* BinderAps::Values(int index) const { return const_cast<BinderAps*>(this)->MutableValues(index); }

void BinderAps::Clear()
{
    ApsOf(*buffer).Amplitude() = 0.0;
    ApsOf(*buffer).Phase() = 0.0;
}

void BinderAps::Invert()
{
    double& phase = ApsOf(*buffer).Phase();
    // Half a turn leaves the amplitude alone: 90 becomes -90 and -30 becomes 150, so a phase above
    // -180 and up to 180 stays in that range. The change is made directly in the buffer, hence the
    // Recompute after it.
    phase = InvertPhase(phase);
    buffer->Recompute();
}

// ---- BinderOrda ----

BinderOrda::BinderOrda(const k6120::MeasDefinition& definition) : Binder(definition, k6120::DATA_TYPE_ORDERS, 1, 2)
{
    (void)OrdaOf(*buffer);
}

double* BinderOrda::MutableValues(int index)
{
    k6120::OrdaStore& store = OrdaOf(*buffer).Arrays();
    switch (index) {
    case 0: return store.amplitudes.data();
    case 1: return store.phases.data();
    default: return nullptr;
    }
}

const double* BinderOrda::Values(int index) const { return const_cast<BinderOrda*>(this)->MutableValues(index); }

void BinderOrda::Clear()
{
    k6120::OrdaStore& store = OrdaOf(*buffer).Arrays();
    store.amplitudes.fill(0.0);
    store.phases.fill(0.0);
}

void BinderOrda::Invert()
{
    for (double& phase : OrdaOf(*buffer).Arrays().phases) {
        phase = InvertPhase(phase);
    }
    buffer->Recompute();
}

// ---- BinderFresp ----

namespace {

// The input spectrum has no number here; it is reached through InputSpectrum and
// MutableInputSpectrum.
k6120::SignalSet* FrespSet(k6120::FrespSignals& signals, int index)
{
    switch (index) {
    case 0: return signals.GetReal();
    case 1: return signals.GetImag();
    case 2: return signals.GetCoherence();
    default: return nullptr;
    }
}

}  // namespace

BinderFresp::BinderFresp(const k6120::MeasDefinition& definition) : Binder(definition, k6120::DATA_TYPE_FRESP, 2, 3)
{
    k6120::FrespSignals& signals = SignalsOf(*buffer);
    const auto n = static_cast<std::size_t>(ValueCount());
    signals.GetReal()->SetSignal(n, 0);
    signals.GetImag()->SetSignal(n, 0);
    signals.GetCoherence()->SetSignal(n, 0);
    signals.GetInputSpectrum()->SetSignal(n, 0);
}

// Read anew on each call, so the count follows settings changed through Definition(), and
// MutableValues passes the new count to SetSignal.
int BinderFresp::ValueCount() const { return RecordValueCount(buffer->GetLiveSettings()); }

const double* BinderFresp::Values(int index) const
{
    k6120::SignalSet* set = FrespSet(SignalsOf(*buffer), index);
    if (set == nullptr) {
        return nullptr;
    }
    // Even this const read touches the buffer, since constness does not pass through the
    // unique_ptr: the set is invalidated before its data is fetched.
    set->InvalidateSignal(0);
    return set->GetSignalData(0);
}

double* BinderFresp::MutableValues(int index)
{
    k6120::SignalSet* set = FrespSet(SignalsOf(*buffer), index);
    if (set == nullptr) {
        return nullptr;
    }
    set->InvalidateSignal(0);
    return set->SetSignal(static_cast<std::size_t>(ValueCount()), 0).data();
}

void BinderFresp::PrepareSignals(bool highPrecision)
{
    // The buffer's unit set-up also lays out its frequency axes.
    Binder::PrepareSignals(highPrecision);
}

void BinderFresp::Clear()
{
    const int n = ValueCount();
    for (int a = 0; a < 3; ++a) {
        double* values = MutableValues(a);
        std::fill(values, values + n, 0.0);
    }
}

void BinderFresp::Invert()
{
    const int n = ValueCount();
    // Negating both parts turns each complex value by half a turn: 3 - 4i becomes -3 + 4i, with
    // magnitude 5 both times. Coherence, array 2, has no direction, so the loop ends before it.
    for (int a = 0; a < 2; ++a) {
        double* values = MutableValues(a);
        for (int i = 0; i < n; ++i) {
            values[i] = -values[i];
        }
    }
}

const double* BinderFresp::InputSpectrum() const { return SignalsOf(*buffer).GetInputSpectrum()->GetSignalData(0); }

double* BinderFresp::MutableInputSpectrum()
{
    return SignalsOf(*buffer).GetInputSpectrum()->SetSignal(static_cast<std::size_t>(ValueCount()), 0).data();
}

// Switches on the same effective kind the Binder constructor compares, so its kind check passes
// here. A buffer that cannot be created still raises an exception, so callers have both that and
// null to handle.
std::unique_ptr<Binder> MakeBinder(const k6120::MeasDefinition& definition)
{
    switch (definition.content.settings.definition.GetEffectiveKind()) {
    case k6120::DATA_TYPE_ORDERS: return std::make_unique<BinderOrda>(definition);
    case k6120::DATA_TYPE_APS: return std::make_unique<BinderAps>(definition);
    case k6120::DATA_TYPE_FRESP: return std::make_unique<BinderFresp>(definition);
    default: return nullptr;
    }
}

}  // namespace zdm
