/*
 * Holds the fixed numbers and texts behind unit conversion and display, and answers lookups by
 * index, letter or id. A row's position is its key: a prefix index or unit id selects the row
 * directly, so inserting or reordering rows changes the meaning of stored ids. A unit's factor and
 * offset turn a value in the base unit of its quantity into that unit: 1 m is about 39.37 in, and
 * 300 K is 300 - 273.15 = 26.85 °C. Lookups by number accept any int and fall back to a fixed
 * result, while the lookup by letter throws.
 */
#include "units/Unit.hpp"

#include <stdexcept>

// The constant tables of the unit model: 13 SI prefixes and 118 units.
namespace k6120 {
namespace {

// Letters in index order: "TGMk mµnpdcDh" (µ is the code page 1252 byte 0xB5).
constexpr PrefixInfo PREFIX_TABLE[PREFIX_COUNT] = {
    {L"tera", L"T", 'T', 1e12},
    {L"giga", L"G", 'G', 1e9},
    {L"mega", L"M", 'M', 1e6},
    {L"kilo", L"k", 'k', 1e3},
    {L"", L"", ' ', 1.0},
    {L"mili", L"m", 'm', 1e-3},
    {L"micro", L"\u00B5", '\xB5', 1e-6},
    {L"nano", L"n", 'n', 1e-9},
    {L"pico", L"p", 'p', 1e-12},
    {L"deci", L"d", 'd', 0.1},
    {L"centi", L"c", 'c', 0.01},
    {L"deka", L"da", 'D', 10.0},
    {L"hecto", L"h", 'h', 100.0},
};

// symbol, code page 1252 symbol, name, quantity, system, factor, offset, derivative id,
// integral id, legacy code, dB reference, offered prefix letters.
// The factors of gram-force meter (89) and meter of mercury (94) are the physical ones
// (1 N⋅m = 101.97 gf⋅m, 1 Pa = 7.5e-6 mHg), not values a factor 10^6 off; stored records
// hold only id and prefix, so no file depends on a factor.
constexpr UnitInfo UNIT_TABLE[UNIT_COUNT] = {
    {L"", "", L"", 0, 2, 1, 0, 0, 0, 0, 1, nullptr},  // 0
    {L"user", "user", L"user", 1, 2, 1, 0, 0, 0, 0, 1, nullptr},  // 1
    {L"m", "m", L"meter", 2, 0, 1, 0, 5, 0, 1, 1e-12, "n\xB5" "mcd k"},  // 2
    {L"in", "in", L"inch", 2, 1, 39.37007874015748, 0, 5, 0, 2, 1, nullptr},  // 3
    {L"mil", "mil", L"mil", 2, 1, 39370.07874015748, 0, 5, 0, 28, 1e-07, nullptr},  // 4
    {L"m/s", "m/s", L"meters per second", 3, 0, 1, 0, 7, 2, 6, 1e-09, "m "},  // 5
    {L"ips", "ips", L"inches per second", 3, 1, 39.37007874015748, 0, 7, 2, 7, 1e-06, nullptr},  // 6
    {L"m/s\u00B2", "m/s^2", L"meters per second squared", 4, 0, 1, 0, 0, 5, 11, 1e-06, nullptr},  // 7
    {L"g", "g", L"g", 4, 2, 0.10197162129779283, 0, 0, 5, 24, 1e-07, nullptr},  // 8
    {L"ips\u00B2", "ips^2", L"inches per second squared", 4, 1, 39.37007874015748, 0, 0, 5, 12, 1, nullptr},  // 9
    {L"\u00B0C", "\xB0" "C", L"Celsius", 5, 2, 1, -273.15, 0, 0, 17, 1, nullptr},  // 10
    {L"K", "K", L"Kelvin", 5, 2, 1, 0, 0, 0, 16, 1, nullptr},  // 11
    {L"V", "V", L"Volt", 6, 2, 1, 0, 0, 0, 66, 1, "m "},  // 12
    {L"Hz", "Hz", L"Hertz", 7, 2, 1, 0, 0, 0, 14, 1, " "},  // 13
    {L"RPM", "RPM", L"RPM", 7, 2, 60, 0, 0, 0, 15, 1, nullptr},  // 14
    {L"RPS", "RPS", L"RPS", 7, 2, 1, 0, 0, 0, 14, 1, nullptr},  // 15
    {L"ot/s", "ot/s", L"ot/s", 21, 2, 1, 0, 0, 0, 14, 1, nullptr},  // 16
    {L"ot/min", "ot/min", L"ot/min", 21, 2, 60, 0, 0, 0, 15, 1, nullptr},  // 17
    {L"g", "g", L"gram", 8, 0, 1, 0, 0, 0, 20, 1, "mcd Dhk"},  // 18
    {L"s", "s", L"second", 9, 2, 1, 0, 0, 0, 22, 1, "n\xB5" "m "},  // 19
    {L"Pa", "Pa", L"Pascal", 10, 2, 1, 0, 0, 0, 40, 2e-05, " hkM"},  // 20
    {L"N", "N", L"Newton", 11, 2, 1, 0, 0, 0, 33, 1e-06, " k"},  // 21
    {L"W", "W", L"Watt", 12, 2, 1, 0, 0, 0, 35, 1, "m kM"},  // 22
    {L"A", "A", L"Amper", 13, 2, 1, 0, 0, 0, 65, 1, "m k"},  // 23
    {L"CPM", "CPM", L"CPM", 7, 2, 60, 0, 0, 0, 15, 1, nullptr},  // 24
    {L"CPS", "CPS", L"CPS", 7, 2, 1, 0, 0, 0, 14, 1, nullptr},  // 25
    {L"oz", "oz", L"ounce", 8, 1, 0.035273961949580414, 0, 0, 0, 30, 1, nullptr},  // 26
    {L"\u00B0F", "\xB0" "F", L"Fahrenheit", 5, 2, 1.8, -459.67, 0, 0, 18, 1, nullptr},  // 27
    {L"bar", "bar", L"bar", 10, 2, 1e-05, 0, 0, 0, 42, 2, "m k"},  // 28
    {L"atm", "atm", L"atmosphere", 10, 2, 9.869232667160129e-06, 0, 0, 0, 41, 1, nullptr},  // 29
    {L"psi", "psi", L"pound per square inch", 10, 1, 0.00014503774389728312, 0, 0, 0, 44, 1, nullptr},  // 30
    {L"\u00B0", "\xB0" "", L"degree", 14, 2, 1, 0, 0, 0, 85, 1, nullptr},  // 31
    {L"%", "%", L"percent", 15, 2, 1, 0, 0, 0, 75, 1, nullptr},  // 32
    {L"min", "min", L"minute", 9, 2, 0.016666666666666666, 0, 0, 0, 23, 1, nullptr},  // 33
    {L"h", "h", L"hour", 9, 2, 0.0002777777777777778, 0, 0, 0, 31, 1, nullptr},  // 34
    {L"d", "d", L"day", 9, 2, 1.1574074074074073e-05, 0, 0, 0, 32, 1, nullptr},  // 35
    {L"ft", "ft", L"foot", 2, 1, 3.28084, 0, 5, 0, 0, 1, nullptr},  // 36
    {L"fps", "fps", L"feet per second", 3, 1, 3.28084, 0, 7, 2, 0, 1, nullptr},  // 37
    {L"fps\u00B2", "fps^2", L"feet per second squared", 4, 1, 3.28084, 0, 0, 5, 0, 1, nullptr},  // 38
    {L"yd", "yd", L"yard", 2, 1, 1.0936132983377078, 0, 5, 0, 0, 1, nullptr},  // 39
    {L"mi", "mi", L"mile", 2, 1, 0.0006213711922373339, 0, 5, 0, 0, 1, nullptr},  // 40
    {L"rad", "rad", L"radian", 14, 2, 0.017453292519943295, 0, 0, 0, 0, 1, nullptr},  // 41
    {L"grad", "grad", L"gradian", 14, 2, 1.1111111111111112, 0, 0, 0, 0, 1, nullptr},  // 42
    {L"m/h", "m/h", L"meters per hour", 3, 0, 3600, 0, 7, 2, 0, 1, " k"},  // 43
    {L"mph", "mph", L"miles per hour", 3, 1, 2.237136, 0, 7, 2, 0, 1, nullptr},  // 44
    {L"ct", "ct", L"carat (metric)", 8, 1, 5, 0, 0, 0, 0, 1, nullptr},  // 45
    {L"kt", "kt", L"carat", 8, 1, 4.873376321989421, 0, 0, 0, 0, 1, nullptr},  // 46
    {L"lb", "lb", L"pound", 8, 1, 0.002204622621848776, 0, 0, 0, 0, 1, nullptr},  // 47
    {L"st", "st", L"stone", 8, 1, 0.00015747304441776972, 0, 0, 0, 0, 1, nullptr},  // 48
    {L"t", "t", L"tonne", 8, 0, 1e-06, 0, 0, 0, 0, 1, nullptr},  // 49
    {L"sh tn", "sh tn", L"short ton", 8, 1, 1.102311310924388e-06, 0, 0, 0, 0, 1, nullptr},  // 50
    {L"long tn", "long tn", L"long ton", 8, 1, 9.842065276110607e-07, 0, 0, 0, 0, 1, nullptr},  // 51
    {L"mm\u00B3", "mm^3", L"cubic milimeter", 17, 0, 1000000000, 0, 0, 0, 0, 1, nullptr},  // 52
    {L"cm\u00B3", "cm^3", L"cubic centimeter", 17, 0, 1000000, 0, 0, 0, 0, 1, nullptr},  // 53
    {L"dm\u00B3", "dm^3", L"cubic decimeter", 17, 0, 1000, 0, 0, 0, 0, 1, nullptr},  // 54
    {L"m\u00B3", "m^3", L"cubic meter", 17, 0, 1, 0, 0, 0, 0, 1, nullptr},  // 55
    {L"km\u00B3", "km^3", L"cubic kilometer", 17, 0, 1e-09, 0, 0, 0, 0, 1, nullptr},  // 56
    {L"l", "l", L"liter", 17, 0, 1000, 0, 0, 0, 0, 1, "mcd h"},  // 57
    {L"in\u00B3", "in^3", L"cubic inch", 17, 1, 61023.74409473229, 0, 0, 0, 0, 1, nullptr},  // 58
    {L"pt (UK)", "pt (UK)", L"pint (UK)", 17, 1, 1759.7539863927022, 0, 0, 0, 0, 1, nullptr},  // 59
    {L"pt (US)", "pt (US)", L"pint (US)", 17, 1, 2113.376418865187, 0, 0, 0, 0, 1, nullptr},  // 60
    {L"gal (US)", "gal (US)", L"gallon (US)", 17, 1, 264.1720523581484, 0, 0, 0, 0, 1, nullptr},  // 61
    {L"gal (UK)", "gal (UK)", L"gallon (UK)", 17, 1, 219.96924829908778, 0, 0, 0, 0, 1, nullptr},  // 62
    {L"ft\u00B3", "ft^3", L"cubic foot", 17, 1, 35.31466672148859, 0, 0, 0, 0, 1, nullptr},  // 63
    {L"yd\u00B3", "yd^3", L"cubic yard", 17, 1, 1.3079506193143922, 0, 0, 0, 0, 1, nullptr},  // 64
    {L"bl (UK)", "bl (UK)", L"barrel (UK)", 17, 1, 6.110256897196883, 0, 0, 0, 0, 1, nullptr},  // 65
    {L"bl (US)", "bl (US)", L"barrel (US)", 17, 1, 8.38641436057614, 0, 0, 0, 0, 1, nullptr},  // 66
    {L"fl oz (UK)", "fl oz (UK)", L"fluid ounce (UK)", 17, 1, 35195.07972785404, 0, 0, 0, 0, 1, nullptr},  // 67
    {L"fl oz (US)", "fl oz (US)", L"fluid ounce (US)", 17, 1, 33814.022701842994, 0, 0, 0, 0, 1, nullptr},  // 68
    {L"qt (UK)", "qt (UK)", L"quart (UK)", 17, 1, 879.8769931963511, 0, 0, 0, 0, 1, nullptr},  // 69
    {L"qt (US)", "qt (US)", L"quart (US)", 17, 1, 1056.6882094325936, 0, 0, 0, 0, 1, nullptr},  // 70
    {L"tbsp (UK)", "tbsp (UK)", L"table spoon (UK)", 17, 1, 56312.12756456647, 0, 0, 0, 0, 1, nullptr},  // 71
    {L"tbsp (US)", "tbsp (US)", L"table spoon (US)", 17, 1, 67628.04540368599, 0, 0, 0, 0, 1, nullptr},  // 72
    {L"tsp (UK)", "tsp (UK)", L"tea spoon (UK)", 17, 1, 168936.38269379456, 0, 0, 0, 0, 1, nullptr},  // 73
    {L"tsp (US)", "tsp (US)", L"tea spoon (US)", 17, 1, 202884.136211058, 0, 0, 0, 0, 1, nullptr},  // 74
    {L"c (US)", "c (US)", L"cup (US)", 17, 1, 4226.752837730374, 0, 0, 0, 0, 1, nullptr},  // 75
    {L"mm\u00B2", "mm^2", L"square milimeter", 16, 0, 1000000, 0, 0, 0, 0, 1, nullptr},  // 76
    {L"cm\u00B2", "cm^2", L"square centimeter", 16, 0, 10000, 0, 0, 0, 0, 1, nullptr},  // 77
    {L"dm\u00B2", "dm^2", L"square decimeter", 16, 0, 100, 0, 0, 0, 0, 1, nullptr},  // 78
    {L"m\u00B2", "m^2", L"square meter", 16, 0, 1, 0, 0, 0, 0, 1, nullptr},  // 79
    {L"km\u00B2", "km^2", L"square kilometer", 16, 0, 1e-06, 0, 0, 0, 0, 1, nullptr},  // 80
    {L"ac", "ac", L"acre", 16, 1, 0.0002471053814671653, 0, 0, 0, 0, 1, nullptr},  // 81
    {L"a", "a", L"are", 16, 0, 0.01, 0, 0, 0, 0, 1, nullptr},  // 82
    {L"ha", "ha", L"hectare", 16, 0, 0.0001, 0, 0, 0, 0, 1, nullptr},  // 83
    {L"mi\u00B2", "mi^2", L"square mile", 16, 1, 3.861021585424458e-07, 0, 0, 0, 0, 1, nullptr},  // 84
    {L"in\u00B2", "in^2", L"square inch", 16, 1, 1550.0031000062002, 0, 0, 0, 0, 1, nullptr},  // 85
    {L"ft\u00B2", "ft^2", L"square foot", 16, 1, 10.763910416709722, 0, 0, 0, 0, 1, nullptr},  // 86
    {L"yd\u00B2", "yd^2", L"square yard", 16, 1, 1.1959900463010802, 0, 0, 0, 0, 1, nullptr},  // 87
    {L"N\u22C5m", "Nm", L"Newton meter", 19, 0, 1, 0, 0, 0, 0, 1, nullptr},  // 88
    {L"gf\u22C5m", "gfm", L"gram-force meter", 19, 0, 101.97162129779282, 0, 0, 0, 0, 1, "k"},  // 89
    {L"lbf\u22C5ft", "lbfft", L"pound-force foot", 19, 1, 0.7375621492772654, 0, 0, 0, 0, 1, nullptr},  // 90
    {L"hp", "hp", L"horse power", 12, 1, 0.0013410220895950279, 0, 0, 0, 0, 1, nullptr},  // 91
    {L"ft\u22C5lb/min", "ftlb/min", L"foot pound per minute", 12, 1, 44.253728956635925, 0, 0, 0, 0, 1, nullptr},  // 92
    {L"BTU/min", "BTU/min", L"BTU per minute", 12, 1, 0.05686902789903518, 0, 0, 0, 0, 1, nullptr},  // 93
    {L"mHg", "mHg", L"meter of mercury", 10, 1, 7.500615050434135e-06, 0, 0, 0, 0, 1, nullptr},  // 94
    {L"kn", "kn", L"knot", 3, 1, 1.9438446603753485, 0, 0, 0, 0, 1, nullptr},  // 95
    {L"M", "M", L"Mach", 3, 1, 0.0029385836027034967, 0, 0, 0, 0, 1, nullptr},  // 96
    {L"wk", "wk", L"week", 9, 2, 1.6534391534391535e-06, 0, 0, 0, 0, 1, nullptr},  // 97
    {L"yr", "yr", L"year", 9, 2, 3.168808781402895e-08, 0, 0, 0, 0, 1, nullptr},  // 98
    {L"J", "J", L"Joule", 20, 0, 1, 0, 0, 0, 0, 1, " k"},  // 99
    {L"W\u22C5h", "Wh", L"watt hour", 20, 0, 0.0002777777777777778, 0, 0, 0, 0, 1, " kM"},  // 100
    {L"W\u22C5s", "Ws", L"watt second", 20, 0, 1, 0, 0, 0, 0, 1, " kM"},  // 101
    {L"eV", "eV", L"electronvolt", 20, 2, 6.241509343260179e+18, 0, 0, 0, 0, 1, nullptr},  // 102
    {L"cal", "cal", L"calorie", 20, 1, 0.2390057361376673, 0, 0, 0, 0, 1, " k"},  // 103
    {L"BTU", "BTU", L"british thermal unit", 20, 1, 0.0009478171203133172, 0, 0, 0, 0, 1, nullptr},  // 104
    {L"ft lb", "ft lb", L"foot pound", 20, 1, 0.7375621492772654, 0, 0, 0, 0, 1, nullptr},  // 105
    {L"kp", "kp", L"kilopond", 11, 2, 0.10197162129779283, 0, 0, 0, 0, 1, nullptr},  // 106
    {L"gf", "gf", L"gram-force", 11, 2, 101.97162129779282, 0, 0, 0, 0, 1, " k"},  // 107
    {L"lbf", "lbf", L"pound-force", 11, 1, 0.2248089430997105, 0, 0, 0, 0, 1, nullptr},  // 108
    {L"ozf", "ozf", L"ounce-force", 11, 1, 3.596943089595368, 0, 0, 0, 0, 1, nullptr},  // 109
    {L"g\u22C5m", "gm", L"grammeter", 22, 0, 1, 0, 0, 0, 0, 1, nullptr},  // 110
    {L"g\u22C5mm", "gmm", L"grammilimeter", 22, 0, 1000, 0, 0, 0, 0, 1, nullptr},  // 111
    {L"oz\u22C5m", "ozm", L"ouncemeter", 22, 1, 0.035273961949580414, 0, 0, 0, 0, 1, nullptr},  // 112
    {L"m/min", "m/min", L"meters per minute", 3, 0, 60, 0, 0, 0, 0, 1, " k"},  // 113
    {L"fpm", "fpm", L"feet per minute", 3, 1, 196.8504, 0, 0, 0, 0, 1, ""},  // 114
    {L"ft/hr", "ft/hr", L"feet per hour", 3, 1, 11811.024, 0, 0, 0, 0, 1, ""},  // 115
    {L"mi/min", "mi/min", L"miles per minute", 3, 1, 0.0372856, 0, 7, 2, 0, 1, nullptr},  // 116
    {L"T", "T", L"tesla", 23, 2, 1, 0, 0, 0, 1, 1, "n\xB5" "m "},  // 117
};

// Holds each id from 0 to 117 exactly once, in listing order. Ids are stored in records and cannot
// be moved, so this array brings related units together instead: newton (21) is followed by the
// other forces, 106 to 109, and the US volumes run from teaspoon (74) to barrel (66) before the
// cubic inch (58). A new unit needs an entry here as well as a table row. If UNIT_COUNT grows and
// this list does not, the code still compiles, but the missing places are filled with 0, so the
// empty unit appears again and the new one is never listed.
constexpr int UNIT_LIST_ORDER[UNIT_COUNT] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
    45,  46,  18,  49,  26,  47,  48,  50,  51,  19,  20,  21,  106, 107, 108, 109, 22,  23,
    24,  25,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
    43,  44,  52,  53,  54,  55,  56,  57,  74,  72,  68,  75,  60,  70,  61,  66,  58,  63,
    64,  73,  71,  67,  59,  69,  62,  65,  76,  77,  78,  79,  80,  82,  83,  85,  86,  87,
    81,  84,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  101, 100, 102, 103,
    104, 105, 110, 111, 112, 113, 114, 115, 116, 117,
};

// The casts fold two checks into one: a negative index wraps to a huge unsigned value, so -1 fails
// the comparison just as 13 does. The accessors below test this before they touch PREFIX_TABLE.
bool PrefixInRange(int index) { return static_cast<unsigned>(index) < static_cast<unsigned>(PREFIX_COUNT); }

}  // namespace

