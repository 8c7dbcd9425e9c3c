/*
 * Feeds processors with channel signals over two paths, which share the sample rate, the corner
 * limits and the peak trackers. On the graph path, Setup with a module record builds one graph per
 * channel, the Create calls add stages and connections, and each block then takes one Process
 * followed by NextSample per position. On the direct path, StartBlock takes the sample arrays,
 * runs the graphs behind the filtered inputs and attaches the inputs, and Step moves the position
 * they share. Trigger and revolution marks are moved onto the filtered samples nearest to them in
 * time, if need be in a later block.
 */
#include "analysis/ChannelRouter.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

using SignalAnalysis::ChannelSignalGraph;
using SignalAnalysis::ModuleInput;
using SignalAnalysis::SignalRequest;
using SignalAnalysis::SignalStage;

// ---- tickers and connections ---------------------------------------------------------------------

void BlockTicker::Reset()
{
    count = 0;
    total = 0;
    ticks = 0;
    // The first position of a block is ready before any step: with a divisor of 4, positions 0, 4,
    // 8 and so on are ready.
    ready = true;
}

// total advances by step at each ready position, so it is an index in stage samples, while ticks
// counts the ready positions. With divisor 3 and step 2, total reads 0, 2 and 4 at positions 0, 3
// and 6.
void BlockTicker::Step()
{
    ++count;
    if (count >= divisor) {
        total += step;
        ++ticks;
        count = 0;
        ready = true;
    } else {
        ready = false;
    }
}

const std::uint8_t* InputConnection::TriggerFlags() const
{
    if (trigger == nullptr)
        return nullptr;
    return useSecondEntry ? trigger->flagsB : trigger->flagsA;
}

ChannelRouter::ChannelRouter() = default;
ChannelRouter::~ChannelRouter() = default;

// Leaves existing inputs and graphs in place, and an input made earlier keeps the rate it got
// then. Call it before CreateInput, which compares the requested rates with this one.
void ChannelRouter::Setup(double sampleRate, bool freeRun)
{
    m_sampleRate = sampleRate;
    m_freeRun = freeRun;
    m_count = 0;
    m_position = 0;
}

void ChannelInput::PlaceMarks()
{
    PlaceMarks(m_marks, m_outputMarks, m_outputMarkOffsets, m_waitingMarks);
    if (m_revolutions != nullptr) {
        PlaceMarks(m_revolutions, m_outputRevolutions, m_outputRevolutionOffsets, m_waitingRevolutions);
    } else {
        // Waiting positions are moved back by one block length per block; without a tacho stream
        // nothing would move them, so they are dropped.
        m_waitingRevolutions.clear();
    }
}

