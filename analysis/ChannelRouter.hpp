#pragma once

#include "analysis/ChannelSignalGraph.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "analysis/PeakSpeedTracker.hpp"
#include "utils/FlagWindows.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The channel inputs of one engine module. Processors ask for a signal by a SignalRequest and get
// an InputConnection to a stage of the channel's signal graph; the router shares graph nodes,
// connections, tickers, octave banks and peak trackers between equal requests and computes each
// once per block (Process). Processors that read the module's samples directly step a plain
// ChannelInput position by position (StartBlock, Step). The router owns everything it hands out;
// Setup and Clear drop it all. Used on the module's measuring thread under the module's lock.

// What a processor asks of one input.
struct ChannelInputRecord {
    std::int32_t channel = 0;          // channel index within the module
    double sampleRate = 0.0;           // Hz; 0 = the module's rate
    double lowLimit = 0.0;             // Hz
    double highLimit = 0.0;            // Hz
    std::int32_t integrationOrder = 0;
    std::uint8_t orderFlag = 0;
    double gain = 1.0;
    double offset = 0.0;
};

// Samples of the current block that a processor took ahead of the router's steps: the block they
// belong to and the position after the last of them.
struct InputRun {
    std::uint64_t block = 0;
    std::int32_t end = 0;
};

class ChannelInput {
public:
    explicit ChannelInput(const ChannelInputRecord& record) : m_record(record) {}
    const ChannelInputRecord& GetRecord() const { return m_record; }
    // Samples per second of what the input gives: the module's rate, or the lower rate of a
    // filtered input.
    double GetRate() const { return m_rate; }
    // Whether the input reads a filtered stage (decimated, integrated or band-limited) rather than
    // the module's samples; such an input has a new sample at some of the router's positions only.
    bool IsFiltered() const { return m_stage != nullptr; }
    // Samples (of this input) by which an integrating input lags the ideal integral of the
    // signal: the integration filter's own delay, 0 without one. The marks are placed past it, so
    // a block that starts on a mark has none; a block that starts on no mark (a free run) begins
    // with the signal of this many samples before the position it was taken at.
    int GetIntegrationDelay() const
    {
        if (m_stage == nullptr) {
            return 0;
        }
        return SignalAnalysis::IirFilterStage::IntegrationDelay(m_stage->envelope ? m_stage->envelopeIntegration
                                                                                  : m_stage->integration);
    }

    // The sample at the router's current position and whether it is new.
    bool HasSample() const
    {
        if (m_stage == nullptr) {
            return m_samples != nullptr && Position() < m_count;
        }
        return Position() == m_nextPosition;
    }
    double GetSample() const
    {
        const double x = m_stage == nullptr ? m_samples[Position()] : m_stage->output[m_next];
        return x * m_record.gain + m_record.offset;
    }
    // 1 when the trigger event falls on the current position. A filtered input's samples lag the
    // module's by its filters' delay: its mark is on the sample that stands for the signal nearest
    // to the marked module sample, which may come a block later.
    std::uint8_t GetMark() const
    {
        if (m_stage == nullptr) {
            return m_marks != nullptr && Position() < m_count ? m_marks[Position()] : 0;
        }
        return HasSample() ? m_outputMarks[static_cast<std::size_t>(m_next)] : 0;
    }
    // Where the marked module sample lies against the current sample of a down-sampled input, in
    // this input's samples (within half a sample either side; a mark that came late, earlier): the
    // mark's time is the current sample's plus this. 0 without a mark and on unfiltered inputs.
    double GetMarkOffset() const
    {
        if (m_stage == nullptr || !HasSample()) {
            return 0.0;
        }
        const auto at = static_cast<std::size_t>(m_next);
        return at < m_outputMarkOffsets.size() ? m_outputMarkOffsets[at] : 0.0;
    }
    // 1 when a revolution of the shaft begins on the current position: a rising edge of the
    // module's tacho input, placed as the trigger marks are. A module without the tacho input
    // counts its revolutions on the trigger marks (a once-per-revolution trigger on a channel).
    std::uint8_t GetRevolutionMark() const
    {
        if (m_revolutions == nullptr) {
            return GetMark();
        }
        if (m_stage == nullptr) {
            return Position() < m_count ? m_revolutions[Position()] : 0;
        }
        return HasSample() ? m_outputRevolutions[static_cast<std::size_t>(m_next)] : 0;
    }
    double GetRevolutionMarkOffset() const
    {
        if (m_revolutions == nullptr) {
            return GetMarkOffset();
        }
        if (m_stage == nullptr || !HasSample()) {
            return 0.0;
        }
        const auto at = static_cast<std::size_t>(m_next);
        return at < m_outputRevolutionOffsets.size() ? m_outputRevolutionOffsets[at] : 0.0;
    }
    // The mark a block of whole revolutions starts on: the revolution mark while the module runs
    // free, else the trigger mark.
    std::uint8_t GetEffectiveMark() const { return m_freeRun ? GetRevolutionMark() : GetMark(); }
    // Whether the module gives revolution marks of its own (its tacho input is on).
    bool HasRevolutionMarks() const { return m_revolutions != nullptr; }

