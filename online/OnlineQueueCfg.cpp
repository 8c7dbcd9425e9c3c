/*
 * Loads the queue's settings and the per-regulator settings from profile files and answers
 * look-ups by regulator id. SetDefaults starts from built-in values and lays the file's "Queue"
 * and "Regulator" sections over them. loadIds then takes section names as comma-separated id lists
 * and gives each section a copy of those defaults with its own keys on top. Call SetDefaults
 * first: entries copy the defaults when loaded and do not follow later changes. The Read helpers
 * change a field only when the file gives a usable value, which is what makes this layering work.
 */
#include "online/OnlineQueueCfg.hpp"

#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"
#include "utils/ProfileTable.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/TextHelpers.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A regulators file is a short list of sections; anything larger is not one.
constexpr std::uintmax_t MAX_REGULATORS_FILE_BYTES = 16U * 1024U * 1024U;
// The line reader takes at most this many characters at a time (the line end counts as one).
constexpr std::size_t LINE_CHUNK_CHARS = 1023;

// One instance shared through GetOnlineQueueCfg. Its methods take no lock, so loading must not
// overlap with look-ups from other threads.
OnlineQueueCfg g_onlineQueueCfg;

std::wstring ReadText(const ProfileTable& file, const std::wstring& section, const std::wstring& key)
{
    return file.Read(section, key, L"");
}

// The integer at the start of the key's text when it lies within [low, high].
std::optional<std::int64_t> ReadInteger(const ProfileTable& file, const std::wstring& section, const std::wstring& key,
                                        std::int64_t low, std::int64_t high)
{
    // Read as 64-bit first, so a value too large for the target field is seen and refused instead
    // of being cut to fit.
    const std::wstring text = ReadText(file, section, key);
    bool outOfRange = false;
    const std::optional<std::int64_t> value = platform::ParseInt64Prefix(std::wstring_view(text), nullptr, &outOfRange);
    if (!value || outOfRange || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// Only 0 and 1 count: with "2" or "-1" the flag keeps the value it came in with.
void ReadFlag(const ProfileTable& file, const std::wstring& section, const std::wstring& key, bool& field)
{
    if (const auto value = ReadInteger(file, section, key, 0, 1)) {
        field = *value == 1;
    }
}

// Text such as "-1" or "4294967296" lies outside the range and leaves the field alone, so nothing
// wraps to another value.
void ReadU32(const ProfileTable& file, const std::wstring& section, const std::wstring& key, std::uint32_t& field)
{
    if (const auto value = ReadInteger(file, section, key, 0, std::numeric_limits<std::uint32_t>::max())) {
        field = static_cast<std::uint32_t>(*value);
    }
}

void ReadI32(const ProfileTable& file, const std::wstring& section, const std::wstring& key, std::int32_t& field)
{
    if (const auto value = ReadInteger(file, section, key, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max())) {
        field = static_cast<std::int32_t>(*value);
    }
}

void ReadI64(const ProfileTable& file, const std::wstring& section, const std::wstring& key, std::int64_t& field)
{
    // The range is that of the type itself, so here only the parser's out-of-range signal can
    // refuse a number.
    if (const auto value = ReadInteger(file, section, key, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max())) {
        field = *value;
    }
}

void ReadReal(const ProfileTable& file, const std::wstring& section, const std::wstring& key, double& field)
{
    const std::wstring text = ReadText(file, section, key);
    const std::optional<double> value = platform::ParseDoublePrefix(std::wstring_view(text));
    // Infinities and NaN are refused, because comparisons and sums made with them later would give
    // no useful result.
    if (value && std::isfinite(*value)) {
        field = *value;
    }
}

void ReadString(const ProfileTable& file, const std::wstring& section, const std::wstring& key, std::wstring& field)
{
    // The present value is handed in as the fallback, so a missing key leaves the field as it was.
    field = file.Read(section, key, field);
}

// The lines of the text as a reader of at most LINE_CHUNK_CHARS characters at a time sees them:
// a longer line comes as several pieces. Each piece is trimmed; empty ones are left out.
std::vector<std::wstring> ReaderLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        // The line end belongs to the line, so lineEnd is always beyond start and the outer loop
        // moves on even over an empty line.
        const std::size_t lineEnd = end == std::wstring::npos ? text.size() : end + 1;
        // A line of 2000 characters and its line end, 2001 in all, gives pieces of 1023 and 978. A
        // section name cut by such a border is not recognised, since neither piece has both
        // brackets.
        for (std::size_t piece = start; piece < lineEnd; piece += LINE_CHUNK_CHARS) {
            const std::size_t count = std::min(LINE_CHUNK_CHARS, lineEnd - piece);
            std::wstring trimmed = utils::Trimmed(std::wstring_view(text).substr(piece, count));
            if (!trimmed.empty()) {
                lines.push_back(std::move(trimmed));
            }
        }
        start = lineEnd;
    }
    return lines;
}

}  // namespace