// Works in the stage's own sample grid: with a step of 4, a delay of 10 and a first of 2, the
// shift is 8. A mark at module sample 5 then gives (5 + 8) / 4 = 3.25, so it lands on output 3
// with an offset of 0.25. Needs m_outputs and m_count of the current block.
void ChannelInput::PlaceMarks(const std::uint8_t* marks, std::vector<std::uint8_t>& outputMarks,
                              std::vector<double>& offsets,
                              std::vector<std::pair<std::int32_t, std::uint8_t>>& waiting) const
{
    outputMarks.assign(static_cast<std::size_t>(m_outputs), 0);
    offsets.assign(static_cast<std::size_t>(m_outputs), 0.0);
    if (m_samples == nullptr || m_stage->output == nullptr) {
        // The stage did not run this block: its stream no longer lines up with the marks.
        waiting.clear();
        return;
    }
    // Output j stands for the module signal at first + j * step - delay (module samples from this
    // block's start); a mark goes to the output nearest to it. A mark can only be late, never
    // early: one whose nearest output was in an earlier block goes to the first one.
    const SignalAnalysis::StageClock clock = SignalAnalysis::ClockOf(*m_stage);
    const double shift = static_cast<double>(m_stage->delay) - clock.first;
    const auto place = [&](std::int32_t position, std::uint8_t mark) {
        const double exact = (position + shift) / clock.step;
        const double nearest = std::floor(exact + 0.5);
        // The nearest output belongs to a later block, so the caller keeps the mark waiting.
        if (nearest >= m_outputs) {
            return false;
        }
        const auto at = static_cast<std::size_t>(std::max(nearest, 0.0));
        // Marks that meet on one output are merged bit by bit, while the offset is that of the
        // mark placed last.
        outputMarks[at] |= mark;
        // A late mark lies before its sample; more than one sample back is not kept.
        offsets[at] = std::max(exact - static_cast<double>(at), -1.0);
        return true;
    };
    std::size_t kept = 0;
    for (const auto& [position, mark] : waiting) {
        if (!place(position, mark)) {
            // Positions count from the block's start, so a mark that goes on waiting is rebased to
            // the next block: 1020 in a block of 1024 becomes -4. kept never runs ahead of the
            // element being read, so the list can be compacted in place.
            waiting[kept++] = {position - m_count, mark};
        }
    }
    waiting.resize(kept);
    // Marks that waited from earlier blocks are placed even when this block brings no mark stream.
    if (marks == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < m_count; ++i) {
        if (marks[i] != 0 && !place(i, marks[i])) {
            waiting.emplace_back(i - m_count, marks[i]);
        }
    }
}

// Hands the router's current block to an input. For a filtered input the order matters: the output
// count comes first, because both the next position and the size of the mark arrays depend on it.
void ChannelRouter::Attach(ChannelInput& input) const
{
    const auto channel = static_cast<std::size_t>(input.m_record.channel);
    input.m_samples = channel < CHANNELS ? m_channels[channel] : nullptr;
    input.m_marks = m_marks;
    input.m_revolutions = m_revolutions;
    input.m_freeRun = m_freeRun;
    input.m_count = m_count;
    input.m_routerPosition = &m_position;
    input.m_block = m_blockSerial;
    if (input.m_stage != nullptr) {
        // A channel that is off this block gives nothing; the stage still holds an older block.
        input.m_outputs = input.m_samples != nullptr && input.m_stage->output != nullptr
                              ? std::min(input.m_stage->outputCount, std::max(m_count, 0))
                              : 0;
        input.m_next = 0;
        input.m_nextPosition = input.NextPosition();
        input.PlaceMarks();
        // An input attached in the middle of a block skips the outputs whose positions have
        // already gone by.
        input.Follow();
    }
}

void ChannelRouter::StartBlock(const std::array<const double*, CHANNELS>& channels, const std::uint8_t* marks,
                               std::int32_t count, double speed, const std::uint8_t* revolutions)
{
    m_channels = channels;
    m_marks = marks;
    m_revolutions = revolutions;
    m_count = count > 0 ? count : 0;
    m_position = 0;
    ++m_blockSerial;
    m_speed = speed;
    // The filters of the filtered inputs run once per block, settling blocks included.
    for (std::size_t i = 0; i < CHANNELS; ++i) {
        if (m_directGraphs[i] != nullptr && channels[i] != nullptr && m_count > 0) {
            m_directGraphs[i]->SetBlock(channels[i], m_count);
            m_directGraphs[i]->Process();
        }
    }
    // Attach reads the output and outputCount of the stages, so it has to come after the graphs
    // have run.
    for (const auto& input : m_inputs) {
        Attach(*input);
    }
    // The next positions in the inputs are new, so the earliest one from the last block no longer
    // holds.
    FollowFilteredInputs();
    // Line trackers follow their channel block by block, settling blocks included.
    for (const auto& t : m_trackers) {
        const double* raw = channels[static_cast<std::size_t>(t->GetChannel()) % CHANNELS];
        if (raw != nullptr && m_count > 0) {
            t->Feed(raw, m_count);
        }
    }
}

