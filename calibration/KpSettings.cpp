/*
 * Turns calibration settings into key=value text and back, for a settings file and for the texts
 * of request packets. On the way in, a text becomes a key map, KpRead walks a record field by
 * field, and the KpGetValue overload of the field's type converts the value; KpWrite and
 * KpPutValue use the same keys on the way out. A nested record adds its name and a dot to the key,
 * so a packet says "meas.board.fsc", while the file says "board.fsc" under its device section.
 * Packet settings are built in a copy, checked against the limits and only then handed over. Two
 * process-wide atomic counters supply the ticks of readings and the stamps by which settings are
 * compared.
 */
#include "calibration/KpSettings.hpp"

#include "analysis/TextLineFiles.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cwctype>

namespace {

// The value of a key present in the map, or null.
const std::wstring* Find(const KeyMap& map, const std::wstring& key)
{
    // The pointer returned refers into the map, so it holds only as long as the map and that entry
    // do.
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Index of the first character that is not white space, or the text's size when there is none;
// IsBlank relies on that second case, which makes an empty text blank too.
std::size_t SkipBlanks(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) {
        ++i;
    }
    return i;
}

bool IsBlank(const std::wstring& text) { return SkipBlanks(text) == text.size(); }

// The leading decimal integer (optional sign) of a text: its sign, its magnitude held at
// 2^64 - 1, and whether any digit was read.
struct Decimal {
    // The sign is kept apart from the magnitude because ToInt and ToUint treat a minus
    // differently: one negates, the other wraps modulo 2^32.
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false;
    bool digits = false;
};

// Reads digits up to the first other character and ignores the rest: "12.7" gives 12, "-3abc"
// gives 3 with the negative flag, and "abc" gives no digits at all.
Decimal ReadDecimal(const std::wstring& text)
{
    Decimal d;
    std::size_t i = SkipBlanks(text);
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        d.negative = text[i] == L'-';
        ++i;
    }
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        d.digits = true;
        const unsigned digit = static_cast<unsigned>(text[i] - L'0');
        // Tests before multiplying, since the product itself would wrap unnoticed. With
        // 1844674407370955161 held, a next digit 5 still fits and gives 2^64 - 1, while a 6
        // overflows. Once the magnitude is held at the maximum, each further digit lands in this
        // branch again.
        if (d.magnitude > (ULLONG_MAX - digit) / 10) {
            d.overflow = true;
            d.magnitude = ULLONG_MAX;
        } else if (!d.overflow) {
            d.magnitude = d.magnitude * 10 + digit;
        }
    }
    return d;
}

// Saturates instead of wrapping: "3000000000" gives 2147483647 and "-3000000000" gives
// -2147483648. A text without digits gives 0.
std::int32_t ToInt(const Decimal& d)
{
    if (!d.digits) {
        return 0;
    }
    if (d.negative) {
        // The negative range reaches one further than the positive one, so a magnitude of
        // 2147483648 is still valid here. Negating as long long keeps that case from overflowing
        // 32 bits.
        return d.overflow || d.magnitude > 2147483648ULL ? INT32_MIN : static_cast<std::int32_t>(-static_cast<long long>(d.magnitude));
    }
    return d.overflow || d.magnitude > 2147483647ULL ? INT32_MAX : static_cast<std::int32_t>(d.magnitude);
}

// Beyond the range 4294967295; a minus sign takes the value modulo 2^32 ("-1" gives 4294967295).
std::uint32_t ToUint(const Decimal& d)
{
    if (!d.digits) {
        return 0;
    }
    // The range is tested on the magnitude before the sign is applied, so "-4294967296" saturates
    // to 4294967295 and does not wrap to 0.
    if (d.overflow || d.magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const auto value = static_cast<std::uint32_t>(d.magnitude);
    return d.negative ? static_cast<std::uint32_t>(0U - value) : value;
}

// The longest leading number in decimal or exponent form (C conventions); 0 when there is none.
// Infinities and NaN are no numbers here: every real of these records sizes or scales something.
double ToReal(const std::wstring& text)
{
    const std::size_t start = SkipBlanks(text);
    std::string narrow;
    // Only the leading run of ASCII characters without blanks is narrowed, so the cast to char
    // loses nothing, and a blank or a non-ASCII unit sign ends the number.
    for (std::size_t i = start; i < text.size() && text[i] < 0x80 && text[i] > L' '; ++i) {
        narrow.push_back(static_cast<char>(text[i]));
    }
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand. A
    // second sign is refused here, because "+-5" would otherwise be read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-')) {
            return 0.0;
        }
    }
    double value = 0.0;
    // Does not depend on the locale: the decimal point is always ".". Text after the number is
    // ignored, so "1.5e3mV" gives 1500.
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond double: the sign of the text decides, as a library reader would saturate.
        return 0.0;
    }
    // std::from_chars also accepts "inf" and "nan" without an error, which is why the finite test
    // is needed besides the error code.
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    (void)end;
    return value;
}

