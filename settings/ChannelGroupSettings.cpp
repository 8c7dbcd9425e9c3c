/*
 * Stores, restores, compares, copies and looks up the input settings of measuring modules, and
 * derives bearing fault factors and velocity zone limits from them. Each record is written as a
 * length-prefixed block and read back in the same field order, so Read, Write and the size
 * calculation of a type have to change together. A group nests the blocks of its records and,
 * last, the block of the next group. Reading and writing follow that nesting by recursion, while
 * copying, comparing and destroying walk the chain in loops. Readers start from default values, so
 * a failed read can leave an object partly filled.
 */
#include "settings/ChannelGroupSettings.hpp"

#include "settings/BoundedRead.hpp"
#include "storage/FileErrorCode.hpp"
#include "utils/Logger.hpp"

#include <cmath>

namespace k6120 {

using blocks::BeforeEnd;
using blocks::BeginBlock;
using blocks::EqualDoubles;

// ---- TriggerParam ----

bool TriggerParam::Read(Stream& stream)
{
    // The whole record is reset so that fields a failed read does not reach hold defaults, not
    // values from earlier use. The size member is not part of the block, so it has to be carried
    // across the reset by hand.
    const std::uint32_t keptSize = size;
    *this = TriggerParam();
    size = keptSize;
    StreamChunkReader r;
    // The order of the calls is the block layout, and && stops at the first failure, so no later
    // field is filled from a wrong position. The two flags are single bytes in the block and go
    // through bounded::ReadU8 instead of ReadValue.
    return BeginBlock(r, stream) && r.ReadValue(trigMode) && r.ReadValue(trig) && r.ReadValue(pretrig) &&
           r.ReadValue(tresholdLevel) && r.ReadValue(tresholdChanel) && r.ReadValue(runupMode) &&
           r.ReadValue(runupSpeed) && r.ReadValue(runupTime) && r.ReadValue(triggerAux1) &&
           r.ReadValue(triggerAux2) && bounded::ReadU8(r, useAmplTacho) && r.ReadValue(amplTachoHysteresis) &&
           r.ReadValue(runupMinSpeed) && r.ReadValue(runupMaxSpeed) && bounded::ReadU8(r, negAveraging) &&
           r.End();
}

bool TriggerParam::Write(Stream& stream) const
{
    StreamChunkWriter w;
    const auto b = [](bool v) { return static_cast<std::uint8_t>(v ? 1 : 0); };
    // Begin receives the block size before any field is written, so STORED_SIZE has to be the
    // exact sum: the length, eleven more 4-byte fields and three single bytes are followed by the
    // remaining 4-byte values in the order read by Read, 55 bytes in total.
    return w.Begin(stream, STORED_SIZE) && w.WriteValue(trigMode) && w.WriteValue(trig) && w.WriteValue(pretrig) &&
           w.WriteValue(tresholdLevel) && w.WriteValue(tresholdChanel) && w.WriteValue(runupMode) &&
           w.WriteValue(runupSpeed) && w.WriteValue(runupTime) && w.WriteValue(triggerAux1) &&
           w.WriteValue(triggerAux2) && w.WriteValue(b(useAmplTacho)) && w.WriteValue(amplTachoHysteresis) &&
           w.WriteValue(runupMinSpeed) && w.WriteValue(runupMaxSpeed) && w.WriteValue(b(negAveraging)) && w.End();
}

bool TriggerParam::Equals(const TriggerParam& o) const
{
    // The float fields are compared with ==, so a record with a NaN in one of them is unequal even
    // to itself, unlike the bearing coefficients, which go through EqualDoubles. The size member
    // does not take part either.
    return trigMode == o.trigMode && trig == o.trig && pretrig == o.pretrig && tresholdLevel == o.tresholdLevel &&
           tresholdChanel == o.tresholdChanel && runupMode == o.runupMode && runupSpeed == o.runupSpeed &&
           runupTime == o.runupTime && useAmplTacho == o.useAmplTacho &&
           amplTachoHysteresis == o.amplTachoHysteresis && runupMinSpeed == o.runupMinSpeed &&
           runupMaxSpeed == o.runupMaxSpeed && negAveraging == o.negAveraging;
}

// ---- MachineClass ----

bool MachineClass::Read(Stream& stream)
{
    // Only the two stored fields are reset; size keeps its value because it is not in the block.
    machineGroup = 0;
    foundation = 0;
    StreamChunkReader r;
    return BeginBlock(r, stream) && r.ReadValue(machineGroup) && r.ReadValue(foundation) && r.End();
}

bool MachineClass::Write(Stream& stream) const
{
    StreamChunkWriter w;
    return w.Begin(stream, STORED_SIZE) && w.WriteValue(machineGroup) && w.WriteValue(foundation) && w.End();
}

void MachineClass::Unpack(std::uint8_t code)
{
    // Code 67 (0x43) gives group 3 and foundation 1, and Code() turns that back into 64 + 3 = 67.
    // Code 69 has group bits 5, which become group 0 while the foundation stays 1. Bit 7 is
    // ignored, so codes with it set do not survive a round trip.
    const std::uint8_t group = code & 0x3F;
    machineGroup = group >= 5 ? 0 : group;
    foundation = (code >> 6) & 1;
}

namespace {

// Velocity zone boundaries (mm/s): machine groups 1 and 3 (large machines) and the others, on
// flexible and rigid foundations.
struct ZoneLimits {
    double ab, bc, cd;
};

// Picks one of four constant rows from group size and foundation. Any group other than 1 and 3,
// including the unset 0, takes the small-machine rows, so a result does not show that the class is
// valid; IsValid answers that. The rows are static, so the returned reference outlives the call.
const ZoneLimits& ZonesOf(const MachineClass& c)
{
    static constexpr ZoneLimits LARGE_FLEXIBLE{3.5, 7.1, 11.0};
    static constexpr ZoneLimits LARGE_RIGID{2.3, 4.5, 7.1};
    static constexpr ZoneLimits SMALL_FLEXIBLE{2.3, 4.5, 7.1};
    static constexpr ZoneLimits SMALL_RIGID{1.4, 2.8, 4.5};
    const bool large = c.machineGroup == 1 || c.machineGroup == 3;
    const bool flexible = c.foundation == 1;
    if (large) {
        return flexible ? LARGE_FLEXIBLE : LARGE_RIGID;
    }
    return flexible ? SMALL_FLEXIBLE : SMALL_RIGID;
}

}  // namespace

double MachineClass::ZoneLimitAB() const { return ZonesOf(*this).ab; }
double MachineClass::ZoneLimitBC() const { return ZonesOf(*this).bc; }
double MachineClass::ZoneLimitCD() const { return ZonesOf(*this).cd; }

// ---- BearingRecord ----

std::size_t BearingRecord::StoredNameUnits() const
{
    // The name member is public and can hold an embedded zero or more than 63 units, so the usable
    // length is worked out here on each call. GetStoredSize, Write and Compare all rely on this
    // one result, which keeps the announced block size equal to the bytes written.
    const std::size_t zero = name.find(u'\0');
    const std::size_t length = zero == std::u16string::npos ? name.size() : zero;
    return std::min(length, NAME_UNITS - 1);
}

void BearingRecord::SetName(std::u16string_view text)
{
    // The zero is searched first and the limit applied afterwards, so a 70-unit text with a zero
    // at index 10 keeps 10 units, and one without a zero keeps 63.
    const std::size_t zero = text.find(u'\0');
    const std::size_t length = std::min(zero == std::u16string_view::npos ? text.size() : zero, NAME_UNITS - 1);
    name.assign(text.substr(0, length));
}

bool BearingRecord::Read(Stream& stream)
{
    // recordWord is not in the block, so it is saved around the reset to defaults.
    const std::uint32_t keptWord = recordWord;
    *this = BearingRecord();
    recordWord = keptWord;
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !r.ReadValue(kind)) {
        return false;
    }
    // A stored name longer than 63 units keeps its first 63; the rest is skipped, never taken
    // as the coefficients.
    std::u16string text;
    if (!bounded::ReadBoundedText(r, stream, text, NAME_UNITS - 1)) {
        return false;
    }
    // Going through SetName also cuts the stored text at its first zero, so a name padded with
    // zeros in the block compares equal to the same name without padding.
    SetName(text);
    for (double& c : coefficients) {
        if (!r.ReadValue(c)) {
            return false;
        }
    }
    return r.ReadValue(extra) && r.End();
}