    // Taking samples ahead: a processor whose next steps cannot do anything but store samples may
    // take them in one run and skip those steps. The samples from the current position to the
    // end of the block (the current one included), each as GetSample gives it.
    std::int32_t Remaining() const
    {
        if (m_stage == nullptr) {
            return m_samples != nullptr && Position() < m_count ? m_count - Position() : 0;
        }
        return m_next < m_outputs ? m_outputs - m_next : 0;
    }
    double SampleAhead(std::int32_t offset) const
    {
        const double x = m_stage == nullptr ? m_samples[Position() + offset] : m_stage->output[m_next + offset];
        return x * m_record.gain + m_record.offset;
    }
    std::uint8_t MarkAhead(std::int32_t offset) const
    {
        if (m_stage == nullptr) {
            return m_marks != nullptr ? m_marks[Position() + offset] : 0;
        }
        return m_outputMarks[static_cast<std::size_t>(m_next + offset)];
    }
    // The next `count` samples (count <= Remaining()) as GetSample gives them.
    void CopyAhead(double* to, std::int32_t count) const
    {
        const double* from = m_stage == nullptr ? m_samples + Position() : m_stage->output + m_next;
        const double gain = m_record.gain;
        const double offset = m_record.offset;
        for (std::int32_t i = 0; i < count; ++i) {
            to[i] = from[i] * gain + offset;
        }
    }
    // The run of the current sample and the `count` - 1 after it; true while the current sample
    // belongs to a run taken before.
    InputRun TakeRun(std::int32_t count) const
    {
        if (m_stage == nullptr) {
            return InputRun{m_block, Position() + count};
        }
        return InputRun{m_block, PositionOf(m_next + count - 1) + 1};
    }
    bool IsTaken(const InputRun& run) const { return run.block == m_block && Position() < run.end; }

private:
    friend class ChannelRouter;
    // The router position at which output `index` of the current block is given: the outputs are
    // spread evenly over the block, each at or after the last module sample it depends on.
    std::int32_t PositionOf(std::int32_t index) const
    {
        return static_cast<std::int32_t>(
                   (static_cast<std::int64_t>(index + 1) * m_count + m_outputs - 1) / m_outputs) - 1;
    }
    // The marks of the current block's outputs: this block's marks and those of earlier blocks
    // that waited for their sample, each on the output nearest to it in time; marks whose sample
    // comes later wait. Once for the trigger marks, once for the revolution marks.
    void PlaceMarks();
    void PlaceMarks(const std::uint8_t* marks, std::vector<std::uint8_t>& outputMarks, std::vector<double>& offsets,
                    std::vector<std::pair<std::int32_t, std::uint8_t>>& waiting) const;
    std::int32_t Position() const { return *m_routerPosition; }
    // Moves the next output to the first one at or after the current position.
    void Follow()
    {
        while (m_nextPosition < Position()) {
            ++m_next;
            m_nextPosition = NextPosition();
        }
    }
    // The position of the next output; past every position when the block has no more.
    std::int32_t NextPosition() const { return m_next < m_outputs ? PositionOf(m_next) : NO_POSITION; }
    static constexpr std::int32_t NO_POSITION = INT32_MAX;

