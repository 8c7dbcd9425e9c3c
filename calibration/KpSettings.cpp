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
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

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
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false;
    bool digits = false;
};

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
        if (d.magnitude > (ULLONG_MAX - digit) / 10) {
            d.overflow = true;
            d.magnitude = ULLONG_MAX;
        } else if (!d.overflow) {
            d.magnitude = d.magnitude * 10 + digit;
        }
    }
    return d;
}

std::int32_t ToInt(const Decimal& d)
{
    if (!d.digits) {
        return 0;
    }
    if (d.negative) {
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
    for (std::size_t i = start; i < text.size() && text[i] < 0x80 && text[i] > L' '; ++i) {
        narrow.push_back(static_cast<char>(text[i]));
    }
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-')) {
            return 0.0;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond double: the sign of the text decides, as a library reader would saturate.
        return 0.0;
    }
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    (void)end;
    return value;
}

std::wstring FormatReal(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return ec == std::errc() ? platform::Utf8ToWide(std::string_view(buffer, static_cast<std::size_t>(end - buffer))) : L"0";
}

std::wstring KeyOf(const std::wstring& prefix, const wchar_t* name)
{
    return prefix.empty() ? std::wstring(name) : prefix + L"." + name;
}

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
    if (from.stamp == to.stamp) {
        return false;
    }
    to = from;
    return true;
}

void KpReadings::Clear(std::uint32_t newTick)
{
    tick = newTick;
    for (auto& list : lists) {
        list.clear();
    }
}

std::uint32_t KpReadingsTick()
{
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

void KpGetValue(const KeyMap& map, const std::wstring& key, std::uint8_t& field)
{
    if (const std::wstring* text = Find(map, key); text != nullptr && !IsBlank(*text)) {
        field = static_cast<std::uint8_t>(ToUint(ReadDecimal(*text)) % 256U);
    }
}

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

void KpGetValue(const KeyMap& map, const std::wstring& key, std::wstring& field)
{
    if (const std::wstring* text = Find(map, key)) {
        field = *text;
    }
}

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
    KpGetValue(map, KeyOf(prefix, L"file"), record.file);
    Trim(record.file);
    KpGetValue(map, KeyOf(prefix, L"sensitivity"), record.sensitivity);
    KpGetValue(map, KeyOf(prefix, L"unit"), record.unit);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpBoard& record)
{
    KpGetValue(map, KeyOf(prefix, L"fsc"), record.fsc);
    KpGetValue(map, KeyOf(prefix, L"channel"), record.channel);
    KpGetValue(map, KeyOf(prefix, L"icp"), record.icp);
    KpGetValue(map, KeyOf(prefix, L"turnOffHipass"), record.turnOffHipass);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpFilters& record)
{
    KpGetValue(map, KeyOf(prefix, L"useDcCanceler"), record.useDcCanceler);
    KpGetValue(map, KeyOf(prefix, L"useFir"), record.useFir);
    KpGetValue(map, KeyOf(prefix, L"hp"), record.hp);
    KpGetValue(map, KeyOf(prefix, L"lp"), record.lp);
    KpGetValue(map, KeyOf(prefix, L"useEnvelope"), record.useEnvelope);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpProc& record)
{
    KpGetValue(map, KeyOf(prefix, L"settlingLen"), record.settlingLen);
    KpGetValue(map, KeyOf(prefix, L"measLen"), record.measLen);
    KpGetValue(map, KeyOf(prefix, L"measCnt"), record.measCnt);
    KpGetValue(map, KeyOf(prefix, L"useSettlingHann"), record.useSettlingHann);
    KpGetValue(map, KeyOf(prefix, L"viewPeriods"), record.viewPeriods);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpDevice& record)
{
    KpRead(map, KeyOf(prefix, L"sensor"), record.sensor);
    KpRead(map, KeyOf(prefix, L"board"), record.board);
    KpRead(map, KeyOf(prefix, L"filters"), record.filters);
    KpRead(map, KeyOf(prefix, L"proc"), record.proc);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpKm7Options& record)
{
    KpGetValue(map, KeyOf(prefix, L"view"), record.view);
    KpGetValue(map, KeyOf(prefix, L"exportCsv"), record.exportCsv);
    KpGetValue(map, KeyOf(prefix, L"csvPath"), record.csvPath);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpOutput& record)
{
    KpGetValue(map, KeyOf(prefix, L"value"), record.value);
    KpGetValue(map, KeyOf(prefix, L"unit"), record.unit);
    KpGetValue(map, KeyOf(prefix, L"tolerance"), record.tolerance);
    KpGetValue(map, KeyOf(prefix, L"maxDvt"), record.maxDvt);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpMeasSettings& record)
{
    KpRead(map, KeyOf(prefix, L"meas"), record.meas);
    KpRead(map, KeyOf(prefix, L"km7"), record.km7);
    KpRead(map, KeyOf(prefix, L"output"), record.output);
}