// Six significant digits in general form, with the same output in every locale: 0.1 gives "0.1",
// 32768 gives "32768" and 1234567 gives "1.23457e+06". A value written and read back therefore
// agrees only to those six digits.
std::wstring FormatReal(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    // std::to_chars writes no terminating zero, so the length has to come from the end pointer.
    return ec == std::errc() ? platform::Utf8ToWide(std::string_view(buffer, static_cast<std::size_t>(end - buffer))) : L"0";
}

// The keys "<prefix>.<name>" (or "<name>" without a prefix) of one record, built in one buffer:
// a record is read and written key by key, and a copy per key cost more than the lookup.
class KpKeyPath {
public:
    explicit KpKeyPath(const std::wstring& prefix)
    {
        // Room for the dot and the field names used here, so that appending a name does not
        // reallocate the buffer.
        m_key.reserve(prefix.size() + 24);
        m_key = prefix;
        if (!m_key.empty()) {
            m_key += L'.';
        }
        // Everything before m_base stays fixed. With prefix "meas" the buffer starts as "meas."
        // and m_base is 5, so asking for "board" and then "proc" gives "meas.board" and then
        // "meas.proc".
        m_base = m_key.size();
    }
    // The key of `name`; valid until the next call.
    const std::wstring& operator()(const wchar_t* name)
    {
        m_key.resize(m_base);
        m_key += name;
        return m_key;
    }

private:
    std::wstring m_key;
    std::size_t m_base = 0;
};

// Strips white space at both ends in place. For an all-blank text first equals the size, the loop
// does not run and the result is empty.
void Trim(std::wstring& text)
{
    const std::size_t first = SkipBlanks(text);
    std::size_t last = text.size();
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) {
        --last;
    }
    text = text.substr(first, last - first);
}

}  // namespace

// ---- records ------------------------------------------------------------------------------

bool KpMeasSettings::CopyIfChanged(const KpMeasSettings& from, KpMeasSettings& to)
{
    // Only the stamps are compared, not the fields: a record edited without a new stamp is not
    // copied. After a copy both stamps are equal, so a repeated call returns false.
    if (from.stamp == to.stamp) {
        return false;
    }
    to = from;
    return true;
}

void KpReadings::Clear(std::uint32_t newTick)
{
    tick = newTick;
    // Clearing a vector keeps its capacity, so a set that is filled again and again need not
    // allocate each time.
    for (auto& list : lists) {
        list.clear();
    }
}

std::uint32_t KpReadingsTick()
{
    // Shared by all callers in the process, so ticks stay distinct across different readings sets
    // and threads.
    static std::atomic<std::uint32_t> last{0};
    const std::uint32_t now = platform::GetTickCount();
    std::uint32_t previous = last.load();
    std::uint32_t next = 0;
    do {
        // Signed distance: correct across the wrap of the 32-bit tick.
        next = static_cast<std::int32_t>(now - previous) > 0 ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

std::uint32_t KpNextStamp()
{
    static std::atomic<std::uint32_t> sequence{0};
    std::uint32_t stamp = ++sequence;
    // 0 is the stamp of a default-constructed record, so a parsed text carrying it would count as
    // equal to one and CopyIfChanged would skip it. After 4294967295 the counter passes 0 and
    // gives 1.
    while (stamp == 0) {
        stamp = ++sequence;
    }
    return stamp;
}

// ---- values -------------------------------------------------------------------------------

void KpGetValue(const KeyMap& map, const std::wstring& key, std::int32_t& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = ToInt(ReadDecimal(*text));
    }
}

void KpGetValue(const KeyMap& map, const std::wstring& key, std::uint32_t& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = ToUint(ReadDecimal(*text));
    }
}

// Keeps the low eight bits of the 32-bit value: "300" gives 44 and "-1" gives 255.
void KpGetValue(const KeyMap& map, const std::wstring& key, std::uint8_t& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = static_cast<std::uint8_t>(ToUint(ReadDecimal(*text)) % 256U);
    }
}

// Any whole number other than 0 is true. Words are not understood: "true" has no digits and so
// reads as false, which is why KpPutValue writes 1 or 0.
void KpGetValue(const KeyMap& map, const std::wstring& key, bool& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = ToInt(ReadDecimal(*text)) != 0;
    }
}

