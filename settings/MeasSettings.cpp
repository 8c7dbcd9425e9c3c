/*
 * Copies, swaps, compares, stores and loads the settings of one measurement, together with its
 * timed values and regulator parameters. Each record is stored as a block that starts with its
 * length, and the writer needs that length before the contents, so every size function has to
 * change together with its writer. Assign, Swap, Equals, Write and Read name the fields one by
 * one, so a new field has to be added to each that concerns it. Reading begins from the defaults
 * and ends by dropping unusable owned values, so a null pointer stands for no values.
 */
#include "settings/MeasSettings.hpp"

#include "settings/BoundedRead.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/NoValue.hpp"

namespace k6120 {

using blocks::BeforeEnd;
using blocks::BeginBlock;
using blocks::EqualDoubles;

namespace {

// Flags are stored as one byte holding exactly 0 or 1, whatever the size of bool on the platform.
std::uint8_t Byte(bool value) { return value ? 1 : 0; }

// Two empty pointers are equal, an empty and a filled one are not, and two filled ones are
// compared by content rather than by address.
bool EqualOwned(const std::unique_ptr<TimedValues>& a, const std::unique_ptr<TimedValues>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return a->Equals(*b);
}

// Makes a separate object, so two settings never share one set of values and a change in one does
// not show in the other. Null stays null.
std::unique_ptr<TimedValues> CopyOwned(const std::unique_ptr<TimedValues>& values)
{
    return values ? std::make_unique<TimedValues>(*values) : nullptr;
}

}  // namespace

// ---- TimedValues ----

const TimedValues& TimedValues::Default()
{
    // Built on the first call, so it can be used from other static initializers too.
    static const TimedValues defaults;
    return defaults;
}

// Replaces state, time, values and tail word together; the tag is left as it is.
void TimedValues::Set(std::uint64_t when, const std::array<double, 4>& four, std::uint32_t tail)
{
    state = 3;
    time = when;
    values = four;
    tailWord = tail;
}

// The tag takes no part in the comparison, just as it is not part of the stored block.
bool TimedValues::Equals(const TimedValues& o) const
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!EqualDoubles(values[i], o.values[i])) {
            return false;
        }
    }
    return state == o.state && time == o.time && tailWord == o.tailWord;
}

bool TimedValues::Read(Stream& stream)
{
    // The tag is not in the stream, so it is carried over the reset to defaults; otherwise each
    // read would lose it.
    const std::uint32_t keptTag = tag;
    *this = Default();
    tag = keptTag;
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !r.ReadValue(state) || !r.ReadValue(time)) {
        return false;
    }
    for (double& v : values) {
        if (!r.ReadValue(v)) {
            return false;
        }
    }
    return r.ReadValue(tailWord) && r.End();
}

bool TimedValues::Write(Stream& stream) const
{
    // The 49 bytes are 4 of length, 1 of state, 8 of time, 4 x 8 of values and 4 of tail word.
    StreamChunkWriter w;
    if (!w.Begin(stream, STORED_SIZE) || !w.WriteValue(state) || !w.WriteValue(time)) {
        return false;
    }
    for (double v : values) {
        if (!w.WriteValue(v)) {
            return false;
        }
    }
    return w.WriteValue(tailWord) && w.End();
}

bool WriteOwned(Stream& stream, const std::unique_ptr<TimedValues>& values)
{
    if (values) {
        return values->Write(stream);
    }
    // Missing values still take their place in the stream, as a block with nothing but its 4-byte
    // length, so the fields after it keep their order.
    StreamChunkWriter w;
    return w.Begin(stream, 4) && w.End();
}

std::uint32_t OwnedSize(const std::unique_ptr<TimedValues>& values)
{
    // Has to give exactly what WriteOwned writes, 49 or 4 bytes, because the enclosing block's
    // length is summed up from it.
    return values ? TimedValues::STORED_SIZE : 4;
}

// ---- RegulatorParams ----

std::uint32_t RegulatorParams::GetStoredSize() const
{
    // The 41 bytes are the part that does not depend on the scripts; each script entry adds one
    // 8-byte double. Scripts with 2, 1 and 0 entries give 41 + 8 * 3 = 65.
    return 41 + 8 * static_cast<std::uint32_t>(scriptAbs.size() + scriptRel.size() + scriptMin.size());
}