    ChannelInputRecord m_record;
    double m_rate = 0.0;
    const double* m_samples = nullptr;
    const std::uint8_t* m_marks = nullptr;
    const std::uint8_t* m_revolutions = nullptr;  // null: the module has no tacho input on
    bool m_freeRun = true;
    std::int32_t m_count = 0;
    // The router's position, shared by all its inputs: a step moves only the router (and the
    // filtered inputs that passed their next output).
    const std::int32_t* m_routerPosition = &NO_STEP;
    static constexpr std::int32_t NO_STEP = 0;
    std::uint64_t m_block = 0;
    // A filtered input: the stage it reads and the outputs of the current block.
    const SignalAnalysis::SignalStage* m_stage = nullptr;
    std::int32_t m_outputs = 0;
    std::int32_t m_next = 0;
    std::int32_t m_nextPosition = NO_POSITION;  // PositionOf(m_next), kept so that steps need no division
    std::vector<std::uint8_t> m_outputMarks;
    std::vector<double> m_outputMarkOffsets;
    // Marks still waiting for their sample: position relative to the current block's start, mark.
    std::vector<std::pair<std::int32_t, std::uint8_t>> m_waitingMarks;
    std::vector<std::uint8_t> m_outputRevolutions;
    std::vector<double> m_outputRevolutionOffsets;
    std::vector<std::pair<std::int32_t, std::uint8_t>> m_waitingRevolutions;
};

// Steps with the module's samples and marks every `divisor`-th one ready: the new samples of a
// stage whose rate is the module's × step / divisor.
struct BlockTicker {
    bool ready = true;
    std::uint32_t count = 0;
    std::uint32_t divisor = 1;
    std::uint32_t step = 1;
    std::uint32_t total = 0;
    std::uint32_t ticks = 0;

    void Reset();
    void Step();
};

// The stages a processor reads (a second one for two-channel processors) with the trigger flags
// aligned to the first stage. The stage's `output` and `outputCount` hold the current block.
struct InputConnection {
    int length = 0;
    const SignalAnalysis::SignalStage* first = nullptr;
    const SignalAnalysis::SignalStage* second = nullptr;
    const double* firstBlock = nullptr;
    const double* secondBlock = nullptr;
    std::shared_ptr<utils::TriggerConnector> trigger;
    bool useSecondEntry = false;  // the router has no settings record
    BlockTicker* ticker = nullptr;

    // The chosen flag stream of the trigger connection: the tacho stream (second) without a
    // settings record, the trigger marks (first) with one; null without a connection.
    const std::uint8_t* TriggerFlags() const;
};

// The module's DC values and whether the current block brought new ones.
struct DcInputHolder {
    bool fresh = false;
    const double* values = nullptr;
};

// The bounds high-pass corners of integrating requests are clamped to (Hz).
struct RouterSettings {
    float minimumSingleCorner = 1.0f;
    float minimumDoubleCorner = 2.0f;
    float maximumCorner = 1000.0f;
};

class ChannelRouter {
public:
    static constexpr std::size_t CHANNELS = 4;

    ChannelRouter();
    ~ChannelRouter();
    ChannelRouter(const ChannelRouter&) = delete;
    ChannelRouter& operator=(const ChannelRouter&) = delete;

