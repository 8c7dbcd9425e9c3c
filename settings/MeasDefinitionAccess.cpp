/*
 * Gives each setting of a measurement record one family of accessors, whatever the kind of the
 * record. A finder per setting maps the kind to a place in the record, or to null when the kind or
 * a flag leaves the setting out. A macro builds the get, copy and set methods on these finders,
 * and the conversions and adjustments further down work through those methods. Since flags such as
 * fullSpectrum and zoomSpectrum decide what some finders answer, storing one setting can make
 * others appear or vanish.
 */
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"
#include "utils/SampleRateSteps.hpp"

#include <type_traits>

// Where each setting sits for each effective kind. Every finder is one switch, shared by the
// const and non-const getters and by the copy and store forms.
namespace k6120 {

namespace {

// Lets one finder serve both forms: for a const record S is deduced as a const type and the result
// is a pointer to const, so a const method cannot hand out write access.
template <class S, class T>
using FieldPtr = std::conditional_t<std::is_const_v<S>, const T*, T*>;

// The kind that most finders switch on. The tests for manual entry and the density settings look
// at dataType instead, so the two must not be exchanged.
inline std::int32_t EK(const DataCellTypeParam& p) { return p.GetEffectiveKind(); }

// A full spectrum wins over zoom: with both flags set the spectrum counts as not zoomed. The lower
// frequency, the sampling rate, the vfd bearing limits of kind 54 and IsZoom share this rule.
bool AccessSpecZoom(const SpectrumSpec& s) { return s.zoomSpectrum && !s.fullSpectrum; }

// Serves two questions: together with the manual subtype it makes IsManualEntry, alone it is
// IsSingleValueKind. A kind added here changes both answers.
bool IsManualKind(std::int32_t kind)
{
    switch (kind) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 26: case 50: case 51: case 53:
        return true;
    default:
        return false;
    }
}

// A manual entry has no channel, so that test comes before the switch and hides the field even in
// kinds that store one. Kinds with a common layout, such as 4 with 54 and 17 with 33, end at the
// same field.
template <class S>
FieldPtr<S, std::uint8_t> ChannelField(S& p)
{
    if (p.IsManualEntry()) {
        return nullptr;
    }
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.channel;
    case 2: return &b.time.channel;
    case 3: return &b.orbit.channel;
    case 4: case 54: return &b.spectrum.channel;
    case 5: return &b.kind5.channel;
    case 6: return &b.speed.channel;
    case 7: return &b.tolvekTime.channel;
    case 8: return &b.kind8.channel;
    case 9: return &b.orders.channel;
    case 10: return &b.aps.channel;
    case 11: return &b.fresp.channel;
    case 12: return &b.demodWideband.channel;
    case 13: return &b.demodSpec.channel;
    case 14: return &b.demodTime.channel;
    case 15: return &b.dc.channel;
    case 16: return &b.centerLine.channel;
    case 17: case 33: return &b.smax.channel;
    case 18: return &b.binaryInput.channel;
    case 19: return &b.octaveSpectrum.channel;
    case 20: return &b.soundLevel.channel;
    case 21: return &b.eqSoundLevel.channel;
    case 22: return &b.cepstrum.channel;
    case 23: return &b.verdix.channel;
    case 24: return &b.phaseShift.channel;
    case 28: return &b.filteredOrbit.channel;
    case 29: return &b.orderSpectrum.channel;
    case 32: return &b.mcsa.channel;
    case 47: return &b.tolvekDemodTime.channel;
    case 48: return &b.tolvekSpec.channel;
    case 49: return &b.tolvekDemodSpec.channel;
    case 50: return &b.tolvekWideband.channel;
    case 51: return &b.tolvekDemodWideband.channel;
    case 52: return &b.tarvelPoint.channel;
    case 53: return &b.vfdBearing.channel;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, std::uint8_t> Channel2Field(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 3: return &b.orbit.channel2;
    case 5: return &b.kind5.channel2;
    case 8: return &b.kind8.channel2;
    case 11: return &b.fresp.channel2;
    case 16: return &b.centerLine.channel2;
    case 17: case 33: return &b.smax.channel2;
    case 24: return &b.phaseShift.channel2;
    case 28: return &b.filteredOrbit.channel2;
    // In these three kinds the second channel exists only while the flag in the same part of the
    // block is set. Kind 54 shares the spectrum layout but is not listed, so it has no second
    // channel.
    case 4: return b.spectrum.fullSpectrum ? &b.spectrum.channel2 : nullptr;
    case 29: return b.orderSpectrum.fullSpectrum ? &b.orderSpectrum.channel2 : nullptr;
    case 32: return b.mcsa.threePhase ? &b.mcsa.channel2 : nullptr;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, std::uint8_t> Channel3Field(S& p)
{
    return EK(p) == 32 && p.block.mcsa.threePhase ? &p.block.mcsa.channel3 : nullptr;
}

// Kinds without a counter, for example 7, 8 and 14, answer null, so a kind change to or from them
// carries no numAvg.
template <class S>
FieldPtr<S, std::uint32_t> NumAvgField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.numAvg;
    case 2: return &b.time.numAvg;
    case 3: return &b.orbit.numAvg;
    case 4: case 54: return &b.spectrum.numAvg;
    case 5: return &b.kind5.numAvg;
    case 6: return &b.speed.numAvg;
    case 9: return &b.orders.numAvg;
    case 10: return &b.aps.numAvg;
    case 11: return &b.fresp.numAvg;
    case 12: return &b.demodWideband.numAvg;
    case 13: return &b.demodSpec.numAvg;
    case 15: return &b.dc.numAvg;
    case 16: return &b.centerLine.numAvg;
    case 17: case 33: return &b.smax.numAvg;
    case 19: return &b.octaveSpectrum.numAvg;
    case 20: return &b.soundLevel.numAvg;
    case 21: return &b.eqSoundLevel.numAvg;
    case 22: return &b.cepstrum.numAvg;
    case 24: return &b.phaseShift.numAvg;
    case 28: return &b.filteredOrbit.numAvg;
    case 29: return &b.orderSpectrum.numAvg;
    case 48: return &b.tolvekSpec.numAvg;
    case 49: return &b.tolvekDemodSpec.numAvg;
    case 50: return &b.tolvekWideband.numAvg;
    case 51: return &b.tolvekDemodWideband.numAvg;
    case 53: return &b.vfdBearing.numAvg;
    default: return nullptr;
    }
}

// Kind 29 keeps an unedited lower frequency word behind its window that this record does not
// hold; it has no lower frequency here.
template <class S>
FieldPtr<S, float> FminField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.highpass;
    case 2: return &b.time.highpass;
    case 3: return &b.orbit.highpass;
    // While zoomed, the stored highpass stays in the record but cannot be read or set through this
    // finder; it comes back into view when zoom is switched off.
    case 4: case 54: return AccessSpecZoom(b.spectrum) ? nullptr : &b.spectrum.highpass;
    case 5: return &b.kind5.highpass;
    case 17: case 33: return &b.smax.highpass;
    case 22: return &b.cepstrum.highpass;
    case 53: return &b.vfdBearing.highpass;
    default: return nullptr;
    }
}