bool BearingRecord::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The block stores the name length in bytes, twice the number of UTF-16 units. A 4-unit name
    // gives a byte count of 8 and a block of 80 + 8 = 88 bytes; an empty name writes the count 0
    // and no text.
    const auto units = static_cast<std::uint32_t>(StoredNameUnits());
    if (!w.Begin(stream, GetStoredSize()) || !w.WriteValue(kind) || !w.WriteValue(2 * units) ||
        (units > 0 && !w.WriteRaw(name.data(), 2 * units))) {
        return false;
    }
    for (double c : coefficients) {
        if (!w.WriteValue(c)) {
            return false;
        }
    }
    return w.WriteValue(extra) && w.End();
}

bool BearingRecord::Compare(const BearingRecord& o) const
{
    // Only the part of each name that would be stored is compared, so text behind a zero or past
    // the limit makes no difference.
    if (kind != o.kind || name.substr(0, StoredNameUnits()) != o.name.substr(0, o.StoredNameUnits())) {
        return false;
    }
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        if (!EqualDoubles(coefficients[i], o.coefficients[i])) {
            return false;
        }
    }
    return extra == o.extra;
}

// ---- BearingSelection ----

bool BearingSelection::Read(Stream& stream)
{
    const std::uint32_t keptWord = selectionWord;
    *this = BearingSelection();
    selectionWord = keptWord;
    StreamChunkReader r;
    // The bearing is a complete block with its own length inside this one. It is read through
    // ReadNested so that the outer reader stays in charge of the enclosing block and End can close
    // it.
    return BeginBlock(r, stream) && r.ReadValue(kind) && r.ReadValue(option) &&
           r.ReadNested([this](Stream& s) { return bearing.Read(s); }) && r.End();
}