    // ---- signal graph inputs ----
    // Clears, then makes one graph per AC channel on the module's record (which must outlive the
    // router's use) and points the trigger flags at its two byte streams. Without settings the DC
    // values are fresh on every block and the default corner limits apply.
    void Setup(const SignalAnalysis::ModuleInput* moduleInput, std::int32_t second,
               const RouterSettings* settings, std::int32_t settingsValue);
    // The connection for a request (and a second one); false without a request, for a channel
    // outside the module or a rate the graph cannot reach.
    bool CreateInput(const SignalAnalysis::SignalRequest* request, const SignalAnalysis::SignalRequest* secondRequest,
                     InputConnection*& connectionOut);
    bool CreateOctaveInput(const SignalAnalysis::SignalRequest* request, const SignalAnalysis::OctaveBandSetting& bands,
                           SignalAnalysis::OctaveFilterBank*& bankOut);
    bool CreateShiftInput(const SignalAnalysis::SignalRequest* request, InputConnection*& connectionOut);
    bool GetDcInput(int dcChannel, const double*& valueOut, DcInputHolder*& holderOut);
    SignalAnalysis::PeakSpeedTracker* GetPeakSpeedTracker(const SignalAnalysis::McaSettings& settings);
    bool GetTriggerForRate(int rate, std::shared_ptr<utils::TriggerConnector>& triggerOut);
    bool GetBlockLengthAtRate(int rate, int& length);
    // The count of 8-sample groups of the module's blocks of `groups` groups, taken at
    // `sampleRate` (a lower rate an input reads): scaled by the rate ratio, at least 1; the
    // module's count at its own rate or above, or when the module's rate is unknown.
    int GetGroupCount(double sampleRate, int groups) const;
    int GetInputRate() const;
    // Seconds the module settles before measuring: at least 1, else the slowest filter's need.
    double GetSettleTime() const;
    int GetRequiredSamples() const;
    // Once per block before the processors: every shared node runs.
    void Process();
    // One sample further; false when the block is used up.
    bool NextSample();
    // The request's high-pass corners clamped to the limits of its integration kinds.
    void ClampCorners(SignalAnalysis::SignalRequest& request) const;

    const SignalAnalysis::ChannelSignalGraph* GetGraph(int channel) const;
    std::size_t GetConnectionCount() const { return m_connections.size(); }
    std::size_t GetTickerCount() const { return m_tickers.size(); }
    bool IsDcFresh() const { return m_dcFresh; }
    std::uint64_t GetBlockStamp() const { return m_blockStamp; }
    int GetSampleStep() const { return m_sampleStep; }

    // ---- direct sample inputs ----

    // The module's sample rate and whether readings start on the module's own start signal.
    void Setup(double sampleRate, bool freeRun);
    // Starts a new block: the module's channel arrays (null where a channel is off), the per-sample
    // trigger marks (null: none), the samples per channel and the block's speed (Hz); and the
    // per-sample revolution marks of the tacho input (null: the module has none, revolutions are
    // counted on the trigger marks).
    void StartBlock(const std::array<const double*, CHANNELS>& channels, const std::uint8_t* marks, std::int32_t count,
                    double speed, const std::uint8_t* revolutions = nullptr);
    // Steps every input to the next position; false when the block is used up.
    bool Step();
    // Steps to the end of the block without any reader (settling blocks).
    void SkipBlock() { m_position = m_count; }

    // A new input of one channel, owned by the router; null for a channel outside the module.
    // A record asking for a lower rate than the module's (a factor of 2s and 3s), an integration
    // or band limits reads a filtered stage of the channel (decimators, the integrating high-pass,
    // the low-pass); its samples come at that rate. A rate the module's cannot be divided down to
    // keeps the module's rate. Null, with a log line, when a filter cannot be made (its
    // coefficient file is missing or damaged): a reading without its filter would give wrong values.
    ChannelInput* CreateInput(const ChannelInputRecord& record);
    // Drops every input, graph, connection, ticker, bank, DC holder and tracker.
    void Clear();