void KpGetValue(const KeyMap& map, const std::wstring& key, double& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = ToReal(*text);
    }
}

// Unlike the numeric overloads, the string ones take a blank value as it is, so a key with nothing
// after the separator empties the field.
void KpGetValue(const KeyMap& map, const std::wstring& key, std::wstring& field)
{
    if (const std::wstring* text = Find(map, key)) {
        field = *text;
    }
}

// For fields held in UTF-8; the KpPutValue overload for this type converts back.
void KpGetValue(const KeyMap& map, const std::wstring& key, std::string& field)
{
    if (const std::wstring* text = Find(map, key)) {
        field = platform::WideToUtf8(*text);
    }
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::int32_t field)
{
    lines.push_back(key + separator + std::to_wstring(field));
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::uint32_t field)
{
    lines.push_back(key + separator + std::to_wstring(field));
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::uint8_t field)
{
    lines.push_back(key + separator + std::to_wstring(static_cast<unsigned>(field)));
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, bool field)
{
    lines.push_back(key + separator + (field ? L"1" : L"0"));
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, double field)
{
    lines.push_back(key + separator + FormatReal(field));
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, const std::wstring& field)
{
    lines.push_back(key + separator + field);
}

void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, const std::string& field)
{
    lines.push_back(key + separator + platform::Utf8ToWide(field));
}

// ---- KpRead / KpWrite ---------------------------------------------------------------------

void KpRead(const KeyMap& map, const std::wstring& prefix, KpSensor& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"file"), record.file);
    // The string overload of KpGetValue keeps blanks around the text, and here they would become
    // part of the file name.
    Trim(record.file);
    KpGetValue(map, key(L"sensitivity"), record.sensitivity);
    KpGetValue(map, key(L"unit"), record.unit);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpBoard& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"fsc"), record.fsc);
    KpGetValue(map, key(L"channel"), record.channel);
    KpGetValue(map, key(L"icp"), record.icp);
    KpGetValue(map, key(L"turnOffHipass"), record.turnOffHipass);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpFilters& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"useDcCanceler"), record.useDcCanceler);
    KpGetValue(map, key(L"useFir"), record.useFir);
    KpGetValue(map, key(L"hp"), record.hp);
    KpGetValue(map, key(L"lp"), record.lp);
    KpGetValue(map, key(L"useEnvelope"), record.useEnvelope);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpProc& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"settlingLen"), record.settlingLen);
    KpGetValue(map, key(L"measLen"), record.measLen);
    KpGetValue(map, key(L"measCnt"), record.measCnt);
    KpGetValue(map, key(L"useSettlingHann"), record.useSettlingHann);
    KpGetValue(map, key(L"viewPeriods"), record.viewPeriods);
}

// Each key() result serves as the prefix of the nested record, whose own KpKeyPath copies it at
// once. The buffer here is changed again only after the nested call has returned.
void KpRead(const KeyMap& map, const std::wstring& prefix, KpDevice& record)
{
    KpKeyPath key(prefix);
    KpRead(map, key(L"sensor"), record.sensor);
    KpRead(map, key(L"board"), record.board);
    KpRead(map, key(L"filters"), record.filters);
    KpRead(map, key(L"proc"), record.proc);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpKm7Options& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"view"), record.view);
    KpGetValue(map, key(L"exportCsv"), record.exportCsv);
    KpGetValue(map, key(L"csvPath"), record.csvPath);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpOutput& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"value"), record.value);
    KpGetValue(map, key(L"unit"), record.unit);
    KpGetValue(map, key(L"tolerance"), record.tolerance);
    KpGetValue(map, key(L"maxDvt"), record.maxDvt);
}

// The stamp has no key and is left alone; giving the record a new one is up to the caller, as
// KpParseSettingsText does.
void KpRead(const KeyMap& map, const std::wstring& prefix, KpMeasSettings& record)
{
    KpKeyPath key(prefix);
    KpRead(map, key(L"meas"), record.meas);
    KpRead(map, key(L"km7"), record.km7);
    KpRead(map, key(L"output"), record.output);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpConnection& record)
{
    KpKeyPath key(prefix);
    KpGetValue(map, key(L"descriptor"), record.descriptor);
    KpGetValue(map, key(L"baud"), record.baud);
}

