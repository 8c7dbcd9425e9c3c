/*
 * Thins a signal by keeping the smallest and largest sample of each group of 2 × ratio inputs, in
 * the order they occurred, so peaks survive. Setup comes before Process and keeps the input
 * pointer, so that stage must outlive its use here. A group left unfinished by one block is
 * completed by the next.
 */
#include "analysis/TolvekProcessor.hpp"

#include <algorithm>
#include <cfloat>

namespace SignalAnalysis {

void MinMaxPair::Init(int ratio)
{
    groupLength = 2 * ratio;
    counter = 0;
    minimum = DBL_MAX;
    maximum = -DBL_MAX;
}

bool MinMaxPair::Add(double x)
{
    if (counter == 0) {
        minimum = DBL_MAX;
        maximum = -DBL_MAX;
    }
    // Strict comparisons keep the earliest of equal extremes.
    if (x < minimum) {
        minimum = x;
        minimumIndex = counter;
    }
    if (x > maximum) {
        maximum = x;
        maximumIndex = counter;
    }
    if (++counter < groupLength)
        return false;
    // For the group 3, 9, 1, 4 the maximum has index 1 and the minimum index 2, so 9 goes out
    // before 1.
    if (minimumIndex < maximumIndex) {
        first = minimum;
        second = maximum;
    } else {
        first = maximum;
        second = minimum;
    }
    counter = 0;
    return true;
}

bool TolvekProcessor::Setup(const SignalStage* input, int ratio)
{
    ratio = std::max(ratio, 1);
    m_pair.Init(ratio);
    const int length = input != nullptr ? input->length : 0;
    const int outputLength = length / ratio;
    // A block that is not a multiple of 2 × ratio leaves part of a group for the next block, which
    // then finishes one group more than its own length holds: room for that group too.
    const int group = 2 * ratio;
    // With ratio 2 and 10 samples this gives 8, while 3 samples carried over plus 10 finish three
    // groups, 6 values, more than the outputLength of 5.
    const int capacity = 2 * ((std::max(length, input != nullptr ? input->outputCount : 0) + group - 1) / group + 1);
    m_output.assign(static_cast<std::size_t>(std::max(outputLength, capacity)), 0.0);

    m_stage = SignalStage{};
    m_stage.CopyFrom(input);
    m_stage.tolvekRatio = ratio;
    m_stage.length = outputLength;
    m_stage.output = m_output.data();
    m_stage.outputCount = 0;
    m_stage.ReduceRatio(ratio);
    m_input = input;
    return true;
}

void TolvekProcessor::Process()
{
    if (m_input == nullptr || m_input->output == nullptr)
        return;
    const int n = m_input->outputCount;
    const std::size_t needed = static_cast<std::size_t>(2 * ((n + m_pair.groupLength - 1) / m_pair.groupLength + 1));
    if (needed > m_output.size())
        m_output.resize(needed);
    const double* in = m_input->output;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        if (m_pair.Add(in[i])) {
            m_output[static_cast<std::size_t>(written++)] = m_pair.first;
            m_output[static_cast<std::size_t>(written++)] = m_pair.second;
        }
    }
    // The resize above may have moved the buffer, so the pointer is published again.
    m_stage.output = m_output.data();
    m_stage.outputCount = written;
}

}  // namespace SignalAnalysis