    double GetSampleRate() const { return m_sampleRate; }
    double GetSpeed() const { return m_speed; }
    bool IsFreeRun() const { return m_freeRun; }
    // Whether the trigger gates of the processors close again after every block of a reading that
    // is not complete yet, so that each block waits for its own trigger (off until set).
    void SetRetriggerAfterBlock(bool on) { m_retriggerAfterBlock = on; }
    bool RetriggersAfterBlock() const { return m_retriggerAfterBlock; }
    bool StartsByModule() const { return false; }
    std::int32_t GetPosition() const { return m_position; }
    std::int32_t GetBlockSamples() const { return m_count; }
    // Seconds the filters of the filtered inputs need to settle after the module starts: the
    // longest of their high-passes, low-passes and decimator chains; 0 without any. A reading
    // taken before would hold the filters' start-up transient.
    double GetFilterSettlingSeconds() const;
    std::uint32_t GetSettlingSamples() const { return 0; }
    // Time of the block and of the transfer start, local FILETIME, and the time-zone bias.
    void SetTimes(std::uint64_t blockTime, std::int32_t bias, std::uint64_t transferStart)
    {
        m_blockTime = blockTime;
        m_bias = bias;
        m_transferStart = transferStart;
    }
    std::uint64_t GetBlockTime() const { return m_blockTime; }
    std::uint64_t GetTransferStart() const { return m_transferStart; }

private:
    void Attach(ChannelInput& input) const;
    // Moves every filtered input to its output at or after the current position and notes the
    // earliest of their next outputs.
    void FollowFilteredInputs();
    InputConnection* GetConnection(const SignalAnalysis::SignalStage* first, const SignalAnalysis::SignalStage* second,
                                   const std::shared_ptr<utils::TriggerConnector>& trigger);
    std::shared_ptr<utils::TriggerConnector> TriggerOf(const SignalAnalysis::SignalStage& stage);

    const SignalAnalysis::ModuleInput* m_moduleInput = nullptr;
    std::int32_t m_second = 0;
    const RouterSettings* m_settings = nullptr;
    std::int32_t m_settingsValue = 0;
    bool m_noSettings = true;
    bool m_dcFresh = false;
    std::uint64_t m_blockStamp = 0;
    std::vector<std::unique_ptr<SignalAnalysis::ChannelSignalGraph>> m_graphs;
    std::vector<std::unique_ptr<InputConnection>> m_connections;
    std::vector<std::unique_ptr<BlockTicker>> m_tickers;
    std::vector<std::unique_ptr<SignalAnalysis::OctaveFilterBank>> m_banks;
    utils::FlagWindows m_triggers;
    std::unique_ptr<DcInputHolder> m_dcHolder;
    std::vector<std::unique_ptr<SignalAnalysis::PeakSpeedTracker>> m_trackers;
    int m_sampleStep = 0;

    double m_sampleRate = 0.0;
    bool m_freeRun = true;
    bool m_retriggerAfterBlock = false;
    std::uint64_t m_blockSerial = 1;  // counts the blocks of StartBlock; runs of an older block never match
    std::array<const double*, CHANNELS> m_channels{};
    const std::uint8_t* m_marks = nullptr;
    const std::uint8_t* m_revolutions = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_position = 0;
    double m_speed = 0.0;
    std::uint64_t m_blockTime = 0;
    std::int32_t m_bias = 0;
    std::uint64_t m_transferStart = 0;
    std::vector<std::unique_ptr<ChannelInput>> m_inputs;
    // The inputs that read a filtered stage and the earliest position of their next outputs: a
    // step past it moves them on.
    std::vector<ChannelInput*> m_filteredInputs;
    std::int32_t m_nextOutputPosition = ChannelInput::NO_POSITION;
    // The graphs the filtered inputs read, one per channel when asked for, fed by StartBlock.
    SignalAnalysis::ModuleInput m_direct;
    std::array<std::unique_ptr<SignalAnalysis::ChannelSignalGraph>, CHANNELS> m_directGraphs;
};
