/*
 * Turns the blocks of a data buffer into dataset 58 text on the processor's run. SetSource and
 * SetAllStored set up the job, then Run takes either the current block or the whole history. Both
 * routes end in WriteOutput, which lays out one file record by record through the shared m_writer,
 * so files are written one after another. The current block is read under the buffer's lock, while
 * the history is read from a private clone. Errors are shown to the user through Report, and
 * progress is counted in finished files.
 */
#include "jobs/UffConvertor.hpp"

#include "buffers/DataBuffer.hpp"
#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "units/CodeTexts.hpp"
#include "utils/PathHelpers.hpp"
#include "widgets/CMsgDlg.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace k6120 {

namespace {

constexpr unsigned OK_CANCEL = widgets::MB_OK | widgets::MB_CANCEL;

// Keep in step with KindOf, which treats everything except 2, 14 and 11 as a spectrum: a type
// added here alone would be written as one.
bool IsExportableType(std::int32_t type)
{
    return type == 2 || type == 14 || type == 4 || type == 13 || type == 54 || type == 11;
}

enum class OutputKind { Waveform, Spectrum, Frf, Coherence };

// Type 11 is the one type where the output number matters: output 1 is the coherence, output 0 the
// response.
OutputKind KindOf(std::int32_t type, unsigned output)
{
    if (type == 2 || type == 14) {
        return OutputKind::Waveform;
    }
    if (type == 11) {
        return output == 1 ? OutputKind::Coherence : OutputKind::Frf;
    }
    return OutputKind::Spectrum;
}

// Records 8 to 11: specific data type, three 0 exponents, label and units.
void AxisRecord(UffWriter& w, int dataType, std::string_view label, std::string_view units)
{
    w.BeginLine();
    w.Int(dataType, 10);
    w.Int(0, 5);
    w.Int(0, 5);
    w.Int(0, 5);
    w.Skip();
    w.Text(label, 20);
    w.Skip();
    w.Text(units, 20);
    w.EndLine();
}

// Text pads with blanks, so these lines take the full line width even for a short or empty text.
void TextRecord(UffWriter& w, std::string_view text)
{
    w.BeginLine();
    w.Text(text, UffWriter::LINE_WIDTH);
    w.EndLine();
}

// Milliseconds are part of the name so that blocks taken within the same second get separate
// files, such as "..._09_07_02_015_coh.uff" for a coherence.
std::string BlockFileName(std::uint64_t stamp, bool coherence)
{
    const platform::SystemTime t = platform::FileTimeToSystemTime(platform::FileTime{stamp});
    char name[64];
    std::snprintf(name, sizeof name, "%04d_%02d_%02d_%02d_%02d_%02d_%03d%s.uff", static_cast<int>(t.wYear),
                  static_cast<int>(t.wMonth), static_cast<int>(t.wDay), static_cast<int>(t.wHour),
                  static_cast<int>(t.wMinute), static_cast<int>(t.wSecond), static_cast<int>(t.wMilliseconds),
                  coherence ? "_coh" : "");
    return name;
}

}  // namespace

UffConvertor::~UffConvertor()
{
    // The run uses m_writer and the other members, so it has to end before the writer is closed
    // and the members are destroyed.
    WaitForEnd();
    m_writer.Close();
}

bool UffConvertor::CanConvert(const DataBuffer* buffer)
{
    if (buffer == nullptr) {
        return false;
    }
    std::lock_guard guard(buffer->Mutex());
    // An empty current reading is still accepted when the history holds blocks, since those can be
    // exported as a folder.
    if (!buffer->IsFilled() && buffer->GetHistory().Count() == 0) {
        return false;
    }
    return IsExportableType(buffer->GetLiveSettings().GetEffectiveKind());
}

bool UffConvertor::SetSource(DataBuffer* buffer, const std::wstring* path)
{
    m_buffer = buffer;
    m_path = path;
    // Two outputs mean two files per block. The count is fixed here, so call this again if the
    // buffer's kind changes before the start.
    m_outputs = buffer != nullptr && buffer->GetLiveSettings().GetEffectiveKind() == DATA_TYPE_FRESP ? 2 : 1;
    return true;
}

// The suffix goes before the extension: "pump.uff" becomes "pump_coh.uff". A dot in a folder name
// does not count, so "a.b/pump" becomes "a.b/pump_coh".
std::wstring UffConvertor::CoherencePath(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"/\\");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return path + L"_coh";
    }
    return path.substr(0, dot) + L"_coh" + path.substr(dot);
}

