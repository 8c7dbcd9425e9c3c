#pragma once

#include "storage/Processor.hpp"
#include "storage/Stream.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Writes analyser measurements as semicolon-separated UTF-8 text (byte-order mark, CR LF line
// ends): the current reading of each buffer, or its stored history (one file, or a folder with a
// file per stored block). Every line is built in memory and written per block.
namespace k6120 {

class DataBuffer;
class DataCellTypeParam;
class SignalSet;

// One column of a buffer's block or trend: head texts and the values (borrowed from the buffer, or
// held by `owned` where they had to be worked out), each given as value × scale + offset.
struct BufferColumn {
    std::wstring name;
    std::wstring unit;
    const double* values = nullptr;
    std::int32_t count = 0;
    double scale = 1.0;
    double offset = 0.0;
    std::shared_ptr<const std::vector<double>> owned;
    double Value(std::int32_t i) const
    {
        return values != nullptr && i >= 0 && i < count ? values[i] * scale + offset : 0.0;
    }
};

// Which table of a buffer the columns describe: the arrays of its current block, or the values
// of its trend record (one column per value of the record).
enum class ColumnTable { Block, Trend };

// The columns of the buffer, in its stored unit or, with `viewUnits`, in the unit and amplitude
// type its graph shows: the graph's unit where the stored one converts to it (a spectrum over
// frequency lines also through integrations), and for spectra the graph's detection. The unit
// text of detected values names the detection ("mm/s RMS"). The trend table needs the buffer's history
// value record (CreateHistoryValueRecord); without one it has no columns.
std::vector<BufferColumn> BufferColumns(DataBuffer& buffer, ColumnTable table = ColumnTable::Block,
                                        bool viewUnits = false);
// Gives a buffer the display units of the user's graph settings (the signals a frequency
// response shows), and the signals it shows then.
void ApplyViewUnits(DataBuffer& buffer);
std::vector<SignalSet*> GetViewComponents(DataBuffer& buffer);
// "%04d_%02d_%02d_%02d_%02d_%02d_%03d" of a FILETIME, without time-zone conversion.
std::wstring FormatBlockTimeName(std::uint64_t fileTime);
// The channels of the measurement numbered from 1 and joined with ","; a second channel group
// follows after `separator`.
std::wstring GetMeasChannelsText(const DataCellTypeParam& settings, std::wstring_view separator);
// The cell text of a measured value: 6 significant digits, engineering exponent for small values.
std::string CsvNumber(double value);

class CsvConvertor : public Processor {
public:
    CsvConvertor(bool currentOnly, std::string note);
    ~CsvConvertor() override;

    bool AddEntry(DataBuffer* buffer, std::wstring path);
    // Whether the buffer has something to export in the mode.
    static bool CsvExportable(const DataBuffer* buffer, bool currentOnly);
    void SetEndPause(std::uint32_t ms) { m_endPause = ms; }
    // Settings of the export; the constructor takes them from the instrument's "csv extension"
    // and "csv trend files".
    void SetOptions(std::wstring extension, bool filePerBlock)
    {
        m_extension = std::move(extension);
        m_filePerBlock = filePerBlock;
    }
    // Values in the units the graphs show; the constructor takes "csv in view unit".
    void SetViewUnits(bool on) { m_viewUnits = on; }

    void Run() override;

private:
    struct Entry {
        DataBuffer* buffer;
        std::wstring path;
    };
    void OpenFile(const std::wstring& path);
    void Flush();
    void WriteHeaderLine(DataBuffer& buffer);
    void WriteFull(DataBuffer& buffer);
    void WriteContinued(DataBuffer& buffer, bool first);
    void WriteHistory(const Entry& entry);
    // The trend table of a value kind: time stamp and every value of the trend record.
    void WriteTrend(const Entry& entry);

    bool m_currentOnly;
    std::string m_note;
    std::vector<Entry> m_entries;
    std::wstring m_extension = L"csv";
    bool m_filePerBlock = false;
    bool m_viewUnits = true;
    std::uint32_t m_endPause = 500;
    StreamFile m_file;
    std::wstring m_filePath;
    std::string m_text;
    bool m_fileEmpty = true;
};

}  // namespace k6120
