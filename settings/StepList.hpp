#pragma once

#include <cstdint>
#include <vector>

// The allowed step values of a count setting whose unit is tied to a ratio (settings dialogs,
// the advanced balancer).
namespace k6120 {

// The steps of the base a = FindIntegerMultiplier(ratio) (BuildStepListOf).
std::vector<std::uint32_t> BuildStepList(float ratio, std::uint32_t limit);
// Nothing when a exceeds the limit or is 0 (a zero base would double forever). A power of two
// a gives a, 2a, 4a, ... up to the limit; any other a gives a, 2a, 5a, 10a, 100a up to the first
// value above the limit.
std::vector<std::uint32_t> BuildStepListOf(std::uint32_t a, std::uint32_t limit);

}  // namespace k6120
