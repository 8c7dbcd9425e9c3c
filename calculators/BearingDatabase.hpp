#pragma once

#include "settings/ChannelGroupSettings.hpp"
#include "utils/Thread.hpp"

#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The catalogue of rolling bearings ("bdx01.km7") that the bearing page and the bearing search
// read, the conversion of the text list "BearTable.csv" into it, and the process-wide reader
// that loads it once. Failures are codes 0 to 8 kept in the catalogue; nothing throws.
//
// Catalogue file, little-endian:
//   offset 0   4 bytes "BEAR"
//          4   u32 version 2
//          8   u32 header chunk length 8 (counts itself)
//          12  u32 record count N
//          16  N record chunks (BearingRecord) to the end of the file:
//              0 u32 length 80 + 2n, 4 i32 type, 8 u32 name bytes 2n, 12 UTF-16LE name,
//              12 + 2n f64[8] geometry and factors, 76 + 2n u32 flags
namespace k6120 {

enum BearingDatabaseCode : std::int32_t {
    BEARING_DB_UNKNOWN = 0,
    BEARING_DB_NOT_FOUND = 1,
    BEARING_DB_READ = 2,
    BEARING_DB_WRITE = 3,
    BEARING_DB_INVALID = 4,
    BEARING_DB_INCOMPATIBLE = 5,
    BEARING_DB_DAMAGED = 6,
    BEARING_DB_VERIFY = 7,
    BEARING_DB_VERIFY_READING = 8,
};

inline constexpr std::uint32_t BEARING_DB_VERSION = 2;

// The English text of a code for the conversion report (codes above 8 give that of 0).
const wchar_t* BearingDatabaseEnglishText(std::int32_t code);

// Case-insensitive order of names without a locale: UTF-16 code units compared after folding
// the upper-case letters of Latin (ASCII, Latin-1, Latin Extended-A), Greek and Cyrillic.
std::weak_ordering CompareBearingNames(std::u16string_view a, std::u16string_view b);

struct BearingDatabase {
    std::vector<BearingRecord> records;
    std::int32_t error = BEARING_DB_UNKNOWN;  // last failure; a success does not reset it
    std::uint32_t version = 0;

    // Replaces the records by the file's, sorted by name. On failure the error is set; a file
    // that cannot be opened keeps the records in memory, any later failure leaves them empty.
    bool Load(const std::wstring& path);
    // Writes the records in list order to a file beside the catalogue, reads it back and only
    // when it equals the list puts it in place with the crash-safe replace, so a failed write
    // or verification (3, 8) leaves the old catalogue as it was.
    bool Write(const std::wstring& path);
    // Checks that the source starts with a valid header and copies it over the catalogue
    // crash-safely. True means installed: only then may the caller delete the source.
    bool Install(const std::wstring& sourcePath, const std::wstring& cataloguePath);
    // The first record whose name equals `name` ignoring case, or null.
    const BearingRecord* FindByName(std::u16string_view name) const;
    const BearingRecord* FindByName(std::wstring_view name) const;

    void Sort();
};

// Parses one line of the text list into a record; false when the line is broken (a field is
// missing or the name is not quoted).
bool ParseBearingLine(const std::wstring& line, BearingRecord& record);
// The lines of a decoded text list as a 1023-character line buffer reads them: each ends after
// its line feed, a longer line comes in pieces of 1022 characters.
std::vector<std::wstring> SplitBearingTextLines(std::wstring_view text);

class BearDtbReader : public Thread {
public:
    // An empty path means the catalogue of the program paths, taken at the first GetDatabase.
    explicit BearDtbReader(std::wstring cataloguePath = {});
    ~BearDtbReader() override;

    // The catalogue, loaded at the first call and kept, also when the load failed: callers
    // check its error before they use the records.
    BearingDatabase& GetDatabase();

    // Converts the text list into the catalogue file; `message` receives the report.
    static bool ImportText(const std::wstring& textPath, const std::wstring& cataloguePath, std::wstring& message);

protected:
    void Run() override {}

private:
    std::mutex m_lock;
    std::wstring m_path;
    std::unique_ptr<BearingDatabase> m_database;
};

// The process-wide reader.
BearDtbReader& GetBearDtbReader();
// Test-only: drops the process-wide catalogue so the next GetDatabase loads again.
void ResetBearDtbReaderForTest();

}  // namespace k6120