bool RegulatorParams::Read(Stream& stream)
{
    // As with TimedValues, the tag is not stored and has to survive the reset.
    const std::uint32_t keptTag = tag;
    *this = RegulatorParams();
    tag = keptTag;
    StreamChunkReader r;
    // The chain runs in stored order and stops at the first failure, so the fields after that
    // point keep their defaults.
    return BeginBlock(r, stream) && bounded::ReadU8(r, allReadings) && bounded::ReadU8(r, adaptive) &&
           r.ReadValue(saveInterval) && blocks::ReadF64Vector(r, stream, scriptAbs) &&
           blocks::ReadF64Vector(r, stream, scriptRel) && blocks::ReadF64Vector(r, stream, scriptMin) &&
           bounded::ReadU8(r, alwaysSaveFirstAfterCondition) && r.ReadValue(minInterval) && r.ReadValue(timeout) &&
           bounded::ReadU8(r, flagD) && r.ReadValue(regulatorMode) && r.ReadValue(summaryInterval) &&
           bounded::ReadU8(r, flagE) && r.End();
}

bool RegulatorParams::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The order has to match Read exactly: the fields carry no names in the stream, so two swapped
    // ones of equal size would load without an error into the wrong members.
    return w.Begin(stream, GetStoredSize()) && w.WriteValue(Byte(allReadings)) && w.WriteValue(Byte(adaptive)) &&
           w.WriteValue(saveInterval) && blocks::WriteF64Vector(w, scriptAbs) && blocks::WriteF64Vector(w, scriptRel) &&
           blocks::WriteF64Vector(w, scriptMin) && w.WriteValue(Byte(alwaysSaveFirstAfterCondition)) &&
           w.WriteValue(minInterval) && w.WriteValue(timeout) && w.WriteValue(Byte(flagD)) &&
           w.WriteValue(regulatorMode) && w.WriteValue(summaryInterval) && w.WriteValue(Byte(flagE)) && w.End();
}

bool RegulatorParams::Equals(const RegulatorParams& o) const
{
    return allReadings == o.allReadings && adaptive == o.adaptive && saveInterval == o.saveInterval &&
           blocks::EqualVectors(scriptAbs, o.scriptAbs) && blocks::EqualVectors(scriptRel, o.scriptRel) &&
           blocks::EqualVectors(scriptMin, o.scriptMin) &&
           alwaysSaveFirstAfterCondition == o.alwaysSaveFirstAfterCondition && minInterval == o.minInterval &&
           timeout == o.timeout && flagD == o.flagD && regulatorMode == o.regulatorMode &&
           summaryInterval == o.summaryInterval && flagE == o.flagE;
}

// ---- MeasSettings ----

const MeasSettings& MeasSettings::Default()
{
    static const MeasSettings defaults;
    return defaults;
}

// Lets other code supply the comparison of two definitions that SameSetup uses. The static inside
// the function exists as soon as anyone asks for it, whatever the order of static initialization.
utils::Hook<bool(const DataCellTypeParam&, const DataCellTypeParam&)>& MeasSettings::DefinitionsEquivalentHook()
{
    static utils::Hook<bool(const DataCellTypeParam&, const DataCellTypeParam&)> hook;
    return hook;
}

void MeasSettings::Assign(const MeasSettings& o)
{
    if (this == &o) {
        return;
    }
    // This word and runtimeWordB are copied and swapped, but neither compared by Equals nor
    // written to the stream.
    runtimeWord = o.runtimeWord;
    valid = o.valid;
    flags = o.flags;
    definition = o.definition;
    extended = o.extended;
    conditionKind = o.conditionKind;
    conditionMeasId = o.conditionMeasId;
    currentValues = o.currentValues;
    runtimeWordB = o.runtimeWordB;
    hasDelayAfterMin = o.hasDelayAfterMin;
    delayAfterMin = o.delayAfterMin;
    onlineOption = o.onlineOption;
    hasRegulatorParams = o.hasRegulatorParams;
    regulatorParams = o.regulatorParams;
    // Both sets of values are duplicated, and the old ones held here are released by the
    // assignment.
    bufferValues = CopyOwned(o.bufferValues);
    projectValues = CopyOwned(o.projectValues);
    speedSource = blocks::CloneSpeedSource(o.speedSource);
    thresholdValue = o.thresholdValue;
    thresholdMeasId = o.thresholdMeasId;
    useRegulator = o.useRegulator;
    auxWordA = o.auxWordA;
    speedCheckGroup = o.speedCheckGroup;
    auxWordB = o.auxWordB;
    speedCoef = o.speedCoef;
    minimumSpeed = o.minimumSpeed;
    maximumSpeed = o.maximumSpeed;
    auxCount = o.auxCount;
}

