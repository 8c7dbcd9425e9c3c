#pragma once

#include "analysis/IirIntegrator.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "processors/DataProcessor.hpp"
#include "sources/BlockDecoder.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InstrumentStatus;
class Logger;
class SignalSource;

// Trigger and channel options of one engine module that the device's data reader reads.
struct ModuleSetup {
    bool triggerKind1 = false;  // external trigger: the tacho input's rising edges trigger
    bool triggerKind4 = false;  // tacho trigger: every revolution mark triggers
    bool triggered = false;     // trigger kind 2 or 5
    std::int32_t triggerKind = 0;
    bool triggerKind3 = false;  // level trigger on a channel
    std::uint32_t triggerChannel = 0;
    double triggerLevel = 0.0;
    std::uint8_t triggerFlag = 0;
    double secondTriggerValue = 0.0;
    std::array<bool, 4> acUsed{};
    std::array<bool, 4> dcUsed{};
    std::int32_t moduleIndex = 0;
    std::uint32_t sampleRate = 65536;
    // Marks the first sample of the next block on a restart request.
    bool markOnRestart = true;
};

// What the "LOG DC" settings make of one module: the local channels logged, the log file's name
// and how often a line is written.
struct DcLogPlan {
    std::vector<std::uint32_t> channels;
    std::wstring fileName;            // "dc_ch02&04.log"
    std::uint32_t intervalBlocks = 0;  // blocks between two lines; 0 = every block
    std::uint32_t linesPerFile = 0;
    std::uint32_t files = 2;
};

// channels: global DC channel numbers separated by ","; blocks of blockLength samples at
// sampleRate. Blocks per second are computed in floating point (a block longer than a second
// gives a fraction, not 0), and a file holds at least one line.
DcLogPlan PlanDcLog(const std::wstring& channels, std::uint32_t moduleIndex, std::uint32_t dcPerModule, int files,
                    int intervalSeconds, int historySeconds, std::uint32_t blockLength, std::uint32_t sampleRate);

// A decimal integer read as text from an INI value; `def` when the text is none.
int ReadIniInt(const std::wstring& text, int def);
// Key of the "LOG DC" section: the configuration's value, or the override file's where it has one.
std::wstring ReadDcLogKey(const std::wstring& key, const std::wstring& overrideFile);

// Splits the text at the separators and parses decimal integers; a part that fails is logged and
// skipped, and makes the result false.
bool ParseIntList(std::vector<int>& out, const std::wstring& name, const std::wstring& text, const std::wstring& separators);

// Turns the source's transfer bytes into device blocks, checks each block's 16 head bytes,
// decodes them into processing blocks of per-channel samples and, per complete processing block,
// reports the channel states, writes the DC log and builds the per-sample trigger marks. Used by
// the device's loop thread only.
class DeviceDataReader {
public:
    DeviceDataReader();
    ~DeviceDataReader();
    DeviceDataReader(const DeviceDataReader&) = delete;
    DeviceDataReader& operator=(const DeviceDataReader&) = delete;

    // A channel whose correction filter file (the source's header names one per AC channel) is
    // missing or makes no filter measures unfiltered; GetFilterNotice then tells which and why.
    void Setup(SignalSource& source, const ModuleSetup& setup, InstrumentStatus* status);
    // "Error while initializing iir filter", the channels left unfiltered, and a line per channel
    // with its file and the reason; empty when every named filter was made.
    const ModuleNotice& GetFilterNotice() const { return m_filterNotice; }
    // Whole seconds the reader's filters need before their output is valid: 3 with a channel
    // filter, else 2 with a DC blocker, else 0.
    std::uint32_t SettleSeconds() const;
    void SetSettleBlocks(std::uint32_t count) { m_settleBlocks = count; }
    void BeginTransfer();
    // Takes bytes of the transfer into the device block being assembled; true when a whole block
    // is in (the pointer and count then step past the bytes used).
    bool Append(const std::uint8_t*& data, std::uint32_t& count);
    // 0 ok, 1 bad sign, 2 bad checksum, 3 wrong block number.
    int CheckBlockHead(bool checkNumbers, std::uint8_t& expected, bool& known) const;
    // Decodes the assembled device block; true when it completed a processing block.
    bool Decode();
    void Flush();
    void Reset();
    void SetDcLog(const DcLogPlan& plan, std::unique_ptr<Logger> logger);

