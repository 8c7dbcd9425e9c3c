/*
 * Implements the unit record: a table id with a prefix, or a user unit that carries its own text
 * bytes and their code page. Most answers come from the table row that GetUnitInfo finds for the
 * id, while user units take their texts from the record. Every setter of user text ends in
 * StoreUserBytes, which keeps the field terminated. The chunk, raw record and JSON forms carry the
 * same id, prefix and user text; JSON alone leaves out the code page and always holds UTF-8. The
 * free functions at the end pick units by quantity, system or text.
 */
#include "units/Unit.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "units/TextEncodings.hpp"

#include <algorithm>
#include <cstring>

// The unit record: construction, questions, texts, lists and the stored and JSON forms.
namespace k6120 {

void Unit::StoreUserBytes(std::string_view bytes, bool utf8)
{
    // At most 19 bytes so that the text stays terminated; a UTF-8 text is cut before a
    // character that would not fit whole.
    const std::size_t limit = UNIT_USER_TEXT_SIZE - 1;
    const std::size_t n = utf8 ? Utf8CutLength(bytes, limit) : std::min(bytes.size(), limit);
    // Clearing the whole field first leaves no bytes of a longer earlier text behind the new one,
    // and supplies the terminator.
    m_text.fill('\0');
    std::copy_n(bytes.data(), n, m_text.data());
}

void Unit::SetUser(std::wstring_view text)
{
    m_id = UNIT_ID_USER;
    m_prefix = PREFIX_NONE;
    m_codePage = CODE_PAGE_ANSI;
    // If the text cannot be converted, the result is still a user unit, but with an empty text.
    const auto ansi = platform::WideToCodePage(text, platform::CP_ACP);
    StoreUserBytes(ansi ? std::string_view(*ansi) : std::string_view(), false);
}

void Unit::SetUserText(const char* text, int codePage)
{
    if (text == nullptr) {
        return;
    }
    m_id = UNIT_ID_USER;
    m_prefix = PREFIX_NONE;
    m_codePage = codePage;
    // The scan for the terminator stops after 1024 bytes; only the first 19 can be stored anyway.
    StoreUserBytes(std::string_view(text, ::strnlen(text, 1024)), codePage == CODE_PAGE_UTF8);
}

void Unit::SetUserText(const std::string& text, int codePage)
{
    m_id = UNIT_ID_USER;
    m_prefix = PREFIX_NONE;
    m_codePage = codePage;
    // The text ends at its first zero byte, as it would for GetUserBytes, so nothing hidden behind
    // that byte gets into the record.
    const std::string_view bytes(text.c_str(), ::strnlen(text.c_str(), text.size()));
    StoreUserBytes(bytes, codePage == CODE_PAGE_UTF8);
}

// The lowest id with the code wins. When no row has it, the result is the "none" unit and the
// given prefix is dropped.
Unit Unit::FromLegacyCode(int code, int prefix)
{
    for (int id = 0; id < UNIT_COUNT; ++id) {
        if (GetUnitInfo(id).legacyCode == code) {
            return Unit(id, prefix);
        }
    }
    return Unit();
}

int Unit::GetLegacyCode() const
{
    // A negative id becomes a large unsigned number, so one comparison rejects ids on both sides
    // of the table.
    return static_cast<unsigned>(m_id) < static_cast<unsigned>(UNIT_COUNT) ? GetUnitInfo(m_id).legacyCode : 0;
}

std::string_view Unit::GetUserBytes() const
{
    // A record read from a file may fill all 20 bytes: the text then ends with the field.
    return std::string_view(m_text.data(), ::strnlen(m_text.data(), m_text.size()));
}

bool Unit::operator==(const Unit& other) const
{
    // User units ignore the prefix, but the same bytes in two code pages are different units. A
    // user unit never equals a table unit.
    if (IsUser() || other.IsUser()) {
        return IsUser() && other.IsUser() && GetUserBytes() == other.GetUserBytes() &&
               m_codePage == other.m_codePage;
    }
    return m_id == other.m_id && m_prefix == other.m_prefix;
}

UnitQuantity Unit::GetQuantity() const { return static_cast<UnitQuantity>(GetUnitInfo(m_id).quantity); }

bool Unit::IsLengthOrVoltage() const
{
    const auto q = GetQuantity();
    return q == QUANTITY_LENGTH || q == QUANTITY_VOLTAGE;
}

bool Unit::BelongsToSystem(int system) const
{
    const int rowSystem = GetUnitInfo(m_id).system;
    return system == UNIT_SYSTEM_BOTH || rowSystem == UNIT_SYSTEM_BOTH || rowSystem == system;
}

std::wstring Unit::ToText() const
{
    if (IsUser()) {
        const auto bytes = GetUserBytes();
        // The page goes to the platform as stored, not through MultiByteToCString, which would
        // take page 0 for UTF-8 instead of ANSI.
        if (auto wide = platform::CodePageToWide(bytes, m_codePage)) {
            return *wide;
        }
        if (auto wide = platform::CodePageToWide(bytes, platform::CP_ACP)) {
            return *wide;
        }
        return {};
    }
    std::wstring text(GetPrefixSymbol(m_prefix));
    text += GetUnitInfo(m_id).symbol;
    return text;
}

std::string Unit::ToAnsiText() const
{
    if (IsUser()) {
        // User bytes are returned as stored, without conversion, so they are in the unit's own
        // code page and may be UTF-8.
        return std::string(GetUserBytes());
    }
    std::string text;
    if (m_prefix != PREFIX_NONE) {
        text.push_back(GetPrefixLetter(m_prefix));
    }
    text += GetUnitInfo(m_id).ascii;
    return text;
}

bool Unit::Write(Stream& stream) const
{
    // The order of the fields is the stored format and must match Read. The && chain stops at the
    // first write that fails.
    StreamChunkWriter chunk;
    return chunk.Begin(stream, UNIT_RECORD_SIZE) && chunk.WriteValue(m_id) && chunk.WriteValue(m_prefix) &&
           chunk.WriteRaw(m_text.data(), static_cast<std::uint32_t>(m_text.size())) && chunk.WriteValue(m_codePage) &&
           chunk.End();
}

// A chunk cut short by the end of the stream is a damaged chunk, whatever field it stopped in.
bool FailChunkRead(Stream& stream)
{
    // Only the end-of-file error is replaced; other stream errors stay as they are. The constant
    // false lets callers return this call directly.
    if (stream.error == FileErrorCode::Eof) {
        stream.error = FileErrorCode::StructSizeError;
    }
    return false;
}

// Fields past a short chunk keep their defaults; a longer chunk's extra bytes are skipped.
bool Unit::Read(Stream& stream)
{
    *this = Unit();
    StreamChunkReader chunk;
    if (!chunk.Begin(stream) || !chunk.ReadValue(m_id) || !chunk.ReadValue(m_prefix)) {
        return FailChunkRead(stream);
    }
    // The text is read one character at a time so that a chunk may end inside it. On failure the
    // fields read so far remain in the unit.
    for (char& c : m_text) {
        if (!chunk.ReadValue(c)) {
            return FailChunkRead(stream);
        }
    }
    return (chunk.ReadValue(m_codePage) && chunk.End()) || FailChunkRead(stream);
}

std::array<std::uint8_t, UNIT_RECORD_SIZE> Unit::ToRecordBytes() const
{
    std::array<std::uint8_t, UNIT_RECORD_SIZE> bytes{};
    // Writes the low byte first whatever the byte order of the machine: the size 36 becomes 24 00
    // 00 00 in hexadecimal.
    const auto put = [&bytes](std::size_t at, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[at + k] = static_cast<std::uint8_t>(u >> (8 * k));
        }
    };
    put(0, m_size);
    put(4, m_id);
    put(8, m_prefix);
    std::memcpy(bytes.data() + 12, m_text.data(), m_text.size());
    put(32, m_codePage);
    return bytes;
}