bool BearingSelection::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The size given to Begin already includes the bearing block: 4 bytes of length, kind and
    // option make 6, and the bearing adds its own size. bearing.Write puts its bytes straight on
    // the stream between the outer fields and End.
    return w.Begin(stream, GetStoredSize()) && w.WriteValue(kind) && w.WriteValue(option) &&
           bearing.Write(stream) && w.End();
}

void BearingSelection::SetFromCatalogue(const BearingRecord* record)
{
    // A record without a usable name counts as no choice and clears the selection, just as null
    // does. Otherwise the whole record is copied, including extra, so factors given in the
    // catalogue entry stay in force. The option member is not touched on either path.
    if (record != nullptr && record->StoredNameUnits() > 0) {
        kind = 0;
        bearing = *record;
    } else {
        Clear();
    }
}

void BearingSelection::SetFromCoefficients(const BearingRecord* record)
{
    if (record == nullptr) {
        Clear();
        return;
    }
    // Only the four geometry values are taken. The factor slots 4 to 7 are zeroed and extra is set
    // to 0, so bit 0 is clear and the Get methods compute from the geometry even when the source
    // record carried ready factors.
    kind = 1;
    for (std::size_t i = 0; i < 4; ++i) {
        bearing.coefficients[i] = record->coefficients[i];
    }
    for (std::size_t i = 4; i < 8; ++i) {
        bearing.coefficients[i] = 0.0;
    }
    bearing.kind = 0;
    bearing.extra = 0;
}

std::uint8_t BearingSelection::GetKind() const
{
    for (double value : bearing.coefficients) {
        // Written as a negated equality so that NaN, which is unequal to everything, leads to the
        // return of kind; a plain comparison with 0 also treats -0.0 as zero.
        if (!(value == 0.0)) {
            return kind;
        }
    }
    return 2;
}

void BearingSelection::Clear()
{
    // The option and selectionWord members survive. The fresh record has 1.0 in its first three
    // coefficients, so the all-zero test in GetKind does not apply and the 2 set here is what it
    // returns.
    kind = 2;
    bearing = BearingRecord();
}