    const std::uint8_t* GetHead() const;
    std::uint32_t GetSamplesPerChannel() const { return static_cast<std::uint32_t>(m_decoder.GetPeriodSamples()); }
    std::uint32_t GetSampleRate() const { return m_sampleRate; }
    const double* GetChannel(int channel) const { return m_decoder.GetAcBuffer(channel); }
    double* GetChannel(int channel) { return m_decoder.GetAcBuffer(channel); }
    std::uint32_t GetDcBlockerCount() const { return m_dcBlockerCount; }
    bool HasChannelFilter(int channel) const
    {
        return channel >= 0 && channel < 4 && m_channelFilters[static_cast<std::size_t>(channel)] != nullptr;
    }
    // The manual trigger (kinds 2 and 5): the first sample of the next block the reader builds
    // gets the trigger mark. Any thread may ask; the loop thread takes it with that block.
    void RequestManualTrigger() { m_manualTrigger.store(true); }
    bool WaitsForManualTrigger() const { return m_setup != nullptr && m_setup->triggered; }
    std::uint8_t* GetMarkers() { return m_markers.data(); }
    const std::uint8_t* GetMarkers() const { return m_markers.data(); }
    // The per-sample revolution marks (the rising edges of the tacho input) when the module has
    // its tacho input on, else null: its processors then count revolutions on the trigger marks.
    const std::uint8_t* GetRevolutionMarks() const { return m_tachoOn ? m_revolutions.data() : nullptr; }
    const ProcessorChannelStatus& GetChannelStatus() const { return m_channelStatus; }
    double GetDcValue(int input) const { return m_decoder.GetDcValue(input); }
    double GetSpeed() const { return m_decoder.GetPeriodSpeed(); }
    std::uint32_t GetDeviceBlockSize() const { return m_blockSize; }
    BlockDecoder& GetDecoder() { return m_decoder; }
    std::uint64_t GetDcLogLines() const { return m_dcLogLines; }

private:
    // The "LOG DC" settings of the configuration and "scriptEx.cfg": the DC logger of the channels
    // of this module ("dc_ch01&03.log" in the log folder), or none.
    void SetupDcLog(const SignalSource& source, const ModuleSetup& setup);
    void WriteDcLog();
    void BuildMarkers();
    void MakeDcBlockers(const SignalSource& source);
    void MakeChannelFilters(const ::RecordInfo& header);
    void FilterChannels();

    BlockDecoder m_decoder;
    const ModuleSetup* m_setup = nullptr;
    std::atomic<bool> m_manualTrigger{false};
    InstrumentStatus* m_status = nullptr;
    std::array<bool, 4> m_acOn{};
    std::array<bool, 4> m_icpOn{};
    std::uint32_t m_fill = 0;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_headOffset = 0;
    std::vector<std::uint8_t> m_assembly;
    std::vector<std::uint8_t> m_markers;
    // The rising edges of the tacho input, one mark per revolution; the tacho level of the last
    // sample, for the edges.
    std::vector<std::uint8_t> m_revolutions;
    bool m_tachoOn = false;
    std::uint8_t m_lastTacho = 1;
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_settleBlocks = 0;
    std::uint64_t m_periods = 0;
    ProcessorChannelStatus m_channelStatus;
    std::unique_ptr<Logger> m_dcLogger;
    DcLogPlan m_dcPlan;
    std::uint32_t m_intervalCounter = 0;
    std::uint64_t m_dcLogLines = 0;
    // Per AC channel: the 0.1 Hz DC blocker while the source warms up, and whether the slot's
    // channel (AC coupled) asks for it to run.
    std::array<std::unique_ptr<SignalAnalysis::DcBlocker>, 4> m_dcBlockers;
    std::array<bool, 4> m_dcBlockerOn{};
    std::uint32_t m_dcBlockerCount = 0;
    // Per AC channel: the hardware's correction filter, run in place on the samples.
    std::array<std::unique_ptr<SignalAnalysis::IirIntegrator>, 4> m_channelFilters;
    ModuleNotice m_filterNotice;
};
