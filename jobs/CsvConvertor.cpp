/*
 * Writes measured data as semicolon-separated UTF-8 text, either the current block of a buffer or
 * its whole history. Run takes the entries in order and picks the table: WriteFull gives one row
 * per x value, WriteContinued one row per signal and block, WriteTrend one row per time. The
 * writers append to m_text, and Flush moves that text into the open file, so OpenFile has to come
 * before any of them. BufferColumns and ViewConversionOf supply names, units and factors, either
 * as stored or as the graph shows them. File and data errors are thrown as UtilsError and end the
 * job in Run.
 */
#include "jobs/CsvConvertor.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "buffers/GraphPropertiesGlobals.hpp"
#include "buffers/ValueTrend.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "analysis/SpectralIntegration.hpp"
#include "graphs/AxeNotes.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorOctave.hpp"
#include "settings/DerivedTiming.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueConversion.hpp"
#include "units/SignalSet.hpp"
#include "units/SignalUnit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"

#include <platform/Format.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace k6120 {

namespace {

// Blocks of text are written once they reach this size.
constexpr std::size_t FLUSH_SIZE = 1 << 20;

bool IsFrf(const DataBuffer& buffer) { return buffer.IsFrequencyResponse(); }

// The kinds written as a table of lines. A derived class counts as its base, and a null pointer
// matches none of them.
bool IsLineKind(const DataBuffer* b)
{
    return dynamic_cast<const DataBufferSpec*>(b) != nullptr || dynamic_cast<const DataBufferTime*>(b) != nullptr ||
           dynamic_cast<const DataBufferOrbit*>(b) != nullptr || dynamic_cast<const DataBufferCeps*>(b) != nullptr ||
           dynamic_cast<const DataBufferOctave*>(b) != nullptr || dynamic_cast<const DataBufferOrda*>(b) != nullptr ||
           dynamic_cast<const DataBufferFresp*>(b) != nullptr || dynamic_cast<const DataBufferFOrbit*>(b) != nullptr ||
           dynamic_cast<const DataBufferDensity*>(b) != nullptr;
}

bool IsDensity(const DataBuffer* b) { return dynamic_cast<const DataBufferDensity*>(b) != nullptr; }

// The kinds whose history becomes a single table over time, written by WriteTrend.
bool IsTrendKind(const DataBuffer* b)
{
    return dynamic_cast<const DataBufferStatic*>(b) != nullptr || dynamic_cast<const DataBufferAps*>(b) != nullptr ||
           dynamic_cast<const DataBufferGaps*>(b) != nullptr ||
           dynamic_cast<const DataBufferPhaseShift*>(b) != nullptr ||
           dynamic_cast<const DataBufferUltrasound*>(b) != nullptr;
}

std::string Utf8(std::wstring_view text) { return platform::WideToUtf8(text); }

// Takes a time stamp in file time units and shows it down to the millisecond, with no time zone
// applied here. The text has 23 characters for a four-digit year, well inside the array.
std::string TimeText(std::uint64_t stamp)
{
    const platform::SystemTime t = platform::FileTimeToSystemTime(platform::FileTime{stamp});
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", static_cast<int>(t.wYear),
                  static_cast<int>(t.wMonth), static_cast<int>(t.wDay), static_cast<int>(t.wHour),
                  static_cast<int>(t.wMinute), static_cast<int>(t.wSecond), static_cast<int>(t.wMilliseconds));
    return text;
}

