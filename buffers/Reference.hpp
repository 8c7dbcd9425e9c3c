#pragma once

#include "buffers/BlockHeader.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// References: a stored reading of a point kept to compare new readings against, a spectrum for
// the spectrum kind and a single value for the other kinds that keep one. They come from the
// project's "references" file (an index over many points; spectra as floats) or from the point's
// own "Ref_%05d.bin" (spectra as doubles). A buffer owns at most one reference.
//
// Reference record, little-endian, no gaps:
//   offset  width            field
//   0       131              BlockHeader: time stamp and start time of the reading, speed,
//                            line count n (53), settings follow (29), channel 1/2 follow (30, 31)
//   131     settings block   DataCellTypeParam, only when byte 29 is non-zero
//   ...     channel blocks   SensorSettings (AC kinds) or DcSensorSettings (DC kinds) for each
//                            channel byte that is set; skipped by readers
//   ...     data             value: 1 double; spectrum: n doubles ("Ref_") or n floats ("references")
namespace k6120 {

class Reference {
public:
    virtual ~Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    virtual void Clear() = 0;

    BlockHeader& GetHeader() { return m_header; }
    const BlockHeader& GetHeader() const { return m_header; }
    DataCellTypeParam& GetSettings() { return m_settings; }
    const DataCellTypeParam& GetSettings() const { return m_settings; }

protected:
    Reference() = default;

    // Header, settings (read, or copied from the buffer's settings) and the skipped channel
    // records; false when any of them is missing or short.
    bool ReadRecordStart(Stream& stream, const DataCellTypeParam* bufferSettings);
    // Header (settings follow, no channel records) and the settings block.
    bool WriteRecordStart(Stream& stream) const;

    BlockHeader m_header;
    DataCellTypeParam m_settings;
};

class ReferenceValue final : public Reference {
public:
    ReferenceValue() = default;

    void Clear() override {}
    bool Read(Stream& stream, const DataCellTypeParam* bufferSettings);
    bool Write(Stream& stream) const;

    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }

private:
    double m_value = 0.0;
};

class ReferenceSpectrum final : public Reference {
public:
    ReferenceSpectrum() = default;

    // Drops the values (none afterwards).
    void Clear() override;
    // n doubles (the point's own file).
    bool Read(Stream& stream, const DataCellTypeParam* bufferSettings);
    // n floats (the project's file).
    bool ReadPacked(Stream& stream, const DataCellTypeParam* bufferSettings);
    bool Write(Stream& stream) const;
    bool WritePacked(Stream& stream) const;

    // The header's line count follows the values.
    void SetValues(std::vector<double> values);
    bool HasValues() const { return m_hasValues; }
    const std::vector<double>& GetValues() const { return m_values; }

private:
    bool ReadData(Stream& stream, bool packed, const DataCellTypeParam* bufferSettings);
    bool WriteData(Stream& stream, bool packed) const;

    std::vector<double> m_values;
    bool m_hasValues = false;
};

// The reference of a buffer read from a stream: a spectrum for the spectrum kind, a value for the
// other kinds; floats form (`packed`) from the project's file. Null when the read fails.
std::unique_ptr<Reference> ReadReference(Stream& stream, bool spectrum, bool packed,
                                         const DataCellTypeParam* bufferSettings);

// "Ref_%05d.bin" of a point (at least five digits).
std::wstring ReferenceFileName(std::uint32_t pointId);

// The project's "references" file:
//   offset 0            u64 offset of the index
//   offset 8            reference records (floats form)
//   index offset .. end entries of 12 bytes: u32 point identifier, u64 record offset
// A later entry for the same point replaces an earlier one.
class ReferenceIndex {
public:
    ReferenceIndex() = default;
    ReferenceIndex(const ReferenceIndex&) = delete;
    ReferenceIndex& operator=(const ReferenceIndex&) = delete;

    // True when the file was opened and its whole index read; a damaged index leaves the map
    // empty. The file stays open for Find.
    bool Open(const std::wstring& path);
    void Close();
    bool IsOpen();
    // The stream positioned at the point's record; null when the index is closed or lacks the
    // point. The one stream is shared: read one reference at a time.
    Stream* Find(std::uint32_t pointId);
    const std::map<std::uint32_t, std::uint64_t>& GetEntries() const { return m_offsets; }

    // Writes a whole file (records in the given order, then the index) through a crash-safe
    // replace; entries are (point identifier, reference). 0 or a file error code.
    static int WriteFile(const std::wstring& path,
                         const std::vector<std::pair<std::uint32_t, const Reference*>>& entries);

private:
    StreamFileBuffered m_stream;
    std::map<std::uint32_t, std::uint64_t> m_offsets;
};

}  // namespace k6120