namespace {

// Converts degrees to radians, because the contact angle in coefficients[3] is in degrees and
// std::cos takes radians.
constexpr double DEGREE = 0.017453292519943295;

// r = (d / D) cos(contact angle)
double RatioOf(const BearingRecord& b)
{
    // Coefficients 1 and 2 are the rolling element and pitch diameters, so only their ratio
    // matters and any common unit works. With d = 8, D = 40 and an angle of 0 the result is 0.2,
    // the value used in the examples below.
    return (b.coefficients[1] / b.coefficients[2]) * std::cos(b.coefficients[3] * DEGREE);
}

bool FactorsGiven(const BearingRecord& b) { return (b.extra & 1u) != 0; }

}  // namespace

double BearingSelection::GetFtf() const
{
    // When bit 0 of extra is set, the stored factor is returned as it is and neither the geometry
    // nor option has any effect. The other three getters follow the same rule with their own slot.
    if (FactorsGiven(bearing)) {
        return bearing.coefficients[4];
    }
    const double r = RatioOf(bearing);
    // For r = 0.2 the cage factor is 0.6 with option 1 and 0.4 otherwise. The first form is the
    // cage speed when the outer ring turns, the second when the inner ring turns. The other
    // factors depend on the relative speed of the rings and need no such choice.
    return option == 1 ? (1.0 + r) * 0.5 : (1.0 - r) * 0.5;
}

double BearingSelection::GetBsf() const
{
    if (FactorsGiven(bearing)) {
        return bearing.coefficients[5];
    }
    const double r = RatioOf(bearing);
    // With d = 8, D = 40 and r = 0.2 this is 0.96 * 2.5 = 2.4.
    return (1.0 - r * r) * (bearing.coefficients[2] * 0.5 / bearing.coefficients[1]);
}

double BearingSelection::GetBpfo() const
{
    if (FactorsGiven(bearing)) {
        return bearing.coefficients[6];
    }
    // coefficients[0] is the number of rolling elements. Nine elements and r = 0.2 give 0.8 * 4.5
    // = 3.6.
    return (1.0 - RatioOf(bearing)) * (bearing.coefficients[0] * 0.5);
}

double BearingSelection::GetBpfi() const
{
    if (FactorsGiven(bearing)) {
        return bearing.coefficients[7];
    }
    // Nine elements and r = 0.2 give 1.2 * 4.5 = 5.4. Together with the outer ring factor 3.6 this
    // makes 9, the number of elements, which is a handy check for computed factors.
    return (1.0 + RatioOf(bearing)) * (bearing.coefficients[0] * 0.5);
}

// ---- ChannelGroupSettings ----

ChannelGroupSettings::~ChannelGroupSettings()
{
    // Unlink the chain one group at a time so that a long chain does not recurse deeply.
    std::unique_ptr<ChannelGroupSettings> rest = std::move(next);
    while (rest) {
        // The move empties the old group's next before that group is deleted, so its own
        // destructor finds no chain to unlink.
        rest = std::move(rest->next);
    }
}

const ChannelGroupSettings& ChannelGroupSettings::Default()
{
    // Built on the first call and shared afterwards. It has no next group, so assigning it also
    // drops the target's chain.
    static const ChannelGroupSettings defaults;
    return defaults;
}

void ChannelGroupSettings::Assign(const ChannelGroupSettings& o)
{
    if (this == &o) {
        return;
    }
    runtimeWord = o.runtimeWord;
    acChannelCount = o.acChannelCount;
    acSensors = o.acSensors;
    dcChannelCount = o.dcChannelCount;
    dcSensors = o.dcSensors;
    tachoCount = o.tachoCount;
    tacho = o.tacho;
    trigger = o.trigger;
    machineClasses = o.machineClasses;
    bearings = o.bearings;
    auxValue = o.auxValue;
    settlingProlongation = o.settlingProlongation;
    // The speed source is owned through a pointer, so it has to be cloned; the other members above
    // are copied by plain assignment.
    speedSource = blocks::CloneSpeedSource(o.speedSource);
    saveStreamSpeed = o.saveStreamSpeed;
    routeTrigMode = o.routeTrigMode;
    mpxInterval = o.mpxInterval;
    mpxWaitTrigTimeout = o.mpxWaitTrigTimeout;
    diameter = o.diameter;
    waitTrigTimeout = o.waitTrigTimeout;
    // This stays last: the clone is finished before the old chain is destroyed, so the source may
    // itself be a group further down this chain.
    next = CloneOwned(o.next.get());
}

