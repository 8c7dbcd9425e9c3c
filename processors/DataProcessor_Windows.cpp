// Time windows, the overall value of a spectrum and the dump of a result as text, shared by the
// processor kinds.

#include "processors/DataProcessor.hpp"

#include "analysis/BandEnergy.hpp"
#include "analysis/WindowVector.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/FileHandle.hpp"
#include "platform/Format.hpp"
#include "units/MeasWindow.hpp"
#include "units/ValueHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

// Shift and length read as 0 when the record has none, so a bare record still gives a usable call.
// Types 1 to 4 have their own shapes; any other value, 0 included, ends in the Hanning branch.
void DataProcessor::SetupWindow(SignalAnalysis::WindowVector& window, const k6120::MeasWindow& record, int count,
                                double samplePeriod) const
{
    const std::int64_t origin = m_header.triggerOffset;
    const float* shift = record.GetShift();
    const float* length = record.GetLength();
    const double shiftMs = shift != nullptr ? *shift : 0.0;
    const double lengthMs = length != nullptr ? *length : 0.0;
    switch (record.GetType()) {
    case 1:
        window.SetRectangular();
        break;
    case 2:
        // The shift is a position, so it is converted with the trigger offset as its origin. The
        // length is a duration and is converted with origin 0, otherwise the trigger offset would
        // stretch it.
        window.SetTransient(count, k6120::ShiftToSamples(shiftMs, samplePeriod, origin),
                            k6120::ShiftToSamples(lengthMs, samplePeriod, 0));
        break;
    case 3: {
        const std::int64_t decay = k6120::ShiftToSamples(lengthMs, samplePeriod, 0);
        window.SetExponential(count, k6120::ShiftToSamples(shiftMs, samplePeriod, origin),
                              k6120::ExponentialAveragingFactor(static_cast<int>(decay)));
        break;
    }
    case 4:
        window.SetFlatTop(count);
        break;
    default:
        window.SetHanning(count);
        break;
    }
}

// copy doubles as the memory of the last set-up: the window is rebuilt, and true returned, only
// when the live record differs from it. A change of count or samplePeriod alone does not cause a
// rebuild.
bool DataProcessor::RefreshWindow(const k6120::MeasWindow* record, k6120::MeasWindow& copy,
                                  SignalAnalysis::WindowVector& window, int count, double samplePeriod)
{
    if (record == nullptr || m_buffer == nullptr) {
        return false;
    }
    {
        // The lock covers only the compare and the copy. The window is then computed from the
        // private copy, so the buffer's mutex is not held during that work.
        std::lock_guard guard(m_buffer->Mutex());
        if (*record == copy) {
            return false;
        }
        copy = *record;
    }
    SetupWindow(window, copy, count, samplePeriod);
    return true;
}

double DataProcessor::ComputeSpectrumOverall(const double* values, std::size_t count, double given) const
{
    if (m_overallKind == 1) {
        // max_element returns the end pointer for an empty range, which must not be read, hence
        // the test for 0.
        return count == 0 ? 0.0 : *std::max_element(values, values + count);
    }
    if (given > 0.0) {
        return given;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i] * values[i];
    }
    // A window spreads a tone over neighbouring lines, so the plain sum of squares counts it too
    // high; the bandwidth factor takes that out again. Without a buffer nothing is corrected.
    const double factor = m_buffer != nullptr ? m_buffer->GetLiveSettings().GetWindowBandwidthFactor() : 1.0;
    return std::sqrt(sum / factor);
}

// History index 4 and point 123 give "005_00123.txt"; without a history position the name is
// "00123.txt". A failed open also drops the dump file held before, while a missing buffer leaves
// it as it is.
bool DataProcessor::OpenDumpFile(const std::string& folder)
{
    if (m_buffer == nullptr) {
        return false;
    }
    std::int32_t index = -1;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    if (!m_buffer->GetHistoryPosition(index, lower, upper)) {
        index = -1;
    }
    const std::uint32_t pointId = m_buffer->GetPointId();
    const std::string name = index >= 0 ? platform::FormatNarrow("%03d_%05d.txt", index + 1, static_cast<int>(pointId))
                                        : platform::FormatNarrow("%05d.txt", static_cast<int>(pointId));
    auto file = std::make_shared<platform::FileHandle>();
    const std::string path = folder.empty() ? name : folder + "/" + name;
    if (file->Open(path, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS) != 0) {
        m_dumpFile.reset();
        return false;
    }
    // The handle becomes the member only after Open returned 0, so a file that failed to open is
    // never kept.
    m_dumpFile = std::move(file);
    return true;
}

bool DataProcessor::IsDumpOpen() const
{
    return m_dumpFile != nullptr && m_dumpFile->IsOpen();
}

void DataProcessor::DumpResult()
{
    if (!IsDumpOpen() || m_buffer == nullptr) {
        return;
    }
    const double* values = m_buffer->GetValueArray(0);
    const std::int32_t lines = m_buffer->GetCurrentHeader().lineCount;
    // A result with values but a line count of 0 is written as one line, which suits single
    // values.
    DumpValues(values, values == nullptr ? 0 : static_cast<std::size_t>(std::max(lines, 1)));
}

void DataProcessor::DumpValues(const double* values, std::size_t count)
{
    if (!IsDumpOpen()) {
        return;
    }
    // The whole result goes out in one write after a rewind; every line is 32 characters wide.
    std::string text;
    // 33 is the 32 character column plus the line feed.
    text.reserve(count * 33);
    char line[64];
    for (std::size_t i = 0; i < count; ++i) {
        // snprintf returns the length it wanted, or a negative number on an error. The clamp to
        // 0..63 keeps append inside the buffer in both cases.
        const int n = std::snprintf(line, sizeof line, "%-32.6g\n", values[i]);
        text.append(line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
    }
    // The file is cut at the position the write ended on, so the order is rewind, write, cut. A
    // failed or short write skips the cut.
    std::size_t done = 0;
    // A shorter result than the last one must not leave the old one's tail behind it.
    if (m_dumpFile->Seek(0, platform::SeekOrigin::Begin) == 0 &&
        m_dumpFile->Write(text.data(), text.size(), done) == 0 && done == text.size()) {
        m_dumpFile->SetEndOfFile();
    }
}

// ---- band values

std::atomic<int> DataProcessor::s_speedBandHarmonics{10};
// Static like the harmonics count, so one setting holds for all processors; being atomic, it can
// be read while another thread sets it.
std::atomic<double> DataProcessor::s_speedBandLimit{0.0};

void DataProcessor::SetSpeedBandParameters(int harmonics, double limit)
{
    s_speedBandHarmonics = harmonics;
    s_speedBandLimit = limit;
}

// Throws instead of returning null, so callers can use the reference without a test.
SignalAnalysis::BandEnergy& DataProcessor::GetBandEnergy()
{
    if (SignalAnalysis::BandEnergy* energy = BandEnergyOf()) {
        return *energy;
    }
    throw std::runtime_error("DataProcessor::GetBandEnergy: the measurement has no band energy");
}

// Null is dropped here, which lets RunNoiseLevelProcs call each entry untested. Only the pointer
// is kept, so the object must outlive its use there; one added twice runs twice.
void DataProcessor::AddNoiseLevelProc(SignalAnalysis::ProcNoiseLevel* proc)
{
    if (proc != nullptr) {
        m_noiseLevelProcs.push_back(proc);
    }
}

void DataProcessor::RunNoiseLevelProcs()
{
    for (SignalAnalysis::ProcNoiseLevel* proc : m_noiseLevelProcs) {
        proc->Run();
    }
}