bool ChannelRouter::Step()
{
    if (m_position >= m_count) {
        return false;
    }
    ++m_position;
    // An output stays current until the position has passed it. With the earliest output at
    // position 3, the steps to 1, 2 and 3 move no filtered input, and the step to 4 does.
    if (m_position > m_nextOutputPosition) {
        FollowFilteredInputs();
    }
    return m_position < m_count;
}

void ChannelRouter::FollowFilteredInputs()
{
    // Without filtered inputs this value remains, and Step then has nothing to move on.
    std::int32_t earliest = ChannelInput::NO_POSITION;
    for (ChannelInput* input : m_filteredInputs) {
        input->Follow();
        earliest = std::min(earliest, input->m_nextPosition);
    }
    m_nextOutputPosition = earliest;
}

// Translates the record into a SignalRequest and asks the channel's direct graph for a stage only
// when rate, integration or limits call for one. Otherwise the input reads the module's array
// itself.
ChannelInput* ChannelRouter::CreateInput(const ChannelInputRecord& record)
{
    if (record.channel < 0 || static_cast<std::size_t>(record.channel) >= CHANNELS) {
        return nullptr;
    }
    const int moduleRate = static_cast<int>(m_sampleRate);
    SignalRequest q;
    q.channel = static_cast<std::uint8_t>(record.channel);
    q.rate = record.sampleRate > 0.0 && record.sampleRate < m_sampleRate ? static_cast<int>(record.sampleRate)
                                                                           : moduleRate;
    // Only integration is done by the filters; a differentiating unit pair keeps the raw signal.
    q.integration = std::clamp(record.integrationOrder, 0, 2);
    q.highPass = record.lowLimit > 0.0 ? static_cast<float>(record.lowLimit) : 0.0f;
    // Without a high limit the corner is set to the rate itself, which the check against rate /
    // 2.5 below takes as no low-pass.
    q.lowPass = record.highLimit > 0.0 ? static_cast<float>(record.highLimit) : static_cast<float>(q.rate);
    // Before the first block there is no sample count to use, so a new graph is set up with a
    // length of 16384.
    q.length = m_count > 0 ? m_count : 16384;
    // The clamp also raises a corner of 0, so an integrating input gets a high-pass even when the
    // record sets no low limit: with the default limits 1 Hz for single and 2 Hz for double
    // integration.
    if (q.integration != 0) {
        ClampCorners(q);
    }
    // At 25600 samples/s a high limit of 10240 Hz or more does not call for a filter by itself.
    const bool lowPassed = q.lowPass < static_cast<float>(q.rate) / 2.5f;
    auto input = std::make_unique<ChannelInput>(record);
    input->m_rate = m_sampleRate;
    if (moduleRate > 0 && (q.rate != moduleRate || q.integration != 0 || q.highPass > 0.0f || lowPassed)) {
        // One graph per channel serves all its filtered inputs, so StartBlock runs it once however
        // many inputs read from it.
        auto& graph = m_directGraphs[static_cast<std::size_t>(record.channel)];
        if (graph == nullptr) {
            m_direct.inputRate = moduleRate;
            graph = std::make_unique<ChannelSignalGraph>();
            graph->Setup(&m_direct, moduleRate, record.channel, nullptr, q.length);
        }
        const SignalStage* stage = nullptr;
        try {
            if (!graph->Build(q, stage)) {
                // The module's rate is not the asked rate times 2s and 3s: the input keeps the
                // module's rate with the same filters.
                appLog.WriteFormatted(0, L"ChannelRouter: %d samples/s cannot be made from %d, the input keeps %d",
                                      q.rate, moduleRate, moduleRate);
                q.rate = moduleRate;
                if (!graph->Build(q, stage)) {
                    return nullptr;
                }
            }
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"ChannelRouter: channel %d has no filter (%hs)", record.channel, e.what());
            return nullptr;
        }
        // When the graph answers with its root, no filter is involved and the input stays on the
        // module's samples.
        if (stage != &graph->GetRoot()) {
            input->m_stage = stage;
            // An envelope stage carries a rate of its own, and GetRate has to report the one its
            // samples come at.
            input->m_rate = stage->envelope ? stage->envelopeRate : stage->rate;
        }
    }
    m_inputs.push_back(std::move(input));
    ChannelInput* made = m_inputs.back().get();
    // Gives the input the current block and the router's position at once; until then its position
    // pointer refers to a constant 0.
    Attach(*made);
    // A stage made now first runs on the next block: marks of this one have no sample to wait for.
    made->m_waitingMarks.clear();
    made->m_waitingRevolutions.clear();
    if (made->m_stage != nullptr) {
        m_filteredInputs.push_back(made);
        FollowFilteredInputs();
    }
    return made;
}

