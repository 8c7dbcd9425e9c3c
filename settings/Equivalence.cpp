/*
 * Compares two measurement definitions under rules of differing strictness, without changing
 * either of them. IsEquivalent and IsDataCompatible both go through SameDerivedPart, then pick a
 * field list by effective kind, from EquivalentFields or CompatibleFields respectively.
 * IsSameExceptChannels and IsStandardOverall look at the raw data type instead and answer false
 * for types they do not handle. A field missing from a list is one that may differ, so a member
 * added to a kind's block has no effect on these lists until it is named there.
 */
#include "settings/DataCellTypeParam.hpp"
#include "utils/SampleRateSteps.hpp"

// Weaker comparisons of two definitions than IsSameDefinition: the same measurement with an
// automatic or explicit sampling rate, data that stay valid under a changed definition, and
// equality apart from the input channels.
namespace k6120 {

namespace {

// Settles the type before any kind-specific block is looked at. Types must match, and a type that
// is not derived has nothing more to compare. IsEquivalent passes true for compareDuration;
// IsDataCompatible passes false, so two derived definitions that differ only in duration can still
// share data.
bool SameDerivedPart(const DataCellTypeParam& a, const DataCellTypeParam& b, bool compareDuration)
{
    if (a.dataType != b.dataType) {
        return false;
    }
    if (!IsDerivedKind(a.dataType)) {
        return true;
    }
    // The duration is taken from the density part for every derived kind, not just for density
    // itself.
    if (a.baseDataType != b.baseDataType || (compareDuration && a.density.duration != b.density.duration)) {
        return false;
    }
    // Interval and band count matter for density only; other derived kinds have passed by now.
    return a.dataType != DATA_TYPE_DENSITY || (a.density.densityInterval == b.density.densityInterval &&
                                               a.density.bandsPerInterval == b.density.bandsPerInterval);
}

// NaN is the one value that differs from itself, so the second half is true only when both sides
// are NaN.
bool SameDoubleNaN(double a, double b) { return a == b || (a != a && b != b); }

// Every field named must be equal on both sides.
#define EQ(field) (x.field == y.field)

// Handles just the kinds IsEquivalent sends here; the default branch relies on that and reads the
// spectrum block. The sampling rate fs is left out of every list on purpose, because the caller
// compares it together with the upper frequency.
bool EquivalentFields(std::int32_t kind, const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    switch (kind) {
    case 1: {
        const auto& x = a.block.wideband;
        const auto& y = b.block.wideband;
        return EQ(detectType) && EQ(highpass) && EQ(lowpass) && EQ(channel) && EQ(numSamples) && EQ(numAvgLegacy) &&
               EQ(numAvg) && EQ(unit) && EQ(trigControl) && EQ(statAvg);
    }
    case 2: {
        const auto& x = a.block.time;
        const auto& y = b.block.time;
        return EQ(highpass) && EQ(lowpass) && EQ(channel) && EQ(numSamples) && EQ(numAvgLegacy) && EQ(numAvg) &&
               EQ(unit) && EQ(trigControl);
    }
    case 3: {
        const auto& x = a.block.orbit;
        const auto& y = b.block.orbit;
        return EQ(lowpass) && EQ(channel) && EQ(channel2) && EQ(numSamples) && EQ(numAvgLegacy) && EQ(numAvg) &&
               EQ(unit) && EQ(trigControl) && EQ(highpass);
    }
    case 17:
    case 33: {
        const auto& x = a.block.smax;
        const auto& y = b.block.smax;
        return EQ(lowpass) && EQ(channel) && EQ(channel2) && EQ(numSamples) && EQ(numAvgLegacy) && EQ(numAvg) &&
               EQ(unit) && EQ(trigControl) && EQ(statAvg) && EQ(highpass);
    }
    default: {  // 4, 54
        const auto& x = a.block.spectrum;
        const auto& y = b.block.spectrum;
        // Center frequency counts only with zoom on, and the second channel and window only with
        // full spectrum on. Testing the flag of x alone is enough, because the flags were already
        // found equal earlier in the chain. With zoom off on both sides, center frequencies of 100
        // and 200 still compare as equivalent.
        return EQ(highpass) && EQ(range) && EQ(channel) && EQ(lines) && EQ(numAvg) && EQ(overlap) && EQ(window) &&
               EQ(unit) && EQ(specAvgEx) && EQ(zoomSpectrum) && (!x.zoomSpectrum || EQ(centerFreq)) &&
               EQ(fullSpectrum) && (!x.fullSpectrum || (EQ(channel2) && EQ(window2)));
    }
    }
}

// Lists, per kind, what must agree for stored data to stay usable. No list names an average count,
// and only kinds 23 and 52 name a channel, so definitions differing in those settings can still
// pass. The kind comes from a alone; SameDerivedPart has by then matched the data type and, for
// derived types, the base type.
bool CompatibleFields(std::int32_t kind, const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    const KindBlock& p = a.block;
    const KindBlock& q = b.block;
    // Equal blocks are a shortcut to true where a case tests this flag; the other cases decide
    // without it.
    const bool blocks = a.EqualKindBlocks(b);
    switch (kind) {
    case 1: return blocks || (p.wideband.lowpass == q.wideband.lowpass && p.wideband.fs == q.wideband.fs &&
                              p.wideband.unit == q.wideband.unit && p.wideband.trigControl == q.wideband.trigControl &&
                              p.wideband.detectType == q.wideband.detectType);
    case 2: return blocks || (p.time.lowpass == q.time.lowpass && p.time.fs == q.time.fs && p.time.unit == q.time.unit &&
                              p.time.trigControl == q.time.trigControl);
    case 3: return blocks || (p.orbit.lowpass == q.orbit.lowpass && p.orbit.fs == q.orbit.fs &&
                              p.orbit.highpass == q.orbit.highpass && p.orbit.unit == q.orbit.unit &&
                              p.orbit.trigControl == q.orbit.trigControl);
    case 17: case 33: return blocks || (p.smax.lowpass == q.smax.lowpass && p.smax.fs == q.smax.fs &&
                                        p.smax.highpass == q.smax.highpass && p.smax.unit == q.smax.unit &&
                                        p.smax.trigControl == q.smax.trigControl);
    case 4: case 54: {
        const SpectrumSpec& x = p.spectrum;
        const SpectrumSpec& y = q.spectrum;
        // Zoom has effect here only without full spectrum. If both sides have full spectrum on and
        // just one has zoom on, zoomX and zoomY are both false, so neither the zoom flag nor the
        // center frequency separates them.
        const bool zoomX = x.zoomSpectrum && !x.fullSpectrum;
        const bool zoomY = y.zoomSpectrum && !y.fullSpectrum;
        return blocks || (EQ(range) && EQ(lines) && EQ(unit) && zoomX == zoomY && EQ(fullSpectrum) && EQ(fs) &&
                          (!zoomX || EQ(centerFreq)));
    }
    case 5: return blocks || (p.kind5.range == q.kind5.range && p.kind5.lines == q.kind5.lines && p.kind5.unit == q.kind5.unit);
    case 22: return blocks || (p.cepstrum.range == q.cepstrum.range && p.cepstrum.lines == q.cepstrum.lines &&
                               p.cepstrum.unit == q.cepstrum.unit);
    // For these kinds the unit alone decides.
    case 6: case 15: case 16: case 20: case 21: return *a.GetUnitConst() == *b.GetUnitConst();
    case 7: return p.tolvekTime.fs == q.tolvekTime.fs && p.tolvekTime.numSamples == q.tolvekTime.numSamples &&
                   p.tolvekTime.unit == q.tolvekTime.unit;
    case 47: return p.tolvekDemodTime.fs == q.tolvekDemodTime.fs && p.tolvekDemodTime.unit == q.tolvekDemodTime.unit &&
                    p.tolvekDemodTime.numSamples == q.tolvekDemodTime.numSamples;
    case 8: return p.kind8.fs == q.kind8.fs && p.kind8.unit == q.kind8.unit;
    case 14: return p.demodTime.lowpass == q.demodTime.lowpass && p.demodTime.unit == q.demodTime.unit;
    case 9: case 28: return DataCellTypeParam::IsOrdersBlockCompatible(a, b);
    case 10: return blocks || (p.aps.unit == q.aps.unit && p.aps.order == q.aps.order && p.aps.frequency == q.aps.frequency);
    case 11: return blocks || (p.fresp.range == q.fresp.range && p.fresp.frespResult == q.fresp.frespResult &&
                               p.fresp.lines == q.fresp.lines);
    case 12: return blocks || (p.demodWideband.lowpass == q.demodWideband.lowpass && p.demodWideband.unit == q.demodWideband.unit &&
                               p.demodWideband.detectType == q.demodWideband.detectType &&
                               p.demodWideband.component == q.demodWideband.component);
    case 13: return blocks || (p.demodSpec.lowpass == q.demodSpec.lowpass && p.demodSpec.range == q.demodSpec.range &&
                               p.demodSpec.lines == q.demodSpec.lines && p.demodSpec.unit == q.demodSpec.unit);
    case 19: return blocks || (p.octaveSpectrum.octResolution == q.octaveSpectrum.octResolution &&
                               p.octaveSpectrum.octRange == q.octaveSpectrum.octRange &&
                               p.octaveSpectrum.unit == q.octaveSpectrum.unit);
    case 23: {
        const auto& x = p.verdix;
        const auto& y = q.verdix;
        return EQ(channel) && EQ(verdixOption) && EQ(velFmin) && EQ(velLimitsMultiplier) && EQ(accFmin) &&
               EQ(accLimitsMultiplier);
    }
    // A positive frequency makes the order irrelevant: 50 on both sides passes with orders 1 and
    // 2, while 0 on both sides needs equal orders.
    case 24: return blocks || (p.phaseShift.frequency == q.phaseShift.frequency &&
                               (p.phaseShift.frequency > 0.0 || p.phaseShift.order == q.phaseShift.order));
    case 29: {
        const auto& x = p.orderSpectrum;
        const auto& y = q.orderSpectrum;
        return blocks || (EQ(unit) && EQ(numOrders) && EQ(lines) && EQ(lowpass) && EQ(fullSpectrum));
    }
    case 48: return p.tolvekSpec.fs == q.tolvekSpec.fs && p.tolvekSpec.unit == q.tolvekSpec.unit && p.tolvekSpec.lines == q.tolvekSpec.lines;
    case 49: return p.tolvekDemodSpec.fs == q.tolvekDemodSpec.fs && p.tolvekDemodSpec.unit == q.tolvekDemodSpec.unit &&
                    p.tolvekDemodSpec.lines == q.tolvekDemodSpec.lines;
    case 50: return p.tolvekWideband.fs == q.tolvekWideband.fs && p.tolvekWideband.unit == q.tolvekWideband.unit &&
                    p.tolvekWideband.detectType == q.tolvekWideband.detectType;
    case 51: return p.tolvekDemodWideband.fs == q.tolvekDemodWideband.fs && p.tolvekDemodWideband.unit == q.tolvekDemodWideband.unit &&
                    p.tolvekDemodWideband.detectType == q.tolvekDemodWideband.detectType;
    case 52: {
        const auto& x = p.tarvelPoint;
        const auto& y = q.tarvelPoint;
        return EQ(machineId) && EQ(machinePartId) && EQ(channel) && EQ(direction);
    }
    case 53: return p.vfdBearing.highpass == q.vfdBearing.highpass && p.vfdBearing.lowpass == q.vfdBearing.lowpass &&
                    p.vfdBearing.unit == q.vfdBearing.unit;
    // These kinds have no setting that could invalidate data, so the matching type is sufficient.
    case 18: case 25: case 30: case 31: case 32: return true;
    // A kind without a case is refused here; it is compatible only through the IsSameDefinition
    // test in IsDataCompatible. A new kind therefore needs its own case.
    default: return false;
    }
}

}  // namespace

// Without equal blocks, both sides must supply an orders parameter, with equal contents and equal
// units. A null orders pointer on either side gives false before anything is dereferenced.
bool DataCellTypeParam::IsOrdersBlockCompatible(const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    if (a.EqualKindBlocks(b)) {
        return true;
    }
    const OrdersParam* x = a.GetOrdersConst();
    const OrdersParam* y = b.GetOrdersConst();
    return x != nullptr && y != nullptr && x->Equals(*y) && *a.GetUnitConst() == *b.GetUnitConst();
}

// Stricter than IsDataCompatible: the subtype and the duration of derived types must match too,
// and kinds outside the listed ones need fully equal blocks.
bool DataCellTypeParam::IsEquivalent(const DataCellTypeParam& other) const
{
    if (subtype != other.subtype || !SameDerivedPart(*this, other, true)) {
        return false;
    }
    const std::int32_t kind = GetEffectiveKind();
    switch (kind) {
    case 1: case 2: case 3: case 17: case 33: case 4: case 54: {
        if (!EquivalentFields(kind, *this, other)) {
            return false;
        }
        // Each rate travels with the upper frequency of its own side, so that an automatic rate
        // can match an explicit one; a plain comparison of fs would reject that pair. Spectrum
        // kinds take fs directly from their block, the others through GetFsConst.
        const float* fs = (kind == 4 || kind == 54) ? &block.spectrum.fs : GetFsConst();
        const float* ofs = (kind == 4 || kind == 54) ? &other.block.spectrum.fs : other.GetFsConst();
        return IsSameSampleRate(*fs, *GetFmaxConst(), *ofs, *other.GetFmaxConst());
    }
    default:
        return EqualKindBlocks(other);
    }
}

bool DataCellTypeParam::IsDataCompatible(const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    // Must come first: it also accepts identical definitions of kinds that CompatibleFields would
    // refuse.
    if (a.IsSameDefinition(b)) {
        return true;
    }
    if (!SameDerivedPart(a, b, false)) {
        return false;
    }
    return CompatibleFields(a.GetEffectiveKind(), a, b);
}

// Supports data types 9, 10 and 11 only. Any other type gives false, even for two identical
// definitions, so a false result does not prove that something besides the channels differs.
bool DataCellTypeParam::IsSameExceptChannels(const DataCellTypeParam& other) const
{
    if (dataType != other.dataType || subtype != other.subtype) {
        return false;
    }
    switch (dataType) {
    case 9: {
        const auto& x = block.orders;
        const auto& y = other.block.orders;
        return EQ(numAvgLegacy) && EQ(numAvg) && x.orders.Equals(y.orders) && EQ(unit) && EQ(specAvg) && EQ(resolution);
    }
    case 10: {
        // Frequency goes through SameDoubleNaN because EQ would call two NaN frequencies
        // different.
        const auto& x = block.aps;
        const auto& y = other.block.aps;
        return EQ(numAvgLegacy) && EQ(numAvg) && EQ(unit) && EQ(specAvg) && EQ(order) && EQ(resolution) &&
               SameDoubleNaN(x.frequency, y.frequency) && EQ(sampling) && EQ(spare);
    }
    case 11: {
        const auto& x = block.fresp;
        const auto& y = other.block.fresp;
        return EQ(range) && EQ(lines) && EQ(numAvgLegacy) && EQ(numAvg) && EQ(overlap) && EQ(frespResult) &&
               EQ(window) && EQ(window2);
    }
    default:
        return false;
    }
}

// True for a wideband definition with detector type 0, 6 or 7 whose band fits the rule for its
// quantity. The raw data type is tested, so a derived type does not qualify through its base type.
bool DataCellTypeParam::IsStandardOverall() const
{
    if (dataType != DATA_TYPE_WIDEBAND) {
        return false;
    }
    const WidebandParam& w = block.wideband;
    if (w.detectType != 0 && w.detectType != 6 && w.detectType != 7) {
        return false;
    }
    // The limits are not symmetric. Velocity needs an upper frequency of exactly 1000, so 2 to
    // 1000 passes and 10 to 2000 fails. Acceleration sets only minimums, so 500 to 20000 passes
    // and 10 to 20000 fails.
    switch (w.unit.GetQuantity()) {
    case QUANTITY_VELOCITY: return w.highpass <= 10.0f && w.lowpass == 1000.0f;
    case QUANTITY_ACCELERATION: return w.highpass >= 500.0f && w.lowpass >= 16000.0f;
    default: return false;
    }
}

#undef EQ

}  // namespace k6120
