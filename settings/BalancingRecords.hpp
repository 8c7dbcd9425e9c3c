#pragma once

#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

// The settings and units of one balancing job and the record of one measured plane of one
// balancing run, in the settings-block style of the measurement records, with the small
// classifications of the balancing mode the balancer and its report share.
namespace k6120 {

// Block, 24 + Unit block (60): 0 u32 length, 4 f64 value1, 12 f64 value2, 20 Unit (36), 56 u32 code
struct RunValue {
    std::uint32_t valueWord = 0;  // not stored
    double value1 = 1.7976931348623157e308;
    double value2 = 1.7976931348623157e308;
    Unit unit{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
    std::uint32_t code = 3;

    static const RunValue& Default();
    std::uint32_t BlockSize() const { return 24 + Unit::GetStoredSize(); }
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    static bool SameValues(const RunValue& a, const RunValue& b);
};

class BalancerSettings {
public:
    std::uint32_t settingsWord = 0;  // not stored
    std::uint32_t balancingMode = 4;
    std::uint32_t optionB = 2;
    std::uint32_t optionC = 0;
    std::uint32_t optionD = 1;
    std::uint32_t optionE = 0;
    bool switchA = false;
    double balancingSpeed = 0.0;
    std::uint8_t bladesPlane1 = 0;
    std::uint8_t countLegacy = 1;
    Unit vibrationUnit;
    Unit speedUnit;
    Unit trialMassUnit;
    double rotorMass = 0.0;
    double correctionRadius1 = 0.0;
    bool switchC = false;
    double qualityGrade = 0.0;
    bool switchD = false;
    std::uint64_t savedTime = 0;  // FILETIME, local time of the last Write
    std::uint8_t bladesPlane2 = 0;
    double correctionRadius2 = 0.0;
    Unit rotorMassUnit;
    Unit lengthUnit;
    bool switchF = false;
    double operatingSpeed = 0.0;
    Unit unbalanceUnit;
    bool switchG = false;
    std::uint32_t count = 1;
    std::uint32_t optionF = 0;
    std::uint32_t optionG = 3;
    void* owner = nullptr;  // not stored; kept by Read

    explicit BalancerSettings(void* ownerOf = nullptr);
    static const BalancerSettings& Default();

    void SetUnitSystem(bool imperial);
    void ClearUnits();
    bool Equals(const BalancerSettings& other) const;

    // 100 + six Unit blocks (316).
    std::uint32_t BlockSize() const { return 100 + 6 * Unit::GetStoredSize(); }
    // Block (offsets with plain units): 0 u32 length, 4 u32 balancingMode, 8 u32 optionB (0 when
    // 3 or more), 12 u32 optionC (0 when 2 or more), 16 u32 optionD, 20 u32 optionE, 24 u8 switchA,
    // 25 f64 balancingSpeed, 33 u8 bladesPlane1, 34 u8 countLegacy, 35 Unit vibration, 71 Unit
    // speed, 107 Unit trial mass, 143 f64 rotorMass, 151 f64 correctionRadius1, 159 u8 switchC,
    // 160 f64 qualityGrade, 168 u8 switchD, 169 u64 savedTime, 177 u8 bladesPlane2,
    // 178 f64 correctionRadius2, 186 Unit rotor mass, 222 Unit length, 258 u8 switchF,
    // 259 f64 operatingSpeed, 267 Unit unbalance, 303 u8 switchG, 304 u32 count, 308 u32 optionF,
    // 312 u32 optionG. Sets countLegacy and savedTime (current local time) first.
    bool Write(Stream& stream);
    bool Read(Stream& stream);

    // 1 for the one-plane modes 0, 1 and 4, else 2.
    static std::uint32_t PlaneCountOfMode(std::uint32_t mode);
    std::uint32_t PlaneCount() const { return PlaneCountOfMode(balancingMode); }
    // The modes 0, 1 and 6 let the user choose the side of the rotor.
    static bool HasSideChoiceOfMode(std::uint32_t mode);
    bool HasSideChoice() const { return HasSideChoiceOfMode(balancingMode); }
};

class BalancingRunRecord {
public:
    std::uint32_t runWord = 0;  // not stored
    std::uint8_t state = 0;
    std::uint8_t stateB = 0;
    bool switchA = false;
    std::uint64_t time = 0;
    std::uint32_t wordA = 0;
    std::uint32_t wordB = 0;
    std::uint32_t wordC = 3;
    std::uint8_t byteA = 0;
    std::uint8_t byteB = 0;
    Unit vibrationUnit;
    Unit speedUnit;
    Unit massUnit;
    std::array<double, 7> values;
    RunValue runValue;
    double weightA = 1.7976931348623157e308;
    double weightB = 1.7976931348623157e308;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::vector<double> angles;
    // Working data of the balancing computation; not stored.
    std::array<std::vector<double>, 5> work;
    std::uint32_t workWord = 0;

    BalancingRunRecord();
    static const BalancingRunRecord& Default();

    void ClearValues(bool clearWork, bool clearAngles);
    void ClearFirstValues();
    void ClearWeights();
    void ResetRunValue() { runValue = RunValue::Default(); }
    void SetRunValue(double value1, double value2);
    void CopyRunValue(double& value1, double& value2) const
    {
        value1 = runValue.value1;
        value2 = runValue.value2;
    }
    // Sum of the unit vectors at `angles` (degrees), scaled from massUnit to `target`.
    std::complex<double> AngleSum(const Unit& target) const;

    bool Equals(const BalancingRunRecord& other) const;
    bool NotEqual(const BalancingRunRecord& other) const { return !Equals(other); }

    // 131 + four Unit blocks + 8 per angle.
    std::uint32_t BlockSize() const;
    // Block: 0 u32 length, 4 u8 state, 5 u8 stateB, 6 u8 switchA, 7 u64 time, 15 u32 wordA,
    // 19 u32 wordB, 23 u32 wordC, 27 u8 byteA, 28 u8 byteB, 29 Unit x3, 137 f64[7] values,
    // 193 RunValue (60), 253 f64 weightA, 261 f64 weightB, 269 u8 flagA, 270 u8 flagB,
    // 271 u32 angle count, 275 f64 angles
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
};

// Value pairs collected per plane by the balancer project.
struct PlaneValueLists {
    std::vector<std::vector<std::array<double, 2>>> lists;
    Unit unit;
    std::uint32_t word = 0;

    void Init(std::size_t n, const Unit& listUnit, std::uint32_t listWord);
    void Add(std::size_t plane, const std::array<double, 2>& pair);
};

// The largest magnitude over all values of all series (hypot, NaN never kept); 0 for none.
double MaxMagnitudeOfSeries(const std::vector<std::vector<std::complex<double>>>& series);

}  // namespace k6120