void ChannelGroupSettings::SwapLive(ChannelGroupSettings& o) noexcept
{
    using std::swap;
    // Exchanging next hands over the complete remaining chains, so the fields left out here stay
    // in place only for the first group; later groups move with all their fields.
    swap(runtimeWord, o.runtimeWord);
    swap(acChannelCount, o.acChannelCount);
    swap(acSensors, o.acSensors);
    swap(dcChannelCount, o.dcChannelCount);
    swap(dcSensors, o.dcSensors);
    swap(tachoCount, o.tachoCount);
    swap(tacho, o.tacho);
    swap(trigger, o.trigger);
    swap(machineClasses, o.machineClasses);
    swap(bearings, o.bearings);
    swap(settlingProlongation, o.settlingProlongation);
    swap(next, o.next);
}

void ChannelGroupSettings::Swap(ChannelGroupSettings& o) noexcept
{
    using std::swap;
    // SwapLive already exchanges next. Swapping it again below would put both chains back and
    // leave them behind the wrong first groups.
    SwapLive(o);
    swap(auxValue, o.auxValue);
    swap(speedSource, o.speedSource);
    swap(saveStreamSpeed, o.saveStreamSpeed);
    swap(routeTrigMode, o.routeTrigMode);
    swap(mpxInterval, o.mpxInterval);
    swap(mpxWaitTrigTimeout, o.mpxWaitTrigTimeout);
    swap(diameter, o.diameter);
    swap(waitTrigTimeout, o.waitTrigTimeout);
}

bool ChannelGroupSettings::Equals(const ChannelGroupSettings& other) const
{
    const ChannelGroupSettings* a = this;
    const ChannelGroupSettings* b = &other;
    // The chain is compared group by group without recursion.
    while (a != nullptr && b != nullptr) {
        for (std::size_t i = 0; i < AC_CHANNELS; ++i) {
            if (!a->acSensors[i].Equals(b->acSensors[i])) {
                return false;
            }
        }
        for (std::size_t i = 0; i < DC_CHANNELS; ++i) {
            if (!a->dcSensors[i].Equals(b->dcSensors[i])) {
                return false;
            }
        }
        if (!a->tacho.Equals(b->tacho) || !a->trigger.Equals(b->trigger)) {
            return false;
        }
        for (std::size_t i = 0; i < AC_CHANNELS; ++i) {
            if (!a->machineClasses[i].Equals(b->machineClasses[i]) || !a->bearings[i].Equals(b->bearings[i])) {
                return false;
            }
        }
        // runtimeWord and the three counts are deliberately absent from this comparison, so groups
        // that differ only in them are equal.
        if (!EqualDoubles(a->auxValue, b->auxValue) || a->settlingProlongation != b->settlingProlongation ||
            !blocks::EqualSpeedSources(a->speedSource, b->speedSource) || a->saveStreamSpeed != b->saveStreamSpeed ||
            a->routeTrigMode != b->routeTrigMode || a->mpxInterval != b->mpxInterval ||
            a->mpxWaitTrigTimeout != b->mpxWaitTrigTimeout || !a->diameter.Equals(b->diameter) ||
            a->waitTrigTimeout != b->waitTrigTimeout) {
            return false;
        }
        a = a->next.get();
        b = b->next.get();
    }
    // Both walks must end together; a chain that is a mere prefix of the other is unequal.
    return a == nullptr && b == nullptr;
}

std::uint32_t ChannelGroupSettings::BlockSize() const
{
    // The 125 fixed bytes are the length and four counts (20), the trigger (55), four machine
    // classes (24), auxValue (8), four 4-byte settings (16) and two single bytes. The items added
    // below are the ones counted separately, and the whole remaining chain is included because it
    // lies inside this block.
    std::uint32_t size = FIXED_BLOCK_SIZE;
    for (const auto& s : acSensors) {
        size += s.GetBlockSize();
    }
    for (const auto& s : dcSensors) {
        size += s.GetBlockSize();
    }
    size += TachoSettings::GetBlockSize();
    for (const auto& b : bearings) {
        size += b.GetStoredSize();
    }
    size += blocks::TypedObjectBlockSize(speedSource) + blocks::ValueWithUnitRecord::STORED_SIZE;
    if (next) {
        size += next->BlockSize();
    }
    return size;
}