void OnlineQueueCfg::SetDefaults(const std::wstring& file)
{
    // Everything goes back to the built-in values first, so nothing from an earlier file survives
    // where the new one lacks a key. The entries are left as they are.
    defaults = RegulatorSettings{};
    useQueue = DEFAULT_USE_QUEUE;
    optimalPacket = DEFAULT_OPTIMAL_PACKET;
    memoryPackets = DEFAULT_MEMORY_PACKETS;
    filePackets = DEFAULT_FILE_PACKETS;
    reportingInterval = DEFAULT_REPORTING_INTERVAL;
    // Both sections from one reading of the file.
    const ProfileTable table(file);
    ReadQueueSection(table);
    ReadRegulatorSection(table, L"Regulator", defaults);
}

void OnlineQueueCfg::ReadQueueSection(const ProfileTable& file)
{
    const std::wstring section = L"Queue";
    // Read as a number, not through ReadFlag, so values other than 0 and 1 are kept too.
    ReadI32(file, section, L"use queue", useQueue);
    ReadU32(file, section, L"optimal packet", optimalPacket);
    ReadU32(file, section, L"memory packets", memoryPackets);
    ReadU32(file, section, L"file packets", filePackets);
    ReadU32(file, section, L"reporting interval [sec]", reportingInterval);
}

// The settings must come in filled, with built-in values or a copy of the defaults, because keys
// that are absent or unusable leave their fields untouched.
void OnlineQueueCfg::ReadRegulatorSection(const ProfileTable& file, const std::wstring& section,
                                          RegulatorSettings& settings)
{
    ReadFlag(file, section, L"all readings", settings.allReadings);
    ReadFlag(file, section, L"check heads", settings.checkHeads);
    ReadU32(file, section, L"short dynamic max samples", settings.shortDynamicMaxSamples);
    ReadI64(file, section, L"statics interval save", settings.staticsIntervalSave);
    ReadI64(file, section, L"short dynamics interval save", settings.shortDynamicsIntervalSave);
    ReadI64(file, section, L"long dynamics interval save", settings.longDynamicsIntervalSave);
    ReadFlag(file, section, L"adaptive", settings.adaptive);
    ReadI64(file, section, L"interval check changes", settings.intervalCheckChanges);
    ReadI64(file, section, L"interval check runups", settings.intervalCheckRunups);
    ReadString(file, section, L"min", settings.min);
    ReadString(file, section, L"rel", settings.rel);
    ReadString(file, section, L"abs", settings.abs);
    ReadU32(file, section, L"n max abs", settings.nMaxAbs);
    ReadReal(file, section, L"n max rel", settings.nMaxRel);
    ReadReal(file, section, L"n min rel", settings.nMinRel);
    ReadReal(file, section, L"signs rel", settings.signsRel);
    ReadU32(file, section, L"runups max", settings.runupsMax);
    ReadU32(file, section, L"runups min", settings.runupsMin);
    ReadI32(file, section, L"log", settings.log);
    ReadI32(file, section, L"log lines", settings.logLines);
    ReadI32(file, section, L"param", settings.param);
    ReadI32(file, section, L"summary interval [sec]", settings.summaryInterval);
    ReadU32(file, section, L"delay after min [sec]", settings.delayAfterMin);
    // The spelling of the key is part of the file format: changing it here would make the key in
    // existing files go unread.
    ReadFlag(file, section, L"always save first after condtion", settings.alwaysSaveFirst);
    ReadI64(file, section, L"min interval [sec]", settings.minInterval);
}

// Takes the text between the first "[" and the next "]", wherever they stand in the line: "[7,12]
// north" gives "7,12". Without both brackets, or with nothing between them, it returns false and
// leaves the name unchanged.
bool OnlineQueueCfg::ParseSectionLine(std::wstring_view line, std::wstring& name)
{
    const std::size_t open = line.find(L'[');
    if (open == std::wstring_view::npos) {
        return false;
    }
    const std::size_t close = line.find(L']', open + 1);
    if (close == std::wstring_view::npos || close == open + 1) {
        return false;
    }
    name.assign(line.substr(open + 1, close - open - 1));
    return true;
}