// Depending on the kind the upper limit is stored as `lowpass` or as `range`. Unlike the lower
// limit it stays reachable in a zoomed spectrum.
template <class S>
FieldPtr<S, float> FmaxField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.lowpass;
    case 2: return &b.time.lowpass;
    case 3: return &b.orbit.lowpass;
    case 4: case 54: return &b.spectrum.range;
    case 5: return &b.kind5.range;
    case 11: return &b.fresp.range;
    case 17: case 33: return &b.smax.lowpass;
    case 22: return &b.cepstrum.range;
    case 29: return &b.orderSpectrum.lowpass;
    case 53: return &b.vfdBearing.lowpass;
    default: return nullptr;
    }
}

// No kind appears both here and in NumSamplesField. CopyLinesFrom and CopyNumSamplesFrom bridge
// the two groups when a record moves from one to the other.
template <class S>
FieldPtr<S, std::int32_t> LinesField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 4: case 54: return &b.spectrum.lines;
    case 5: return &b.kind5.lines;
    case 11: return &b.fresp.lines;
    case 13: return &b.demodSpec.lines;
    case 22: return &b.cepstrum.lines;
    case 29: return &b.orderSpectrum.lines;
    case 48: return &b.tolvekSpec.lines;
    case 49: return &b.tolvekDemodSpec.lines;
    default: return nullptr;
    }
}

// The same kinds as in LinesField, less kind 29, which has lines and a window but no overlap.
template <class S>
FieldPtr<S, std::uint8_t> OverlapField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 4: case 54: return &b.spectrum.overlap;
    case 5: return &b.kind5.overlap;
    case 11: return &b.fresp.overlap;
    case 13: return &b.demodSpec.overlap;
    case 22: return &b.cepstrum.overlap;
    case 48: return &b.tolvekSpec.overlap;
    case 49: return &b.tolvekDemodSpec.overlap;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, Unit> UnitField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.unit;
    case 2: return &b.time.unit;
    case 3: return &b.orbit.unit;
    case 4: case 54: return &b.spectrum.unit;
    case 5: return &b.kind5.unit;
    case 6: return &b.speed.unit;
    case 7: return &b.tolvekTime.unit;
    case 8: return &b.kind8.unit;
    case 9: return &b.orders.unit;
    case 10: return &b.aps.unit;
    case 12: return &b.demodWideband.unit;
    case 13: return &b.demodSpec.unit;
    case 14: return &b.demodTime.unit;
    case 15: return &b.dc.unit;
    case 16: return &b.centerLine.unit;
    case 17: case 33: return &b.smax.unit;
    case 19: return &b.octaveSpectrum.unit;
    case 20: return &b.soundLevel.unit;
    case 21: return &b.eqSoundLevel.unit;
    case 22: return &b.cepstrum.unit;
    case 28: return &b.filteredOrbit.unit;
    case 29: return &b.orderSpectrum.unit;
    case 47: return &b.tolvekDemodTime.unit;
    case 48: return &b.tolvekSpec.unit;
    case 49: return &b.tolvekDemodSpec.unit;
    case 50: return &b.tolvekWideband.unit;
    case 51: return &b.tolvekDemodWideband.unit;
    // For kind 52 the record's unit is the one inside velSpec, so SetUnit changes that part only.
    case 52: return &b.tarvelPoint.velSpec.unit;
    case 53: return &b.vfdBearing.unit;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, WindowParam> WindowField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 4: case 54: return &b.spectrum.window;
    case 5: return &b.kind5.window;
    case 11: return &b.fresp.window;
    case 13: return &b.demodSpec.window;
    case 22: return &b.cepstrum.window;
    case 29: return &b.orderSpectrum.window;
    case 48: return &b.tolvekSpec.window;
    case 49: return &b.tolvekDemodSpec.window;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, WindowParam> Window2Field(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 11: return &b.fresp.window2;
    // A spectrum has a second window only as a full spectrum, while kind 11 always has one. Kind
    // 29 gains a second channel when full, but no second window.
    case 4: case 54: return b.spectrum.fullSpectrum ? &b.spectrum.window2 : nullptr;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, float> FsField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.fs;
    case 2: return &b.time.fs;
    case 3: return &b.orbit.fs;
    case 17: case 33: return &b.smax.fs;
    // Both zoom and full spectrum hide the rate for kind 4. For kind 54 only zoom does, so the two
    // cannot share a case here.
    case 4: return AccessSpecZoom(b.spectrum) || b.spectrum.fullSpectrum ? nullptr : &b.spectrum.fs;
    case 54: return AccessSpecZoom(b.spectrum) ? nullptr : &b.spectrum.fs;
    default: return nullptr;
    }
}

