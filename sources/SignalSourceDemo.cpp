/*
 * Computes demo measurement blocks from profile files instead of reading them from a device.
 * Connect loads one table per tone, StartTransfer clears the phases and the trailer and starts the
 * ring, and ReadBlock then works out one sum of sines per sample group. Phases and the previous
 * sample code are members, so the tones and the tacho run on smoothly from one block to the next.
 */
#include "sources/SignalSourceDemo.hpp"

#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "storage/Stream.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"

#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double TWO_PI = 6.283185307179586;
// RMS volts to peak millivolts: 1000 × √2.
constexpr double RMS_V_TO_PEAK_MV = 1414.213562373095;
constexpr std::int64_t MAX_PROFILE_BYTES = 16 * 1024 * 1024;
// The demo's DC words: about 1000, 2000, 3000 and 4000 mV.
constexpr std::array<std::int16_t, 4> DEMO_DC_WORDS = {0x054F, 0x0A9F, 0x0FEF, 0x153E};

// A std::exception ends here as a log line and a null pointer, so one bad file costs one tone and
// not the whole connection. The size check also keeps the later cast to 32 bits lossless.
std::unique_ptr<SignalAnalysis::ProfileTable> LoadProfile(const std::wstring& path, std::int32_t rate)
{
    try {
        k6120::StreamFile file;
        if (!file.OpenRead(path)) {
            throw std::runtime_error("cannot open " + platform::WideToUtf8(path));
        }
        const std::int64_t size = file.Size();
        if (size < 0 || size > MAX_PROFILE_BYTES) {
            throw std::runtime_error("cannot read " + platform::WideToUtf8(path));
        }
        std::string text(static_cast<std::size_t>(size), '\0');
        if (size > 0 && !file.Read(text.data(), static_cast<std::uint32_t>(size))) {
            throw std::runtime_error("cannot read " + platform::WideToUtf8(path));
        }
        std::istringstream stream(text);
        auto profile = std::make_unique<SignalAnalysis::ProfileTable>();
        profile->Load(rate, stream);
        return profile;
    } catch (const std::exception& error) {
        appLog.WriteFormatted(0, L"demo file error %hs", error.what());
        return nullptr;
    }
}

}  // namespace

// Stops the reading while the overrides and members of this class still exist; in a base
// destructor both would be gone.
SignalSourceDemo::~SignalSourceDemo() { StopReading(); }

std::wstring SignalSourceDemo::FindDemoFile(const std::wstring& name)
{
    const std::wstring inData = utils::JoinPath(GetDemoPath(), name);
    if (k6120::PathExists(inData) || GetPaths().programFolder.empty()) {
        return inData;
    }
    // With the file in neither place the data root's path is returned, so the later open error
    // names that one.
    const std::wstring shipped = utils::JoinPath(GetPaths().programFolder, L"demo", name);
    return k6120::PathExists(shipped) ? shipped : inData;
}

bool SignalSourceDemo::Connect()
{
    Disconnect();
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr || slot->fileName.empty()) {
        appLog.WriteFormatted(0, L"demo file not entered");
        return false;
    }
    const auto rate = static_cast<std::int32_t>(GetHeader().sampleRate);
    const std::wstring files[TONES] = {slot->fileName, L"demo1.txt", L"demo2.txt"};
    for (int i = 0; i < TONES; ++i) {
        // A failed load stores null, which also drops the table of an earlier Connect.
        m_profiles[static_cast<std::size_t>(i)] = LoadProfile(FindDemoFile(files[i]), rate);
    }
    return true;
}

bool SignalSourceDemo::Setup()
{
    SetupHeader();
    return true;
}

bool SignalSourceDemo::StartTransfer(int)
{
    // Comes first because ReadBlock changes the phases and the trailer reset below.
    StopReading();
    m_trailer.Reset();
    m_trailer.SetDcWords(DEMO_DC_WORDS);
    // A start below zero lets the first group count as an upward crossing if its code is zero or
    // more.
    m_previousCode = -1.0;
    m_phases.fill(0.0);
    m_rate = GetHeader().sampleRate;
    return StartRing();
}

bool SignalSourceDemo::OnReadingStart()
{
    m_blockCounter = 0;
    return true;
}

bool SignalSourceDemo::ReadBlock(std::uint8_t* block, std::uint32_t length)
{
    std::array<int, 4> channels{};
    const int count = ActiveChannels(channels);
    // One computed signal on channel 1; the tacho pulses where it crosses zero upwards.
    const bool written = WriteSampleGroups(block, length, count, m_trailer, [&](std::uint8_t* out) {
        double s = 0.0;
        for (std::size_t t = 0; t < m_profiles.size(); ++t) {
            if (!m_profiles[t]) {
                continue;
            }
            const auto [frequency, rms] = m_profiles[t]->Next();
            s += std::sin(m_phases[t]) * rms * RMS_V_TO_PEAK_MV;
            // Adding up steps keeps the sine continuous when the frequency changes: 1000 Hz at
            // 65536 Hz adds about 0.096 rad.
            m_phases[t] += TWO_PI * frequency / m_rate;
            if (m_phases[t] > TWO_PI) {
                m_phases[t] -= TWO_PI;
            }
        }
        const std::int32_t code = SampleCodeFromMv(s);
        for (int i = 0; i < count; ++i) {
            PutSample(out + 3 * i, channels[static_cast<std::size_t>(i)] == 0 ? code : 0);
        }
        // A code of zero counts as crossed: -5 then 0 gives a pulse, 0 then 7 gives none.
        const bool pulse = m_previousCode < 0.0 && code >= 0;
        m_previousCode = code;
        return pulse;
    });
    if (!written) {
        return false;
    }
    ++m_blockCounter;
    return true;
}
