#pragma once

#include <cstdint>

// The description of one block of samples in a channel's processing graph (rate, band, quantity,
// Tolvek and envelope state, delay against the module's reference rate) with a view of the
// block itself; the node that made the stage owns the samples. A request asks for such a stage.
namespace SignalAnalysis {

struct SignalRequest {
    std::uint8_t channel = 0;
    int rate = 65536;
    float highPass = 0.0f;  // Hz; 0 = none
    int integration = 0;    // 0 none, 1 single, 2 double
    float lowPass = 65536.0f;
    int tolvekRatio = 0;
    bool envelope = false;
    int envelopeRate = 65536;
    float envelopeHighPass = 0.0f;
    int envelopeIntegration = 0;
    float envelopeLowPass = 65536.0f;
    bool shift = false;
    double shiftFrequency = 6400.0;
    bool standardRate = false;
    int length = 16384;
};

struct SignalStage {
    const SignalStage* parent = nullptr;
    std::uint8_t channel = 0;
    int rate = 65536;              // samples per second
    float highPass = 0.0f;         // Hz; 0 = none
    float lowPass = 65536.0f;      // Hz; 0 or >= rate / 2.5 = none
    int integration = 0;           // 0 none or high-pass only, 1 single, 2 double
    int tolvekRatio = 0;           // below 2 = none
    bool envelope = false;         // the envelope fields below apply instead of the four above
    int envelopeRate = 65536;
    float envelopeHighPass = 0.0f;
    float envelopeLowPass = 65536.0f;
    int envelopeIntegration = 0;
    bool shift = false;
    double shiftFrequency = 6400.0;
    int length = 16384;            // samples per block
    int delay = 0;                 // samples at the reference rate
    int ratioNumerator = 1;        // stage samples × numerator / denominator = reference samples
    int ratioDenominator = 1;
    // A down-sampled stage: the index, in its parent's current block, of the sample that gave this
    // block's first sample (the phase its down-sampling carries from block to block). Other stages
    // may hold their parent's copy; it means something only where the ratio grows.
    int firstKept = 0;
    const double* output = nullptr;  // the current block
    int outputCount = 0;

    // parent := the given stage; with one, its description, delay and ratio are copied (not its block).
    void CopyFrom(const SignalStage* from);
    bool HasParent(const SignalStage* stage) const { return parent == stage; }
    bool SameRate(const SignalRequest& request) const { return rate == request.rate; }
    bool SameFilter(const SignalRequest& request) const;
    bool MatchesLowPass(const SignalRequest& request) const;
    bool SameTolvekRatio(const SignalRequest& request) const { return tolvekRatio == request.tolvekRatio; }
    bool SameEnvelopeRate(const SignalRequest& request) const { return envelopeRate == request.envelopeRate; }
    bool SameEnvelopeFilter(const SignalRequest& request) const;
    bool MatchesEnvelopeLowPass(const SignalRequest& request) const;
    bool SameShift(const SignalRequest& request) const { return shiftFrequency == request.shiftFrequency; }

    // The rate the resampling chains work from: the envelope rate for an envelope, else the rate
    // divided by a Tolvek ratio above 1, else the rate.
    int ChainRate() const;
    // The rate field that resampling changes (envelope rate for an envelope) and its low-pass.
    int& RateField() { return envelope ? envelopeRate : rate; }
    float& LowPassField() { return envelope ? envelopeLowPass : lowPass; }
    // Reference ratio after a reduction of the rate by factor (Tolvek, decimation).
    void ReduceRatio(int factor);
};

// Where the samples of a stage's current block lie on its graph root's current block, in
// reference samples from the root block's start: sample j was made when the root's sample
// first + j × step came in, and stands for the signal at that point minus the stage's delay.
struct StageClock {
    double first = 0.0;
    double step = 1.0;
};
// Follows the stage's parents up to the root: stages at their parent's rate keep its clock, a
// down-sampled stage starts at the parent's sample it kept first and steps by its ratio.
StageClock ClockOf(const SignalStage& stage);

}  // namespace SignalAnalysis