// The x step with as many digits as it takes to read back the same number (1/4096 s is
// 0.000244140625, not 0.000244141).
std::string StepNumber(double value)
{
    char text[32];
    // Without a precision to_chars gives the shortest text that reads back as the same double.
    // That takes at most 24 characters, so the error code needs no test.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Six significant digits with trailing zeros dropped: 1500.0 becomes 1500 and 1499.987 becomes
// 1499.99.
std::string DefaultNumber(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Gives a column heading such as Y[mm], or the bare name when there is no unit.
std::string Head(std::wstring_view name, std::wstring_view unit)
{
    std::wstring text(name);
    if (!unit.empty()) {
        text += L"[";
        text += unit;
        text += L"]";
    }
    return Utf8(text);
}

// The separator follows the text, so the last cell of a row ends with a semicolon too.
void Cell(std::string& line, std::string_view text)
{
    line += text;
    line += ';';
}

// Builds the x axis of the buffer's current block. Octave bands and orders need more than origin
// and step, so their band centres or order range are worked out from the settings of the block.
std::unique_ptr<AxeNotes> AxisOf(DataBuffer& buffer)
{
    AxeNotesSource source;
    source.xKind = buffer.GetAbscissaKind();
    // A negative line count is taken as an empty block, since the conversion to unsigned would
    // turn it into a huge number.
    source.pointCount = static_cast<std::uint32_t>(std::max(buffer.GetCurrentHeader().lineCount, 0));
    source.firstX = buffer.GetXOrigin();
    source.xResolution = buffer.GetLineStep();
    const DataCellTypeParam& settings = buffer.GetCurrentSettings();
    if (source.xKind == DataBuffer::ABSCISSA_OCTAVE) {
        // The bands as the octave graph shows them: the centres of the filter bank of the range.
        const OctaveBandLayout layout = OctaveLayoutOf(settings);
        // The bank covers one octave more than its octave count: 3 bands per octave and a count of
        // 9 give 3 * 10 = 30 bands.
        const int bands = layout.bank.bandsPerOctave * (layout.bank.octaveCount + 1);
        source.bandsPerOctave = layout.bank.bandsPerOctave;
        source.bandCentres.assign(static_cast<std::size_t>(std::max(bands, 0)), 0.0);
        const OctRanges* range = settings.GetOctRangeConst();
        if (bands > 0) {
            SignalAnalysis::OctaveBandFrequencies(OctaveSampleRate(range != nullptr ? *range : 0),
                                                  source.bandsPerOctave, source.bandCentres.data(), bands);
        }
        // Never more bands than the block holds values.
        if (source.bandCentres.size() > source.pointCount) {
            // Shortens the list so that no band refers to a value the block does not have.
            source.bandCentres.resize(source.pointCount);
        }
    } else if (source.xKind == DataBuffer::ABSCISSA_ORDERS) {
        // Point 0 is the half order, then the orders 1 to the highest one.
        const OrdersParam* orders = settings.GetOrdersConst();
        // Point 0 belongs to the half order, so the highest order is at most the point count less
        // one: 8 points allow order 7 even if the setting says 10. The inner max keeps the upper
        // limit at 1 or more, because clamp needs limits in the right order. Without order
        // settings 10 is assumed.
        const int highest = std::clamp<int>(orders != nullptr ? orders->maxOrder : 10, 1,
                                            std::max<int>(static_cast<int>(source.pointCount) - 1, 1));
        // The highest order goes into the upper byte and the half order into bit 0. Order 10 with
        // the half order gives 10 * 256 + 1 = 2561.
        source.ordersSetting = static_cast<std::uint16_t>(((highest & 0xFF) << 8) |
                                                          (orders != nullptr && orders->halfOrder ? 1 : 0));
    }
    return CreateAxeNotes(source);
}

// The FRF's signals: (head, values).
struct FrfSignal {
    std::string head;
    std::vector<double> values;
};

// Collects the signals with their headings and describes the common x axis through the three
// output arguments. If no axis is found, x starts at 0 with step 1 and an empty heading.
std::vector<FrfSignal> FrfSignals(DataBuffer& buffer, bool viewUnits, double& start, double& step, std::string& xHead)
{
    std::vector<FrfSignal> list;
    start = 0.0;
    step = 1.0;
    xHead.clear();
    // The display is set up before the sets are fetched, because GetViewComponents reads the
    // transforms of the buffer as they then are.
    if (viewUnits) {
        ApplyViewUnits(buffer);
    }
    const std::vector<SignalSet*> sets = viewUnits ? GetViewComponents(buffer) : buffer.GetComponents();
    for (std::size_t k = 0; k < sets.size(); ++k) {
        SignalSet* set = sets[k];
        if (set == nullptr) {
            continue;
        }
        if (viewUnits) {
            // The display signals are worked out from the stored ones when asked for.
            set->Prepare();
            set->Request(0);
        }
        // The axis comes from the first set that is not null; the later ones are taken to share
        // it.
        if (list.empty()) {
            const auto& axis = set->GetAxis();
            if (axis != nullptr) {
                start = axis->x0;
                step = axis->dx;
                xHead = Head(axis->label, axis->unit.IsNone() ? std::wstring() : axis->unit.ToText());
            }
        }
        const auto& unit = set->GetUnit();
        const std::wstring unitText = unit != nullptr && !unit->GetUnit().IsNone() ? unit->GetUnit().ToText() : L"";
        list.push_back({Head(set->GetName(), unitText), set->GetSignal(0)});
    }
    return list;
}

}  // namespace

std::string CsvNumber(double value) { return Utf8(FormatNumber(value, 6, false, true, true, false)); }

// Names the file of one block. Underscores stand in for the colons of a time, which Windows does
// not allow in file names, and the padded numbers make names sort by time.
std::wstring FormatBlockTimeName(std::uint64_t fileTime)
{
    const platform::SystemTime t = platform::FileTimeToSystemTime(platform::FileTime{fileTime});
    return platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", static_cast<int>(t.wYear),
                                static_cast<int>(t.wMonth), static_cast<int>(t.wDay), static_cast<int>(t.wHour),
                                static_cast<int>(t.wMinute), static_cast<int>(t.wSecond),
                                static_cast<int>(t.wMilliseconds));
}