Unit Unit::FromRecordBytes(std::span<const std::uint8_t, UNIT_RECORD_SIZE> bytes)
{
    const auto get = [&bytes](std::size_t at) {
        std::uint32_t u = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            u |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
        }
        return static_cast<std::int32_t>(u);
    };
    // Fields are taken over unchecked, the size included, so GetSize returns what the record held.
    // Ids outside the table are dealt with later, by GetUnitInfo.
    Unit unit;
    unit.m_size = get(0);
    unit.m_id = get(4);
    unit.m_prefix = get(8);
    std::memcpy(unit.m_text.data(), bytes.data() + 12, unit.m_text.size());
    unit.m_codePage = get(32);
    return unit;
}

void Unit::WriteJson(Json::Value& value) const
{
    value["id"] = m_id;
    value["prefix"] = m_prefix;
    std::string user(GetUserBytes());
    // UTF-8 text is written as it is; other pages go through wide text, and a failed conversion
    // gives an empty string.
    if (m_codePage != CODE_PAGE_UTF8 && !user.empty()) {
        const auto wide = platform::CodePageToWide(user, m_codePage);
        user = wide ? platform::WideToUtf8(*wide) : std::string();
    }
    value["user"] = user;
}

bool Unit::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return false;
    }
    const Json::Value& id = value["id"];
    // A missing member, a wrong type or a number that does not fit an int leaves the field at its
    // present value, so the caller's unit supplies the defaults.
    if (id.isIntegral() && id.isInt()) {
        m_id = id.asInt();
    }
    const Json::Value& prefix = value["prefix"];
    if (prefix.isIntegral() && prefix.isInt()) {
        m_prefix = prefix.asInt();
    }
    const Json::Value& user = value["user"];
    if (user.isString()) {
        const std::string text = user.asString();
        StoreUserBytes(std::string_view(text.c_str(), ::strnlen(text.c_str(), text.size())), true);
        // WriteJson has turned the text into UTF-8, so an ANSI user unit comes back with a
        // different code page and no longer compares equal to the original.
        m_codePage = CODE_PAGE_UTF8;
    }
    return true;
}