// Conversions multiply and divide by this factor, so 1.0 for an index outside the table leaves the
// value unscaled and cannot cause a division by zero. For example, millimeters (index 5, 1e-3) to
// plain meters gives the scale 0.001 / 1, so 250 mm becomes 0.25 m.
double GetPrefixFactor(int index) { return PrefixInRange(index) ? PREFIX_TABLE[index].factor : 1.0; }

// This is the one-character code that GetPrefixIndex maps back, not the display text: deka is 'D'
// here but is shown as "da". Index 4, no prefix, gives a space. The fallback '?' is not a letter
// of the table, so passing it on to GetPrefixIndex throws.
char GetPrefixLetter(int index) { return PrefixInRange(index) ? PREFIX_TABLE[index].letter : '?'; }

// The view refers to a string literal, so it stays valid for the whole run. Empty text is a proper
// answer, the row without a prefix, and must not be confused with "?", which marks an index
// outside the table.
std::wstring_view GetPrefixSymbol(int index) { return PrefixInRange(index) ? PREFIX_TABLE[index].symbol : L"?"; }

// Works like GetPrefixSymbol, with the same two special results. Put before a unit name, index 3
// gives "kilo" + "meter", and index 4 adds nothing.
std::wstring_view GetPrefixName(int index) { return PrefixInRange(index) ? PREFIX_TABLE[index].name : L"?"; }