void UffConvertor::Report(const std::wstring& heading) { AskUser(heading, OK_CANCEL, L""); }

void UffConvertor::Run()
{
    if (m_buffer != nullptr && m_path != nullptr) {
        if (m_allStored) {
            RunAllStored();
        } else {
            RunCurrent();
        }
    }
    if (m_endPause != 0) {
        // Nobody else holds this event, so nothing can signal it and the wait lasts its full time.
        // It also follows a failed run.
        platform::Event().Wait(m_endPause);
    }
}

void UffConvertor::RunCurrent()
{
    SetDone(0);
    SetTotal(m_outputs);
    // The buffer stays locked while its block is read, so a new reading cannot mix in.
    std::unique_lock guard(m_buffer->Mutex());
    for (unsigned i = 0; i < m_outputs; ++i) {
        const std::wstring path = i == 1 ? CoherencePath(*m_path) : *m_path;
        if (!WriteOutput(*m_buffer, i, path)) {
            // The progress stays at the number of files finished, and the coherence is not tried
            // after the response has failed.
            break;
        }
        SetDone(i + 1);
    }
}

void UffConvertor::RunAllStored()
{
    std::unique_ptr<DataBuffer> copy;
    {
        // The lock covers the cloning alone, so the buffer is free again while the files are
        // written. Selecting blocks below moves the clone's current block and leaves the source's
        // selection as it was.
        std::lock_guard guard(m_buffer->Mutex());
        copy = m_buffer->Clone();
    }
    if (copy == nullptr) {
        Report(L"Data not loaded");
        return;
    }
    const std::size_t n = copy->GetHistory().Count();
    SetTotal(static_cast<std::uint64_t>(m_outputs) * n);
    SetDone(0);
    if (PathExists(*m_path)) {
        // An existing target is removed with its contents, so the folder ends up with this run's
        // files alone. Whatever was there before is lost.
        if (const int code = DeleteDir(*m_path, nullptr); code != 0) {
            Report(GetInterfaceErrorText(code));
            return;
        }
    }
    if (const int code = CreateDirRecursive(*m_path); code != 0) {
        Report(GetInterfaceErrorText(code));
        return;
    }
    for (std::size_t m = 0; m < n; ++m) {
        // The header, settings and arrays read below belong to the selected block, so this comes
        // before the time stamp is taken.
        if (!copy->SelectBlock(m)) {
            Report(L"Data not loaded");
            return;
        }
        const std::uint64_t stamp = copy->GetCurrentHeader().timeStamp;
        for (unsigned i = 0; i < m_outputs; ++i) {
            const std::wstring name = platform::Utf8ToWide(BlockFileName(stamp, i == 1));
            if (!WriteOutput(*copy, i, JoinPath(*m_path, name))) {
                // After a reported failure the block's remaining output is skipped and the loop
                // goes on with the next block.
                break;
            }
            // Files are numbered across all blocks: with two outputs, block 3 and output 1 give 3
            // × 2 + 1 + 1 = 8.
            SetDone(m * m_outputs + i + 1);
        }
    }
}