// These kinds also keep a rate in a field named fs, but GetFs does not reach it. AdjustFs and
// ClampLowpassToFs work through GetFs and therefore leave these kinds alone.
template <class S>
FieldPtr<S, float> FsTolvekField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 7: return &b.tolvekTime.fs;
    case 8: return &b.kind8.fs;
    case 47: return &b.tolvekDemodTime.fs;
    case 48: return &b.tolvekSpec.fs;
    case 49: return &b.tolvekDemodSpec.fs;
    case 50: return &b.tolvekWideband.fs;
    case 51: return &b.tolvekDemodWideband.fs;
    default: return nullptr;
    }
}

// Kinds 47, 49 and 51 store a highpass as well, but theirs is found by HighpassEnvField.
template <class S>
FieldPtr<S, float> HighpassTolvekField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 7: return &b.tolvekTime.highpass;
    case 8: return &b.kind8.highpass;
    case 48: return &b.tolvekSpec.highpass;
    case 50: return &b.tolvekWideband.highpass;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, float> HighpassEnvField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 12: return &b.demodWideband.highpass;
    case 13: return &b.demodSpec.highpass;
    case 14: return &b.demodTime.highpass;
    case 47: return &b.tolvekDemodTime.highpass;
    case 49: return &b.tolvekDemodSpec.highpass;
    case 51: return &b.tolvekDemodWideband.highpass;
    default: return nullptr;
    }
}

// Kinds 47, 49 and 51 have a HighpassEnv but no LowpassEnv, so code that handles the pair must
// test each getter by itself.
template <class S>
FieldPtr<S, float> LowpassEnvField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 12: return &b.demodWideband.lowpass;
    case 13: return &b.demodSpec.lowpass;
    case 14: return &b.demodTime.lowpass;
    default: return nullptr;
    }
}

// Kind 13 holds four frequencies: highpass and lowpass through the two finders above, fminEnv and
// range through this one and the next. GetFmin and GetFmax answer null for it.
template <class S>
FieldPtr<S, float> FminEnvField(S& p) { return EK(p) == 13 ? &p.block.demodSpec.fminEnv : nullptr; }
template <class S>
FieldPtr<S, float> RangeEnvField(S& p) { return EK(p) == 13 ? &p.block.demodSpec.range : nullptr; }

// Covers only kinds that store a sample count. For kinds that store lines,
// CopyNumSamplesOrLinesSamples converts.
template <class S>
FieldPtr<S, std::int32_t> NumSamplesField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.numSamples;
    case 2: return &b.time.numSamples;
    case 3: return &b.orbit.numSamples;
    case 7: return &b.tolvekTime.numSamples;
    case 8: return &b.kind8.numSamples;
    case 12: return &b.demodWideband.numSamples;
    case 14: return &b.demodTime.numSamples;
    case 17: case 33: return &b.smax.numSamples;
    case 47: return &b.tolvekDemodTime.numSamples;
    case 50: return &b.tolvekWideband.numSamples;
    case 51: return &b.tolvekDemodWideband.numSamples;
    default: return nullptr;
    }
}

// Kind 33 is absent although it uses the same smax layout as 17, because its averaging word is
// served by SpecAvgField. Listing it here as well would give one word two meanings.
template <class S>
FieldPtr<S, std::int32_t> StatAvgField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.statAvg;
    case 6: return &b.speed.statAvg;
    case 12: return &b.demodWideband.statAvg;
    case 15: return &b.dc.statAvg;
    case 17: return &b.smax.statAvg;
    case 50: return &b.tolvekWideband.statAvg;
    case 51: return &b.tolvekDemodWideband.statAvg;
    case 53: return &b.vfdBearing.statAvg;
    default: return nullptr;
    }
}

