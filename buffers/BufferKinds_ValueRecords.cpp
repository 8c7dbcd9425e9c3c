/*
 * Fills the trend records that the value kinds show beside their blocks, in two ways that must
 * give the same columns. UpdateValueRecord adds one sample from the current block to the live
 * record, and FillValueRecord rebuilds the history record through FillFromHistory, which runs a
 * lambda for the stored entries in order. Small value kinds are reloaded from the entry alone,
 * while Orda and FOrbit read their data part back from the file. Both ways add the sample first
 * and then set its values. The rest gives the line kinds' ranges and the density kind's record and
 * report.
 */
#include "buffers/BufferKinds.hpp"
#include "buffers/DensityReport.hpp"
#include "buffers/ValueTrend.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"

#include <span>

// The kinds' monitoring value records (live and from the history), the value range of the line
// kinds and the density kind's extra record and report.
namespace k6120 {

namespace {

// Runs `each` for every history entry, oldest first, on the buffer's history value record.
template <class Each>
void FillFromHistory(DataBuffer& buffer, bool takeUnit, Each each)
{
    // A buffer without a history value record is left alone, so FillValueRecord may be called on
    // it.
    ValueTrend* record = buffer.GetHistoryValueRecord().get();
    if (record == nullptr) {
        return;
    }
    // The unit has to be set before the first entry, because ToRecordUnit reads it back from the
    // record as its target.
    if (takeUnit) {
        record->SetUnit(buffer.GetCurrentSettings().GetUnitOrNone());
    }
    const auto& entries = buffer.GetHistory().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        each(*record, entries[i], i);
    }
}

// A stored amplitude in the record's unit; left as it is when the units do not convert.
double ToRecordUnit(double value, const BlockEntry& entry, const ValueTrend& record)
{
    // Starts as the input, so a conversion that writes nothing returns the value unchanged.
    double converted = value;
    ConvertValueTo(value, &converted, record.GetUnit(), entry.settings->GetUnitOrNone());
    return converted;
}

// The values of a history entry as the value kinds load them (levels made linear, Gaps' x and y
// from the entry's probe angles), read into a copy so the buffer's own block stays.
ValueKindStore LoadEntryValues(ValueKindStore::Kind kind, const BlockEntry& entry)
{
    ValueKindStore store(kind);
    const KindBlockSource source{entry.header, entry.settings, entry.channels, &entry};
    // The empty data span is enough for these kinds: their values come from the entry's header,
    // settings and channels, so no stored block is read.
    store.Load(source, {});
    return store;
}

// The data part of stored block `index` loaded into a copy of a file kind's store; false (the
// store holding no values) when the block cannot be read.
template <class Store>
bool LoadEntryData(DataBuffer& buffer, std::size_t index, Store& store)
{
    const BlockEntry& entry = buffer.GetHistory().At(index);
    const KindBlockSource source{entry.header, entry.settings, entry.channels, &entry};
    BlockReader reader;
    if (!buffer.ReadStoredBlock(index, reader)) {
        return false;
    }
    // The span points into the local reader's bytes, so the store must take what it needs before
    // this call returns.
    return store.Load(source, std::span<const std::uint8_t>(reader.Data().data(), reader.Size()));
}

void SetNoValues(ValueTrend& record)
{
    // Overwrites the full width of the newest sample, so an unreadable block shows as a gap and
    // not as numbers.
    for (std::int32_t k = 0; k < record.GetValueCount(); ++k) {
        record.SetValue(k, NoValue());
    }
}

}  // namespace

// ---- Static ----

std::uint32_t DataBufferStatic::HasValueRecord() const { return VALUE_RECORD_STATIC; }

void DataBufferStatic::UpdateValueRecord()
{
    // The live value record must exist before this is called; the pointer is used without a test,
    // unlike the history record in FillFromHistory.
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    record.SetValue(0, Value());
}

void DataBufferStatic::FillValueRecord()
{
    FillFromHistory(*this, true, [](ValueTrend& record, const BlockEntry& entry, std::size_t) {
        const ValueKindStore store = LoadEntryValues(ValueKindStore::Kind::Static, entry);
        record.AddSample(entry.header);
        // Entries may have been stored in different units, so each amplitude is brought to the
        // record's one unit to keep the trend comparable.
        record.SetValue(0, ToRecordUnit(store.values[0], entry, record));
    });
}