// Lists the channels counted from 1, those of the record's own group first and the others behind
// the separator. With group 0, AC channels 0, 1 and 5 and DC channel 0, a separator of " / " gives
// "1,2,DC1 / 6".
std::wstring GetMeasChannelsText(const DataCellTypeParam& settings, std::wstring_view separator)
{
    std::wstring first, second;
    const std::int32_t group = settings.GetChannelGroup();
    std::vector<std::uint8_t> named;
    for (const std::uint8_t channel : settings.GetAcChannels()) {
        // A channel used twice (a record's trigger input among its recorded ones) is named once.
        if (std::find(named.begin(), named.end(), channel) != named.end()) {
            continue;
        }
        named.push_back(channel);
        // Four channels make a group, so channel 5 is in group 5 / 4 = 1. A negative group puts
        // the AC channels into one list.
        std::wstring& text = static_cast<std::int32_t>(channel / 4) == group || group < 0 ? first : second;
        if (!text.empty()) {
            text += L",";
        }
        text += std::to_wstring(channel + 1);
    }
    for (const std::uint8_t channel : settings.GetDcChannels()) {
        if (!first.empty()) {
            first += L",";
        }
        first += L"DC" + std::to_wstring(channel + 1);
    }
    if (!second.empty()) {
        first += separator;
        first += second;
    }
    return first;
}

namespace {

// The unit and the conversion from the stored values to the values the buffer's graph shows: the
// graph's unit where the stored unit converts to it (a spectrum in frequency lines also through
// integrations or derivations, line by line as its graph does), and for spectra and trends the
// graph's detection (stored values are RMS). The unit text names the detection of detected values,
// as the graph's axis does.
struct ViewConversion {
    std::wstring unit;
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;  // integrations (negative: derivations) of a spectrum's lines
};

// The kind whose trend values carry no detection.
constexpr std::int32_t KIND_WITHOUT_DETECTION = 33;

// Tells whether the values carry a detection such as RMS or peak. In a trend that depends on the
// data type, in a block table on the buffer being a spectrum.
bool IsDetected(const DataBuffer& buffer, ColumnTable table)
{
    return table == ColumnTable::Trend ? buffer.GetCurrentSettings().dataType != KIND_WITHOUT_DETECTION
                                       : dynamic_cast<const DataBufferSpec*>(&buffer) != nullptr;
}

// Without a stored unit the result is an empty unit text and factors that leave the values as they
// are. Both the column headings and the unit in the header line come from here, so the two agree.
ViewConversion ViewConversionOf(const DataBuffer& buffer, bool viewUnits, ColumnTable table)
{
    const Unit* stored = buffer.GetUnit();
    ViewConversion c;
    if (stored == nullptr || stored->IsNone()) {
        return c;
    }
    c.unit = stored->ToText();
    const bool detected = IsDetected(buffer, table);
    // Stored values are written unchanged, so only the text is extended, to say that detected
    // values are RMS.
    if (!viewUnits) {
        if (detected) {
            const int rms = AMPLITUDE_RMS;
            c.unit += L" " + GetDetectTypeText(&rms);
        }
        return c;
    }
    const GraphSettings& graph = buffer.GetMeasSettings().extended;
    if (!graph.graphUnit.IsNone()) {
        double scale = 1.0, offset = 0.0;
        int order = 0;
        // Integrating needs the frequency of each line: spectra over frequency lines only.
        const bool lineByLine = table == ColumnTable::Block && dynamic_cast<const DataBufferSpec*>(&buffer) != nullptr &&
                                buffer.GetAbscissaKind() == DataBuffer::ABSCISSA_FREQUENCY;
        // The results go into locals first and are taken over only when the conversion can be
        // used. If it needs integration but the table is not a spectrum over frequency, the stored
        // unit stays with scale 1 and offset 0.
        if (GetConversionEx(*stored, graph.graphUnit, scale, offset, order) && (order == 0 || lineByLine)) {
            c.unit = graph.graphUnit.ToText();
            c.scale = scale;
            c.offset = offset;
            c.order = order;
        }
    }
    if (detected) {
        const int unitsType = GetUnitsTypeOrDefault(graph, 0);
        // The detection factor acts on the value after the unit conversion, so it multiplies scale
        // and offset alike: scale 2 and offset 1 with a factor of 1.5 become 3 and 1.5.
        const double k = AmplitudeTypeFactor(AMPLITUDE_RMS, unitsType);
        c.scale *= k;
        c.offset *= k;
        c.unit += L" " + GetDetectTypeText(&unitsType);
    }
    return c;
}

}  // namespace

