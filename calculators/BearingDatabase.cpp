/*
 * Reads, writes and searches a binary catalogue of bearing records, and builds one from a text
 * list. Load parses the whole file from memory and sorts the records by name without regard to
 * case; Write stores them under a temporary name, loads that file again for comparison and only
 * then replaces the catalogue. ImportText chains these steps: decode the text, split it into
 * lines, parse each line into a record, sort, write, load. BearDtbReader also keeps one database
 * that is loaded on first use under its lock, and GetBearDtbReader hands out a shared reader.
 * Failures travel as BEARING_DB codes, which ErrorLine turns into text.
 */
#include "calculators/BearingDatabase.hpp"

#include "jobs/CsvFieldReader.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace k6120 {

namespace {

constexpr char MAGIC[4] = {'B', 'E', 'A', 'R'};
constexpr std::uint32_t HEADER_CHUNK_LENGTH = 8;
// Load uses this only to limit how much it reserves; it does not reject a record by its size.
constexpr std::int64_t MIN_RECORD_SIZE = 80;
// Far beyond any catalogue (a record takes at most about 200 bytes); a larger file is refused
// before it is read into memory.
constexpr std::int64_t MAX_CATALOGUE_BYTES = std::int64_t{256} << 20;
// The text list is a table of bearings; a file past this size is not one.
constexpr std::uintmax_t MAX_TEXT_LIST_BYTES = 256u << 20;
// The line buffer of the text list: 1023 characters with the terminator.
constexpr std::size_t TEXT_LINE_PIECE = 1022;
// The quoted name field keeps at most 511 characters.
constexpr std::size_t NAME_FIELD_CAPACITY = 512;
// The written catalogue waits under this suffix until it has been read back.
constexpr std::wstring_view WRITE_SUFFIX = L".new";

// Folds one UTF-16 unit to lower case for basic Latin, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters. Other units come back unchanged, so they match only themselves. The result
// does not depend on a locale, which keeps the catalogue order the same on every machine.
char16_t FoldUnit(char16_t c)
{
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    // 0xD7 is the multiplication sign in the middle of the capital letters and has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return static_cast<char16_t>(c + 32);
    }
    // Latin Extended-A pairs: upper case on the even code point, then on the odd one from U+0139.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // Setting the lowest bit turns 0x100 into 0x101 and leaves 0x101 as it is.
        return static_cast<char16_t>(c | 1);
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // Here the odd unit is the capital: 0x139 becomes 0x13A, and 0x13A stays.
        return (c & 1) != 0 ? static_cast<char16_t>(c + 1) : c;
    }
    // The lower case of this capital lies back in Latin-1, outside the pair pattern.
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
        return static_cast<char16_t>(c + 32);
    }
    if (c >= 0x410 && c <= 0x42F) {
        return static_cast<char16_t>(c + 32);
    }
    if (c >= 0x400 && c <= 0x40F) {
        // These capitals have their small letters 80 places on: 0x401 becomes 0x451.
        return static_cast<char16_t>(c + 80);
    }
    return c;
}

// Checks the magic before the version, so a foreign file is reported as invalid and a catalogue of
// another version as incompatible; a file too short for either is a read error. On success the
// stream stands right behind these eight bytes, where Load expects the header chunk. version is
// set only on success.
bool ReadHeaderStart(Stream& file, std::int32_t& error, std::uint32_t& version)
{
    char magic[4];
    if (!file.Read(magic, 4)) {
        error = BEARING_DB_READ;
        return false;
    }
    if (std::memcmp(magic, MAGIC, 4) != 0) {
        error = BEARING_DB_INVALID;
        return false;
    }
    std::uint32_t stored = 0;
    if (!file.Read(&stored, 4)) {
        error = BEARING_DB_READ;
        return false;
    }
    if (stored != BEARING_DB_VERSION) {
        error = BEARING_DB_INCOMPATIBLE;
        return false;
    }
    version = stored;
    return true;
}

std::filesystem::path NarrowPath(const std::wstring& path) { return std::filesystem::path(platform::WideToUtf8(path)); }

void RemoveFile(const std::wstring& path)
{
    // With an error code the call does not throw for a file system error, so a file that is
    // missing or cannot be removed does not disturb the caller.
    std::error_code ec;
    std::filesystem::remove(NarrowPath(path), ec);
}

std::wstring ErrorLine(std::int32_t code)
{
    return platform::FormatWide(L"Bearing database error (%d): %s\n", code, BearingDatabaseEnglishText(code));
}