bool SystemsMatch(int a, int b) { return a == UNIT_SYSTEM_BOTH || b == UNIT_SYSTEM_BOTH || a == b; }

bool UnitIdBelongsToSystem(int id, int system)
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(UNIT_COUNT)) {
        return false;
    }
    const int rowSystem = GetUnitInfo(id).system;
    return system == UNIT_SYSTEM_BOTH || rowSystem == UNIT_SYSTEM_BOTH || rowSystem == system;
}

void ListUnits(int quantity, int system, std::vector<Unit>& units)
{
    for (const int id : GetUnitListOrder()) {
        const UnitInfo& row = GetUnitInfo(id);
        if (row.quantity != quantity || !UnitIdBelongsToSystem(id, system)) {
            continue;
        }
        // A row without offered prefixes is listed once, unprefixed. A row with the letters "mk"
        // gives two units, m first. Units are appended, so earlier contents of the vector stay.
        if (row.prefixes == nullptr || row.prefixes[0] == '\0') {
            units.emplace_back(id, PREFIX_NONE);
            continue;
        }
        for (const char* letter = row.prefixes; *letter != '\0'; ++letter) {
            units.emplace_back(id, GetPrefixIndex(*letter));
        }
    }
}

void FilterUnitsBySystem(const std::vector<Unit>& units, int system, std::vector<Unit>& out)
{
    for (const Unit& unit : units) {
        // The first test matters for ids outside the table: UnitIdBelongsToSystem rejects them for
        // every system, yet a request for both systems keeps them.
        if (system == UNIT_SYSTEM_BOTH || UnitIdBelongsToSystem(unit.GetId(), system)) {
            out.push_back(unit);
        }
    }
}

Unit FindUnitByText(std::wstring_view text, const Unit* units, std::size_t count)
{
    for (std::size_t i = 0; units != nullptr && i < count; ++i) {
        if (units[i].ToText() == text) {
            return units[i];
        }
    }
    // With no match, or a null list, the text itself becomes the unit, cut to 19 bytes of UTF-8,
    // so a long text may not come back whole.
    Unit user;
    user.SetUserText(platform::WideToUtf8(text), CODE_PAGE_UTF8);
    return user;
}

// Only Hz and RPM are recognised; other ids, CPM and CPS included, give UNIT_NONE.
Unit GetFrequencyUnitConstant(int id)
{
    if (id == UNIT_ID_HZ) {
        return UNIT_HZ;
    }
    if (id == UNIT_ID_RPM) {
        return UNIT_RPM;
    }
    return UNIT_NONE;
}

}  // namespace k6120
