#pragma once

#include "analysis/SignalStage.hpp"
#include "analysis/StageKernels.hpp"

#include <memory>
#include <vector>

// Resampling of a stage by factors of 2 and 3: a decimator (FIR low-pass + keeping every a-th
// sample, only the kept outputs computed) and an interpolator (zero insertion + FIR), and the
// chains that build a stage at a target rate from a root, sharing every decimator between the
// requests that need the same parent and factor.
namespace SignalAnalysis {

class FilterDecimator {
public:
    // Always true for factor 2 or 3, false for any other factor.
    bool Setup(const SignalStage* parent, int factor);
    // Filters the parent's current block and keeps every factor-th sample.
    void Process();
    const SignalStage& GetStage() const { return m_stage; }
    const SignalStage* GetParent() const { return m_parent; }
    int GetFactor() const { return m_factor; }

private:
    const SignalStage* m_parent = nullptr;
    int m_factor = 0;
    bool m_setUp = false;
    SignalStage m_firStage;  // the low-passed signal at the parent's rate (described, not stored)
    SignalStage m_stage;     // the down-sampled output
    PolyphaseDecimator m_fir;
    std::vector<double> m_output;
};

class FilterInterpolator {
public:
    bool Setup(const SignalStage* parent, int factor);
    // Up-samples the parent's current block by the factor and low-passes it.
    void Process();
    const SignalStage& GetStage() const { return m_stage; }
    const SignalStage* GetParent() const { return m_parent; }
    int GetFactor() const { return m_factor; }

private:
    const SignalStage* m_parent = nullptr;
    int m_factor = 0;
    bool m_setUp = false;
    SignalStage m_upStage;  // the zero-stuffed signal (described, not stored)
    SignalStage m_stage;    // the low-passed output at the higher rate
    PolyphaseInterpolator m_fir;
    std::vector<double> m_output;
};

class DecimatorChain {
public:
    void SetRoot(const SignalStage* root);
    // The output of the decimator with exactly this parent and factor, made when missing;
    // null for a factor other than 2 or 3.
    const SignalStage* GetOrCreate(const SignalStage* parent, int factor);
    // The stage at the target's rate (its envelope rate when the root carries an envelope);
    // false when the root's rate is not the target times a product of 3s and 2s.
    bool BuildTo(const SignalStage& target, const SignalStage*& out);
    bool BuildTo(const SignalRequest& target, const SignalStage*& out);
    void ProcessAll();
    void Clear() { m_decimators.clear(); }
    std::size_t Size() const { return m_decimators.size(); }

private:
    bool BuildToRate(int targetRate, const SignalStage*& out);

    const SignalStage* m_root = nullptr;
    std::vector<std::shared_ptr<FilterDecimator>> m_decimators;
};

class InterpolatorChain {
public:
    void SetRoot(const SignalStage* root);
    const SignalStage* GetOrCreate(const SignalStage* parent, int factor);
    // As DecimatorChain::BuildTo towards a higher rate: all 2s first, then all 3s.
    bool BuildTo(const SignalStage& target, const SignalStage*& out);
    bool BuildTo(const SignalRequest& target, const SignalStage*& out);
    void ProcessAll();
    void Clear() { m_interpolators.clear(); }
    std::size_t Size() const { return m_interpolators.size(); }

private:
    bool BuildToRate(int targetRate, const SignalStage*& out);

    const SignalStage* m_root = nullptr;
    std::vector<std::shared_ptr<FilterInterpolator>> m_interpolators;
};

}  // namespace SignalAnalysis