// Writes what Load expects, in the same order: magic, version, a chunk with the record count, then
// the records without a gap. A change here needs the same change in Load.
bool WriteCatalogue(Stream& file, const std::vector<BearingRecord>& records)
{
    const auto count = static_cast<std::uint32_t>(records.size());
    StreamChunkWriter header;
    if (!file.Write(MAGIC, 4) || !file.Write(&BEARING_DB_VERSION, 4) || !header.Begin(file, HEADER_CHUNK_LENGTH) ||
        !header.WriteValue(count) || !header.End()) {
        return false;
    }
    for (const BearingRecord& record : records) {
        if (!record.Write(file)) {
            return false;
        }
    }
    return true;
}

// Compares position by position, so the same records in another order count as different.
bool EqualRecordLists(const std::vector<BearingRecord>& a, const std::vector<BearingRecord>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].Compare(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

const wchar_t* BearingDatabaseEnglishText(std::int32_t code)
{
    static constexpr const wchar_t* TEXTS[] = {
        L"Unknown error in bearing database", L"Bearing database could not be found",
        L"Could not read from bearing database", L"Could not write to bearing database",
        L"Unvalid bearing database file", L"Uncompatible bearing database file",
        L"Damaged bearing database file", L"Verification error", L"Verification error (reading)",
    };
    // The code is the index into the table, so the texts must stay in the order of the codes; a
    // code outside it gets the first text.
    return code >= 0 && code <= BEARING_DB_VERIFY_READING ? TEXTS[code] : TEXTS[0];
}

// Compares folded units, and the length decides only when one name begins with the other: "nu205"
// comes before "NU2050", and "6205" before "621" because 0 is below 1 at the third place. Names
// that differ only in case are equivalent, not identical.
std::weak_ordering CompareBearingNames(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t ca = FoldUnit(a[i]);
        const char16_t cb = FoldUnit(b[i]);
        if (ca != cb) {
            return ca < cb ? std::weak_ordering::less : std::weak_ordering::greater;
        }
    }
    return a.size() <=> b.size();
}

// ---- BearingDatabase ----

void BearingDatabase::Sort()
{
    // Stable, so that a list in catalogue order keeps its order when the written file is read
    // back, also for names that differ only in case.
    std::stable_sort(records.begin(), records.end(), [](const BearingRecord& a, const BearingRecord& b) {
        return CompareBearingNames(a.name, b.name) < 0;
    });
}

// A file that cannot be opened leaves the present records alone; any later failure empties the
// list, so no partly read catalogue remains. error is written only on failure.
bool BearingDatabase::Load(const std::wstring& path)
{
    StreamFileBuffered file;
    if (!file.OpenRead(path)) {
        error = BEARING_DB_NOT_FOUND;
        return false;
    }
    records.clear();
    const auto fail = [this](std::int32_t code) {
        error = code;
        records.clear();
        return false;
    };
    // The whole file is parsed from memory: position queries on the file itself cost a system
    // call each, and a catalogue is a few megabytes.
    const std::int64_t fileSize = file.Size();
    // The upper limit also keeps the size within the 32 bits that the read and the memory stream
    // take.
    if (fileSize < 0 || fileSize > MAX_CATALOGUE_BYTES) {
        return fail(BEARING_DB_READ);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fileSize));
    if (!bytes.empty() && !file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        return fail(BEARING_DB_READ);
    }
    file.Close();
    StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // ReadHeaderStart has already set the error code, so only the records need clearing here.
    if (!ReadHeaderStart(stream, error, version)) {
        records.clear();
        return false;
    }
    std::uint32_t count = 0;
    StreamChunkReader header;
    if (!header.Begin(stream) || !header.ReadValue(count) || !header.End()) {
        return fail(BEARING_DB_READ);
    }
    const std::int64_t size = fileSize;
    std::int64_t position = stream.Position();
    if (position < 0) {
        return fail(BEARING_DB_READ);
    }
    // The stored count only sizes the list as far as the file can hold records.
    const std::int64_t fitting = std::max<std::int64_t>(0, size - position) / MIN_RECORD_SIZE;
    // With 800 bytes left at most 10 records are reserved, however large the stored count is.
    records.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, fitting)));
    // The end of the data ends the loop, not the stored count; surplus or missing records
    // therefore show up in the count check below.
    while (position < size) {
        BearingRecord record;
        if (!record.Read(stream)) {
            return fail(BEARING_DB_READ);
        }
        records.push_back(std::move(record));
        position = stream.Position();
        if (position < 0) {
            return fail(BEARING_DB_READ);
        }
    }
    if (position != size) {
        return fail(BEARING_DB_READ);
    }
    if (records.size() != count) {
        return fail(BEARING_DB_DAMAGED);
    }
    Sort();
    return true;
}