// The names in each KpWrite must match those in the KpRead of the same record: a key spelled
// differently would be written but never read back, and the field would silently keep its old
// value.
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpSensor& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"file"), separator, record.file);
    KpPutValue(lines, key(L"sensitivity"), separator, record.sensitivity);
    KpPutValue(lines, key(L"unit"), separator, record.unit);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpBoard& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"fsc"), separator, record.fsc);
    KpPutValue(lines, key(L"channel"), separator, record.channel);
    KpPutValue(lines, key(L"icp"), separator, record.icp);
    KpPutValue(lines, key(L"turnOffHipass"), separator, record.turnOffHipass);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpFilters& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"useDcCanceler"), separator, record.useDcCanceler);
    KpPutValue(lines, key(L"useFir"), separator, record.useFir);
    KpPutValue(lines, key(L"hp"), separator, record.hp);
    KpPutValue(lines, key(L"lp"), separator, record.lp);
    KpPutValue(lines, key(L"useEnvelope"), separator, record.useEnvelope);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpProc& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"settlingLen"), separator, record.settlingLen);
    KpPutValue(lines, key(L"measLen"), separator, record.measLen);
    KpPutValue(lines, key(L"measCnt"), separator, record.measCnt);
    KpPutValue(lines, key(L"useSettlingHann"), separator, record.useSettlingHann);
    KpPutValue(lines, key(L"viewPeriods"), separator, record.viewPeriods);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpDevice& record)
{
    KpKeyPath key(prefix);
    KpWrite(lines, key(L"sensor"), separator, record.sensor);
    KpWrite(lines, key(L"board"), separator, record.board);
    KpWrite(lines, key(L"filters"), separator, record.filters);
    KpWrite(lines, key(L"proc"), separator, record.proc);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpKm7Options& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"view"), separator, record.view);
    KpPutValue(lines, key(L"exportCsv"), separator, record.exportCsv);
    KpPutValue(lines, key(L"csvPath"), separator, record.csvPath);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpOutput& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"value"), separator, record.value);
    KpPutValue(lines, key(L"unit"), separator, record.unit);
    KpPutValue(lines, key(L"tolerance"), separator, record.tolerance);
    KpPutValue(lines, key(L"maxDvt"), separator, record.maxDvt);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpConnection& record)
{
    KpKeyPath key(prefix);
    KpPutValue(lines, key(L"descriptor"), separator, record.descriptor);
    KpPutValue(lines, key(L"baud"), separator, record.baud);
}

// ---- calib.cfg ----------------------------------------------------------------------------

namespace {

// Used both for saving and for loading, so a changed header would leave the sections of existing
// files unfound.
const wchar_t* const CONNECTION_HEADER = L"[connection]";
const wchar_t* const DEVICE_HEADER = L"[device]";
const wchar_t* const OUTPUT_HEADER = L"[output]";
const wchar_t* const KM7_HEADER = L"[km7]";

}  // namespace

void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings) { KpLoadCalibFile(connection, settings, GetCalibCfgPath()); }

void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings, const std::wstring& path)
{
    // Set before reading, because KpRead leaves fields without a key as they are. The measurement
    // settings get no such defaults: the caller's values stay where the file is silent.
    connection.descriptor = "USB Serial Converter";
    connection.baud = 115200;
    std::vector<std::wstring> lines;
    SignalAnalysis::ReadTextLines(path, lines);
    SectionMap sections = MakeSectionMap(lines);
    // The prefix is empty since the section already names the record, so keys start at its own
    // fields, such as "baud" or "sensor.file". The settings keep their stamp through the load.
    KpRead(MakeKeyMap(SectionLines(sections, CONNECTION_HEADER), L"="), L"", connection);
    KpRead(MakeKeyMap(SectionLines(sections, DEVICE_HEADER), L"="), L"", settings.meas);
    KpRead(MakeKeyMap(SectionLines(sections, OUTPUT_HEADER), L"="), L"", settings.output);
    KpRead(MakeKeyMap(SectionLines(sections, KM7_HEADER), L"="), L"", settings.km7);
}

bool KpSaveCalibFile(const KpConnection& connection, const KpMeasSettings& settings)
{
    return KpSaveCalibFile(connection, settings, GetCalibCfgPath());
}

bool KpSaveCalibFile(const KpConnection& connection, const KpMeasSettings& settings, const std::wstring& path)
{
    // The whole text is built in memory first, so the file is handed over in a single write.
    KpLines lines;
    lines.emplace_back(CONNECTION_HEADER);
    KpWrite(lines, L"", L"=", connection);
    lines.emplace_back(DEVICE_HEADER);
    KpWrite(lines, L"", L"=", settings.meas);
    lines.emplace_back(OUTPUT_HEADER);
    KpWrite(lines, L"", L"=", settings.output);
    lines.emplace_back(KM7_HEADER);
    KpWrite(lines, L"", L"=", settings.km7);
    if (!SignalAnalysis::WriteTextLines(path, lines)) {
        appLog.WriteFormatted(0, L"KpSaveCalibFile: %s could not be written", path.c_str());
        return false;
    }
    return true;
}

