#pragma once

#include "storage/Stream.hpp"

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The unit of every physical value: a 36-byte record naming a row of the constant unit table
// with an SI prefix, or a user unit that carries only its text. Conversions between the units
// of one quantity (and, with an integration order, between acceleration, velocity and
// displacement), the texts of a unit, the offered unit lists, dB references and the stored forms.
namespace k6120 {

enum UnitTypeIdEnum : std::int32_t {
    UNIT_ID_NONE = 0,
    UNIT_ID_USER = 1,
    UNIT_ID_METER = 2,
    UNIT_ID_INCH = 3,
    UNIT_ID_MIL = 4,
    UNIT_ID_METER_PER_SECOND = 5,
    UNIT_ID_IPS = 6,
    UNIT_ID_METER_PER_SECOND2 = 7,
    UNIT_ID_G = 8,
    UNIT_ID_IPS2 = 9,
    UNIT_ID_CELSIUS = 10,
    UNIT_ID_KELVIN = 11,
    UNIT_ID_VOLT = 12,
    UNIT_ID_HZ = 13,
    UNIT_ID_RPM = 14,
    UNIT_ID_RPS = 15,
    UNIT_ID_GRAM = 18,
    UNIT_ID_SECOND = 19,
    UNIT_ID_PASCAL = 20,
    UNIT_ID_NEWTON = 21,
    UNIT_ID_WATT = 22,
    UNIT_ID_AMPERE = 23,
    UNIT_ID_CPM = 24,
    UNIT_ID_CPS = 25,
    UNIT_ID_OUNCE = 26,
    UNIT_ID_FAHRENHEIT = 27,
    UNIT_ID_BAR = 28,
    UNIT_ID_ATM = 29,
    UNIT_ID_PSI = 30,
    UNIT_ID_DEGREE = 31,
    UNIT_ID_PERCENT = 32,
    UNIT_ID_MINUTE = 33,
    UNIT_ID_HOUR = 34,
    UNIT_ID_DAY = 35,
    UNIT_ID_FOOT = 36,
    UNIT_ID_YARD = 39,
    UNIT_ID_POUND = 47,
    UNIT_ID_GRAM_METER = 110,
    UNIT_ID_GRAM_MILLIMETER = 111,
    UNIT_ID_OUNCE_METER = 112,
    UNIT_ID_METER_PER_MINUTE = 113,
    UNIT_ID_FPM = 114,
    UNIT_ID_TESLA = 117,
};

enum UnitQuantity : std::int32_t {
    QUANTITY_NONE = 0,
    QUANTITY_USER = 1,
    QUANTITY_LENGTH = 2,
    QUANTITY_VELOCITY = 3,
    QUANTITY_ACCELERATION = 4,
    QUANTITY_TEMPERATURE = 5,
    QUANTITY_VOLTAGE = 6,
    QUANTITY_FREQUENCY = 7,
    QUANTITY_MASS = 8,
    QUANTITY_TIME = 9,
    QUANTITY_PRESSURE = 10,
    QUANTITY_FORCE = 11,
    QUANTITY_POWER = 12,
    QUANTITY_CURRENT = 13,
    QUANTITY_ANGLE = 14,
    QUANTITY_RATIO = 15,
    QUANTITY_AREA = 16,
    QUANTITY_VOLUME = 17,
    QUANTITY_VOLUMETRIC_FLOW = 18,
    QUANTITY_TORQUE = 19,
    QUANTITY_ENERGY = 20,
    QUANTITY_REVOLUTIONS_RATE = 21,
    QUANTITY_UNBALANCE = 22,
    QUANTITY_MAGNETIC_FLUX_DENSITY = 23,
};

enum UnitSystem : std::int32_t { UNIT_SYSTEM_METRIC = 0, UNIT_SYSTEM_IMPERIAL = 1, UNIT_SYSTEM_BOTH = 2 };

inline constexpr int UNIT_COUNT = 118;
inline constexpr int UNIT_RECORD_SIZE = 36;
inline constexpr int UNIT_USER_TEXT_SIZE = 20;
inline constexpr int PREFIX_COUNT = 13;
inline constexpr int PREFIX_NONE = 4;
inline constexpr int PREFIX_MILLI = 5;
inline constexpr int PREFIX_MICRO = 6;
inline constexpr int PREFIX_KILO = 3;
inline constexpr int PREFIX_MEGA = 2;
inline constexpr int CODE_PAGE_ANSI = 0;
inline constexpr int CODE_PAGE_UTF8 = 65001;

// One row of the unit table. A value x in the quantity's base unit is factor × x + offset here.
struct UnitInfo {
    const wchar_t* symbol;    // display symbol
    const char* ascii;        // the symbol in code page 1252 (key names, ANSI texts)
    const wchar_t* name;      // English long name (translatable, text section Common)
    int quantity;             // UnitQuantity
    int system;               // UnitSystem
    double factor;
    double offset;
    int derivative;           // unit id of the time derivative's quantity, 0 = none
    int integral;             // unit id of the time integral's quantity, 0 = none
    int legacyCode;           // code in the older unit numbering, 0 = none
    double dbReference;       // 0 dB in this unit, before prefixes
    const char* prefixes;     // offered prefix letters in offering order; null = no list
};

struct PrefixInfo {
    const wchar_t* name;
    const wchar_t* symbol;
    char letter;  // code page 1252 byte; 0xB5 for micro
    double factor;
};

class Unit {
public:
    constexpr Unit() = default;
    constexpr Unit(int id, int prefix) : m_id(id), m_prefix(prefix) {}