// The records must already be in the order that Sort gives: the file is loaded again for the
// check, Load sorts, and EqualRecordLists compares by position. Until the check has passed, the
// old catalogue at path is untouched.
bool BearingDatabase::Write(const std::wstring& path)
{
    const std::wstring written = path + std::wstring(WRITE_SUFFIX);
    {
        // The inner block ends the life of the file object before the written file is opened again
        // for the check.
        StreamFileBuffered file;
        if (!file.OpenWrite(written)) {
            error = BEARING_DB_NOT_FOUND;
            return false;
        }
        bool ok = WriteCatalogue(file, records);
        // Flush and Close stand left of the &&, so both run even when an earlier step has failed,
        // and a failure of either counts.
        ok = file.Flush() == 0 && ok;
        ok = file.Close() && ok;
        if (!ok) {
            RemoveFile(written);
            error = BEARING_DB_WRITE;
            return false;
        }
    }
    BearingDatabase check;
    if (!check.Load(written) || !EqualRecordLists(records, check.records)) {
        RemoveFile(written);
        error = BEARING_DB_VERIFY_READING;
        return false;
    }
    const int replaced = ReplaceFileSafe(written, path, nullptr);
    // Runs after success and failure alike, so no temporary file is left beside the catalogue.
    RemoveFile(written);
    if (replaced != 0) {
        appLog.WriteFormatted(0, L"BearingDatabase::Write: replacing %s failed (%d)", path, replaced);
        error = BEARING_DB_WRITE;
        return false;
    }
    return true;
}

// Copies a finished catalogue file into place after checking its magic and version. The records
// are not parsed, so damage among them shows at the next Load, and the list held by this object
// does not change.
bool BearingDatabase::Install(const std::wstring& sourcePath, const std::wstring& cataloguePath)
{
    {
        StreamFileBuffered file;
        if (!file.OpenRead(sourcePath)) {
            error = BEARING_DB_NOT_FOUND;
            return false;
        }
        // A local variable takes the version, so the one belonging to the loaded records stays.
        std::uint32_t storedVersion = 0;
        if (!ReadHeaderStart(file, error, storedVersion)) {
            return false;
        }
    }
    const int replaced = ReplaceFileSafe(sourcePath, cataloguePath, nullptr);
    if (replaced != 0) {
        appLog.WriteFormatted(0, L"BearingDatabase::Install: copying %s failed (%d)", sourcePath, replaced);
        error = BEARING_DB_WRITE;
        return false;
    }
    return true;
}

// Searches from the front and returns the first equivalent name, or null. The pointer leads into
// records and holds only until that list changes.
const BearingRecord* BearingDatabase::FindByName(std::u16string_view name) const
{
    for (const BearingRecord& record : records) {
        if (CompareBearingNames(record.name, name) == 0) {
            return &record;
        }
    }
    return nullptr;
}

const BearingRecord* BearingDatabase::FindByName(std::wstring_view name) const
{
    return FindByName(std::u16string_view(platform::WideToUtf16(name)));
}

// ---- text list ----

std::vector<std::wstring> SplitBearingTextLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t feed = text.find(L'\n', pos);
        const std::size_t lineEnd = feed == std::wstring_view::npos ? text.size() : feed + 1;
        // The feed stays at the end of its piece. A line of 1030 characters with its feed becomes
        // two pieces of 1022 and 8, and each is then parsed as a line of its own. A feed at the
        // very end of the text adds no empty piece.
        const std::size_t end = std::min(lineEnd, pos + TEXT_LINE_PIECE);
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// Takes the fields in fixed order: type, quoted name, the coefficients, flags. The record is reset
// first; after a false return it may hold some coefficients but no name, so the caller must not
// use it.
bool ParseBearingLine(const std::wstring& line, BearingRecord& record)
{
    record = BearingRecord();
    CsvFieldReader reader;
    reader.Reset(line);
    std::int32_t type = 0;
    std::wstring name;
    if (!reader.ReadInt(type) || !reader.ReadQuoted(name, NAME_FIELD_CAPACITY)) {
        return false;
    }
    // The name is stored without spaces: "NU 205" becomes "NU205". FindByName does not strip them,
    // so a search has to use the short form.
    std::erase(name, L' ');
    for (double& value : record.coefficients) {
        if (!reader.ReadNumber(value)) {
            return false;
        }
    }
    std::int32_t flags = 0;
    if (!reader.ReadInt(flags)) {
        return false;
    }
    record.kind = type;
    // A negative number wraps: -1 sets all 32 bits.
    record.extra = static_cast<std::uint32_t>(flags);
    record.SetName(platform::WideToUtf16(name));
    return true;
}