// ---- packet texts -------------------------------------------------------------------------

std::wstring KpCheckLimits(const KpMeasSettings& s)
{
    const KpProc& proc = s.meas.proc;
    if (proc.settlingLen > KP_MAX_LENGTH) {
        return L"meas.proc.settlingLen=" + std::to_wstring(proc.settlingLen);
    }
    // KP_MAX_LENGTH is a 64-bit signed value, so signed and unsigned lengths both compare by their
    // true value. 16777216 passes and 16777217 does not; "-1" has become 4294967295 in ToUint and
    // is refused.
    if (proc.measLen > KP_MAX_LENGTH) {
        return L"meas.proc.measLen=" + std::to_wstring(proc.measLen);
    }
    if (proc.measCnt > KP_MAX_MEAS_COUNT) {
        return L"meas.proc.measCnt=" + std::to_wstring(proc.measCnt);
    }
    // A rate text without digits has been read as 0, which is below KP_MIN_FSC and is therefore
    // refused here.
    if (s.meas.board.fsc < KP_MIN_FSC || s.meas.board.fsc > KP_MAX_FSC) {
        return L"meas.board.fsc=" + std::to_wstring(s.meas.board.fsc);
    }
    return {};
}

bool KpParseSettingsText(const std::string& text, KpMeasSettings& settings, std::wstring* error)
{
    // Starting from the current settings gives fields the text does not name their present values,
    // and working on a copy leaves the caller's record whole on refusal.
    KpMeasSettings parsed = settings;
    // Taken before the limits are checked, so a refused text uses up a stamp as well. Stamps
    // identify settings; they do not count the accepted texts.
    parsed.stamp = KpNextStamp();
    const KeyMap map = MakeKeyMap(SplitTokens(platform::Utf8ToWide(text), L","), L"=");
    KpRead(map, L"", parsed);
    // Where the report goes is the app's choice: a station must not pick the file the app
    // appends to (and empties).
    if (map.count(L"km7.exportCsv") != 0 || map.count(L"km7.csvPath") != 0) {
        appLog.WriteFormatted(0, L"KpParseSettingsText: km7.exportCsv and km7.csvPath of the station are ignored");
        // Both options go back to the caller's values even if the text named only one; the other
        // is unchanged anyway.
        parsed.km7.exportCsv = settings.km7.exportCsv;
        parsed.km7.csvPath = settings.km7.csvPath;
    }
    // Checks the merged record, so a refusal may also come from a value that was already in the
    // settings and not from the text.
    const std::wstring beyond = KpCheckLimits(parsed);
    if (!beyond.empty()) {
        appLog.WriteFormatted(0, L"KpParseSettingsText: %s is beyond the limits, settings kept", beyond.c_str());
        // The error text is optional and is written only on refusal; on success the caller's
        // string keeps its old content.
        if (error != nullptr) {
            *error = beyond;
        }
        return false;
    }
    settings = std::move(parsed);
    return true;
}

std::string KpRequestData(const std::string& packet)
{
    const std::size_t colon = packet.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    // The search starts behind the colon, so an earlier ";" does not count. In "s:a=1;" the colon
    // is at 1 and the end at 5, which leaves 3 characters, "a=1". Without a closing ";" the rest
    // of the packet is taken.
    const std::size_t end = packet.find(';', colon + 1);
    return packet.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
}

// The data goes in unescaped, so a ";" inside it would read as the end of the answer. Status 'x'
// gives "x;" without data and "x:1 2;" with the data "1 2".
std::string KpMakeAnswer(char status, const std::string& data)
{
    std::string answer(1, status);
    if (!data.empty()) {
        answer += ':';
        answer += data;
    }
    answer += ';';
    return answer;
}

std::string KpReadingsText(const KpReadings& readings)
{
    std::string text;
    // The samples in KP_LIST_VIEW are not part of this text.
    for (int list : {KP_LIST_RMS, KP_LIST_FREQUENCY}) {
        const std::vector<double>& values = readings.lists[static_cast<std::size_t>(list)];
        // The count tells the reader where one list ends and the next begins. RMS values 1.5 and 2
        // with one frequency 1000 give "2 1.5 2 1 1000 ", and two empty lists give "0 0 ", each
        // with the closing blank.
        text += std::to_string(values.size());
        text += ' ';
        for (double v : values) {
            text += platform::WideToUtf8(FormatReal(v));
            text += ' ';
        }
    }
    return text;
}