double ChannelRouter::GetFilterSettlingSeconds() const
{
    double seconds = 0.0;
    for (const auto& graph : m_directGraphs) {
        if (graph != nullptr) {
            seconds = std::max({seconds, graph->GetSettleTime(), graph->GetLowPassSettleTime()});
        }
    }
    // A decimator chain's FIR filters are full after twice their summed group delay (module samples).
    for (const auto& input : m_inputs) {
        if (input->m_stage != nullptr && m_sampleRate > 0.0) {
            // A stage delay of 512 module samples at 51200 samples/s gives 2 × 512 / 51200 = 0.02
            // s.
            seconds = std::max(seconds, 2.0 * input->m_stage->delay / m_sampleRate);
        }
    }
    return seconds;
}

// Ends the life of every input, connection, bank and tracker handed out before, so processors must
// drop their pointers first and ask again afterwards.
void ChannelRouter::Clear()
{
    m_inputs.clear();
    // These are plain pointers into m_inputs and must go together with it.
    m_filteredInputs.clear();
    m_nextOutputPosition = ChannelInput::NO_POSITION;
    for (auto& graph : m_directGraphs) {
        graph.reset();
    }
    m_count = 0;
    m_position = 0;
    // Connections hold the trigger connectors: they go first, then the nodes they point at.
    m_connections.clear();
    m_tickers.clear();
    m_banks.clear();
    m_trackers.clear();
    m_dcHolder.reset();
    m_graphs.clear();
    m_triggers.Clear();
    m_sampleStep = 0;
}

// ---- signal graph inputs ---------------------------------------------------------------------------

void ChannelRouter::Setup(const ModuleInput* moduleInput, std::int32_t second, const RouterSettings* settings,
                          std::int32_t settingsValue)
{
    // Clearing comes before the null check, so a null record leaves a router without graphs, on
    // which the request-based Create calls return false.
    Clear();
    m_moduleInput = moduleInput;
    m_second = second;
    m_settings = settings;
    m_settingsValue = settingsValue;
    m_noSettings = settings == nullptr;
    if (moduleInput == nullptr)
        return;
    // This also replaces the rate that the direct inputs compare against.
    m_sampleRate = moduleInput->inputRate;
    for (int i = 0; i < ModuleInput::CHANNELS; ++i) {
        auto graph = std::make_unique<ChannelSignalGraph>();
        graph->Setup(moduleInput, moduleInput->inputRate, i, moduleInput->channels[static_cast<std::size_t>(i)],
                     moduleInput->blockLength);
        m_graphs.push_back(std::move(graph));
    }
    m_triggers.Reset(moduleInput->markers, moduleInput->tacho, moduleInput->blockLength);
}