// Block of a group:
//   u32 length, u32 acChannelCount (4), 4 sensor blocks, u32 dcChannelCount (4), 4 DC sensor
//   blocks, u32 tachoCount (1), tacho block, TriggerParam (55), 4 MachineClass (6 each),
//   4 BearingSelection, f64 auxValue, u32 settling prolongation, speed source typed block,
//   u8 save stream speed, u8 route trig mode, u32 mpx interval, u32 mpx wait trig timeout,
//   ValueWithUnit (48) diameter, u32 wait trig timeout, u32 next count (0/1), [next group block]
bool ChannelGroupSettings::Write(Stream& stream)
{
    // Read keeps whatever counts the block held, but the arrays have a fixed size and are written
    // in full, so the counts are set to match what follows.
    acChannelCount = 4;
    dcChannelCount = 4;
    tachoCount = 1;
    StreamChunkWriter w;
    if (!w.Begin(stream, BlockSize()) || !w.WriteValue(acChannelCount)) {
        return false;
    }
    for (const auto& s : acSensors) {
        if (!s.Write(stream)) {
            return false;
        }
    }
    if (!w.WriteValue(dcChannelCount)) {
        return false;
    }
    for (const auto& s : dcSensors) {
        if (!s.Write(stream)) {
            return false;
        }
    }
    if (!w.WriteValue(tachoCount) || !tacho.Write(stream) || !trigger.Write(stream)) {
        return false;
    }
    for (const auto& m : machineClasses) {
        if (!m.Write(stream)) {
            return false;
        }
    }
    for (const auto& b : bearings) {
        if (!b.Write(stream)) {
            return false;
        }
    }
    if (!w.WriteValue(auxValue) || !w.WriteValue(settlingProlongation) ||
        !blocks::WriteTypedObject(stream, speedSource) ||
        !w.WriteValue(static_cast<std::uint8_t>(saveStreamSpeed ? 1 : 0)) || !w.WriteValue(routeTrigMode) ||
        !w.WriteValue(mpxInterval) || !w.WriteValue(mpxWaitTrigTimeout) || !diameter.Write(stream) ||
        !w.WriteValue(waitTrigTimeout) || !w.WriteValue(static_cast<std::uint32_t>(next ? 1 : 0))) {
        return false;
    }
    // The next group is written before End because its bytes belong to the length announced by
    // this group's Begin.
    if (next && !next->Write(stream)) {
        return false;
    }
    return w.End();
}

bool ChannelGroupSettings::Read(Stream& stream)
{
    // The embedded sensor readers leave a short read as 2; inside this block it is a short block.
    if (!ReadAtDepth(stream, 0)) {
        // The recursion goes through ReadAtDepth and not through Read, so the error is mapped
        // once, after the whole chain has been unwound.
        blocks::MapShortRead(stream);
        return false;
    }
    return true;
}