// Exchanges every field that Assign copies. The owned values change hands by pointer, so no
// TimedValues is copied for them.
void MeasSettings::Swap(MeasSettings& o) noexcept
{
    using std::swap;
    swap(runtimeWord, o.runtimeWord);
    swap(valid, o.valid);
    swap(flags, o.flags);
    swap(definition, o.definition);
    swap(extended, o.extended);
    swap(conditionKind, o.conditionKind);
    swap(conditionMeasId, o.conditionMeasId);
    swap(currentValues, o.currentValues);
    swap(runtimeWordB, o.runtimeWordB);
    swap(hasDelayAfterMin, o.hasDelayAfterMin);
    swap(delayAfterMin, o.delayAfterMin);
    swap(onlineOption, o.onlineOption);
    swap(hasRegulatorParams, o.hasRegulatorParams);
    swap(regulatorParams, o.regulatorParams);
    swap(bufferValues, o.bufferValues);
    swap(projectValues, o.projectValues);
    swap(speedSource, o.speedSource);
    swap(thresholdValue, o.thresholdValue);
    swap(thresholdMeasId, o.thresholdMeasId);
    swap(useRegulator, o.useRegulator);
    swap(auxWordA, o.auxWordA);
    swap(speedCheckGroup, o.speedCheckGroup);
    swap(auxWordB, o.auxWordB);
    swap(speedCoef, o.speedCoef);
    swap(minimumSpeed, o.minimumSpeed);
    swap(maximumSpeed, o.maximumSpeed);
    swap(auxCount, o.auxCount);
}

bool MeasSettings::Equals(const MeasSettings& o) const
{
    if (valid != o.valid || flags != o.flags || !definition.IsSameDefinition(o.definition) ||
        !extended.Equals(o.extended) || conditionKind != o.conditionKind || conditionMeasId != o.conditionMeasId ||
        !currentValues.Equals(o.currentValues) || hasDelayAfterMin != o.hasDelayAfterMin ||
        delayAfterMin != o.delayAfterMin || onlineOption != o.onlineOption ||
        hasRegulatorParams != o.hasRegulatorParams) {
        return false;
    }
    // The flags are known to be equal here, so testing one is enough. Parameters left over behind
    // a cleared flag do not make two settings differ.
    if (hasRegulatorParams && !regulatorParams.Equals(o.regulatorParams)) {
        return false;
    }
    return EqualOwned(bufferValues, o.bufferValues) && EqualOwned(projectValues, o.projectValues) &&
           blocks::EqualSpeedSources(speedSource, o.speedSource) && EqualDoubles(thresholdValue, o.thresholdValue) &&
           thresholdMeasId == o.thresholdMeasId && useRegulator == o.useRegulator && auxWordA == o.auxWordA &&
           speedCheckGroup == o.speedCheckGroup && auxWordB == o.auxWordB && EqualDoubles(speedCoef, o.speedCoef) &&
           EqualDoubles(minimumSpeed, o.minimumSpeed) && EqualDoubles(maximumSpeed, o.maximumSpeed) &&
           auxCount == o.auxCount;
}

// Narrower than Equals: it asks whether two settings measure the same thing under the same speed
// and threshold conditions. Timed values, flags, the extended settings, the delay and the
// regulator parameters are left out, so a measurement with results matches the same one without
// them.
bool MeasSettings::SameSetup(const MeasSettings& o) const
{
    const auto equivalent = DefinitionsEquivalentHook().Get();
    // An installed hook replaces the built-in comparison altogether; with none set,
    // IsSameDefinition decides.
    const bool sameDefinition =
        equivalent ? equivalent(definition, o.definition) : definition.IsSameDefinition(o.definition);
    return sameDefinition && conditionMeasId == o.conditionMeasId && onlineOption == o.onlineOption &&
           blocks::EqualSpeedSources(speedSource, o.speedSource) && EqualDoubles(thresholdValue, o.thresholdValue) &&
           thresholdMeasId == o.thresholdMeasId && speedCheckGroup == o.speedCheckGroup &&
           EqualDoubles(speedCoef, o.speedCoef) && EqualDoubles(minimumSpeed, o.minimumSpeed) &&
           EqualDoubles(maximumSpeed, o.maximumSpeed) && auxCount == o.auxCount;
}