    // A user unit from wide text, stored in the ANSI code page (at most 19 bytes).
    void SetUser(std::wstring_view text);
    // A user unit from narrow text in a code page, cut to 19 bytes (a UTF-8 text at a character
    // boundary). A null text leaves the unit unchanged.
    void SetUserText(const char* text, int codePage);
    void SetUserText(const std::string& text, int codePage);

    static Unit FromLegacyCode(int code, int prefix);
    int GetLegacyCode() const;

    // User units: equal text bytes and code pages; others: equal id and prefix.
    bool operator==(const Unit& other) const;
    bool operator!=(const Unit& other) const { return !(*this == other); }
    bool Is(int id, int prefix) const { return m_id == id && m_prefix == prefix; }

    bool IsNone() const { return m_id == UNIT_ID_NONE; }
    bool IsUser() const { return m_id == UNIT_ID_USER; }
    UnitQuantity GetQuantity() const;
    bool IsVelocity() const { return GetQuantity() == QUANTITY_VELOCITY; }
    bool IsFrequency() const { return GetQuantity() == QUANTITY_FREQUENCY; }
    bool IsLengthOrVoltage() const;
    bool BelongsToSystem(int system) const;

    std::wstring ToText() const;
    std::string ToAnsiText() const;

    int GetSize() const { return m_size; }
    UnitTypeIdEnum GetId() const { return static_cast<UnitTypeIdEnum>(m_id); }
    int GetPrefix() const { return m_prefix; }
    int GetCodePage() const { return m_codePage; }
    void SetId(int id) { m_id = id; }
    void SetPrefix(int prefix) { m_prefix = prefix; }
    // The user text bytes up to the terminator.
    std::string_view GetUserBytes() const;

    // Chunk form, 36 bytes:
    //   offset 0  u32   chunk length (36, counts itself)
    //          4  i32   id
    //          8  i32   prefix
    //         12  u8[20] user text bytes as stored
    //         32  i32   code page
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    static constexpr int GetStoredSize() { return UNIT_RECORD_SIZE; }

    // Raw record form as settings records embed it, 36 bytes:
    //   offset 0 i32 size (36), 4 i32 id, 8 i32 prefix, 12 u8[20] user text, 32 i32 code page
    std::array<std::uint8_t, UNIT_RECORD_SIZE> ToRecordBytes() const;
    static Unit FromRecordBytes(std::span<const std::uint8_t, UNIT_RECORD_SIZE> bytes);

    // JSON: "id", "prefix", "user" (UTF-8).
    void WriteJson(Json::Value& value) const;
    bool ReadJson(const Json::Value& value);

private:
    void StoreUserBytes(std::string_view bytes, bool utf8);