// Takes no lock itself: the buffer must stay unchanged during the call, either locked by the
// caller or a private copy.
bool UffConvertor::WriteOutput(const DataBuffer& buffer, unsigned output, const std::wstring& path)
{
    UffWriter& w = m_writer;
    if (!w.Open(path)) {
        // Opening can fail without an error code; the fallback keeps the message from being built
        // from 0.
        Report(GetInterfaceErrorText(w.error != 0 ? w.error : FileErrorCode::FileDescriptor));
        return false;
    }
    const DataCellTypeParam& settings = buffer.GetCurrentSettings();
    const BlockHeader& header = buffer.GetCurrentHeader();
    const std::int32_t type = settings.GetEffectiveKind();
    const OutputKind kind = KindOf(type, output);
    // A negative line count is treated as an empty block: the header says 0 values and no data
    // lines follow.
    const std::int32_t count = std::max<std::int32_t>(header.lineCount, 0);
    const Unit unit = settings.GetUnitOrNone();

    // A line with -1 opens the dataset and another closes it; 58 is the dataset number.
    w.BeginLine();
    w.Int(-1, 6);
    w.EndLine();
    w.BeginLine();
    w.Int(58, 6);
    w.EndLine();
    TextRecord(w, UffIdLine(settings, output));
    TextRecord(w, "NONE");
    w.BeginLine();
    w.Raw(UffDateText(header.timeStamp));
    w.EndLine();
    TextRecord(w, "NONE");
    TextRecord(w, "NONE");

    // Record 6.
    const int functionType = kind == OutputKind::Waveform ? 1
                             : kind == OutputKind::Spectrum ? 12
                             : kind == OutputKind::Frf      ? 4
                                                            : 6;
    w.BeginLine();
    w.Int(functionType, 5);
    w.Int(0, 10);
    w.Int(0, 5);
    w.Int(0, 10);
    w.Skip();
    w.Text("NONE", 10);
    w.Int(0, 10);
    w.Int(0, 4);
    w.Skip();
    w.Text("NONE", 10);
    w.Int(0, 10);
    w.Int(0, 4);
    w.EndLine();

    // Record 7.
    w.BeginLine();
    // 5 announces complex pairs, 2 real values. The count next to it is of lines, so a response
    // with 400 lines holds 800 numbers.
    w.Int(kind == OutputKind::Frf ? 5 : 2, 10);
    w.Int(count, 10);
    // 1 declares even spacing, so the start and step that follow replace a list of x values.
    w.Int(1, 10);
    w.Real(kind == OutputKind::Spectrum ? header.xOrigin : 0.0);
    w.Real(settings.GetAxisStep());
    w.Real(0.0);
    w.EndLine();

    // Records 8 to 11.
    if (kind == OutputKind::Waveform) {
        AxisRecord(w, 17, "Time", "Seconds");
        AxisRecord(w, UffDataType(unit, false), "Y", UffUnitText(unit));
        AxisRecord(w, 0, "NONE", "NONE");
    } else if (kind == OutputKind::Spectrum) {
        AxisRecord(w, 18, "Frequency", "Hz");
        AxisRecord(w, UffDataType(unit, false), "Amplitude", UffUnitText(unit) + " RMS");
        AxisRecord(w, 0, "NONE", "NONE");
    } else if (kind == OutputKind::Frf) {
        // Sensor 1 is the output and sensor 0 the input, giving a response in Out per In units.
        const Unit out = buffer.GetSensorUnit(1);
        const Unit in = buffer.GetSensorUnit(0);
        AxisRecord(w, 18, "Frequency", "Hz");
        AxisRecord(w, UffDataType(out, true), "Out", UffUnitText(out));
        AxisRecord(w, UffDataType(in, false), "In", UffUnitText(in));
    } else {
        AxisRecord(w, 18, "Frequency", "Hz");
        AxisRecord(w, 1, "Coherence", "/");
        AxisRecord(w, 0, "NONE", "NONE");
    }
    AxisRecord(w, 0, "NONE", "NONE");

    // Record 12: the data.
    const auto values = [&](const double* data) {
        // Six numbers of 13 characters fill 78 columns. With 14 values the lines hold 6, 6 and 2.
        for (std::int32_t i = 0; i < count; i += 6) {
            w.BeginLine();
            for (std::int32_t k = i; k < std::min(count, i + 6); ++k) {
                // A missing array is written as zeros, so the amount of data still matches the
                // count in record 7.
                w.Real(data != nullptr ? data[k] : 0.0);
            }
            w.EndLine();
        }
    };
    if (kind == OutputKind::Frf || kind == OutputKind::Coherence) {
        const std::vector<double*> arrays = buffer.GetValueArrays();
        const auto array = [&](std::size_t k) { return k < arrays.size() ? arrays[k] : nullptr; };
        if (kind == OutputKind::Coherence) {
            values(array(2));
        } else {
            const double* re = array(0);
            const double* im = array(1);
            // Three pairs make the same six numbers per line, and a pair is not split: 4 lines of
            // data give 3 pairs, then 1.
            for (std::int32_t i = 0; i < count; i += 3) {
                w.BeginLine();
                for (std::int32_t k = i; k < std::min(count, i + 3); ++k) {
                    w.Real(re != nullptr ? re[k] : 0.0);
                    w.Real(im != nullptr ? im[k] : 0.0);
                }
                w.EndLine();
            }
        }
    } else {
        values(const_cast<DataBuffer&>(buffer).GetMainArray());
    }
    w.BeginLine();
    w.Int(-1, 6);
    w.EndLine();

    // The calls above return no status, so a write that failed on the way shows up here.
    if (!w.Finish()) {
        Report(GetInterfaceErrorText(w.error != 0 ? w.error : FileErrorCode::Write));
        return false;
    }
    return true;
}

}  // namespace k6120