// Buffer values win over project values, and the defaults are the last resort; currentValues is
// not consulted. Project values are returned without a test of their own, since SetProjectValues
// takes only usable ones and Read drops the others.
TimedValues MeasSettings::EffectiveValues() const
{
    if (bufferValues && bufferValues->IsUsable()) {
        return *bufferValues;
    }
    if (projectValues) {
        return *projectValues;
    }
    return TimedValues::Default();
}

namespace {

void SetOwned(std::unique_ptr<TimedValues>& owned, const TimedValues& values)
{
    // Being usable is not enough: the second of the four values must also be present. Input that
    // fails either test removes what was stored before instead of leaving the old values in place.
    if (values.IsUsable() && HasValue(values.values[1])) {
        if (!owned) {
            owned = std::make_unique<TimedValues>();
        }
        *owned = values;
    } else {
        owned.reset();
    }
}

}  // namespace

void MeasSettings::SetBufferValues(const TimedValues& values) { SetOwned(bufferValues, values); }
void MeasSettings::SetProjectValues(const TimedValues& values) { SetOwned(projectValues, values); }

// Removes what was measured and keeps what was asked for: the definition, the conditions, the
// threshold and the speed limits stay.
void MeasSettings::ClearResults()
{
    flags = 0;
    currentValues.ResetState();
    bufferValues.reset();
    projectValues.reset();
}

// Turns values that are present but unusable into null, so Write stores them as an empty block and
// Equals treats them as missing.
void MeasSettings::DropUnusable()
{
    if (bufferValues && !bufferValues->IsUsable()) {
        bufferValues.reset();
    }
    if (projectValues && !projectValues->IsUsable()) {
        projectValues.reset();
    }
}

bool MeasSettings::SpeedOutOfRange(double speed) const
{
    // Both limits are scaled by the coefficient and belong to the range. With a coefficient of 2,
    // a minimum of 10 and a maximum of 50, speeds from 20 to 100 pass, while 19 and 101 are out.
    return speed < speedCoef * minimumSpeed || speed > speedCoef * maximumSpeed;
}

std::uint32_t MeasSettings::BlockSize() const
{
    // The optional parts are added to the fixed size. A delay adds 4, the difference between its
    // 9-byte and 5-byte blocks, and the regulator's flag byte counts even without parameters. With
    // buffer values only, no delay and no regulator parameters, these parts add 0 + 1 + 49 + 4 =
    // 54 bytes.
    return FIXED_BLOCK_SIZE + definition.GetStoredSize() + extended.GetStoredSize() + (hasDelayAfterMin ? 4 : 0) +
           (hasRegulatorParams ? 1 + regulatorParams.GetStoredSize() : 1) + OwnedSize(bufferValues) +
           OwnedSize(projectValues) + blocks::TypedObjectBlockSize(speedSource);
}

// Block: u32 length, u8 valid, u8 flags, DataCellTypeParam block, ExtendedSettings block,
// u32 conditionKind, u32 conditionMeasId, TimedValues (49), delay block (u32 length 5 or 9,
// u8 hasDelayAfterMin, [u32 delay]), u32 onlineOption, u8 hasRegulatorParams, [RegulatorParams],
// owned TimedValues x2 (49 or 4), speed source typed block, f64 thresholdValue,
// u32 thresholdMeasId, u8 useRegulator, u32 auxWordA, u32 speedCheckGroup, u32 auxWordB,
// f64 speed_coef, f64 minimum_speed, f64 maximum_speed, u32 auxCount
bool MeasSettings::Write(Stream& stream)
{
    // The total length goes out first. Nested records are then written straight to the same stream
    // between the values of this writer, so the order of the calls is the stored layout.
    StreamChunkWriter w;
    if (!w.Begin(stream, BlockSize()) || !w.WriteValue(Byte(valid)) || !w.WriteValue(flags) ||
        !definition.Write(stream) || !extended.Write(stream) || !w.WriteValue(conditionKind) ||
        !w.WriteValue(conditionMeasId) || !currentValues.Write(stream)) {
        return false;
    }
    // The delay is a block of its own: 4 bytes of length, 1 of flag and, when the flag is set, 4
    // of delay.
    StreamChunkWriter delay;
    if (!delay.Begin(stream, hasDelayAfterMin ? 9 : 5) || !delay.WriteValue(Byte(hasDelayAfterMin)) ||
        (hasDelayAfterMin && !delay.WriteValue(delayAfterMin)) || !delay.End()) {
        return false;
    }
    // The flag byte goes ahead of the regulator parameters because Read relies on it to know
    // whether their block follows.
    if (!w.WriteValue(onlineOption) || !w.WriteValue(Byte(hasRegulatorParams)) ||
        (hasRegulatorParams && !regulatorParams.Write(stream)) || !WriteOwned(stream, bufferValues) ||
        !WriteOwned(stream, projectValues) || !blocks::WriteTypedObject(stream, speedSource)) {
        return false;
    }
    return w.WriteValue(thresholdValue) && w.WriteValue(thresholdMeasId) && w.WriteValue(Byte(useRegulator)) &&
           w.WriteValue(auxWordA) && w.WriteValue(speedCheckGroup) && w.WriteValue(auxWordB) &&
           w.WriteValue(speedCoef) && w.WriteValue(minimumSpeed) && w.WriteValue(maximumSpeed) &&
           w.WriteValue(auxCount) && w.End();
}

