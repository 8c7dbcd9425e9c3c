#pragma once

#include "analysis/DecimatorChain.hpp"
#include "analysis/IirFilterStage.hpp"
#include "analysis/SignalStage.hpp"
#include "analysis/TolvekProcessor.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

// The processing graph of one input channel: the raw channel as root stage, and the decimators,
// interpolators, integration and low-pass filters, Tolvek reductions, envelope branches and
// frequency-shift mixers that turn it into what the processors of the module asked for. Equal
// requests share every node; each node runs once per block, after the nodes it reads.
namespace SignalAnalysis {

// What a measuring module hands its router: the current block of each AC channel and its
// per-sample byte streams, the DC values, and the two integration scale factors of its filters.
struct ModuleInput {
    static constexpr int CHANNELS = 4;
    std::array<const double*, CHANNELS> channels{};
    int blockLength = 0;         // samples per channel
    int inputRate = 65536;       // samples per second
    const std::uint8_t* markers = nullptr;  // first stream: trigger marks (1)
    const std::uint8_t* tacho = nullptr;    // second stream: tacho levels
    const double* dcValues = nullptr;
    int dcCount = 0;
    std::uint64_t blockStamp = 0;
    double singleIntegrationScale = 1.0;
    double doubleIntegrationScale = 1.0;
};

// The standard span (Hz) for a low-pass corner and its rate: 12.5 Hz at 32 samples/s doubling
// up to 25600 Hz at 65536; above, 90000 Hz at 196608.
void StandardSpan(float lowPass, double& span, int& rate);

// Mixes a stage down by a shift frequency (the band around it moves to 0 Hz) into a real and an
// imaginary part, each with its own decimator chain.
class FrequencyShiftNode {
public:
    void Setup(const SignalStage* source, double shift);
    void Process();
    bool GetParts(const SignalRequest& request, const SignalStage*& realOut, const SignalStage*& imagOut);
    const SignalStage* GetSource() const { return m_source; }
    double GetShift() const { return m_shift; }

private:
    const SignalStage* m_source = nullptr;
    double m_shift = 0.0;
    int m_length = 0;
    std::vector<double> m_real;
    std::vector<double> m_imag;
    SignalStage m_realStage;
    SignalStage m_imagStage;
    double m_relativeFrequency = 0.0;
    double m_phase = 0.0;
    DecimatorChain m_realChain;
    DecimatorChain m_imagChain;
};

class ChannelSignalGraph;

// Peak-hold envelope with a 4.7 ms decay, and the resampling and filters asked of it.
class EnvelopeBranch {
public:
    void Setup(const SignalStage* source, const ModuleInput* owner);
    bool Build(const SignalRequest& request, const SignalStage*& out);
    void Process();
    double GetSettleTime() const;
    const SignalStage* GetSource() const { return m_source; }
    const SignalStage& GetStage() const { return m_stage; }

private:
    const SignalStage* m_source = nullptr;
    const ModuleInput* m_owner = nullptr;
    SignalStage m_stage;
    std::vector<double> m_output;
    double m_held = 0.0;
    double m_k = 0.0;
    DecimatorChain m_chain;
    std::vector<std::unique_ptr<IirFilterStage>> m_integrations;
    std::vector<std::unique_ptr<IirFilterStage>> m_lowPasses;
};

class ChannelSignalGraph {
public:
    void Setup(const ModuleInput* owner, int inputRate, int channel, const double* block, int length);
    // The stage that satisfies the request; false for another channel or an unreachable rate.
    bool Build(const SignalRequest& request, const SignalStage*& out);
    bool BuildShift(const SignalRequest& request, const SignalStage*& realOut, const SignalStage*& imagOut);
    // The root takes the channel's current block (pointer and count), then every node runs.
    void SetBlock(const double* block, int count);
    void Process();
    // Seconds the high-pass filters need: the largest 3 / corner; 0 without any.
    double GetSettleTime() const;
    // Seconds the low-pass filters need after a start from rest before their step response stays
    // within 1e-4: eight periods of the corner, at least 64 samples; 0 without any.
    double GetLowPassSettleTime() const;
    void Clear();

    const SignalStage& GetRoot() const { return m_root; }
    int GetInputRate() const { return m_root.rate; }
    // Node counts, for sharing checks.
    std::size_t DecimatorCount() const { return m_decimators.Size(); }
    std::size_t IntegrationCount() const { return m_integrations.size(); }
    std::size_t LowPassCount() const { return m_lowPasses.size(); }
    std::size_t TolvekCount() const { return m_tolveks.size(); }
    std::size_t EnvelopeCount() const { return m_envelopes.size(); }
    std::size_t ShiftCount() const { return m_shifts.size(); }
    std::size_t InterpolatorChainCount() const { return m_interpolators.size(); }

    // Reuse or creation of a filter stage on a parent; the parent itself when the filter cannot
    // be set up. Shared with the envelope branches.
    static const SignalStage* IntegrationOn(std::vector<std::unique_ptr<IirFilterStage>>& list,
                                            const SignalStage* parent, float corner, int kind, bool envelope,
                                            const ModuleInput* owner);
    static const SignalStage* LowPassOn(std::vector<std::unique_ptr<IirFilterStage>>& list,
                                        const SignalStage* parent, float corner, bool envelope);

private:
    bool ReachRate(const SignalRequest& request, const SignalStage*& out);
    bool ReachStandardRate(const SignalRequest& request, const SignalStage*& out);

    const ModuleInput* m_owner = nullptr;
    SignalStage m_root;
    DecimatorChain m_decimators;
    std::vector<std::unique_ptr<InterpolatorChain>> m_interpolators;
    std::vector<const SignalStage*> m_interpolatorRoots;
    std::vector<std::unique_ptr<IirFilterStage>> m_integrations;
    std::vector<std::unique_ptr<IirFilterStage>> m_lowPasses;
    std::vector<std::shared_ptr<TolvekProcessor>> m_tolveks;
    std::vector<const SignalStage*> m_tolvekParents;
    std::vector<std::unique_ptr<EnvelopeBranch>> m_envelopes;
    std::vector<std::unique_ptr<FrequencyShiftNode>> m_shifts;
};

}  // namespace SignalAnalysis