bool ChannelGroupSettings::ReadAtDepth(Stream& stream, int depth)
{
    *this = Default();
    StreamChunkReader r;
    if (!BeginBlock(r, stream)) {
        return false;
    }
    const auto nested = [&r](auto& record) { return r.ReadNested([&record](Stream& s) { return record.Read(s); }); };
    // The count is kept but does not drive the loop: the block is read as four sensors whatever it
    // says, and the same holds for the DC sensors and the tacho.
    if (!r.ReadValue(acChannelCount)) {
        return false;
    }
    for (auto& s : acSensors) {
        if (!nested(s)) {
            return false;
        }
    }
    if (!r.ReadValue(dcChannelCount)) {
        return false;
    }
    for (auto& s : dcSensors) {
        if (!nested(s)) {
            return false;
        }
    }
    if (!r.ReadValue(tachoCount) || !nested(tacho) || !nested(trigger)) {
        return false;
    }
    for (auto& m : machineClasses) {
        if (!r.ReadNested([&m](Stream& s) { return m.Read(s); })) {
            return false;
        }
    }
    for (auto& b : bearings) {
        if (!r.ReadNested([&b](Stream& s) { return b.Read(s); })) {
            return false;
        }
    }
    if (!r.ReadValue(auxValue) || !r.ReadValue(settlingProlongation) ||
        !blocks::ReadTypedObject(r, stream, speedSource) || !bounded::ReadU8(r, saveStreamSpeed) ||
        !r.ReadValue(routeTrigMode) || !r.ReadValue(mpxInterval) || !r.ReadValue(mpxWaitTrigTimeout) ||
        !r.ReadNested([this](Stream& s) { return diameter.Read(s); }) || !r.ReadValue(waitTrigTimeout)) {
        return false;
    }
    next.reset();
    std::uint32_t count = 0;
    if (!r.ReadValue(count)) {
        return false;
    }
    // The writer stores 0 or 1. A larger count reads the groups the block holds, the last one
    // kept; it stops at the block end instead of allocating groups for the rest of the count.
    bool ok = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!BeforeEnd(r, stream, ok)) {
            if (!ok) {
                return false;
            }
            // The count promised a group but the block ends here, so a default group stands in for
            // it. If a group was already read, it is kept: a count of 3 with two groups present
            // ends with the second one in next.
            if (i == 0) {
                next = std::make_unique<ChannelGroupSettings>();
            }
            break;
        }
        // The outermost group has depth 0, so depth 63 is the last one accepted and a chain holds
        // at most 64 groups. This bounds the recursion for damaged input. No read has failed at
        // this point, so the error has to be set by hand.
        if (depth + 1 >= MAX_CHAIN_DEPTH) {
            appLog.WriteFormatted(0, L"ChannelGroupSettings::Read: chain deeper than %d groups", MAX_CHAIN_DEPTH);
            stream.error = FileErrorCode::StructSizeError;
            return false;
        }
        auto group = std::make_unique<ChannelGroupSettings>();
        // The group is linked only after it has been read completely; on failure a group kept from
        // an earlier pass is dropped too.
        if (!group->ReadAtDepth(stream, depth + 1)) {
            next.reset();
            return false;
        }
        next = std::move(group);
    }
    return r.End();
}

std::vector<ChannelGroupSettings*> ChannelGroupSettings::ListChain(ChannelGroupSettings& group)
{
    // The index in the list is the group's position in the chain, and the list holds at least the
    // group passed in. The pointers do not own anything and become invalid when the chain is
    // resized or reassigned.
    std::vector<ChannelGroupSettings*> list;
    for (ChannelGroupSettings* g = &group; g != nullptr; g = g->next.get()) {
        list.push_back(g);
    }
    return list;
}

std::vector<const ChannelGroupSettings*> ChannelGroupSettings::ListChain(const ChannelGroupSettings& group)
{
    std::vector<const ChannelGroupSettings*> list;
    for (const ChannelGroupSettings* g = &group; g != nullptr; g = g->next.get()) {
        list.push_back(g);
    }
    return list;
}

void ChannelGroupSettings::ResizeChain(ChannelGroupSettings& group, std::size_t n)
{
    // n counts the first group as well, so 0 and 1 both leave just that one. Existing groups keep
    // their settings: growing from 2 to 4 appends two default groups.
    ChannelGroupSettings* g = &group;
    for (std::size_t i = 1; i < n; ++i) {
        if (!g->next) {
            g->next = std::make_unique<ChannelGroupSettings>();
        }
        g = g->next.get();
    }
    // Cuts off everything behind the n-th group when the chain was longer.
    g->next.reset();
}

void ChannelGroupSettings::BuildChain(ChannelGroupSettings& group, const std::vector<ChannelGroupSettings>& list)
{
    // An empty list leaves the target and its chain unchanged, since a chain cannot have fewer
    // than one group.
    if (list.empty()) {
        return;
    }
    group.Assign(list.front());
    // Assign also copied the chain of the list element. Only the element's own fields are wanted,
    // so that chain is dropped here and for each copy below.
    group.next.reset();
    ChannelGroupSettings* last = &group;
    for (std::size_t i = 1; i < list.size(); ++i) {
        auto copy = std::make_unique<ChannelGroupSettings>(list[i]);
        copy->next.reset();
        last->next = std::move(copy);
        last = last->next.get();
    }
}