void KpRead(const KeyMap& map, const std::wstring& prefix, KpConnection& record)
{
    KpGetValue(map, KeyOf(prefix, L"descriptor"), record.descriptor);
    KpGetValue(map, KeyOf(prefix, L"baud"), record.baud);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpSensor& record)
{
    KpPutValue(lines, KeyOf(prefix, L"file"), separator, record.file);
    KpPutValue(lines, KeyOf(prefix, L"sensitivity"), separator, record.sensitivity);
    KpPutValue(lines, KeyOf(prefix, L"unit"), separator, record.unit);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpBoard& record)
{
    KpPutValue(lines, KeyOf(prefix, L"fsc"), separator, record.fsc);
    KpPutValue(lines, KeyOf(prefix, L"channel"), separator, record.channel);
    KpPutValue(lines, KeyOf(prefix, L"icp"), separator, record.icp);
    KpPutValue(lines, KeyOf(prefix, L"turnOffHipass"), separator, record.turnOffHipass);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpFilters& record)
{
    KpPutValue(lines, KeyOf(prefix, L"useDcCanceler"), separator, record.useDcCanceler);
    KpPutValue(lines, KeyOf(prefix, L"useFir"), separator, record.useFir);
    KpPutValue(lines, KeyOf(prefix, L"hp"), separator, record.hp);
    KpPutValue(lines, KeyOf(prefix, L"lp"), separator, record.lp);
    KpPutValue(lines, KeyOf(prefix, L"useEnvelope"), separator, record.useEnvelope);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpProc& record)
{
    KpPutValue(lines, KeyOf(prefix, L"settlingLen"), separator, record.settlingLen);
    KpPutValue(lines, KeyOf(prefix, L"measLen"), separator, record.measLen);
    KpPutValue(lines, KeyOf(prefix, L"measCnt"), separator, record.measCnt);
    KpPutValue(lines, KeyOf(prefix, L"useSettlingHann"), separator, record.useSettlingHann);
    KpPutValue(lines, KeyOf(prefix, L"viewPeriods"), separator, record.viewPeriods);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpDevice& record)
{
    KpWrite(lines, KeyOf(prefix, L"sensor"), separator, record.sensor);
    KpWrite(lines, KeyOf(prefix, L"board"), separator, record.board);
    KpWrite(lines, KeyOf(prefix, L"filters"), separator, record.filters);
    KpWrite(lines, KeyOf(prefix, L"proc"), separator, record.proc);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpKm7Options& record)
{
    KpPutValue(lines, KeyOf(prefix, L"view"), separator, record.view);
    KpPutValue(lines, KeyOf(prefix, L"exportCsv"), separator, record.exportCsv);
    KpPutValue(lines, KeyOf(prefix, L"csvPath"), separator, record.csvPath);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpOutput& record)
{
    KpPutValue(lines, KeyOf(prefix, L"value"), separator, record.value);
    KpPutValue(lines, KeyOf(prefix, L"unit"), separator, record.unit);
    KpPutValue(lines, KeyOf(prefix, L"tolerance"), separator, record.tolerance);
    KpPutValue(lines, KeyOf(prefix, L"maxDvt"), separator, record.maxDvt);
}

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpConnection& record)
{
    KpPutValue(lines, KeyOf(prefix, L"descriptor"), separator, record.descriptor);
    KpPutValue(lines, KeyOf(prefix, L"baud"), separator, record.baud);
}

// ---- calib.cfg ----------------------------------------------------------------------------

namespace {

const wchar_t* const CONNECTION_HEADER = L"[connection]";
const wchar_t* const DEVICE_HEADER = L"[device]";
const wchar_t* const OUTPUT_HEADER = L"[output]";
const wchar_t* const KM7_HEADER = L"[km7]";

}  // namespace

void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings) { KpLoadCalibFile(connection, settings, GetCalibCfgPath()); }

void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings, const std::wstring& path)
{
    connection.descriptor = "USB Serial Converter";
    connection.baud = 115200;
    std::vector<std::wstring> lines;
    SignalAnalysis::ReadTextLines(path, lines);
    SectionMap sections = MakeSectionMap(lines);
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
    if (proc.measLen > KP_MAX_LENGTH) {
        return L"meas.proc.measLen=" + std::to_wstring(proc.measLen);
    }
    if (proc.measCnt > KP_MAX_MEAS_COUNT) {
        return L"meas.proc.measCnt=" + std::to_wstring(proc.measCnt);
    }
    if (s.meas.board.fsc < KP_MIN_FSC || s.meas.board.fsc > KP_MAX_FSC) {
        return L"meas.board.fsc=" + std::to_wstring(s.meas.board.fsc);
    }
    return {};
}

bool KpParseSettingsText(const std::string& text, KpMeasSettings& settings, std::wstring* error)
{
    KpMeasSettings parsed = settings;
    parsed.stamp = KpNextStamp();
    const KeyMap map = MakeKeyMap(SplitTokens(platform::Utf8ToWide(text), L","), L"=");
    KpRead(map, L"", parsed);
    // Where the report goes is the app's choice: a station must not pick the file the app
    // appends to (and empties).
    if (map.count(L"km7.exportCsv") != 0 || map.count(L"km7.csvPath") != 0) {
        appLog.WriteFormatted(0, L"KpParseSettingsText: km7.exportCsv and km7.csvPath of the station are ignored");
        parsed.km7.exportCsv = settings.km7.exportCsv;
        parsed.km7.csvPath = settings.km7.csvPath;
    }
    const std::wstring beyond = KpCheckLimits(parsed);
    if (!beyond.empty()) {
        appLog.WriteFormatted(0, L"KpParseSettingsText: %s is beyond the limits, settings kept", beyond.c_str());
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
    const std::size_t end = packet.find(';', colon + 1);
    return packet.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
}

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
    for (int list : {KP_LIST_RMS, KP_LIST_FREQUENCY}) {
        const std::vector<double>& values = readings.lists[static_cast<std::size_t>(list)];
        text += std::to_string(values.size());
        text += ' ';
        for (double v : values) {
            text += platform::WideToUtf8(FormatReal(v));
            text += ' ';
        }
    }
    return text;
}