// ---- Aps and Smax ----

std::uint32_t DataBufferAps::HasValueRecord() const { return VALUE_RECORD_APS; }

void DataBufferAps::PolarToCartesian(double amplitude, double phase, double& first, double& second) const
{
    // Aps and Smax differ here only in the function that makes the pair from amplitude and phase.
    PolarToCartesianAps(amplitude, phase, first, second);
}

void DataBufferSmax::PolarToCartesian(double amplitude, double phase, double& first, double& second) const
{
    PolarToCartesianSmax(amplitude, phase, first, second);
}

void DataBufferAps::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    double first = 0.0;
    double second = 0.0;
    // The pair is derived from the same amplitude and phase that fill columns 0 and 1, so the four
    // columns of a sample always describe one reading.
    PolarToCartesian(Amplitude(), Phase(), first, second);
    record.SetValue(0, Amplitude());
    record.SetValue(1, Phase());
    record.SetValue(2, first);
    record.SetValue(3, second);
}

void DataBufferAps::FillValueRecord()
{
    FillFromHistory(*this, true, [this](ValueTrend& record, const BlockEntry& entry, std::size_t) {
        const ValueKindStore store = LoadEntryValues(ValueKindStore::Kind::Aps, entry);
        // Converted before the polar step, so that columns 2 and 3 come out in the record's unit
        // as well; the phase needs no conversion.
        const double amplitude = ToRecordUnit(store.values[0], entry, record);
        const double phase = store.values[1];
        double first = 0.0;
        double second = 0.0;
        PolarToCartesian(amplitude, phase, first, second);
        record.AddSample(entry.header);
        record.SetValue(0, amplitude);
        record.SetValue(1, phase);
        record.SetValue(2, first);
        record.SetValue(3, second);
    });
}

// ---- Gaps ----

std::uint32_t DataBufferGaps::HasValueRecord() const { return VALUE_RECORD_GAPS; }

void DataBufferGaps::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    // VALUE_RECORD_GAPS is both the answer of HasValueRecord and the number of columns, so
    // Values() must hold at least that many.
    for (std::int32_t k = 0; k < VALUE_RECORD_GAPS; ++k) {
        record.SetValue(k, Values()[static_cast<std::size_t>(k)]);
    }
}

void DataBufferGaps::FillValueRecord()
{
    FillFromHistory(*this, true, [](ValueTrend& record, const BlockEntry& entry, std::size_t) {
        ValueKindStore store = LoadEntryValues(ValueKindStore::Kind::Gaps, entry);
        // Only the two measured values are converted. Recompute then derives the others from them
        // with the entry's own settings and channels; converting after it would leave the derived
        // values in the old unit.
        store.values[0] = ToRecordUnit(store.values[0], entry, record);
        store.values[1] = ToRecordUnit(store.values[1], entry, record);
        store.Recompute(KindBlockSource{entry.header, entry.settings, entry.channels, &entry});
        record.AddSample(entry.header);
        for (std::int32_t k = 0; k < VALUE_RECORD_GAPS; ++k) {
            record.SetValue(k, store.values[static_cast<std::size_t>(k)]);
        }
    });
}

// ---- PhaseShift ----

std::uint32_t DataBufferPhaseShift::HasValueRecord() const { return VALUE_RECORD_PHASE_SHIFT; }

void DataBufferPhaseShift::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    // The live and the history path share this helper, so the column layout is decided in one
    // place.
    SetPhaseShiftValues(record, Values()[0], Values()[1], Values()[2]);
}

void DataBufferPhaseShift::FillValueRecord()
{
    // With false the record's unit is not touched, and the loaded values go in without conversion.
    FillFromHistory(*this, false, [](ValueTrend& record, const BlockEntry& entry, std::size_t) {
        const ValueKindStore store = LoadEntryValues(ValueKindStore::Kind::PhaseShift, entry);
        record.AddSample(entry.header);
        SetPhaseShiftValues(record, store.values[0], store.values[1], store.values[2]);
    });
}