    std::int32_t m_size = UNIT_RECORD_SIZE;
    std::int32_t m_id = UNIT_ID_NONE;
    std::int32_t m_prefix = PREFIX_NONE;
    std::array<char, UNIT_USER_TEXT_SIZE> m_text{};
    std::int32_t m_codePage = CODE_PAGE_ANSI;
};

// The named constant units.
inline constexpr Unit UNIT_HZ{UNIT_ID_HZ, PREFIX_NONE};
inline constexpr Unit UNIT_RPM{UNIT_ID_RPM, PREFIX_NONE};
inline constexpr Unit UNIT_CPM{UNIT_ID_CPM, PREFIX_NONE};
inline constexpr Unit UNIT_CPS{UNIT_ID_CPS, PREFIX_NONE};
inline constexpr Unit UNIT_INVALID{-1, PREFIX_NONE};
inline constexpr Unit UNIT_NONE{UNIT_ID_NONE, PREFIX_NONE};
inline constexpr Unit UNIT_USER{UNIT_ID_USER, PREFIX_NONE};
inline constexpr Unit UNIT_G{UNIT_ID_G, PREFIX_NONE};
inline constexpr Unit UNIT_S{UNIT_ID_SECOND, PREFIX_NONE};
inline constexpr Unit UNIT_MS{UNIT_ID_SECOND, PREFIX_MILLI};
inline constexpr Unit UNIT_GRAM{UNIT_ID_GRAM, PREFIX_NONE};
inline constexpr Unit UNIT_KG{UNIT_ID_GRAM, PREFIX_KILO};
inline constexpr Unit UNIT_OZ{UNIT_ID_OUNCE, PREFIX_NONE};
inline constexpr Unit UNIT_LB{UNIT_ID_POUND, PREFIX_NONE};
inline constexpr Unit UNIT_MM_S{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
inline constexpr Unit UNIT_M_S{UNIT_ID_METER_PER_SECOND, PREFIX_NONE};
inline constexpr Unit UNIT_IPS{UNIT_ID_IPS, PREFIX_NONE};
inline constexpr Unit UNIT_IPS2{UNIT_ID_IPS2, PREFIX_NONE};
inline constexpr Unit UNIT_UM{UNIT_ID_METER, PREFIX_MICRO};
inline constexpr Unit UNIT_M{UNIT_ID_METER, PREFIX_NONE};
inline constexpr Unit UNIT_MM{UNIT_ID_METER, PREFIX_MILLI};
inline constexpr Unit UNIT_IN{UNIT_ID_INCH, PREFIX_NONE};
inline constexpr Unit UNIT_M_S2{UNIT_ID_METER_PER_SECOND2, PREFIX_NONE};
inline constexpr Unit UNIT_MV{UNIT_ID_VOLT, PREFIX_MILLI};
inline constexpr Unit UNIT_V{UNIT_ID_VOLT, PREFIX_NONE};
inline constexpr Unit UNIT_MIL{UNIT_ID_MIL, PREFIX_NONE};
inline constexpr Unit UNIT_DEG_C{UNIT_ID_CELSIUS, PREFIX_NONE};
inline constexpr Unit UNIT_DEG_F{UNIT_ID_FAHRENHEIT, PREFIX_NONE};
inline constexpr Unit UNIT_K{UNIT_ID_KELVIN, PREFIX_NONE};
inline constexpr Unit UNIT_N{UNIT_ID_NEWTON, PREFIX_NONE};
inline constexpr Unit UNIT_PA{UNIT_ID_PASCAL, PREFIX_NONE};
inline constexpr Unit UNIT_KPA{UNIT_ID_PASCAL, PREFIX_KILO};
inline constexpr Unit UNIT_MPA{UNIT_ID_PASCAL, PREFIX_MEGA};
inline constexpr Unit UNIT_BAR{UNIT_ID_BAR, PREFIX_NONE};
inline constexpr Unit UNIT_ATM{UNIT_ID_ATM, PREFIX_NONE};
inline constexpr Unit UNIT_PSI{UNIT_ID_PSI, PREFIX_NONE};
inline constexpr Unit UNIT_A{UNIT_ID_AMPERE, PREFIX_NONE};
inline constexpr Unit UNIT_MA{UNIT_ID_AMPERE, PREFIX_MILLI};
inline constexpr Unit UNIT_W{UNIT_ID_WATT, PREFIX_NONE};
inline constexpr Unit UNIT_KW{UNIT_ID_WATT, PREFIX_KILO};
inline constexpr Unit UNIT_MW{UNIT_ID_WATT, PREFIX_MEGA};
inline constexpr Unit UNIT_DEGREE{UNIT_ID_DEGREE, PREFIX_NONE};
inline constexpr Unit UNIT_PERCENT{UNIT_ID_PERCENT, PREFIX_NONE};
inline constexpr Unit UNIT_MIN{UNIT_ID_MINUTE, PREFIX_NONE};
inline constexpr Unit UNIT_H{UNIT_ID_HOUR, PREFIX_NONE};
inline constexpr Unit UNIT_D{UNIT_ID_DAY, PREFIX_NONE};
inline constexpr Unit UNIT_GM{UNIT_ID_GRAM_METER, PREFIX_NONE};
inline constexpr Unit UNIT_GMM{UNIT_ID_GRAM_MILLIMETER, PREFIX_NONE};
inline constexpr Unit UNIT_OZM{UNIT_ID_OUNCE_METER, PREFIX_NONE};
inline constexpr Unit UNIT_M_MIN{UNIT_ID_METER_PER_MINUTE, PREFIX_NONE};
inline constexpr Unit UNIT_FPM{UNIT_ID_FPM, PREFIX_NONE};
inline constexpr Unit UNIT_T{UNIT_ID_TESLA, PREFIX_NONE};

// Prefix table; an index outside 0..12 (taken as unsigned) gives factor 1 and "?".
double GetPrefixFactor(int index);
char GetPrefixLetter(int index);
std::wstring_view GetPrefixSymbol(int index);
std::wstring_view GetPrefixName(int index);
// Throws std::out_of_range "invalid map<K, T> key" for a letter outside "TGMk mµnpdcDh".
int GetPrefixIndex(char letter);
const std::map<char, int>& GetPrefixLetterMap();

// The table row of an id; row 0 for ids outside 0..117.
const UnitInfo& GetUnitInfo(int id);
inline const UnitInfo& GetUnitInfo(const Unit& unit) { return GetUnitInfo(unit.GetId()); }
// Ids in the order in which units of one quantity are offered.
std::span<const int> GetUnitListOrder();

bool SystemsMatch(int a, int b);
// For a bare id: false for ids outside the table.
bool UnitIdBelongsToSystem(int id, int system);

void ListUnits(int quantity, int system, std::vector<Unit>& units);
void FilterUnitsBySystem(const std::vector<Unit>& units, int system, std::vector<Unit>& out);
// The first unit whose text equals `text`; else a UTF-8 user unit of that text.
Unit FindUnitByText(std::wstring_view text, const Unit* units, std::size_t count);
Unit GetFrequencyUnitConstant(int id);

// A value x in `a` is scale × x + offset in `b`. Failure leaves scale 1, offset 0.
bool GetConversion(const Unit& a, const Unit& b, double& scale, double& offset);
bool GetConversion(const Unit& a, const Unit& b, double& scale);
bool CanConvert(const Unit& a, const Unit& b, double& scale);
// Also across the integration links: `order` +1/+2 integrations, −1/−2 derivations.
bool GetConversionEx(const Unit& a, const Unit& b, double& scale, double& offset, int& order);
double GetConversionScale(const Unit& a, const Unit& b);
bool AreConvertible(const Unit* a, const Unit* b, bool allowIntegration, bool allowDerivation);
int GetIntegrationOrder(const Unit* a, const Unit* b);
bool GetSensorConversion(const Unit& a, const Unit& b, double sensitivity, double& scale, int& order);
bool GetSensorConversionWithOffset(const Unit& a, const Unit& b, double sensitivity, double zero, double& scale,
                                   double& offset);

// dB references: the configured table ("dB refs"), else the unit table.
double GetDbReference(const Unit& unit);
double GetTableDbReference(const Unit& unit);
// Replaces the configured dB references (unit text → 0 dB value); empty clears them.
void SetDbReferenceTable(std::map<std::wstring, double> table);

// Ends a failed chunk read of the records of this folder: a stream that ended inside the chunk
// (error 2) reports the chunk error 20 instead. Always false.
bool FailChunkRead(Stream& stream);

}  // namespace k6120
