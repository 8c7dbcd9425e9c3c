#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Text files of the universal file format: lines of at most 80 single-byte columns ending with
// CR LF, assembled field by field (I, E13.5 and A fields of the format's records). The stream's
// error code stops every later line; it is cleared when a new file is opened, so one failed file
// does not empty the files written after it.
namespace k6120 {

class UffWriter : public StreamFile {
public:
    static constexpr int LINE_WIDTH = 80;

    // Closes the previous file and creates or truncates `path`; the error code starts at 0.
    bool Open(const std::wstring& path);
    // Writes what was assembled so far, then closes. False when anything failed.
    bool Finish();

    // A new line: 80 blanks, column 0.
    void BeginLine();
    // Right-aligned integer of `width` columns.
    void Int(long long value, int width);
    // E13.5.
    void Real(double value);
    // Left-aligned text cut to or padded to `width` columns.
    void Text(std::string_view text, int width);
    // Text as it stands, without padding (the date record).
    void Raw(std::string_view text);
    // One blank column (the format's 1X).
    void Skip() { Text({}, 1); }
    // Ends the line: columns 0 to the current one, then CR LF.
    void EndLine();
    int Column() const { return m_column; }

    // The assembled text not yet written; written at Finish (or when it grows large).
    const std::string& Pending() const { return m_pending; }

private:
    void Put(std::string_view field);
    void FlushPending();

    char m_line[LINE_WIDTH] = {};
    int m_column = 0;
    std::string m_pending;
};

// ID line 1 of a measurement (record 1) for output `output` (1: the coherence of an FRF).
std::string UffIdLine(const DataCellTypeParam& settings, unsigned output);
// Record 3: day, month abbreviation, two-digit year, then the time ("07-Mar-24 14:05:09" for
// 7 March 2024) of the block's time stamp (FILETIME ticks, no time-zone conversion).
std::string UffDateText(std::uint64_t timeStamp);
// The specific data type of a record carrying `unit`; `response` for the "Out" record of an FRF.
int UffDataType(const Unit& unit, bool response);
// The unit's prefix letter and single-byte symbol (user units: their text); empty without unit.
std::string UffUnitText(const Unit& unit);

}  // namespace k6120