// Splits at commas and skips empty pieces: "7,,12x,abc" gives 7, 12 and 0. A name of commas alone
// gives an empty list, and its entry then matches no id.
std::vector<std::uint32_t> OnlineQueueCfg::ParseIdList(std::wstring_view sectionName)
{
    std::vector<std::uint32_t> ids;
    std::size_t start = 0;
    while (start <= sectionName.size()) {
        std::size_t comma = sectionName.find(L',', start);
        if (comma == std::wstring_view::npos) {
            comma = sectionName.size();
        }
        const std::wstring_view piece = sectionName.substr(start, comma - start);
        if (!piece.empty()) {
            // Digits from the start of the piece; a piece without them is id 0. Too many digits
            // stay at the largest id rather than wrapping onto another cell's.
            std::uint64_t id = 0;
            for (const wchar_t c : piece) {
                if (c < L'0' || c > L'9') {
                    break;
                }
                // The sum is made in 64 bits and capped after each digit, so it cannot overflow
                // however long the piece is: "5000000000" ends as 4294967295.
                id = std::min<std::uint64_t>(id * 10 + static_cast<std::uint64_t>(c - L'0'),
                                             std::numeric_limits<std::uint32_t>::max());
            }
            ids.push_back(static_cast<std::uint32_t>(id));
        }
        start = comma + 1;
    }
    return ids;
}

void OnlineQueueCfg::loadIds(const std::wstring& file)
{
    // Cleared before the file is read, so after a failed load every id gets the defaults, not the
    // settings of an earlier file.
    entries.clear();
    std::vector<std::uint8_t> bytes;
    const bool read = utils::ReadWholeFile(file, bytes, MAX_REGULATORS_FILE_BYTES);
    // Fetched straight after the read, before decoding or logging can overwrite it. It counts only
    // if the read failed; a file that was read but gave no text is logged with code 0.
    const int error = platform::LastErrno();
    const std::wstring text = read ? platform::DecodeTextFile(bytes) : std::wstring();
    if (!read || text.empty()) {
        appLog.WriteFormatted(0, L"OnlineQueueCfg::loadIds: file %s not opened (%s)", file,
                              platform::ErrnoText(read ? 0 : error));
        return;
    }
    appLog.WriteFormatted(0, L"OnlineQueueCfg::loadIds: file %s opened", file);
    // Every section's keys come from this one reading of the file.
    const ProfileTable table = ProfileTable::FromText(text);
    for (const std::wstring& line : ReaderLines(text)) {
        std::wstring name;
        // Key lines normally fail this test and are passed over; their values are looked up in the
        // table by section name.
        if (!ParseSectionLine(line, name)) {
            continue;
        }
        IdEntry entry;
        entry.ids = ParseIdList(name);
        for (const std::uint32_t id : entry.ids) {
            appLog.WriteFormatted(0, L"OnlineQueueCfg::loadIds: id %d found in section %s", id, name);
        }
        entry.settings = defaults;
        // The whole name, commas included, is the section's key in the table: "[7,12]" is looked
        // up as "7,12", not once for each id.
        ReadRegulatorSection(table, name, entry.settings);
        entries.push_back(std::move(entry));
    }
}

// Searches in file order, so an id listed in two sections gets the settings of the first. The
// result refers into this object: loadIds clears the entries, so a caller must not hold the
// reference across a reload.
const RegulatorSettings& OnlineQueueCfg::GetRegulatorCfg(std::uint32_t id) const
{
    for (const IdEntry& entry : entries) {
        for (const std::uint32_t listed : entry.ids) {
            if (listed == id) {
                return entry.settings;
            }
        }
    }
    return defaults;
}

OnlineQueueCfg& GetOnlineQueueCfg() { return g_onlineQueueCfg; }

// Assigns over the same object, so references from GetOnlineQueueCfg stay valid, while those to an
// entry's settings do not.
void ResetOnlineQueueCfgForTest() { g_onlineQueueCfg = OnlineQueueCfg{}; }

std::wstring GetSafeRegulatorsCfgPath(const std::wstring& projectName)
{
    // The project name is converted before the path is built, so the conversion touches the name
    // alone and not the rest of the path.
    return GetRegulatorsCfgPath(MakeSafeFileName(projectName));
}
