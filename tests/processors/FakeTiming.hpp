#pragma once

#include "processors/DataProcessor.hpp"

#include <cstdint>

namespace proctest {

// The timing an engine module gives its processors: a block time the test moves on, no speed, no
// DC values, a channel status the test may set.
class FakeTiming : public DataProcessorTiming {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& bias) const override
    {
        t = time;
        bias = 0;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 0.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    std::uint64_t time = 133'000'000'000'000'000ULL;
    ProcessorChannelStatus status;
};

}  // namespace proctest