void ChannelRouter::ClampCorners(SignalRequest& q) const
{
    const RouterSettings limits = m_settings != nullptr ? *m_settings : RouterSettings{};
    const auto clamp = [&](float& corner, int kind) {
        if (kind == 1)
            corner = std::min(std::max(corner, limits.minimumSingleCorner), limits.maximumCorner);
        else if (kind == 2)
            corner = std::min(std::max(corner, limits.minimumDoubleCorner), limits.maximumCorner);
    };
    // With the default limits, a 0.3 Hz corner becomes 1 Hz for single and 2 Hz for double
    // integration, and 1500 Hz becomes 1000 Hz. An integration of 0 leaves the corner as
    // requested.
    clamp(q.highPass, q.integration);
    clamp(q.envelopeHighPass, q.envelopeIntegration);
}

std::shared_ptr<utils::TriggerConnector> ChannelRouter::TriggerOf(const SignalStage& stage)
{
    // A stage of n samples per block stands for n × numerator / denominator module samples.
    const int factor =
        stage.ratioDenominator > 0 ? std::max(1, stage.ratioNumerator / stage.ratioDenominator) : 1;
    return m_triggers.GetConnector(std::max(stage.delay, 0), factor, stage.length);
}

// Finds or makes the connection for a pair of stages. Equal requests share one only if the graph
// gives them the same stage and the trigger is the same connector object, since pointers are
// compared.
InputConnection* ChannelRouter::GetConnection(const SignalStage* first, const SignalStage* second,
                                              const std::shared_ptr<utils::TriggerConnector>& trigger)
{
    for (const auto& c : m_connections) {
        if (c->first == first && c->second == second && c->trigger == trigger)
            return c.get();
    }
    auto connection = std::make_unique<InputConnection>();
    connection->length = first->length;
    connection->first = first;
    connection->second = second;
    connection->firstBlock = first->output;
    connection->secondBlock = second != nullptr ? second->output : nullptr;
    connection->trigger = trigger;
    connection->useSecondEntry = m_noSettings;
    // A stage at a quarter of the module's rate has numerator 4 and denominator 1, so its ticker
    // is ready on every fourth module sample.
    const auto divisor = static_cast<std::uint32_t>(std::max(first->ratioNumerator, 1));
    const auto step = static_cast<std::uint32_t>(std::max(first->ratioDenominator, 1));
    // Connections with the same ratio use one ticker, which NextSample then steps once for all of
    // them.
    for (const auto& t : m_tickers) {
        if (t->divisor == divisor && t->step == step)
            connection->ticker = t.get();
    }
    if (connection->ticker == nullptr) {
        m_tickers.push_back(std::make_unique<BlockTicker>());
        m_tickers.back()->divisor = divisor;
        m_tickers.back()->step = step;
        connection->ticker = m_tickers.back().get();
    }
    m_connections.push_back(std::move(connection));
    return m_connections.back().get();
}

bool ChannelRouter::CreateInput(const SignalRequest* request, const SignalRequest* secondRequest,
                                InputConnection*& connectionOut)
{
    if (request == nullptr)
        return false;
    // The corners are clamped on a copy, so the caller's request keeps the values it asked for.
    SignalRequest q = *request;
    ClampCorners(q);
    if (q.channel >= m_graphs.size())
        return false;
    const SignalStage* first = nullptr;
    if (!m_graphs[q.channel]->Build(q, first))
        return false;
    const SignalStage* second = nullptr;
    if (secondRequest != nullptr) {
        SignalRequest q2 = *secondRequest;
        if (q2.channel >= m_graphs.size())
            return false;
        ClampCorners(q2);
        if (!m_graphs[q2.channel]->Build(q2, second))
            return false;
    }
    // Trigger flags, ticker and length follow the first stage alone; the rate of the second is not
    // compared with it here.
    connectionOut = GetConnection(first, second, TriggerOf(*first));
    return true;
}