bool MeasSettings::Read(Stream& stream)
{
    *this = Default();
    // The old contents are gone by now, and a failure further down leaves the object partly
    // filled. A caller that may still need its settings has to read into another object and swap
    // on success.
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !bounded::ReadU8(r, valid) || !r.ReadValue(flags) ||
        !r.ReadNested([this](Stream& s) {
            // A failed read of the definition passes the stream to MapShortRead before the failure
            // is returned; the other nested reads here return their result directly.
            const bool read = definition.Read(s);
            if (!read) {
                blocks::MapShortRead(s);
            }
            return read;
        }) ||
        !r.ReadNested([this, &r](Stream& s) { return extended.Read(s, r.EndPosition()); }) ||
        !r.ReadValue(conditionKind) || !r.ReadValue(conditionMeasId) ||
        !r.ReadNested([this](Stream& s) { return currentValues.Read(s); })) {
        return false;
    }
    // BeforeEnd returns false in two cases that ok tells apart. With ok still true the delay block
    // is absent and both delay fields keep their defaults; with ok false the whole read fails.
    bool ok = true;
    if (BeforeEnd(r, stream, ok)) {
        hasDelayAfterMin = false;
        StreamChunkReader delay;
        if (!BeginBlock(delay, stream) || !bounded::ReadU8(delay, hasDelayAfterMin) ||
            (hasDelayAfterMin && !delay.ReadValue(delayAfterMin)) || !delay.End()) {
            return false;
        }
    } else if (!ok) {
        return false;
    }
    if (!r.ReadValue(onlineOption)) {
        return false;
    }
    // Cleared first, so the test below does not depend on the default should the byte leave the
    // flag untouched.
    hasRegulatorParams = false;
    if (!bounded::ReadU8(r, hasRegulatorParams)) {
        return false;
    }
    // Without the flag no block follows, and trying to read one would consume the owned values
    // instead.
    if (hasRegulatorParams && !r.ReadNested([this](Stream& s) { return regulatorParams.Read(s); })) {
        return false;
    }
    // Buffer values come first, then project values, in the order Write stores them.
    for (std::unique_ptr<TimedValues>* owned : {&bufferValues, &projectValues}) {
        *owned = std::make_unique<TimedValues>();
        (*owned)->state = 0;  // a record not read stays unusable and is dropped below
        if (!r.ReadNested([owned](Stream& s) { return (*owned)->Read(s); })) {
            // The half-read object is released, so the pointer does not offer incomplete values
            // after a failure.
            owned->reset();
            return false;
        }
    }
    // Every owned object was allocated before its read, so this step is what brings back null for
    // values that are not usable.
    DropUnusable();
    // The remaining fields follow in the order of Write, and the block is closed only after the
    // last of them has been read.
    return blocks::ReadTypedObject(r, stream, speedSource) && r.ReadValue(thresholdValue) &&
           r.ReadValue(thresholdMeasId) && bounded::ReadU8(r, useRegulator) && r.ReadValue(auxWordA) &&
           r.ReadValue(speedCheckGroup) && r.ReadValue(auxWordB) && r.ReadValue(speedCoef) &&
           r.ReadValue(minimumSpeed) && r.ReadValue(maximumSpeed) && r.ReadValue(auxCount) && r.End();
}

}  // namespace k6120
