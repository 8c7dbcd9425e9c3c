/*
 * Turns the current waveform of a buffer into one or two WAV files on the job's run. SetSource
 * only stores the coder and the borrowed pointers; the work happens in Run. Run copies samples,
 * marks, sample rate and unit while it holds the buffer's lock, then encodes and writes without
 * it, so a slow disk does not hold up whoever needs the buffer. BuildFile lays out the bytes in
 * memory, WriteFile puts them on disk, and the progress counts finished files.
 */
#include "jobs/WavConvertor.hpp"

#include "buffers/BufferKinds.hpp"
#include "platform/WideText.hpp"
#include "settings/DataType.hpp"
#include "units/CodeTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

constexpr int FILE_ERROR_WRITE = 24;
constexpr unsigned ASK_OK_CANCEL = 0x21;

// The waveforms of the buffer's current block: one for a time buffer, A and B for an orbit; marks
// alongside. False for other kinds or an empty block.
bool TakeWaveforms(k6120::DataBuffer* buffer, std::vector<std::vector<double>>& waves, std::vector<std::uint8_t>& marks)
{
    // A negative line count becomes 0 here; converted directly it would turn into a huge unsigned
    // length.
    const auto n = static_cast<std::size_t>(std::max(buffer->GetCurrentHeader().lineCount, 0));
    // Cuts or pads each array to exactly n values, so samples and marks always have the same
    // length. With n = 1024, an array of 1000 values gets 24 zeros at its end and one of 2048
    // loses its second half.
    const auto take = [&](k6120::LineArraysStore& store, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::vector<double>& a = store.arrays[k];
            waves.emplace_back(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(n, a.size())));
            waves.back().resize(n, 0.0);
        }
        marks.assign(store.flags.begin(), store.flags.begin() + static_cast<std::ptrdiff_t>(std::min(n, store.flags.size())));
        marks.resize(n, 0);
    };
    if (auto* time = dynamic_cast<k6120::DataBufferTime*>(buffer)) {
        take(time->Arrays(), 1);
        return true;
    }
    if (auto* orbit = dynamic_cast<k6120::DataBufferOrbit*>(buffer)) {
        take(orbit->Arrays(), 2);
        return true;
    }
    return false;
}

}  // namespace

// The wait has to be in this destructor: a run uses this class's members, and these are destroyed
// before the base destructor begins.
WavConvertor::~WavConvertor() { WaitForEnd(); }

bool WavConvertor::CanConvert(const k6120::DataBuffer* buffer)
{
    return buffer != nullptr && buffer->IsFilled() &&
           (dynamic_cast<const k6120::DataBufferTime*>(buffer) != nullptr ||
            dynamic_cast<const k6120::DataBufferOrbit*>(buffer) != nullptr);
}

// Also 0 when the buffer has no value range yet. A range of -3.5 to 2 proposes 3.5.
double WavConvertor::GetFullScaleProposal(const k6120::DataBuffer* buffer)
{
    if (buffer == nullptr || !buffer->HasValueRange()) {
        return 0.0;
    }
    return std::max(std::fabs(buffer->GetRangeMin()), std::fabs(buffer->GetRangeMax()));
}

// The coder is built first: when it throws for an unknown encoding, the buffer and path of the
// previous call stay in place.
bool WavConvertor::SetSource(k6120::DataBuffer* buffer, const std::wstring* path, double fullScale, int encoding)
{
    m_coder = WavSampleCoder(fullScale, encoding);
    m_buffer = buffer;
    m_path = path;
    return true;
}

// "out/wave.wav" with "_A" gives "out/wave_A.wav"; "run.2/wave" gives "run.2/wave_A", because its
// last dot lies before the last slash.
std::wstring WavConvertor::InsertSuffix(const std::wstring& path, const std::wstring& suffix)
{
    const std::size_t dot = path.rfind(L'.');
    // A dot inside a folder name is no extension.
    const std::size_t slash = path.find_last_of(L"/\\");
    if (dot == std::wstring::npos || dot == 0 || (slash != std::wstring::npos && dot < slash)) {
        return path + suffix;
    }
    return path.substr(0, dot) + suffix + path.substr(dot);
}

