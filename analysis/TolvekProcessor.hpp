#pragma once

#include "analysis/SignalStage.hpp"

#include <vector>

// The Tolvek reduction node: every 2 × ratio input samples give their minimum and maximum in
// the order they occurred, so peaks survive the reduction of the rate by the ratio.
namespace SignalAnalysis {

struct MinMaxPair {
    int groupLength = 2;  // 2 × ratio
    int counter = 0;
    int minimumIndex = 0;
    int maximumIndex = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double first = 0.0;   // the outputs of the last finished group, in order of occurrence
    double second = 0.0;

    void Init(int ratio);
    // True when x finished a group; first and second then hold its outputs.
    bool Add(double x);
};

class TolvekProcessor {
public:
    bool Setup(const SignalStage* input, int ratio);
    const SignalStage& GetStage() const { return m_stage; }
    // Reduces the input's current block; the stage's output count tells how many samples came out
    // (a group that spans two blocks is written with the later one).
    void Process();

private:
    MinMaxPair m_pair;
    SignalStage m_stage;
    std::vector<double> m_output;
    const SignalStage* m_input = nullptr;
};

}  // namespace SignalAnalysis
