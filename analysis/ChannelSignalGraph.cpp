/*
 * Builds a graph of signal stages for one channel on demand and runs it block by block. Setup
 * fixes the root stage; Build and BuildShift then turn a request into a path of rate change,
 * filters, tolvek, envelope or frequency shift, returning a pointer to the last stage. A stage
 * that already exists with the same parent and parameters is reused, so requests share their
 * common front part and its filter state. For each block SetBlock must come before Process, which
 * runs the stage lists in the order in which they can feed one another.
 */
#include "analysis/ChannelSignalGraph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SignalAnalysis {

namespace {

// exp(−1 / (R · 4.7 ms)): the held peak decays with a time constant of 4.7 ms.
constexpr double ENVELOPE_DECAY = 212.7659574468085;

// Spare samples in the shift and envelope buffers beyond the source's block length; both Process
// methods clip to the buffer size, so a longer block is cut rather than overrun.
constexpr int OUTPUT_MARGIN = 4;

// The five-biquad low-passes of the coefficient file settle within 1e-4 of a step in about seven
// periods of their corner; near half the rate they ring for up to 56 samples.
constexpr double LOW_PASS_SETTLE_PERIODS = 8.0;
constexpr double LOW_PASS_SETTLE_SAMPLES = 64.0;

// Periods of the lower limit until a step at the input has died down to a few thousandths: the
// high-pass alone rings out in about 3; the integrations' high-passes keep a DC offset out with
// a pole at a tenth of the limit (for little phase lead above twice the limit) and take about
// 10 and 15.
double SettlePeriods(int integration) { return integration == 1 ? 10.0 : integration == 2 ? 15.0 : 3.0; }

// A corner of 0 means no low-pass, and one at or above rate / 2.5 needs no stage. At a rate of
// 4096 the limit is 1638.4: a corner of 1600 gets a filter, 2000 does not.
bool BelowRateLimit(float corner, int rate) { return corner != 0.0f && corner < static_cast<float>(rate) / 2.5f; }

}  // namespace

// Finds the smallest standard span that covers lowPass, with its sample rate. Spans double from
// 12.5 and rates from 32, which keeps the rate at 2.56 times the span: a lowPass of 1000 stops at
// span 1600 and rate 4096.
void StandardSpan(float lowPass, double& span, int& rate)
{
    double s = 12.5;
    int r = 32;
    while (s < lowPass && s < 25600.0) {
        s *= 2.0;
        r *= 2;
    }
    // Exactly 25600 still belongs to the doubling series with rate 65536; anything above it gets
    // this one wider span, which does not follow the 2.56 ratio.
    if (lowPass > 25600.0f) {
        s = 90000.0;
        r = 196608;
    }
    span = s;
    rate = r;
}

// ---- FrequencyShiftNode ---------------------------------------------------------------------------

void FrequencyShiftNode::Setup(const SignalStage* source, double shift)
{
    // Only the pointer is kept, so the source stage must outlive this node; Process reads its
    // current output and count anew for each block.
    m_source = source;
    m_shift = shift;
    // A decimated source gives one sample more now and then when its block does not divide.
    m_length = source != nullptr ? std::max(source->length, source->outputCount) + OUTPUT_MARGIN : 0;
    m_real.assign(static_cast<std::size_t>(m_length), 0.0);
    m_imag.assign(static_cast<std::size_t>(m_length), 0.0);
    // Both parts get the same description and differ only in their buffer. The buffers are sized
    // before this loop because a later resize could move the data the stages point to.
    for (auto [stage, buffer] : {std::pair{&m_realStage, &m_real}, std::pair{&m_imagStage, &m_imag}}) {
        *stage = SignalStage{};
        stage->CopyFrom(source);
        stage->shift = true;
        stage->shiftFrequency = shift;
        stage->output = buffer->data();
        stage->outputCount = 0;
    }
    m_relativeFrequency = source != nullptr && source->rate > 0 ? shift / source->rate : 0.0;
    // Starting at a quarter turn makes the first tone value -i, so the first input sample x gives
    // 0 in the real part and -x in the imaginary part.
    m_phase = std::numbers::pi / 2.0;
    m_realChain.Clear();
    m_imagChain.Clear();
    m_realChain.SetRoot(&m_realStage);
    m_imagChain.SetRoot(&m_imagStage);
}

