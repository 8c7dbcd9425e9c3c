/*
 * Saves, loads, compares and resets the settings of a balancing job and the records of its runs,
 * as length-prefixed blocks with Unit blocks nested inside. Write passes BlockSize to Begin and
 * then puts out the fields in a fixed order; Read replaces the object with its shared Default,
 * restores the top-level members that must survive, and takes the fields in the same order. A new
 * stored field therefore touches Write, Read and BlockSize together, and usually Equals. In the
 * run records DBL_MAX marks a value that is absent. Two small helpers at the end collect value
 * pairs per plane and find a largest magnitude.
 */
#include "settings/BalancingRecords.hpp"

#include "settings/BoundedRead.hpp"
#include "settings/EmbeddedBlocks.hpp"
#include "settings/NestedRecords.hpp"
#include "storage/FileTimes.hpp"

#include <cfloat>
#include <cmath>

namespace k6120 {

using blocks::BeginBlock;
using blocks::EqualDoubles;

namespace {

// Units of the balancing records (id, prefix).
constexpr Unit MM_PER_S{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
constexpr Unit RPM{UNIT_ID_RPM, PREFIX_NONE};
constexpr Unit GRAM{UNIT_ID_GRAM, PREFIX_NONE};
constexpr Unit KILOGRAM{UNIT_ID_GRAM, PREFIX_KILO};
constexpr Unit MILLIMETRE{UNIT_ID_METER, PREFIX_MILLI};
constexpr Unit GRAM_METRE{110, PREFIX_NONE};
constexpr Unit IPS{UNIT_ID_IPS, PREFIX_NONE};
constexpr Unit OUNCE{26, PREFIX_NONE};
constexpr Unit POUND{47, PREFIX_NONE};
constexpr Unit INCH{UNIT_ID_INCH, PREFIX_NONE};
constexpr Unit OUNCE_METRE{112, PREFIX_NONE};

// Same number as the literal initialisers in the header, so a cleared value and a freshly
// constructed one hold the same marker. Code that uses these values has to test for it before
// calculating.
constexpr double MISSING = DBL_MAX;

// Gives a switch exactly one byte of 0 or 1, the width that the block sizes count for it.
std::uint8_t Byte(bool value) { return value ? 1 : 0; }

bool ReadUnit(StreamChunkReader& r, Stream& stream, Unit& unit)
{
    // The nested reader fills the caller's unit through the captured reference. A false result
    // stops the && chain of the calling Read, so the fields after this unit keep their defaults.
    if (!r.ReadNested([&unit](Stream& s) { return ReadUnitBlock(s, unit); })) {
        blocks::MapShortRead(stream);
        return false;
    }
    return true;
}

}  // namespace

// ---- RunValue ----

const RunValue& RunValue::Default()
{
    // Built on first use, so other static objects can ask for the defaults without depending on
    // initialisation order between source files.
    static const RunValue defaults;
    return defaults;
}

bool RunValue::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The writer and WriteUnitBlock put their bytes on the same stream, so the order of this chain
    // is the byte order of the block. Moving a term changes the stored format.
    return w.Begin(stream, BlockSize()) && w.WriteValue(value1) && w.WriteValue(value2) &&
           WriteUnitBlock(stream, unit) && w.WriteValue(code) && w.End();
}

bool RunValue::Read(Stream& stream)
{
    // Not part of the block, so it is carried across the reset below. The reset itself is needed
    // because a block that ends early leaves the remaining fields untouched, and they must then
    // hold defaults and not the values of an earlier use.
    const std::uint32_t keptWord = valueWord;
    *this = Default();
    valueWord = keptWord;
    StreamChunkReader r;
    return BeginBlock(r, stream) && r.ReadValue(value1) && r.ReadValue(value2) && ReadUnit(r, stream, unit) &&
           r.ReadValue(code) && r.End();
}

bool RunValue::SameValues(const RunValue& a, const RunValue& b)
{
    // Unit and code do not take part: 5 in mm/s and 5 in another unit count as the same here.
    return EqualDoubles(a.value1, b.value1) && EqualDoubles(a.value2, b.value2);
}

// ---- BalancerSettings ----

BalancerSettings::BalancerSettings(void* ownerOf)
    : vibrationUnit(MM_PER_S), speedUnit(RPM), trialMassUnit(GRAM), rotorMassUnit(KILOGRAM),
      lengthUnit(MILLIMETRE), unbalanceUnit(GRAM_METRE), owner(ownerOf)
{
}

const BalancerSettings& BalancerSettings::Default()
{
    static const BalancerSettings defaults;
    return defaults;
}

void BalancerSettings::SetUnitSystem(bool imperial)
{
    // Only the units change; stored numbers such as rotorMass and the correction radii are not
    // converted. The speed unit is left alone because both systems use the same one.
    vibrationUnit = imperial ? IPS : MM_PER_S;
    trialMassUnit = imperial ? OUNCE : GRAM;
    rotorMassUnit = imperial ? POUND : KILOGRAM;
    lengthUnit = imperial ? INCH : MILLIMETRE;
    unbalanceUnit = imperial ? OUNCE_METRE : GRAM_METRE;
}

void BalancerSettings::ClearUnits()
{
    vibrationUnit = Unit();
    speedUnit = Unit();
    trialMassUnit = Unit();
    rotorMassUnit = Unit();
    lengthUnit = Unit();
}

bool BalancerSettings::Equals(const BalancerSettings& o) const
{
    // Covers the stored fields, including savedTime and countLegacy, which Write updates. A copy
    // taken before a Write can therefore differ from the object afterwards. The owner and
    // settingsWord are ignored.
    return balancingMode == o.balancingMode && optionB == o.optionB && optionC == o.optionC &&
           optionD == o.optionD && optionE == o.optionE && switchA == o.switchA &&
           EqualDoubles(balancingSpeed, o.balancingSpeed) && bladesPlane1 == o.bladesPlane1 &&
           countLegacy == o.countLegacy && vibrationUnit == o.vibrationUnit && speedUnit == o.speedUnit &&
           trialMassUnit == o.trialMassUnit && EqualDoubles(rotorMass, o.rotorMass) &&
           EqualDoubles(correctionRadius1, o.correctionRadius1) && switchC == o.switchC &&
           EqualDoubles(qualityGrade, o.qualityGrade) && switchD == o.switchD && savedTime == o.savedTime &&
           bladesPlane2 == o.bladesPlane2 && EqualDoubles(correctionRadius2, o.correctionRadius2) &&
           rotorMassUnit == o.rotorMassUnit && lengthUnit == o.lengthUnit && switchF == o.switchF &&
           EqualDoubles(operatingSpeed, o.operatingSpeed) && unbalanceUnit == o.unbalanceUnit &&
           switchG == o.switchG && count == o.count && optionF == o.optionF && optionG == o.optionG;
}

bool BalancerSettings::Write(Stream& stream)
{
    // The older one-byte field saturates instead of wrapping: a count of 300 is stored here as
    // 255, while the 32-bit count later in the block still carries 300.
    countLegacy = static_cast<std::uint8_t>(count > 255 ? 255 : count);
    savedTime = GetLocalFileTime().ticks;
    StreamChunkWriter w;
    // Out-of-range options are replaced by 0 only in the stored bytes; the members keep their
    // values, so the object may differ from what a later Read returns.
    return w.Begin(stream, BlockSize()) && w.WriteValue(balancingMode) &&
           w.WriteValue(optionB >= 3 ? 0u : optionB) && w.WriteValue(optionC >= 2 ? 0u : optionC) &&
           w.WriteValue(optionD) && w.WriteValue(optionE) && w.WriteValue(Byte(switchA)) &&
           w.WriteValue(balancingSpeed) && w.WriteValue(bladesPlane1) && w.WriteValue(countLegacy) &&
           WriteUnitBlock(stream, vibrationUnit) && WriteUnitBlock(stream, speedUnit) &&
           WriteUnitBlock(stream, trialMassUnit) && w.WriteValue(rotorMass) && w.WriteValue(correctionRadius1) &&
           w.WriteValue(Byte(switchC)) && w.WriteValue(qualityGrade) && w.WriteValue(Byte(switchD)) &&
           w.WriteValue(savedTime) && w.WriteValue(bladesPlane2) && w.WriteValue(correctionRadius2) &&
           WriteUnitBlock(stream, rotorMassUnit) && WriteUnitBlock(stream, lengthUnit) &&
           w.WriteValue(Byte(switchF)) && w.WriteValue(operatingSpeed) && WriteUnitBlock(stream, unbalanceUnit) &&
           w.WriteValue(Byte(switchG)) && w.WriteValue(count) && w.WriteValue(optionF) && w.WriteValue(optionG) &&
           w.End();
}

bool BalancerSettings::Read(Stream& stream)
{
    // The shared defaults have a null owner, so without this copy the reset would detach the
    // object from its owner.
    void* const keptOwner = owner;
    *this = Default();
    owner = keptOwner;
    StreamChunkReader r;
    // Bytes other than switchF and switchG are taken as stored.
    std::uint8_t a = 0, c = 0, d = 0;
    // The temporaries start at 0, matching the false defaults of their switches, so a block that
    // ends before one of them leaves that switch off. The chain stops at the first failure, and
    // the result is kept so that the corrections below still run.
    const bool ok = BeginBlock(r, stream) && r.ReadValue(balancingMode) && r.ReadValue(optionB) &&
                    r.ReadValue(optionC) && r.ReadValue(optionD) && r.ReadValue(optionE) && r.ReadValue(a) &&
                    r.ReadValue(balancingSpeed) && r.ReadValue(bladesPlane1) && r.ReadValue(countLegacy) &&
                    ReadUnit(r, stream, vibrationUnit) && ReadUnit(r, stream, speedUnit) && ReadUnit(r, stream, trialMassUnit) &&
                    r.ReadValue(rotorMass) && r.ReadValue(correctionRadius1) && r.ReadValue(c) &&
                    r.ReadValue(qualityGrade) && r.ReadValue(d) && r.ReadValue(savedTime) &&
                    r.ReadValue(bladesPlane2) && r.ReadValue(correctionRadius2) && ReadUnit(r, stream, rotorMassUnit) &&
                    ReadUnit(r, stream, lengthUnit) && bounded::ReadU8(r, switchF) && r.ReadValue(operatingSpeed) &&
                    ReadUnit(r, stream, unbalanceUnit) && bounded::ReadU8(r, switchG) && r.ReadValue(count) &&
                    r.ReadValue(optionF) && r.ReadValue(optionG);
    switchA = a != 0;
    switchC = c != 0;
    switchD = d != 0;
    // Applied after a failed read as well, so optionB stays within 0 to 2 and optionC within 0 to
    // 1 in either case.
    if (optionB >= 3) {
        optionB = 0;
    }
    if (optionC >= 2) {
        optionC = 0;
    }
    // Blocks from before `count` existed carry the number in the legacy byte.
    if (count == 0 || count == 1) {
        // If the block ends before count, count still has its default 1, so a legacy byte of 4
        // gives count 4. A newer block with count 300 and legacy byte 255 skips this branch and
        // keeps 300. A newer block with count 1 also has legacy byte 1, so nothing changes.
        count = countLegacy;
        countLegacy = 1;
    }
    return ok && r.End();
}

// Unknown modes fall into the two-plane case.
std::uint32_t BalancerSettings::PlaneCountOfMode(std::uint32_t mode) { return mode == 0 || mode == 1 || mode == 4 ? 1 : 2; }

// Independent of the plane count: mode 4 has one plane but no side choice, while mode 6 has two
// planes and a side choice.
bool BalancerSettings::HasSideChoiceOfMode(std::uint32_t mode) { return mode == 0 || mode == 1 || mode == 6; }

// ---- BalancingRunRecord ----

BalancingRunRecord::BalancingRunRecord() : vibrationUnit(MM_PER_S), speedUnit(RPM), massUnit(GRAM)
{
    // The array has no initialiser in the class, so without this fill its elements would be
    // indeterminate.
    values.fill(MISSING);
}

const BalancingRunRecord& BalancingRunRecord::Default()
{
    static const BalancingRunRecord defaults;
    return defaults;
}

void BalancingRunRecord::ClearValues(bool clearWork, bool clearAngles)
{
    // Between them, the two helpers called here reset values[0] to values[4]; values[5] and
    // values[6] keep their contents. Units, time and the unit and code of runValue stay as well.
    state = 0;
    ClearFirstValues();
    runValue.value1 = MISSING;
    runValue.value2 = MISSING;
    ClearWeights();
    if (clearAngles) {
        angles.clear();
    }
    if (clearWork) {
        for (auto& list : work) {
            list.clear();
        }
        workWord = 0;
    }
}

void BalancingRunRecord::ClearFirstValues()
{
    values[0] = MISSING;
    values[1] = MISSING;
    values[2] = MISSING;
}

void BalancingRunRecord::ClearWeights()
{
    values[3] = MISSING;
    values[4] = MISSING;
    weightA = MISSING;
    weightB = MISSING;
    flagA = 0;
    flagB = 0;
}

void BalancingRunRecord::SetRunValue(double value1, double value2)
{
    // No conversion happens, so both arguments must already be in mm/s. Unit and code return to
    // their defaults whatever the record held before.
    runValue.value1 = value1;
    runValue.value2 = value2;
    runValue.unit = MM_PER_S;
    runValue.code = 3;
}

std::complex<double> BalancingRunRecord::AngleSum(const Unit& target) const
{
    constexpr double DEGREE = 0.017453292519943295;
    double re = 0.0;
    double im = 0.0;
    // Adds one unit vector per angle: 0 and 90 degrees give (1, 1) before scaling, and 0 and 180
    // degrees cancel to about 0. An empty list leaves the sum at 0.
    for (double angle : angles) {
        re += std::cos(angle * DEGREE);
        im += std::sin(angle * DEGREE);
    }
    double scale = 1.0;
    double offset = 0.0;
    // When no conversion to the target exists, the factors go back to neutral and the sum is
    // returned unscaled.
    if (!GetConversion(massUnit, target, scale, offset)) {
        scale = 1.0;
        offset = 0.0;
    }
    return {re * scale + offset, im * scale};
}

bool BalancingRunRecord::Equals(const BalancingRunRecord& o) const
{
    // Compares only the first five of the seven values, the same ones that ClearValues resets. The
    // working lists, workWord and runWord are ignored too.
    for (std::size_t i = 0; i < 5; ++i) {
        if (!EqualDoubles(values[i], o.values[i])) {
            return false;
        }
    }
    return state == o.state && stateB == o.stateB && switchA == o.switchA && time == o.time && wordA == o.wordA &&
           wordB == o.wordB && wordC == o.wordC && byteA == o.byteA && byteB == o.byteB &&
           vibrationUnit == o.vibrationUnit && speedUnit == o.speedUnit && massUnit == o.massUnit &&
           RunValue::SameValues(runValue, o.runValue) && EqualDoubles(weightA, o.weightA) &&
           EqualDoubles(weightB, o.weightB) && flagA == o.flagA && flagB == o.flagB &&
           blocks::EqualVectors(angles, o.angles);
}

std::uint32_t BalancingRunRecord::BlockSize() const
{
    // The four units are the three of the record and the one inside runValue. With 36-byte units
    // and three angles this gives 131 + 144 + 24 = 299. Begin needs the size before any field is
    // written, so it must match what Write puts out.
    return 131 + 4 * Unit::GetStoredSize() + 8 * static_cast<std::uint32_t>(angles.size());
}

bool BalancingRunRecord::Write(Stream& stream) const
{
    StreamChunkWriter w;
    if (!w.Begin(stream, BlockSize()) || !w.WriteValue(state) || !w.WriteValue(stateB) ||
        !w.WriteValue(Byte(switchA)) || !w.WriteValue(time) || !w.WriteValue(wordA) || !w.WriteValue(wordB) ||
        !w.WriteValue(wordC) || !w.WriteValue(byteA) || !w.WriteValue(byteB) ||
        !WriteUnitBlock(stream, vibrationUnit) || !WriteUnitBlock(stream, speedUnit) ||
        !WriteUnitBlock(stream, massUnit)) {
        return false;
    }
    for (double v : values) {
        if (!w.WriteValue(v)) {
            return false;
        }
    }
    return runValue.Write(stream) && w.WriteValue(weightA) && w.WriteValue(weightB) && w.WriteValue(flagA) &&
           w.WriteValue(flagB) && blocks::WriteF64Vector(w, angles) && w.End();
}

bool BalancingRunRecord::Read(Stream& stream)
{
    // The reset also empties the angles, the working lists and workWord; only runWord is carried
    // over. After a failure the record holds the fields read so far and defaults for the rest.
    const std::uint32_t keptWord = runWord;
    *this = Default();
    runWord = keptWord;
    StreamChunkReader r;
    if (!BeginBlock(r, stream) || !r.ReadValue(state) || !r.ReadValue(stateB) || !bounded::ReadU8(r, switchA) ||
        !r.ReadValue(time) || !r.ReadValue(wordA) || !r.ReadValue(wordB) || !r.ReadValue(wordC) ||
        !r.ReadValue(byteA) || !r.ReadValue(byteB) || !ReadUnit(r, stream, vibrationUnit) || !ReadUnit(r, stream, speedUnit) ||
        !ReadUnit(r, stream, massUnit)) {
        return false;
    }
    for (double& v : values) {
        if (!r.ReadValue(v)) {
            return false;
        }
    }
    // runValue is a complete block with its own length, so it is read as a nested block and not
    // field by field.
    return r.ReadNested([this](Stream& s) { return runValue.Read(s); }) && r.ReadValue(weightA) &&
           r.ReadValue(weightB) && r.ReadValue(flagA) && r.ReadValue(flagB) &&
           blocks::ReadF64Vector(r, stream, angles) && r.End();
}

// ---- PlaneValueLists ----

void PlaneValueLists::Init(std::size_t n, const Unit& listUnit, std::uint32_t listWord)
{
    // Discards pairs collected earlier and leaves n empty lists.
    lists.assign(n, {});
    unit = listUnit;
    word = listWord;
}

void PlaneValueLists::Add(std::size_t plane, const std::array<double, 2>& pair)
{
    // A pair for an unknown plane is dropped silently: after Init with n = 2, planes 0 and 1 are
    // accepted and plane 2 is ignored. Before Init every plane is ignored.
    if (plane < lists.size()) {
        lists[plane].push_back(pair);
    }
}

double MaxMagnitudeOfSeries(const std::vector<std::vector<std::complex<double>>>& series)
{
    double largest = 0.0;
    for (const auto& one : series) {
        for (const auto& value : one) {
            // Using hypot avoids overflow from squaring large parts; 3 + 4i gives 5.
            const double magnitude = std::hypot(value.real(), value.imag());
            if (magnitude > largest) {
                largest = magnitude;
            }
        }
    }
    return largest;
}

}  // namespace k6120