// The reverse of the table's letter column: each key leads to its row index. Iterating the map
// follows the order of char values, not of indexes, and the place of the micro byte 0xB5 depends
// on whether char is signed on the platform.
const std::map<char, int>& GetPrefixLetterMap()
{
    // Built on the first call. The language guarantees that this happens once even when threads
    // arrive together, and afterwards the const map is only read, so no lock is needed.
    static const std::map<char, int> map = [] {
        std::map<char, int> m;
        for (int i = 0; i < PREFIX_COUNT; ++i) {
            // emplace keeps an existing entry, so if two rows shared a letter, the lower index
            // would win without any error. Letters must therefore stay distinct, with case
            // counting: 'm' is 5 and 'M' is 2, 'd' is 9 and 'D' is 11.
            m.emplace(PREFIX_TABLE[i].letter, i);
        }
        return m;
    }();
    return map;
}

// The letter must match exactly and be a single code page 1252 byte: ' ' gives 4 and 'k' gives 3,
// but 'K' is not found. A micro sign in UTF-8 takes two bytes, 0xC2 0xB5, so such text has to be
// converted before its letters are looked up here.
int GetPrefixIndex(char letter)
{
    const auto& map = GetPrefixLetterMap();
    const auto it = map.find(letter);
    // There is no default index here, because a wrong prefix would change the value unnoticed:
    // reading a kilo unit as one without prefix is off by 1000. Callers that take letters from
    // stored data must expect the exception.
    if (it == map.end()) {
        throw std::out_of_range("invalid map<K, T> key");
    }
    return it->second;
}

// Ids below 0 or past the table get row 0, whose quantity is none, so GetConversion fails for
// them. Row 0 also ends the link chains. From m/s² (7) the integral id leads to m/s (5) and from
// there to m (2), which is integration order 2. A unit without links leads to row 0, whose own
// links are 0, so a two-step walk stays there. Row 0 must therefore keep quantity none and zero
// links.
const UnitInfo& GetUnitInfo(int id)
{
    return static_cast<unsigned>(id) < static_cast<unsigned>(UNIT_COUNT) ? UNIT_TABLE[id] : UNIT_TABLE[0];
}

// The values are ids to pass to GetUnitInfo, and a position is not an id: position 18 holds 45,
// the metric carat. The span views the static array, so it stays valid for the whole run and is
// read-only.
std::span<const int> GetUnitListOrder() { return UNIT_LIST_ORDER; }

}  // namespace k6120