// Kind 33 keeps its spectrum averaging in the value-averaging field of the shared layout.
template <class S>
FieldPtr<S, std::int32_t> SpecAvgField(S& p)
{
    // Kinds 4 and 54 are not listed, since they use the numbering of specAvgEx. GetSpecAvgValue
    // and CarrySpecAvg translate between the two.
    auto& b = p.block;
    switch (EK(p)) {
    case 9: return &b.orders.specAvg;
    case 10: return &b.aps.specAvg;
    case 13: return &b.demodSpec.specAvg;
    case 19: return &b.octaveSpectrum.specAvg;
    case 20: return &b.soundLevel.specAvg;
    case 21: return &b.eqSoundLevel.specAvg;
    case 28: return &b.filteredOrbit.specAvg;
    case 29: return &b.orderSpectrum.specAvg;
    case 33: return &b.smax.statAvg;
    case 48: return &b.tolvekSpec.specAvg;
    case 49: return &b.tolvekDemodSpec.specAvg;
    default: return nullptr;
    }
}

// The values are not interchangeable with specAvg: a 3 here corresponds to 0 there, and a 4 to 3.
template <class S>
FieldPtr<S, std::int32_t> SpecAvgExField(S& p)
{
    const std::int32_t k = EK(p);
    return k == 4 || k == 54 ? &p.block.spectrum.specAvgEx : nullptr;
}

template <class S>
FieldPtr<S, bool> TrigControlField(S& p)
{
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.trigControl;
    case 2: return &b.time.trigControl;
    case 3: return &b.orbit.trigControl;
    case 17: case 33: return &b.smax.trigControl;
    default: return nullptr;
    }
}

// Hidden in a full spectrum, so SetZoomSpectrum fails until fullSpectrum is cleared. A zoom flag
// stored earlier survives and counts again afterwards.
template <class S>
FieldPtr<S, bool> ZoomSpectrumField(S& p)
{
    const std::int32_t k = EK(p);
    return (k == 4 || k == 54) && !p.block.spectrum.fullSpectrum ? &p.block.spectrum.zoomSpectrum : nullptr;
}

// Available whether or not zoom is on, so the center can be stored before zoom is switched on.
template <class S>
FieldPtr<S, float> CenterFreqField(S& p)
{
    const std::int32_t k = EK(p);
    return k == 4 || k == 54 ? &p.block.spectrum.centerFreq : nullptr;
}

// Storing true opens Channel2 in both kinds. In kind 4 it also opens Window2 and closes
// ZoomSpectrum and Fs, so set this flag before the settings that depend on it.
template <class S>
FieldPtr<S, bool> FullSpectrumField(S& p)
{
    switch (EK(p)) {
    case 4: return &p.block.spectrum.fullSpectrum;
    case 29: return &p.block.orderSpectrum.fullSpectrum;
    default: return nullptr;
    }
}