namespace {

// Reads and decodes the text list: a byte-order mark decides, else valid UTF-8, else the ANSI
// code page. Line ends are those of a file read in text mode (CR LF becomes LF).
std::int32_t ReadTextList(const std::wstring& path, std::wstring& text)
{
    {
        // Opening the file once beforehand tells a file that cannot be opened from one that fails
        // while being read.
        StreamFileBuffered probe;
        if (!probe.OpenRead(path)) {
            return BEARING_DB_NOT_FOUND;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_TEXT_LIST_BYTES)) {
        return BEARING_DB_READ;
    }
    const std::wstring decoded = platform::DecodeTextFile(bytes);
    text.clear();
    text.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (decoded[i] == L'\r' && i + 1 < decoded.size() && decoded[i + 1] == L'\n') {
            continue;
        }
        text.push_back(decoded[i]);
    }
    // This code means "no error" here, and ImportText tests for it.
    return BEARING_DB_UNKNOWN;
}

}  // namespace

// ---- BearDtbReader ----

BearDtbReader::BearDtbReader(std::wstring cataloguePath) : m_path(std::move(cataloguePath)) {}

BearDtbReader::~BearDtbReader() = default;

// The lock is held during the load, so threads that ask at the same time wait and get the same
// database. It is kept after a failed load as well, so the file is not tried again and the error
// code stays readable. The reference holds as long as the reader; using the database afterwards is
// not covered by the lock.
BearingDatabase& BearDtbReader::GetDatabase()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_database) {
        auto database = std::make_unique<BearingDatabase>();
        const std::wstring path = m_path.empty() ? GetPaths().bearingDatabase : m_path;
        if (!path.empty()) {
            // A replacement cut short by a crash leaves the old file under ".bck": it comes back.
            RecoverReplace(path);
        }
        if (!database->Load(path)) {
            appLog.WriteFormatted(0, L"BearDtbReader: loading %s failed (%d)", path, database->error);
        }
        m_database = std::move(database);
    }
    return *m_database;
}

// Works on a database of its own, so one that GetDatabase has already loaded keeps its old records
// after an import. message holds the error text on failure and the number of records on success.
bool BearDtbReader::ImportText(const std::wstring& textPath, const std::wstring& cataloguePath, std::wstring& message)
{
    message.clear();
    BearingDatabase database;
    std::wstring text;
    std::int32_t code = ReadTextList(textPath, text);
    std::wstring brokenLine;
    if (code == BEARING_DB_UNKNOWN) {
        for (const std::wstring& line : SplitBearingTextLines(text)) {
            BearingRecord record;
            if (!ParseBearingLine(line, record)) {
                // One broken line ends the import before anything is written, so the existing
                // catalogue stays.
                code = BEARING_DB_DAMAGED;
                brokenLine = line;
                break;
            }
            database.records.push_back(std::move(record));
        }
    }
    if (code != BEARING_DB_UNKNOWN) {
        message = L"Could not read database\n" + ErrorLine(code);
        if (code == BEARING_DB_DAMAGED) {
            message += platform::FormatWide(L"Broken line %d: %s\n", static_cast<int>(database.records.size() + 1),
                                            brokenLine);
        }
        return false;
    }
    // Has to come before Write, whose check compares against a sorted list.
    database.Sort();
    if (!database.Write(cataloguePath)) {
        message = L"Could not write database\n" + ErrorLine(database.error);
        return false;
    }
    database.records.clear();
    // Reads the catalogue under its final name, so the reported count comes from the file in
    // place.
    if (!database.Load(cataloguePath)) {
        message += ErrorLine(database.error);
        return false;
    }
    message = platform::FormatWide(L"Conversion succesful (%d items)\n", static_cast<int>(database.records.size()));
    return true;
}

namespace {

std::unique_ptr<BearDtbReader>& ReaderInstance()
{
    static std::unique_ptr<BearDtbReader> instance;
    return instance;
}

std::mutex& ReaderInstanceLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

// Makes the reader on first use; the catalogue itself is loaded later, by its GetDatabase. The
// lock covers only this creation.
BearDtbReader& GetBearDtbReader()
{
    std::lock_guard<std::mutex> guard(ReaderInstanceLock());
    auto& instance = ReaderInstance();
    if (!instance) {
        instance = std::make_unique<BearDtbReader>();
    }
    return *instance;
}

// Destroys the shared reader and its database, so references taken earlier must not be used any
// more; the next GetBearDtbReader makes a new one.
void ResetBearDtbReaderForTest()
{
    std::lock_guard<std::mutex> guard(ReaderInstanceLock());
    ReaderInstance().reset();
}

}  // namespace k6120