// Multiplies the source by exp(-i·phase), which moves the content at the shift frequency down to
// zero, then runs the chains that bring both parts to the requested rates.
void FrequencyShiftNode::Process()
{
    if (m_source == nullptr || m_source->output == nullptr)
        return;
    const int n = std::min(m_source->outputCount, m_length);
    const double step = 2.0 * std::numbers::pi * m_relativeFrequency;
    // The tone's rotation by recurrence, re-anchored each block on the carried phase so that
    // rounding cannot build up over a run.
    const std::complex<double> rotation = std::polar(1.0, -step);
    std::complex<double> tone = std::polar(1.0, -m_phase);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> y = m_source->output[i] * tone;
        m_real[static_cast<std::size_t>(i)] = y.real();
        m_imag[static_cast<std::size_t>(i)] = y.imag();
        tone *= rotation;
    }
    // The phase advances by the samples really used, so blocks of varying length join without a
    // jump; the wrap keeps it small and therefore precise.
    m_phase = std::fmod(m_phase + step * n, 2.0 * std::numbers::pi);
    // The counts must be set before the chains run, since these two stages are the chains' roots.
    m_realStage.outputCount = n;
    m_imagStage.outputCount = n;
    m_realChain.ProcessAll();
    m_imagChain.ProcessAll();
}

// Succeeds only if both chains can meet the request. When the real part fails, the imaginary chain
// is not tried and imagOut stays untouched.
bool FrequencyShiftNode::GetParts(const SignalRequest& request, const SignalStage*& realOut,
                                  const SignalStage*& imagOut)
{
    return m_realChain.BuildTo(request, realOut) && m_imagChain.BuildTo(request, imagOut);
}

// ---- EnvelopeBranch ----------------------------------------------------------------------------------

void EnvelopeBranch::Setup(const SignalStage* source, const ModuleInput* owner)
{
    // The source must not be null here, unlike in FrequencyShiftNode::Setup. The peak hold runs at
    // the source's own rate; m_chain handles any change of envelope rate after it.
    m_source = source;
    m_owner = owner;
    m_stage = SignalStage{};
    m_stage.CopyFrom(source);
    const int rate = source->envelope ? source->envelopeRate : source->ChainRate();
    m_stage.envelope = true;
    m_stage.envelopeRate = rate;
    m_stage.envelopeHighPass = 0.0f;
    m_stage.envelopeIntegration = 0;
    // A limit equal to the rate marks the envelope as not yet low-passed, as Setup of the graph
    // does for the root.
    m_stage.envelopeLowPass = static_cast<float>(rate);
    m_output.assign(static_cast<std::size_t>(std::max(source->length, source->outputCount) + OUTPUT_MARGIN), 0.0);
    m_stage.output = m_output.data();
    m_stage.outputCount = 0;
    m_held = 0.0;
    // Decay factor per sample: at a rate of 65536 it is exp(-0.003247), about 0.99676.
    m_k = std::exp(-ENVELOPE_DECAY / rate);
    m_chain.Clear();
    m_chain.SetRoot(&m_stage);
}

// Adds rate change, high-pass or integration, and low-pass behind the shared peak hold, in that
// order. All requests on this branch use the same held peak. On failure out is left unchanged.
bool EnvelopeBranch::Build(const SignalRequest& q, const SignalStage*& out)
{
    if (q.channel != m_stage.channel)
        return false;
    const SignalStage* current = &m_stage;
    if (m_stage.envelopeRate != q.envelopeRate && !m_chain.BuildTo(q, current))
        return false;
    if (q.envelopeHighPass != 0.0f)
        current = ChannelSignalGraph::IntegrationOn(m_integrations, current, q.envelopeHighPass,
                                                    q.envelopeIntegration, true, m_owner);
    if (BelowRateLimit(q.envelopeLowPass, q.envelopeRate))
        current = ChannelSignalGraph::LowPassOn(m_lowPasses, current, q.envelopeLowPass, true);
    out = current;
    return true;
}