std::unique_ptr<ChannelGroupSettings> ChannelGroupSettings::CloneOwned(const ChannelGroupSettings* group)
{
    if (group == nullptr) {
        return nullptr;
    }
    // Copied iteratively so that a long chain does not recurse.
    auto head = std::make_unique<ChannelGroupSettings>();
    ChannelGroupSettings* target = head.get();
    for (const ChannelGroupSettings* g = group; g != nullptr; g = g->next.get()) {
        std::unique_ptr<ChannelGroupSettings> keepNext;
        // Copy this group's own fields; its chain is built by the loop.
        target->runtimeWord = g->runtimeWord;
        target->acChannelCount = g->acChannelCount;
        target->acSensors = g->acSensors;
        target->dcChannelCount = g->dcChannelCount;
        target->dcSensors = g->dcSensors;
        target->tachoCount = g->tachoCount;
        target->tacho = g->tacho;
        target->trigger = g->trigger;
        target->machineClasses = g->machineClasses;
        target->bearings = g->bearings;
        target->auxValue = g->auxValue;
        target->settlingProlongation = g->settlingProlongation;
        target->speedSource = blocks::CloneSpeedSource(g->speedSource);
        target->saveStreamSpeed = g->saveStreamSpeed;
        target->routeTrigMode = g->routeTrigMode;
        target->mpxInterval = g->mpxInterval;
        target->mpxWaitTrigTimeout = g->mpxWaitTrigTimeout;
        target->diameter = g->diameter;
        target->waitTrigTimeout = g->waitTrigTimeout;
        // A new group is created only when the source has another one, so the copy ends exactly
        // where the source does, without a trailing default group.
        if (g->next) {
            target->next = std::make_unique<ChannelGroupSettings>();
            target = target->next.get();
        }
    }
    return head;
}

ChannelGroupSettings* ChannelGroupSettings::GroupAt(ChannelGroupSettings& chain, std::uint32_t n)
{
    ChannelGroupSettings* g = &chain;
    // n = 0 returns the group passed in; the null test ends the walk early when n lies beyond the
    // chain.
    for (std::uint32_t i = 0; i < n && g != nullptr; ++i) {
        g = g->next.get();
    }
    return g;
}

const ChannelGroupSettings* ChannelGroupSettings::GroupAt(const ChannelGroupSettings& chain, std::uint32_t n)
{
    const ChannelGroupSettings* g = &chain;
    for (std::uint32_t i = 0; i < n && g != nullptr; ++i) {
        g = g->next.get();
    }
    return g;
}

SensorSettings* ChannelGroupSettings::FindAcSensor(ChannelGroupSettings& chain, std::uint32_t channel)
{
    // Channel 6 is position 2 of group 1. In a chain of two groups, channel 8 asks for group 2 and
    // yields null.
    ChannelGroupSettings* g = GroupAt(chain, channel / 4);
    return g != nullptr ? &g->acSensors[channel % 4] : nullptr;
}

const SensorSettings* ChannelGroupSettings::FindAcSensor(const ChannelGroupSettings& chain,
                                                                      std::uint32_t channel)
{
    const ChannelGroupSettings* g = GroupAt(chain, channel / 4);
    return g != nullptr ? &g->acSensors[channel % 4] : nullptr;
}

DcSensorSettings* ChannelGroupSettings::FindDcSensor(ChannelGroupSettings& chain, std::uint32_t channel)
{
    // DC channels are numbered on their own, four to a group, so DC channel 5 is position 1 of
    // group 1 regardless of the AC channels.
    ChannelGroupSettings* g = GroupAt(chain, channel / 4);
    return g != nullptr ? &g->dcSensors[channel % 4] : nullptr;
}

const DcSensorSettings* ChannelGroupSettings::FindDcSensor(const ChannelGroupSettings& chain,
                                                                        std::uint32_t channel)
{
    const ChannelGroupSettings* g = GroupAt(chain, channel / 4);
    return g != nullptr ? &g->dcSensors[channel % 4] : nullptr;
}

}  // namespace k6120