bool ChannelRouter::CreateOctaveInput(const SignalRequest* request, const SignalAnalysis::OctaveBandSetting& bands,
                                      SignalAnalysis::OctaveFilterBank*& bankOut)
{
    bankOut = nullptr;
    InputConnection* connection = nullptr;
    // Going through CreateInput gives the bank the same clamping and stage sharing as other
    // inputs, and also registers a connection for the stage.
    if (!CreateInput(request, nullptr, connection))
        return false;
    const SignalStage& stage = *connection->first;
    SignalAnalysis::OctaveBandSetting setting = bands;
    // The bank runs at the stage's rate whatever rate the caller put into bands. It is set before
    // the search, so that the comparison sees the setting a bank would be made with.
    setting.inputRate = stage.rate;
    for (const auto& bank : m_banks) {
        if (bank->IsSame(stage.output, stage.length, setting)) {
            bankOut = bank.get();
            return true;
        }
    }
    auto bank = std::make_unique<SignalAnalysis::OctaveFilterBank>();
    // A bank joins the list only after its setup succeeded, so Process does not meet a failed one.
    if (!bank->Setup(stage.output, stage.length, setting))
        return false;
    m_banks.push_back(std::move(bank));
    bankOut = m_banks.back().get();
    return true;
}

bool ChannelRouter::CreateShiftInput(const SignalRequest* request, InputConnection*& connectionOut)
{
    if (request == nullptr || request->channel >= m_graphs.size())
        return false;
    const SignalStage* real = nullptr;
    const SignalStage* imag = nullptr;
    if (!m_graphs[request->channel]->BuildShift(*request, real, imag))
        return false;
    // The real and imaginary parts travel as the first and second stage of one connection, with
    // the flags aligned to the real part.
    connectionOut = GetConnection(real, imag, TriggerOf(*real));
    return true;
}

bool ChannelRouter::GetDcInput(int dcChannel, const double*& valueOut, DcInputHolder*& holderOut)
{
    if (m_moduleInput == nullptr || m_moduleInput->dcValues == nullptr || dcChannel < 0 ||
        dcChannel >= m_moduleInput->dcCount)
        return false;
    if (m_dcHolder == nullptr) {
        // One holder serves all DC channels; its fresh flag stays false until the next Process.
        m_dcHolder = std::make_unique<DcInputHolder>();
        m_dcHolder->values = m_moduleInput->dcValues;
    }
    // This points into the module's record and is no copy: the value changes with the record, and
    // the holder's fresh flag tells whether the block brought a new one.
    valueOut = m_moduleInput->dcValues + dcChannel;
    holderOut = m_dcHolder.get();
    return true;
}

SignalAnalysis::PeakSpeedTracker* ChannelRouter::GetPeakSpeedTracker(const SignalAnalysis::McaSettings& settings)
{
    for (const auto& t : m_trackers) {
        if (t->GetSettings() == settings)
            return t.get();
    }
    m_trackers.push_back(
        std::make_unique<SignalAnalysis::PeakSpeedTracker>(settings, GetInputRate(), settings.GetChannel()));
    return m_trackers.back().get();
}

bool ChannelRouter::GetTriggerForRate(int rate, std::shared_ptr<utils::TriggerConnector>& triggerOut)
{
    if (m_graphs.empty())
        return false;
    // The chain lives only for this call and serves to work out the delay, ratio and length that
    // the connector needs. Channel 0 can speak for the others because Setup gives all graphs the
    // same rate and block length.
    SignalAnalysis::DecimatorChain chain;
    chain.SetRoot(&m_graphs[0]->GetRoot());
    const SignalStage* stage = nullptr;
    if (!chain.BuildTo(SignalRequest{.rate = rate}, stage))
        return false;
    triggerOut = TriggerOf(*stage);
    return triggerOut != nullptr;
}

bool ChannelRouter::GetBlockLengthAtRate(int rate, int& length)
{
    if (m_graphs.empty())
        return false;
    SignalAnalysis::DecimatorChain chain;
    chain.SetRoot(&m_graphs[0]->GetRoot());
    const SignalStage* stage = nullptr;
    if (!chain.BuildTo(SignalRequest{.rate = rate}, stage) || stage->ratioDenominator == 0)
        return false;
    length = length * stage->ratioNumerator / stage->ratioDenominator;
    return true;
}