// The stages run in parallel or share a path with at most one integration each, so the longest
// time counts, not the sum. An integration of kind 2 with a corner of 10 gives 15 / 10 = 1.5 s.
double EnvelopeBranch::GetSettleTime() const
{
    double seconds = 0.0;
    for (const auto& s : m_integrations) {
        const float corner = s->GetStage().envelopeHighPass;
        if (corner > 0.0f)
            seconds = std::max(seconds, SettlePeriods(s->GetStage().envelopeIntegration) / corner);
    }
    return seconds;
}

void EnvelopeBranch::Process()
{
    if (m_source == nullptr || m_source->output == nullptr)
        return;
    const int n = std::min(m_source->outputCount, static_cast<int>(m_output.size()));
    // The held peak carries over from the previous block. It starts at 0 and only rises to larger
    // samples or shrinks by the factor, so the output is never negative even for negative input.
    double h = m_held;
    // A sample at or below the held value gives the decayed value even when it lies above it.
    for (int i = 0; i < n; ++i) {
        const double x = m_source->output[i];
        h = h < x ? x : h * m_k;
        m_output[static_cast<std::size_t>(i)] = h;
    }
    m_held = h;
    m_stage.outputCount = n;
    m_chain.ProcessAll();
    // Integrations come before low-passes because Build may hang a low-pass on an integration,
    // never the reverse.
    for (auto& s : m_integrations)
        s->Process();
    for (auto& s : m_lowPasses)
        s->Process();
}

// ---- ChannelSignalGraph --------------------------------------------------------------------------------

void ChannelSignalGraph::Setup(const ModuleInput* owner, int inputRate, int channel, const double* block, int length)
{
    // Old stages refer to m_root and to each other, so they are dropped before the root is
    // rewritten.
    Clear();
    m_owner = owner;
    m_root = SignalStage{};
    m_root.channel = static_cast<std::uint8_t>(channel);
    m_root.rate = inputRate;
    // The block is referenced, not copied. A request that resolves to the root hands out this same
    // memory, so it must stay valid while results are read.
    m_root.output = block;
    m_root.outputCount = length;
    m_root.lowPass = static_cast<float>(inputRate);
    m_root.length = length;
    m_root.shiftFrequency = 6400.0;
    m_root.envelopeRate = 65536;
    m_root.envelopeLowPass = 65536.0f;
    m_root.delay = 0;
    m_root.ratioNumerator = 1;
    m_root.ratioDenominator = 1;
    m_decimators.SetRoot(&m_root);
}

// Destroys the filters, envelopes and shift nodes, so stage pointers obtained from earlier Build
// calls must no longer be used. The root's own values stay as they are.
void ChannelSignalGraph::Clear()
{
    m_decimators.Clear();
    m_interpolators.clear();
    m_interpolatorRoots.clear();
    m_integrations.clear();
    m_lowPasses.clear();
    m_tolveks.clear();
    m_tolvekParents.clear();
    m_envelopes.clear();
    m_shifts.clear();
}

// Returns the stage with this parent, corner and kind, or creates it. The match is exact and by
// parent address; envelope selects which pair of fields is compared. The list holds unique_ptr, so
// returned addresses stay valid as it grows.
const SignalStage* ChannelSignalGraph::IntegrationOn(std::vector<std::unique_ptr<IirFilterStage>>& list,
                                                     const SignalStage* parent, float corner, int kind,
                                                     bool envelope, const ModuleInput* owner)
{
    for (const auto& s : list) {
        const SignalStage& st = s->GetStage();
        const bool same = envelope ? st.envelopeHighPass == corner && st.envelopeIntegration == kind
                                   : st.highPass == corner && st.integration == kind;
        if (st.HasParent(parent) && same)
            return &st;
    }
    auto stage = std::make_unique<IirFilterStage>();
    // The scales are read only when a stage is created; a reused stage keeps the ones it was set
    // up with. Without an owner both are 1.
    const double single = owner != nullptr ? owner->singleIntegrationScale : 1.0;
    const double twice = owner != nullptr ? owner->doubleIntegrationScale : 1.0;
    // If the filter cannot be set up, the caller goes on with the unfiltered parent and no error
    // is reported. Nothing is stored, so the next request tries again.
    if (!stage->SetupIntegration(parent, corner, kind, single, twice))
        return parent;
    list.push_back(std::move(stage));
    return &list.back()->GetStage();
}