// As with the channel, a manual entry hides the detector type, while the stored word stays
// unchanged.
template <class S>
FieldPtr<S, std::int32_t> DetectTypeField(S& p)
{
    if (p.IsManualEntry()) {
        return nullptr;
    }
    auto& b = p.block;
    switch (EK(p)) {
    case 1: return &b.wideband.detectType;
    case 12: return &b.demodWideband.detectType;
    case 50: return &b.tolvekWideband.detectType;
    case 51: return &b.tolvekDemodWideband.detectType;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, std::int32_t> DetectTypeTolvekTimeField(S& p) { return EK(p) == 7 ? &p.block.tolvekTime.detectTypeTolvek : nullptr; }

template <class S>
FieldPtr<S, std::int32_t> ComponentField(S& p)
{
    // Present only while detectType is 0, so a new detector type has to be stored before the
    // component.
    return EK(p) == 12 && p.block.demodWideband.detectType == 0 ? &p.block.demodWideband.component : nullptr;
}

template <class S>
FieldPtr<S, float> VelFminField(S& p) { return EK(p) == 23 ? &p.block.verdix.velFmin : nullptr; }
template <class S>
FieldPtr<S, float> VelLimitsMultiplierField(S& p) { return EK(p) == 23 ? &p.block.verdix.velLimitsMultiplier : nullptr; }
template <class S>
FieldPtr<S, float> AccFminField(S& p) { return EK(p) == 23 ? &p.block.verdix.accFmin : nullptr; }
template <class S>
FieldPtr<S, float> AccLimitsMultiplierField(S& p) { return EK(p) == 23 ? &p.block.verdix.accLimitsMultiplier : nullptr; }

// The density settings depend on dataType, the record's own kind, and not on the effective kind.
// Derived kinds have a duration; the interval and the band count in the next two finders belong to
// density alone.
template <class S>
FieldPtr<S, std::uint32_t> DurationSecondsField(S& p) { return IsDerivedKind(p.dataType) ? &p.density.duration : nullptr; }
template <class S>
FieldPtr<S, std::uint32_t> DensityIntervalField(S& p) { return p.dataType == DATA_TYPE_DENSITY ? &p.density.densityInterval : nullptr; }
template <class S>
FieldPtr<S, std::uint32_t> BandsPerIntervalField(S& p) { return p.dataType == DATA_TYPE_DENSITY ? &p.density.bandsPerInterval : nullptr; }
template <class S>
FieldPtr<S, std::int32_t> TimeField(S& p) { return EK(p) == 21 ? &p.block.eqSoundLevel.time : nullptr; }
template <class S>
FieldPtr<S, std::int32_t> FrespResultField(S& p) { return EK(p) == 11 ? &p.block.fresp.frespResult : nullptr; }
template <class S>
FieldPtr<S, std::int32_t> OctRangeField(S& p) { return EK(p) == 19 ? &p.block.octaveSpectrum.octRange : nullptr; }
template <class S>
FieldPtr<S, std::int32_t> OctResolutionField(S& p) { return EK(p) == 19 ? &p.block.octaveSpectrum.octResolution : nullptr; }

template <class S>
FieldPtr<S, std::int32_t> OctWeightingField(S& p)
{
    switch (EK(p)) {
    case 19: return &p.block.octaveSpectrum.octWeighting;
    case 20: return &p.block.soundLevel.octWeighting;
    case 21: return &p.block.eqSoundLevel.octWeighting;
    default: return nullptr;
    }
}

// The kinds hold orders in different forms: 9 and 28 a whole OrdersParam, 29 only numOrders, and
// 10 and 24 a single order.
template <class S>
FieldPtr<S, OrdersParam> OrdersField(S& p)
{
    switch (EK(p)) {
    case 9: return &p.block.orders.orders;
    case 28: return &p.block.filteredOrbit.orders;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, float> NumOrdersField(S& p) { return EK(p) == 29 ? &p.block.orderSpectrum.numOrders : nullptr; }

template <class S>
FieldPtr<S, double> FrequencyField(S& p)
{
    switch (EK(p)) {
    case 10: return &p.block.aps.frequency;
    case 24: return &p.block.phaseShift.frequency;
    default: return nullptr;
    }
}

// The order counts only while the fixed frequency is exactly 0. After SetFrequency with 25.0 this
// answers null and SetOrder fails; storing 0.0 brings the old order back into view.
template <class S>
FieldPtr<S, float> OrderField(S& p)
{
    switch (EK(p)) {
    case 10: return p.block.aps.frequency == 0.0 ? &p.block.aps.order : nullptr;
    case 24: return p.block.phaseShift.frequency == 0.0 ? &p.block.phaseShift.order : nullptr;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, std::uint32_t> ResolutionField(S& p)
{
    switch (EK(p)) {
    case 9: return &p.block.orders.resolution;
    case 10: return &p.block.aps.resolution;
    case 24: return &p.block.phaseShift.resolution;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, std::int32_t> SamplingField(S& p)
{
    switch (EK(p)) {
    case 10: return &p.block.aps.sampling;
    case 24: return &p.block.phaseShift.sampling;
    default: return nullptr;
    }
}

// In kind 53 this is the same float that FminField returns, and in kind 54 the same spectrum
// highpass under the same zoom rule. A write through either name is seen through the other.
template <class S>
FieldPtr<S, float> HighpassVfdBearingField(S& p)
{
    switch (EK(p)) {
    case 53: return &p.block.vfdBearing.highpass;
    case 54: return AccessSpecZoom(p.block.spectrum) ? nullptr : &p.block.spectrum.highpass;
    default: return nullptr;
    }
}

template <class S>
FieldPtr<S, float> LowpassVfdBearingField(S& p)
{
    switch (EK(p)) {
    case 53: return &p.block.vfdBearing.lowpass;
    // GetFmax returns this same range whether zoomed or not; here it is hidden while zoomed.
    case 54: return AccessSpecZoom(p.block.spectrum) ? nullptr : &p.block.spectrum.range;
    default: return nullptr;
    }
}

// This flag decides whether Channel2 and Channel3 exist in kind 32, so it has to be stored before
// them.
template <class S>
FieldPtr<S, bool> ThreePhaseField(S& p) { return EK(p) == 32 ? &p.block.mcsa.threePhase : nullptr; }
template <class S>
FieldPtr<S, std::uint16_t> PolePairsField(S& p) { return EK(p) == 32 ? &p.block.mcsa.polePairs : nullptr; }
template <class S>
FieldPtr<S, std::uint16_t> MotorCount2Field(S& p) { return EK(p) == 32 ? &p.block.mcsa.motorCount2 : nullptr; }
template <class S>
FieldPtr<S, float> MotorValue1Field(S& p) { return EK(p) == 32 ? &p.block.mcsa.motorValue1 : nullptr; }
template <class S>
FieldPtr<S, float> MotorValue2Field(S& p) { return EK(p) == 32 ? &p.block.mcsa.motorValue2 : nullptr; }

}  // namespace

// Builds the methods of one setting on the finder whose name is Name followed by Field. The
// getters return a pointer into the record; after a change of kind or of a flag it may no longer
// belong to the setting, so ask for it again. Copy leaves `out` alone when the setting is missing,
// and Set answers false for a missing setting or a null value.
#define KM7_MEAS_FIELD_IMPL(Name, T)                                                     \
    T* DataCellTypeParam::Get##Name() { return Name##Field(*this); }                    \
    const T* DataCellTypeParam::Get##Name##Const() const { return Name##Field(*this); } \
    bool DataCellTypeParam::Copy##Name(T& out) const                                    \
    {                                                                                    \
        const T* field = Name##Field(*this);                                             \
        if (field == nullptr) {                                                          \
            return false;                                                                \
        }                                                                                \
        out = *field;                                                                    \
        return true;                                                                     \
    }                                                                                    \
    bool DataCellTypeParam::Set##Name(const T* value)                                   \
    {                                                                                    \
        T* field = Name##Field(*this);                                                   \
        if (field == nullptr || value == nullptr) {                                      \
            return false;                                                                \
        }                                                                                \
        *field = *value;                                                                 \
        return true;                                                                     \
    }

// The type in each line must be exactly the finder's type, since pointers to different types do
// not convert. The averaging, detector and octave type names must therefore mean the same type as
// std::int32_t, and DensityInterval the same as std::uint32_t.
KM7_MEAS_FIELD_IMPL(Channel, std::uint8_t)
KM7_MEAS_FIELD_IMPL(Channel2, std::uint8_t)
KM7_MEAS_FIELD_IMPL(Channel3, std::uint8_t)
KM7_MEAS_FIELD_IMPL(NumAvg, std::uint32_t)
KM7_MEAS_FIELD_IMPL(Fmin, float)
KM7_MEAS_FIELD_IMPL(Fmax, float)
KM7_MEAS_FIELD_IMPL(Lines, std::int32_t)
KM7_MEAS_FIELD_IMPL(Overlap, std::uint8_t)
KM7_MEAS_FIELD_IMPL(Unit, k6120::Unit)
KM7_MEAS_FIELD_IMPL(Window, WindowParam)
KM7_MEAS_FIELD_IMPL(Window2, WindowParam)
KM7_MEAS_FIELD_IMPL(Fs, float)
KM7_MEAS_FIELD_IMPL(FsTolvek, float)
KM7_MEAS_FIELD_IMPL(HighpassTolvek, float)
KM7_MEAS_FIELD_IMPL(HighpassEnv, float)
KM7_MEAS_FIELD_IMPL(LowpassEnv, float)
KM7_MEAS_FIELD_IMPL(FminEnv, float)
KM7_MEAS_FIELD_IMPL(RangeEnv, float)
KM7_MEAS_FIELD_IMPL(NumSamples, std::int32_t)
KM7_MEAS_FIELD_IMPL(StatAvg, StatAveragingTypes)
KM7_MEAS_FIELD_IMPL(SpecAvg, SpecAveragingTypes)
KM7_MEAS_FIELD_IMPL(SpecAvgEx, SpecAveragingTypesEx)
KM7_MEAS_FIELD_IMPL(TrigControl, bool)
KM7_MEAS_FIELD_IMPL(ZoomSpectrum, bool)
KM7_MEAS_FIELD_IMPL(CenterFreq, float)
KM7_MEAS_FIELD_IMPL(FullSpectrum, bool)
KM7_MEAS_FIELD_IMPL(DetectType, DetectTypes)
KM7_MEAS_FIELD_IMPL(DetectTypeTolvekTime, TolvekDetectType)
KM7_MEAS_FIELD_IMPL(Component, k6120::Component)
KM7_MEAS_FIELD_IMPL(VelFmin, float)
KM7_MEAS_FIELD_IMPL(VelLimitsMultiplier, float)
KM7_MEAS_FIELD_IMPL(AccFmin, float)
KM7_MEAS_FIELD_IMPL(AccLimitsMultiplier, float)
KM7_MEAS_FIELD_IMPL(DurationSeconds, std::uint32_t)
KM7_MEAS_FIELD_IMPL(DensityInterval, k6120::DensityInterval)
KM7_MEAS_FIELD_IMPL(BandsPerInterval, std::uint32_t)
KM7_MEAS_FIELD_IMPL(Time, std::int32_t)
KM7_MEAS_FIELD_IMPL(FrespResult, k6120::FrespResult)
KM7_MEAS_FIELD_IMPL(OctRange, OctRanges)
KM7_MEAS_FIELD_IMPL(OctResolution, OctResolutions)
KM7_MEAS_FIELD_IMPL(OctWeighting, OctWeightings)
KM7_MEAS_FIELD_IMPL(Orders, OrdersParam)
KM7_MEAS_FIELD_IMPL(NumOrders, float)
KM7_MEAS_FIELD_IMPL(Frequency, double)
KM7_MEAS_FIELD_IMPL(Order, float)
KM7_MEAS_FIELD_IMPL(Resolution, std::uint32_t)
KM7_MEAS_FIELD_IMPL(Sampling, k6120::Sampling)
KM7_MEAS_FIELD_IMPL(HighpassVfdBearing, float)
KM7_MEAS_FIELD_IMPL(LowpassVfdBearing, float)
KM7_MEAS_FIELD_IMPL(ThreePhase, bool)
KM7_MEAS_FIELD_IMPL(PolePairs, std::uint16_t)
KM7_MEAS_FIELD_IMPL(MotorCount2, std::uint16_t)
KM7_MEAS_FIELD_IMPL(MotorValue1, float)
KM7_MEAS_FIELD_IMPL(MotorValue2, float)

#undef KM7_MEAS_FIELD_IMPL

TarvelPointSettings* DataCellTypeParam::GetTarvelPointSettings() { return EK(*this) == 52 ? &block.tarvelPoint : nullptr; }
// Hands out the whole settings part of kind 52, of which only the channel and the velSpec unit
// have finders of their own.
const TarvelPointSettings* DataCellTypeParam::GetTarvelPointSettingsConst() const
{
    return EK(*this) == 52 ? &block.tarvelPoint : nullptr;
}

// Null means either an index outside 0 to 2 or a channel that the kind or its flags do not
// provide, so the caller has to test the pointer even for a valid index.
std::uint8_t* DataCellTypeParam::GetChannelByIndex(int index)
{
    switch (index) {
    case 0: return GetChannel();
    case 1: return GetChannel2();
    case 2: return GetChannel3();
    default: return nullptr;
    }
}

// ---- tests of kind and flags ----

bool DataCellTypeParam::IsManualEntry() const { return IsManualKind(dataType) && subtype == SUBTYPE_MANUAL_ENTRY; }
// The subtype is not looked at, so a manual entry of such a kind counts too.
bool DataCellTypeParam::IsSingleValueKind() const { return IsManualKind(dataType); }

bool DataCellTypeParam::IsZoom() const
{
    const std::int32_t k = EK(*this);
    return (k == 4 || k == 54) && AccessSpecZoom(block.spectrum);
}

// The null test makes kinds without the setting answer false. Kind 54 is among them, whatever its
// stored flag says.
bool DataCellTypeParam::IsFullSpectrum() const
{
    const bool* full = GetFullSpectrumConst();
    return full != nullptr && *full;
}

bool DataCellTypeParam::IsSpecAvgExSpecial() const
{
    const std::int32_t k = EK(*this);
    // GetSpecAvgValue reports 3 as 0, so this test is how a caller tells it from a stored 0. A
    // zoomed spectrum does not count.
    return (k == 4 || k == 54) && !IsZoom() && block.spectrum.specAvgEx == 3;
}

bool DataCellTypeParam::IsTrigControlled() const
{
    const bool* trig = GetTrigControlConst();
    return trig != nullptr && *trig;
}

// Only a positive frequency counts. With 0, kinds 10 and 24 are order tracked instead; a value
// below 0 makes both tests false.
bool DataCellTypeParam::HasFrequency() const
{
    const double* frequency = GetFrequencyConst();
    return frequency != nullptr && *frequency > 0.0;
}

bool DataCellTypeParam::IsOrderTracked() const
{
    const std::int32_t k = EK(*this);
    if (k == 9 || k == 28 || k == 29) {
        return true;
    }
    // The pointer is not tested, because kinds 10 and 24 have a frequency field under every
    // setting, and the && keeps other kinds from reaching the dereference.
    return (k == 10 || k == 24) && *GetFrequencyConst() == 0.0;
}

bool DataCellTypeParam::NeedsSpeed() const { return EK(*this) == 6 || IsOrderTracked(); }

int DataCellTypeParam::GetChannelCount() const
{
    const std::int32_t k = EK(*this);
    // Numbers outside 1 to 54 have to be caught here, since the default of the switch would give
    // them one channel.
    if (k < 1 || k > 54) {
        return 0;
    }
    switch (k) {
    case 25: case 26: case 30: case 31: case 34: case 35: case 36: case 37: case 38: case 39: case 40:
    case 41: case 42: case 43: case 44: case 45: case 46: case 52:
        return 0;
    case 1: return IsManualEntry() ? 0 : 1;
    case 3: case 5: case 8: case 11: case 16: case 17: case 24: case 28: case 33: return 2;
    // Follows the same flag as Channel2Field, so the count and the second channel agree. Kind 54
    // falls to the default and has one channel.
    case 4: case 29: return IsFullSpectrum() ? 2 : 1;
    // Kind 32 counts three whether or not threePhase is set, while the getters of channels 2 and 3
    // answer only when it is. Test the pointers before using them.
    case 32: return 3;
    default: return 1;
    }
}

std::int32_t DataCellTypeParam::GetSpecAvgValue() const
{
    // Brings both numberings into the plain one: specAvgEx 0 and 3 give 0, 1 and 2 stay, anything
    // else gives 3. A record with neither setting also gives 3, so a 3 does not prove that an
    // averaging type is stored.
    if (const std::int32_t* specAvg = GetSpecAvgConst()) {
        return *specAvg;
    }
    if (const std::int32_t* ex = GetSpecAvgExConst()) {
        switch (*ex) {
        case 0: case 3: return 0;
        case 1: return 1;
        case 2: return 2;
        default: return 3;
        }
    }
    return 3;
}

const Unit& DataCellTypeParam::GetUnitOrNone() const
{
    // The static object allows a reference to be returned in every case. A reference to the
    // record's own unit follows later changes of the record, so copy it to keep the value.
    static const Unit none(UNIT_ID_NONE, PREFIX_NONE);
    const Unit* unit = GetUnitConst();
    return unit != nullptr ? *unit : none;
}

// ---- setters with more than a store ----

bool DataCellTypeParam::SetFmaxRounded(const float* value)
{
    if (value == nullptr) {
        return false;
    }
    // The rounded value goes through SetFmax, so a kind without an upper frequency answers false
    // and nothing is stored.
    const float rounded = RoundMaxFreqToStep(*value);
    return SetFmax(&rounded);
}

bool DataCellTypeParam::CopyLinesFrom(const DataCellTypeParam& other)
{
    std::int32_t* lines = GetLines();
    if (lines == nullptr) {
        return false;
    }
    // A line count is taken over as it is. Only when the other record has none is its sample count
    // turned into lines.
    if (other.CopyLines(*lines)) {
        return true;
    }
    std::int32_t samples = 0;
    if (!other.CopyNumSamples(samples)) {
        return false;
    }
    // SpanForSamples delivers the line count in `span`; the block size is not used. If the lookup
    // fails, MAX_SPAN is stored and the result is still true, whereas CopyNumSamplesFrom leaves
    // its target alone and answers false.
    std::int32_t span = 0;
    std::int32_t blockSize = 0;
    *lines = SpanForSamples(samples, &span, &blockSize) ? span : MAX_SPAN;
    return true;
}

bool DataCellTypeParam::CopyNumSamplesFrom(const DataCellTypeParam& other)
{
    std::int32_t* samples = GetNumSamples();
    if (samples == nullptr) {
        return false;
    }
    if (other.CopyNumSamples(*samples)) {
        return true;
    }
    std::int32_t lines = 0;
    if (!other.CopyLines(lines)) {
        return false;
    }
    std::int32_t span = 0;
    std::int32_t blockSize = 0;
    // Here the block size is the wanted answer, as the sample count that goes with the lines. The
    // target is written only after the lookup has succeeded, so during a kind change a failure
    // keeps the loaded default.
    if (!SpanForFrequency(lines, &span, &blockSize)) {
        return false;
    }
    *samples = blockSize;
    return true;
}

bool DataCellTypeParam::CopyNumSamplesOrLinesSamples(std::int32_t& out) const
{
    // A stored sample count wins, and lines are converted only when there is none. `out` stays
    // unchanged when the record has neither or the lookup fails.
    if (CopyNumSamples(out)) {
        return true;
    }
    std::int32_t lines = 0;
    std::int32_t span = 0;
    std::int32_t blockSize = 0;
    if (!CopyLines(lines) || !SpanForFrequency(lines, &span, &blockSize)) {
        return false;
    }
    out = blockSize;
    return true;
}

// Settles whether the sampling rate or the upper frequency governs the record. A rate of 0 stays 0
// beside an upper frequency and becomes `defaultRate` without one, so with a non-zero default the
// two are not both 0 afterwards. Records without a rate getter, such as a zoomed spectrum, are
// left alone.
void DataCellTypeParam::AdjustFs(std::int32_t defaultRate)
{
    float* fs = GetFs();
    if (fs == nullptr) {
        return;
    }
    const float* fmax = GetFmaxConst();
    const bool hasFmax = fmax != nullptr && *fmax != 0.0f;
    if (*fs == 0.0f) {
        if (!hasFmax) {
            *fs = static_cast<float>(defaultRate);
        }
        return;
    }
    // Without an upper frequency there is nothing to check the rate against, so an explicit rate
    // is kept.
    if (!hasFmax) {
        return;
    }
    // In a wideband record the upper frequency wins outright, so the rate goes to 0 whatever it
    // was. The test below can then at most store 0 again.
    if (dataType == DATA_TYPE_WIDEBAND) {
        *fs = 0.0f;
    }
    // Other kinds keep their rate while it is high enough. With a rate of 4096, a needed rate of
    // 8192 sets it to 0, while a needed 4096 keeps it; a failed lookup keeps it too.
    int needed = 0;
    if (MaxFreqToSampleRate(fmax, nullptr, &needed) && static_cast<float>(needed) > *fs) {
        *fs = 0.0f;
    }
}

// Works in the opposite direction to AdjustFs: the rate stays and the upper frequency gives way. A
// 0 in either leaves nothing to compare, so once AdjustFs has set the rate to 0 this call changes
// nothing.
void DataCellTypeParam::ClampLowpassToFs()
{
    const float* fs = GetFsConst();
    float* fmax = GetFmax();
    if (fs == nullptr || fmax == nullptr || *fs == 0.0f || *fmax == 0.0f) {
        return;
    }
    // The lookup takes a whole rate, so a fraction is dropped. If it reports a step frequency of
    // 1000, an upper frequency of 1600 is lowered to 1000 and one of 800 stays; a rate that is no
    // valid step limits nothing.
    const int rate = static_cast<int>(*fs);
    float stepFreq = 0.0f;
    if (SampleRateStepValid(&rate, &stepFreq) && *fmax > stepFreq) {
        *fmax = stepFreq;
    }
}

void DataCellTypeParam::CarrySpecAvg(const DataCellTypeParam& old)
{
    const std::int32_t oldKind = old.GetEffectiveKind();
    const bool oldExtended = oldKind == 4 || oldKind == 54;
    // At most one of the two blocks runs, since no kind has both settings. A value from a spectrum
    // is translated, so its 3 arrives as 0 and its 4 as 3; a value in the plain numbering is
    // copied, and without one the target keeps what it had.
    if (std::int32_t* specAvg = GetSpecAvg()) {
        if (oldExtended) {
            *specAvg = old.GetSpecAvgValue();
        } else {
            old.CopySpecAvg(*specAvg);
        }
    }
    if (std::int32_t* ex = GetSpecAvgEx()) {
        // Between two spectra the value is copied, so a 3 survives. A plain 0, 1 or 2 keeps its
        // number and anything else becomes 4, because 3 would read back as 0: a plain 3 turns into
        // 4 here, and GetSpecAvgValue gives 3 again.
        if (oldExtended) {
            old.CopySpecAvgEx(*ex);
        } else if (const std::int32_t* oldSpecAvg = old.GetSpecAvgConst()) {
            *ex = *oldSpecAvg >= 0 && *oldSpecAvg <= 2 ? *oldSpecAvg : 4;
        }
    }
}

}  // namespace k6120