std::vector<std::uint8_t> WavConvertor::BuildFile(const WavSampleCoder& coder, const std::vector<double>& samples,
                                                  const std::vector<std::uint8_t>& marks, std::uint32_t sampleRate,
                                                  const std::wstring& unitText)
{
    const int bytes = coder.BytesPerSample();
    const std::size_t n = samples.size();
    WavHeader header;
    // The data size counts two channels per frame: 1000 samples of 3 bytes give 6000 bytes. It
    // must match the resize below.
    header.Build({WavChannelInfo(coder.FullScale(), 1.0, unitText), WavChannelInfo(1.0, 1.0, L"$")}, sampleRate, bytes,
                 static_cast<std::uint32_t>(n * 2 * static_cast<std::size_t>(bytes)));
    std::vector<std::uint8_t> file = header.ToBytes();
    const std::size_t start = file.size();
    file.resize(start + n * 2 * static_cast<std::size_t>(bytes));
    std::uint8_t* out = file.data() + start;
    bool overload = false;
    for (std::size_t i = 0; i < n; ++i) {
        coder.Encode(samples[i], out, overload);
        out += bytes;
        // Samples beyond the end of the marks count as unmarked, and bits other than bit 0 are
        // ignored.
        coder.EncodeMark(i < marks.size() && (marks[i] & 1) != 0, out);
        out += bytes;
    }
    return file;
}

bool WavConvertor::WriteFile(const std::wstring& path, const std::vector<double>& samples,
                             const std::vector<std::uint8_t>& marks)
{
    const std::vector<std::uint8_t> bytes = BuildFile(m_coder, samples, marks, m_sampleRate, m_unitText);
    std::ofstream out(platform::WideToUtf8(path), std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the state is tested, so that a write error still held back in the
        // stream's buffer is noticed too.
        out.flush();
    }
    if (!out) {
        AskUser(k6120::GetInterfaceErrorText(FILE_ERROR_WRITE), ASK_OK_CANCEL, utils::GetLastErrorText());
        return false;
    }
    return true;
}

void WavConvertor::Run()
{
    std::vector<std::vector<double>> waves;
    std::vector<std::uint8_t> marks;
    int typeId = 0;
    if (m_buffer != nullptr && m_path != nullptr && !m_path->empty()) {
        // A copy under the buffer's lock: the export then works without holding it.
        const std::lock_guard<std::recursive_mutex> lock(m_buffer->Mutex());
        // Checked again under the lock, so the answer holds for the very block that is copied.
        // When it fails, typeId stays 0 and the run has no waveform to write.
        if (CanConvert(m_buffer) && TakeWaveforms(m_buffer, waves, marks)) {
            const k6120::DataCellTypeParam& settings = m_buffer->GetCurrentSettings();
            typeId = settings.GetEffectiveKind();
            m_sampleRate = static_cast<std::uint32_t>(std::max(settings.GetSampleRate(), 0));
            const k6120::Unit& unit = settings.GetUnitOrNone();
            m_unitText = unit.IsNone() ? std::wstring(L"mV") : k6120::UnitToText(&unit);
        }
    }
    if (typeId == k6120::DATA_TYPE_TIME || typeId == k6120::DATA_TYPE_DEMOD_TIME) {
        SetTotal(1);
        SetDone(0);
        if (WriteFile(*m_path, waves[0], marks)) {
            SetDone(1);
        }
    } else if (typeId == k6120::DATA_TYPE_ORBIT && waves.size() == 2) {
        SetTotal(2);
        SetDone(0);
        // The B file is tried only after the A file was written; a failure leaves the progress at
        // the number of finished files.
        if (WriteFile(InsertSuffix(*m_path, L"_A"), waves[0], marks)) {
            SetDone(1);
            if (WriteFile(InsertSuffix(*m_path, L"_B"), waves[1], marks)) {
                SetDone(2);
            }
        }
    }
    // The progress dialog shows the end for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}