// ---- Ultrasound ----

std::uint32_t DataBufferUltrasound::HasValueRecord() const { return VALUE_RECORD_ULTRASOUND; }

void DataBufferUltrasound::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    record.SetValue(0, Values()[0]);
    record.SetValue(1, Values()[1]);
}

void DataBufferUltrasound::FillValueRecord()
{
    // No unit is taken over and nothing is converted, so both values enter the record just as they
    // were loaded.
    FillFromHistory(*this, false, [](ValueTrend& record, const BlockEntry& entry, std::size_t) {
        const ValueKindStore store = LoadEntryValues(ValueKindStore::Kind::Ultrasound, entry);
        record.AddSample(entry.header);
        record.SetValue(0, store.values[0]);
        record.SetValue(1, store.values[1]);
    });
}

// ---- Orda and FOrbit ----

std::uint32_t DataBufferOrda::HasValueRecord() const { return VALUE_RECORD_ORDA; }

void DataBufferOrda::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    SetOrdaValues(record, Arrays().amplitudes, Arrays().phases);
}

void DataBufferOrda::FillValueRecord()
{
    // Needs the entry's index as well, since the amplitudes and phases lie in the stored block and
    // must be read from the file by number.
    FillFromHistory(*this, true, [this](ValueTrend& record, const BlockEntry& entry, std::size_t index) {
        OrdaStore store;
        const bool loaded = LoadEntryData(*this, index, store);
        // The sample is added whether or not the block could be read, so the record keeps one
        // sample for each history entry and its times stay aligned with the history.
        record.AddSample(entry.header);
        if (loaded) {
            SetOrdaValues(record, store.amplitudes, store.phases);
        } else {
            SetNoValues(record);
        }
    });
}

std::uint32_t DataBufferFOrbit::HasValueRecord() const { return VALUE_RECORD_FORBIT; }

void DataBufferFOrbit::UpdateValueRecord()
{
    ValueTrend& record = *GetLiveValueRecord();
    record.AddSample(GetCurrentHeader());
    const auto& a = Arrays().arrays;
    SetFOrbitValues(record, a[0], a[1], a[2], a[3]);
}

void DataBufferFOrbit::FillValueRecord()
{
    // Works like the Orda fill: four arrays come from the stored block, and a block that cannot be
    // read leaves a sample without values.
    FillFromHistory(*this, true, [this](ValueTrend& record, const BlockEntry& entry, std::size_t index) {
        FOrbitStore store;
        const bool loaded = LoadEntryData(*this, index, store);
        record.AddSample(entry.header);
        if (loaded) {
            const auto& a = store.arrays;
            SetFOrbitValues(record, a[0], a[1], a[2], a[3]);
        } else {
            SetNoValues(record);
        }
    });
}

// ---- value ranges ----

bool DataBufferTime::HasValueRange() const { return true; }
// The cast is unchecked: this kind must always be built with a LineArraysStore, which carries the
// minimum and maximum beside the arrays.
double DataBufferTime::GetRangeMin() const { return static_cast<const LineArraysStore&>(Store()).minimum; }
double DataBufferTime::GetRangeMax() const { return static_cast<const LineArraysStore&>(Store()).maximum; }

bool DataBufferOrbit::HasValueRange() const { return true; }
double DataBufferOrbit::GetRangeMin() const { return static_cast<const LineArraysStore&>(Store()).minimum; }
double DataBufferOrbit::GetRangeMax() const { return static_cast<const LineArraysStore&>(Store()).maximum; }

// ---- density ----

std::uint32_t DataBufferDensity::ExtraRecordSize() const
{
    return static_cast<const DensityStore&>(Store()).histogram.StoredSize();
}

bool DataBufferDensity::WriteExtraRecord(Stream& stream) { return Distribution().Write(stream); }

void DataBufferDensity::WriteTextReport(std::ostream& out)
{
    // Held for the whole report, so the distribution and the elapsed time belong to the same
    // block.
    std::lock_guard guard(Mutex());
    WriteDensityReport(out, Distribution(), GetCurrentHeader().elapsedSeconds);
}

}  // namespace k6120