int ChannelRouter::GetGroupCount(double sampleRate, int groups) const
{
    const double moduleRate = m_sampleRate > 0.0 ? m_sampleRate : static_cast<double>(GetInputRate());
    // Written as !(x > 0) so that a rate that is not a number also returns the count unchanged.
    if (!(moduleRate > 0.0) || !(sampleRate > 0.0) || sampleRate >= moduleRate || groups <= 0) {
        return groups;
    }
    // 128 groups at 12800 of 51200 samples/s become 32; 2 groups would come to 0 and are raised to
    // 1.
    const auto scaled = static_cast<long long>(static_cast<double>(groups) * sampleRate / moduleRate);
    return static_cast<int>(std::max(1LL, scaled));
}

int ChannelRouter::GetInputRate() const
{
    return m_graphs.empty() ? static_cast<int>(m_sampleRate) : m_graphs[0]->GetInputRate();
}

double ChannelRouter::GetSettleTime() const
{
    double seconds = 1.0;
    for (const auto& g : m_graphs)
        seconds = std::max(seconds, g->GetSettleTime());
    for (const auto& b : m_banks)
        seconds = std::max(seconds, b->GetSettleFactor());
    return seconds;
}

int ChannelRouter::GetRequiredSamples() const
{
    int samples = 0;
    for (const auto& t : m_trackers)
        samples = std::max(samples, t->GetLength());
    // The two needs are compared, not added: a longest tracker of 8192 and a history of 3000 give
    // 12000.
    return std::max(samples, 4 * m_triggers.LongestHistory());
}

// Runs the shared nodes in the order of their dependence: the graphs first, then what reads their
// output. It also rewinds the sample step and the tickers, so it has to come before the first
// NextSample of a block.
void ChannelRouter::Process()
{
    m_sampleStep = 0;
    if (m_moduleInput == nullptr)
        return;
    const int length = m_moduleInput->blockLength;
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        m_graphs[i]->SetBlock(m_moduleInput->channels[i], length);
        m_graphs[i]->Process();
    }
    m_triggers.Advance();
    if (m_noSettings) {
        m_dcFresh = true;
    } else {
        const std::uint8_t* marks = m_moduleInput->markers;
        // Only a marker byte of exactly 1 makes the DC values fresh; other nonzero bytes do not
        // count.
        m_dcFresh = marks != nullptr && std::find(marks, marks + length, std::uint8_t{1}) != marks + length;
    }
    if (m_dcHolder != nullptr)
        m_dcHolder->fresh = m_dcFresh;
    // Every ticker starts the block in step with position 0, whatever count the last block ended
    // on.
    for (const auto& t : m_tickers)
        t->Reset();
    // The banks read the stage outputs that the graphs wrote above.
    for (const auto& b : m_banks)
        b->Process();
    m_blockStamp = m_moduleInput->blockStamp;
    for (const auto& t : m_trackers) {
        // Trackers take the module's samples as they come, not a filtered stage, and miss the
        // block when their channel is off.
        const double* raw = m_moduleInput->channels[static_cast<std::size_t>(t->GetChannel())];
        if (raw != nullptr)
            t->Feed(raw, length);
    }
}

// Belongs at the end of a loop body, since position 0 is current right after Process: for a block
// of 1024 samples it returns true 1023 times and then false.
bool ChannelRouter::NextSample()
{
    ++m_sampleStep;
    for (const auto& t : m_tickers)
        t->Step();
    return m_moduleInput != nullptr && m_sampleStep < m_moduleInput->blockLength;
}

// Reaches the graphs made from the module record only, not those behind the direct inputs.
const ChannelSignalGraph* ChannelRouter::GetGraph(int channel) const
{
    return channel >= 0 && static_cast<std::size_t>(channel) < m_graphs.size()
               ? m_graphs[static_cast<std::size_t>(channel)].get()
               : nullptr;
}