// Works like IntegrationOn, including the fallback to the parent when the setup fails.
const SignalStage* ChannelSignalGraph::LowPassOn(std::vector<std::unique_ptr<IirFilterStage>>& list,
                                                 const SignalStage* parent, float corner, bool envelope)
{
    for (const auto& s : list) {
        const SignalStage& st = s->GetStage();
        if (st.HasParent(parent) && (envelope ? st.envelopeLowPass : st.lowPass) == corner)
            return &st;
    }
    auto stage = std::make_unique<IirFilterStage>();
    if (!stage->SetupLowPass(parent, corner))
        return parent;
    list.push_back(std::move(stage));
    return &list.back()->GetStage();
}

bool ChannelSignalGraph::ReachRate(const SignalRequest& q, const SignalStage*& out)
{
    if (m_root.rate == q.rate) {
        out = &m_root;
        return true;
    }
    return m_decimators.BuildTo(q, out);
}

// Goes first to the standard rate that belongs to q.lowPass and from there to q.rate by
// interpolation. With a lowPass of 1000 the first goal is 4096; a request for that rate ends
// there, another rate continues through an interpolator chain.
bool ChannelSignalGraph::ReachStandardRate(const SignalRequest& q, const SignalStage*& out)
{
    double span = 0.0;
    int standard = 0;
    StandardSpan(q.lowPass, span, standard);
    const SignalStage* stage = nullptr;
    if (m_root.rate == standard) {
        stage = &m_root;
    } else {
        SignalRequest towards = q;
        towards.rate = standard;
        if (!m_decimators.BuildTo(towards, stage))
            return false;
    }
    if (stage->rate == q.rate) {
        out = stage;
        return true;
    }
    // m_interpolatorRoots runs parallel to m_interpolators: entry i is the stage that feeds chain
    // i. Both must grow together, and each root gets a single chain.
    std::size_t i = 0;
    while (i < m_interpolatorRoots.size() && m_interpolatorRoots[i] != stage)
        ++i;
    if (i == m_interpolatorRoots.size()) {
        m_interpolators.push_back(std::make_unique<InterpolatorChain>());
        m_interpolators.back()->SetRoot(stage);
        m_interpolatorRoots.push_back(stage);
    }
    return m_interpolators[i]->BuildTo(q, out);
}

bool ChannelSignalGraph::Build(const SignalRequest& q, const SignalStage*& out)
{
    if (q.channel != m_root.channel)
        return false;
    const SignalStage* current = nullptr;
    // On this path lowPass serves to choose the standard rate. The branch returns after the
    // optional integration, so no low-pass stage, tolvek or envelope is added.
    if (q.standardRate) {
        if (!ReachStandardRate(q, current))
            return false;
        if (q.highPass != 0.0f)
            current = IntegrationOn(m_integrations, current, q.highPass, q.integration, false, m_owner);
        out = current;
        return true;
    }
    if (!ReachRate(q, current))
        return false;
    if (q.highPass != 0.0f)
        current = IntegrationOn(m_integrations, current, q.highPass, q.integration, false, m_owner);
    if (BelowRateLimit(q.lowPass, q.rate))
        current = LowPassOn(m_lowPasses, current, q.lowPass, false);
    // Ratios below 2 add no tolvek stage. m_tolvekParents holds the parent of each entry at the
    // same index, and an entry is reused only if both parent and ratio match.
    if (q.tolvekRatio >= 2) {
        std::size_t i = 0;
        while (i < m_tolveks.size() &&
               !(m_tolvekParents[i] == current && m_tolveks[i]->GetStage().tolvekRatio == q.tolvekRatio))
            ++i;
        if (i == m_tolveks.size()) {
            auto node = std::make_shared<TolvekProcessor>();
            node->Setup(current, q.tolvekRatio);
            m_tolveks.push_back(std::move(node));
            m_tolvekParents.push_back(current);
        }
        current = &m_tolveks[i]->GetStage();
    }
    if (q.envelope) {
        EnvelopeBranch* branch = nullptr;
        // One branch exists per source stage, so envelope requests that differ only in their
        // envelope settings share it, while a different filter ahead of it leads to a separate
        // held peak.
        for (const auto& b : m_envelopes) {
            if (b->GetSource() == current)
                branch = b.get();
        }
        if (branch == nullptr) {
            m_envelopes.push_back(std::make_unique<EnvelopeBranch>());
            branch = m_envelopes.back().get();
            branch->Setup(current, m_owner);
        }
        return branch->Build(q, out);
    }
    out = current;
    return true;
}