// Describes the value columns of a table without copying the values. Most columns point into the
// buffer or its trend record, so they may be used only while that memory stays unchanged;
// integrated columns keep their own values alive. A trend without a record, or a buffer without
// arrays, gives an empty list.
std::vector<BufferColumn> BufferColumns(DataBuffer& buffer, ColumnTable table, bool viewUnits)
{
    std::vector<BufferColumn> columns;
    const ViewConversion view = ViewConversionOf(buffer, viewUnits, table);
    std::wstring name = platform::Utf8ToWide(buffer.GetDefinition().Name());
    if (name.empty()) {
        name = L"Y";
    }
    if (table == ColumnTable::Trend) {
        const std::shared_ptr<ValueTrend>& record = buffer.GetHistoryValueRecord();
        if (record == nullptr) {
            return columns;
        }
        const std::int32_t values = record->GetValueCount();
        for (std::int32_t k = 0; k < values; ++k) {
            const std::span<const double> series = record->GetValues(k);
            // Several series are numbered from 1, such as "Y 1" and "Y 2"; a single one keeps the
            // plain name. The length is taken from the series itself, so WriteTrend has to allow
            // for a short one.
            columns.push_back({values > 1 ? name + L" " + std::to_wstring(k + 1) : name, view.unit, series.data(),
                               static_cast<std::int32_t>(series.size()), view.scale, view.offset, nullptr});
        }
        return columns;
    }
    const std::int32_t count = std::max(buffer.GetCurrentHeader().lineCount, 0);
    // Kinds with one array of lines (their further arrays hold other things, such as the time
    // samples behind a spectrum) give that array alone.
    const bool single = dynamic_cast<DataBufferSpec*>(&buffer) != nullptr ||
                        dynamic_cast<DataBufferTime*>(&buffer) != nullptr ||
                        dynamic_cast<DataBufferCeps*>(&buffer) != nullptr ||
                        dynamic_cast<DataBufferOctave*>(&buffer) != nullptr;
    std::vector<double*> arrays;
    if (!single) {
        arrays = buffer.GetValueArrays();
    }
    // Reached for the kinds with a single array and also for others that report no arrays at all.
    if (arrays.empty()) {
        if (double* main = buffer.GetMainArray()) {
            arrays.push_back(main);
        }
    }
    std::size_t index = 0;
    for (double* array : arrays) {
        if (array == nullptr) {
            continue;
        }
        // Counts only the arrays in use, so the numbers have no gaps: with three arrays and the
        // middle one null, the columns are numbered 1 and 2.
        ++index;
        std::wstring columnName = name;
        if (arrays.size() > 1) {
            columnName += L" " + std::to_wstring(index);
        }
        BufferColumn column{columnName, view.unit, array, count, view.scale, view.offset, nullptr};
        if (view.order != 0) {
            // The lines as the graph shows them: integrated (or derived) line by line first.
            const SignalAnalysis::Integration::AmplitudeRequest request{view.order, buffer.GetXOrigin(),
                                                                        buffer.GetLineStep()};
            // The converted lines go into a new vector, which leaves the buffer's own array as it
            // was. The column shares ownership of the vector, and moving the shared pointer does
            // not move the values, so the plain pointer set before stays valid.
            auto converted = std::make_shared<std::vector<double>>(static_cast<std::size_t>(count));
            SignalAnalysis::Integration::MakeAmplitudeProc(request)->Run(array, converted->data(), count);
            column.values = converted->data();
            column.owned = std::move(converted);
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// Works on the buffer itself, so the caller needs either the buffer's lock or a private copy.
void ApplyViewUnits(DataBuffer& buffer) { buffer.SetupDisplay(InstrumentGraphProperties(globals)); }

// A buffer without transforms is shown through its stored components, so the list is still usable.
std::vector<SignalSet*> GetViewComponents(DataBuffer& buffer)
{
    std::vector<SignalSet*> sets = buffer.GetTransforms();
    return sets.empty() ? buffer.GetComponents() : sets;
}

// ---- the job ----

CsvConvertor::CsvConvertor(bool currentOnly, std::string note)
    : m_currentOnly(currentOnly), m_note(std::move(note)), m_extension(globals.csvExtension),
      m_filePerBlock(globals.csvTrendFiles), m_viewUnits(globals.csvInViewUnit)
{
}

// The job has to end before the file is closed, because Run writes to that file until then.
CsvConvertor::~CsvConvertor()
{
    WaitForEnd();
    m_file.Close();
}

// Stores the entry without checking it; Run passes over a null buffer, an empty path or a buffer
// with nothing to export. The buffer is borrowed and must live until the job has ended.
bool CsvConvertor::AddEntry(DataBuffer* buffer, std::wstring path)
{
    m_entries.push_back({buffer, std::move(path)});
    return true;
}

// Tells whether a buffer has something to write in the chosen mode. Line kinds need a filled
// current block or a history. Trend kinds have no current-only form, so they need a history. The
// lock is released on return, which lets the caller take it again for the export itself.
bool CsvConvertor::CsvExportable(const DataBuffer* buffer, bool currentOnly)
{
    if (buffer == nullptr) {
        return false;
    }
    std::lock_guard guard(buffer->Mutex());
    if (IsTrendKind(buffer)) {
        return !currentOnly && (buffer->GetHistory().Count() > 0 || buffer->GetHistoryValueCount() > 0);
    }
    if (!IsLineKind(buffer)) {
        return false;
    }
    return currentOnly ? buffer->IsFilled() : buffer->GetHistory().Count() > 0;
}

// Writes the collected text and empties it on every way out. On an error it is cleared before the
// throw, so the same text is not tried again later. Text collected with no file open is dropped.
void CsvConvertor::Flush()
{
    if (!m_text.empty() && m_file.IsOpen()) {
        if (!m_file.Write(m_text.data(), static_cast<std::uint32_t>(m_text.size()))) {
            m_text.clear();
            throw utils::UtilsError(platform::FormatWide(L"%s (%s)", GetInterfaceErrorText(FileErrorCode::Write),
                                                         m_filePath),
                                    platform::FormatWide(L"Error while writing file %s", m_filePath));
        }
    }
    m_text.clear();
}

// Starts the next file. The remaining text is written first, while the previous file is still open
// and m_filePath still names it for an error message.
void CsvConvertor::OpenFile(const std::wstring& path)
{
    Flush();
    m_file.Close();
    m_filePath = path + L"." + m_extension;
    m_file.error = 0;
    if (!m_file.OpenWrite(m_filePath)) {
        throw utils::UtilsError(
            platform::FormatWide(L"%s (%s)", GetInterfaceErrorText(FileErrorCode::FileDescriptor), m_filePath),
            platform::FormatWide(L"Error while opening file %s", m_filePath));
    }
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. A plain assignment is enough because Flush has just emptied the text.
    m_text = "\xEF\xBB\xBF";
    m_fileEmpty = true;
}

// Describes the block in a single row of tagged cells ahead of the table. Cells with nothing to
// tell, such as a line count or step of 0, are left out, so a reader has to go by the tag and not
// by the position.
void CsvConvertor::WriteHeaderLine(DataBuffer& buffer)
{
    const DataCellTypeParam& settings = buffer.GetCurrentSettings();
    const BlockHeader& header = buffer.GetCurrentHeader();
    std::string& t = m_text;
    Cell(t, "u:" + Utf8(Instrument::GetComputerName()));
    Cell(t, "ch:" + Utf8(GetMeasChannelsText(settings, L",")));
    if (header.lineCount > 0) {
        Cell(t, "n:" + std::to_string(header.lineCount));
    }
    const double step = buffer.GetLineStep();
    if (step > 0.0) {
        Cell(t, "d:" + StepNumber(step));
    }
    // The unit of the values that follow (the graph's where they are given in view units, with
    // the detection of detected values); a frequency response's signals name their own units.
    const Unit* unit = buffer.GetUnit();
    if (unit != nullptr && !unit->IsNone()) {
        const std::wstring written = IsFrf(buffer) ? unit->ToText() : ViewConversionOf(buffer, m_viewUnits, ColumnTable::Block).unit;
        Cell(t, "eu:" + Utf8(written));
    }
    Cell(t, "t:" + TimeText(header.timeStamp));
    // A missing speed is written as a dash, which keeps it apart from a measured speed of 0.
    Cell(t, IsNoValue(header.speed) ? std::string("s:-") : "s:" + DefaultNumber(header.speed));
    std::string sensors;
    const ChannelSetup& channels = buffer.GetCurrentChannels();
    // AC sensors come first and DC sensors after them, joined with commas in one cell.
    for (const SensorSettings& sensor : channels.sensors) {
        sensors += (sensors.empty() ? "" : ", ") + sensor.GetText();
    }
    for (const DcSensorSettings& channel : channels.dcChannels) {
        sensors += (sensors.empty() ? "" : ", ") + channel.GetText();
    }
    // Depends on the sensor lists and not on the text, so the cell appears even if the sensors
    // give empty texts.
    if (!channels.sensors.empty() || !channels.dcChannels.empty()) {
        Cell(t, "sensor: " + sensors);
    }
    if (!m_note.empty()) {
        Cell(t, "note: " + m_note);
    }
    t += "\r\n";
}

// Writes the current block with x running down the rows. The buffer must not change meanwhile, so
// Run holds its lock and WriteHistory passes a private copy. The last part of the text may still
// be in m_text on return, and the caller flushes it.
void CsvConvertor::WriteFull(DataBuffer& buffer)
{
    if (IsDensity(&buffer)) {
        // The density's own table, without a header line.
        std::ostringstream table;
        buffer.WriteTextReport(table);
        m_text += table.str();
        return;
    }
    WriteHeaderLine(buffer);
    std::string& t = m_text;
    if (IsFrf(buffer)) {
        double start = 0.0, step = 1.0;
        std::string xHead;
        const std::vector<FrfSignal> signals = FrfSignals(buffer, m_viewUnits, start, step, xHead);
        Cell(t, xHead);
        for (const FrfSignal& s : signals) {
            Cell(t, s.head);
        }
        t += "\r\n";
        // The first signal sets the number of rows; where a later one is shorter, its missing
        // values are written as 0.
        const std::size_t n = signals.empty() ? 0 : signals.front().values.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The x value is worked out from the index instead of adding the step each time, so
            // rounding errors do not pile up: start 10 with step 0.25 gives 10.75 in row 3.
            Cell(t, Utf8(FormatFourDecimalsText(start + static_cast<double>(i) * step)));
            for (const FrfSignal& s : signals) {
                Cell(t, CsvNumber(i < s.values.size() ? s.values[i] : 0.0));
            }
            t += "\r\n";
            if (t.size() >= FLUSH_SIZE) {
                Flush();
            }
        }
        return;
    }
    const std::unique_ptr<AxeNotes> axis = AxisOf(buffer);
    const std::vector<BufferColumn> columns = BufferColumns(buffer, ColumnTable::Block, m_viewUnits);
    const std::uint8_t* tacho = buffer.GetFirstByteArray();
    Cell(t, Head(axis->symbol, axis->unit));
    for (const BufferColumn& c : columns) {
        Cell(t, Head(c.name, c.unit));
    }
    if (tacho != nullptr) {
        Cell(t, "tacho");
    }
    t += "\r\n";
    for (std::uint32_t j = 0; j < axis->count; ++j) {
        // Drops the whole row of a point the axis does not show. The index keeps counting, so the
        // following x texts still meet their own values.
        if (!axis->IsValid(j)) {
            continue;
        }
        Cell(t, Utf8(axis->Text(j)));
        for (const BufferColumn& c : columns) {
            Cell(t, CsvNumber(c.Value(static_cast<std::int32_t>(j))));
        }
        if (tacho != nullptr) {
            Cell(t, tacho[j] != 0 ? "1" : "0");
        }
        t += "\r\n";
        // Checked after a complete row. The text may therefore pass 1048576 bytes by one row, and
        // memory use stays bounded for long blocks.
        if (t.size() >= FLUSH_SIZE) {
            Flush();
        }
    }
}

// Writes one block of a history into a shared file, turned round against WriteFull: x runs across
// the columns and each signal takes a row. The header line and the row of x values are written for
// the first block only, so later rows are read against that block's axis.
void CsvConvertor::WriteContinued(DataBuffer& buffer, bool first)
{
    std::string& t = m_text;
    const std::string stamp = TimeText(buffer.GetCurrentHeader().timeStamp);
    if (IsFrf(buffer)) {
        double start = 0.0, step = 1.0;
        std::string xHead;
        const std::vector<FrfSignal> signals = FrfSignals(buffer, m_viewUnits, start, step, xHead);
        const std::size_t n = signals.empty() ? 0 : signals.front().values.size();
        if (first) {
            WriteHeaderLine(buffer);
            Cell(t, "date / time");
            Cell(t, xHead);
            for (std::size_t i = 0; i < n; ++i) {
                Cell(t, Utf8(FormatFourDecimalsText(start + static_cast<double>(i) * step)));
            }
            t += "\r\n";
        }
        for (std::size_t k = 0; k < signals.size(); ++k) {
            // The time stands in the first row of a block; the others get an empty cell there so
            // that their columns stay in line.
            Cell(t, k == 0 ? stamp : std::string());
            Cell(t, signals[k].head);
            for (std::size_t i = 0; i < n; ++i) {
                Cell(t, CsvNumber(i < signals[k].values.size() ? signals[k].values[i] : 0.0));
            }
            t += "\r\n";
        }
        return;
    }
    const std::unique_ptr<AxeNotes> axis = AxisOf(buffer);
    const std::vector<BufferColumn> columns = BufferColumns(buffer, ColumnTable::Block, m_viewUnits);
    const std::uint8_t* tacho = buffer.GetFirstByteArray();
    if (first) {
        WriteHeaderLine(buffer);
        Cell(t, "date / time");
        Cell(t, Head(axis->symbol, axis->unit));
        for (std::uint32_t j = 0; j < axis->count; ++j) {
            if (axis->IsValid(j)) {
                Cell(t, Utf8(axis->Text(j)));
            }
        }
        t += "\r\n";
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
        Cell(t, k == 0 ? stamp : std::string());
        Cell(t, Head(columns[k].name, columns[k].unit));
        for (std::uint32_t j = 0; j < axis->count; ++j) {
            // The same test as in the row of x values, so a left-out point is missing from both
            // and the values stay under their x.
            if (axis->IsValid(j)) {
                Cell(t, CsvNumber(columns[k].Value(static_cast<std::int32_t>(j))));
            }
        }
        t += "\r\n";
    }
    if (tacho != nullptr) {
        // The empty cell takes the place of the time, as in the further signal rows above.
        Cell(t, "");
        Cell(t, "tacho");
        for (std::uint32_t j = 0; j < axis->count; ++j) {
            if (axis->IsValid(j)) {
                Cell(t, tacho[j] != 0 ? "1" : "0");
            }
        }
        t += "\r\n";
    }
}

// Writes the whole history of a trend as one table, a row for each sample. The clone is made under
// the lock and the rest works on it alone, so the live buffer is not blocked while the file is
// written.
void CsvConvertor::WriteTrend(const Entry& entry)
{
    std::unique_ptr<DataBuffer> copy;
    {
        std::lock_guard guard(entry.buffer->Mutex());
        copy = entry.buffer->Clone();
    }
    if (copy == nullptr) {
        throw utils::UtilsError(L"Data not loaded", L"Data not loaded");
    }
    // Builds the value record on the copy. This has to happen before BufferColumns, which takes
    // its series from that record.
    copy->CreateHistoryValueRecord(0);
    const std::shared_ptr<ValueTrend>& record = copy->GetHistoryValueRecord();
    if (record == nullptr) {
        throw utils::UtilsError(L"Data not loaded", L"Data not loaded");
    }
    // Opened only now, so missing data does not leave a new empty file behind.
    OpenFile(entry.path);
    const std::vector<BufferColumn> columns = BufferColumns(*copy, ColumnTable::Trend, m_viewUnits);
    std::string& t = m_text;
    Cell(t, "date / time");
    for (const BufferColumn& c : columns) {
        Cell(t, Head(c.name, c.unit));
    }
    t += "\r\n";
    const std::uint64_t* times = record->GetTimesData();
    for (std::uint32_t i = 0; i < record->GetSampleCount(); ++i) {
        if (times != nullptr) {
            Cell(t, TimeText(times[i]));
        }
        for (const BufferColumn& c : columns) {
            // A series shorter than the list of times gives empty cells at its end: with 3 values,
            // the row with index 3 and those after it stay blank in that column.
            Cell(t, static_cast<std::int32_t>(i) < c.count ? CsvNumber(c.Value(static_cast<std::int32_t>(i)))
                                                         : std::string());
        }
        t += "\r\n";
        if (t.size() >= FLUSH_SIZE) {
            Flush();
        }
    }
}

// Exports the stored blocks of a buffer, as a folder with a file per block or as one file with the
// blocks below each other. Trend kinds go their own way. As in WriteTrend, the work is done on a
// clone, so selecting blocks does not change what the live buffer shows.
void CsvConvertor::WriteHistory(const Entry& entry)
{
    if (IsTrendKind(entry.buffer)) {
        WriteTrend(entry);
        return;
    }
    std::unique_ptr<DataBuffer> copy;
    {
        std::lock_guard guard(entry.buffer->Mutex());
        copy = entry.buffer->Clone();
    }
    if (copy == nullptr) {
        throw utils::UtilsError(L"Data not loaded", L"Data not loaded");
    }
    const std::size_t n = copy->GetHistory().Count();
    // A density takes the folder form whatever the setting says, since its own text table cannot
    // be continued row by row in WriteContinued.
    if (m_filePerBlock || IsDensity(copy.get())) {
        // Here the path is a folder. An earlier export under it is deleted first, so that none of
        // its files remain among the new ones.
        utils::DeletePath(entry.path);
        utils::CreateDirectories(entry.path);
        for (std::size_t m = 0; m < n; ++m) {
            // Must come before the file name is built, because the name uses the time stamp of the
            // block that is now current.
            if (!copy->SelectBlock(m)) {
                throw utils::UtilsError(L"Data not loaded", L"Data not loaded");
            }
            OpenFile(JoinPath(entry.path, FormatBlockTimeName(copy->GetCurrentHeader().timeStamp)));
            WriteFull(*copy);
            Flush();
        }
        return;
    }
    OpenFile(entry.path);
    for (std::size_t m = 0; m < n; ++m) {
        if (!copy->SelectBlock(m)) {
            throw utils::UtilsError(L"Data not loaded", L"Data not loaded");
        }
        WriteContinued(*copy, m == 0);
        // WriteContinued does not flush by itself; writing after each block keeps no more than one
        // block of text in memory.
        Flush();
    }
}

// Exports the entries one after the other. The try block surrounds the whole loop, so the first
// error ends the job and the entries behind it are not written, while files finished earlier stay.
void CsvConvertor::Run()
{
    SetTotal(m_entries.size());
    SetDone(0);
    try {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            // An entry that cannot be exported is passed over without a message. Progress then
            // jumps: with 3 entries and the second one passed over, the count goes from 1 to 3.
            if (entry.buffer != nullptr && !entry.path.empty() && CsvExportable(entry.buffer, m_currentOnly)) {
                if (m_currentOnly) {
                    OpenFile(entry.path);
                    // WriteFull reads the live arrays here, so the lock is held for the whole
                    // table. It ends with this branch, before the closing Flush writes the rest.
                    std::lock_guard guard(entry.buffer->Mutex());
                    WriteFull(*entry.buffer);
                } else {
                    WriteHistory(entry);
                }
                Flush();
                SetDone(i + 1);
            }
        }
        m_file.Close();
    } catch (const utils::UtilsError& error) {
        // The text of the failed file is dropped before closing, so it cannot get into another
        // file.
        m_text.clear();
        m_file.Close();
        appLog.WriteFormatted(0, L"Error while exporting csv: %s", error.GetText(L"; "));
        // The file is closed by now, so it is not held open while the question waits for the user.
        AskUser(texts::Messages.ErrExportCsv, widgets::MB_OK, error.GetText(L"\n"));
    }
    // Keeps the job alive a little longer after success and failure alike; 0 turns the wait off.
    if (m_endPause != 0) {
        platform::Event().Wait(m_endPause);
    }
}

}  // namespace k6120