// Shift requests branch off directly after the rate change; the high-pass, low-pass and envelope
// steps of Build are not applied. Nodes are shared when both source stage and shift frequency are
// equal.
bool ChannelSignalGraph::BuildShift(const SignalRequest& q, const SignalStage*& realOut, const SignalStage*& imagOut)
{
    if (q.channel != m_root.channel || !q.shift)
        return false;
    const SignalStage* stage = nullptr;
    if (!ReachRate(q, stage))
        return false;
    FrequencyShiftNode* node = nullptr;
    for (const auto& s : m_shifts) {
        if (s->GetSource() == stage && s->GetShift() == q.shiftFrequency)
            node = s.get();
    }
    if (node == nullptr) {
        m_shifts.push_back(std::make_unique<FrequencyShiftNode>());
        node = m_shifts.back().get();
        node->Setup(stage, q.shiftFrequency);
    }
    return node->GetParts(q, realOut, imagOut);
}

// A null block sets the count to 0 and makes Process return at once; later stages then keep the
// output and count of the last processed block.
void ChannelSignalGraph::SetBlock(const double* block, int count)
{
    m_root.output = block;
    m_root.outputCount = block != nullptr ? count : 0;
}

// The order follows the path laid by Build: rates, integrations, low-passes, tolveks, envelopes. A
// stage run before its parent would work on the previous block. Within the filter lists order does
// not matter, as no entry feeds another of the same list. Shifts need only the decimators.
void ChannelSignalGraph::Process()
{
    if (m_root.output == nullptr)
        return;
    m_decimators.ProcessAll();
    for (auto& c : m_interpolators)
        c->ProcessAll();
    for (auto& s : m_integrations)
        s->Process();
    for (auto& s : m_lowPasses)
        s->Process();
    for (auto& t : m_tolveks)
        t->Process();
    for (auto& e : m_envelopes)
        e->Process();
    for (auto& s : m_shifts)
        s->Process();
}

// Takes the longest time over the channel's integrations and those inside the envelope branches;
// low-passes are reported separately by GetLowPassSettleTime.
double ChannelSignalGraph::GetSettleTime() const
{
    double seconds = 0.0;
    for (const auto& s : m_integrations) {
        const float corner = s->GetStage().highPass;
        if (corner > 0.0f)
            seconds = std::max(seconds, SettlePeriods(s->GetStage().integration) / corner);
    }
    for (const auto& e : m_envelopes)
        seconds = std::max(seconds, e->GetSettleTime());
    return seconds;
}

double ChannelSignalGraph::GetLowPassSettleTime() const
{
    double seconds = 0.0;
    for (const auto& s : m_lowPasses) {
        const SignalStage& stage = s->GetStage();
        if (stage.lowPass > 0.0f && stage.rate > 0) {
            // The larger of the two bounds holds. At a rate of 4096 a corner of 1000 gives 8 ms by
            // periods but 15.6 ms by samples, so the samples decide; a corner of 100 gives 80 ms
            // by periods.
            seconds = std::max({seconds, LOW_PASS_SETTLE_PERIODS / stage.lowPass, LOW_PASS_SETTLE_SAMPLES / stage.rate});
        }
    }
    return seconds;
}

}  // namespace SignalAnalysis
