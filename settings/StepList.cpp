/*
 * Builds ascending lists of permitted step values, none above the limit, from a base that is
 * either found from a ratio or passed in directly.
 */
#include "settings/StepList.hpp"

#include "settings/Spans.hpp"
#include "units/ValueConversion.hpp"

namespace k6120 {

std::vector<std::uint32_t> BuildStepList(float ratio, std::uint32_t limit)
{
    return BuildStepListOf(FindIntegerMultiplier(ratio), limit);
}

std::vector<std::uint32_t> BuildStepListOf(std::uint32_t a, std::uint32_t limit)
{
    std::vector<std::uint32_t> steps;
    if (a == 0 || a > limit) {
        return steps;
    }
    if (IsPowerOfTwo(a)) {
        // 64-bit, so that doubling past a limit near 2^32 cannot wrap.
        for (std::uint64_t value = a; value <= limit; value *= 2) {
            steps.push_back(static_cast<std::uint32_t>(value));
        }
        return steps;
    }
    // With a = 3 and a limit of 40 this gives 3, 6, 15, 30; 300 ends the list. The 64-bit product
    // keeps 100 * a from wrapping before the comparison.
    for (const std::uint64_t factor : {1u, 2u, 5u, 10u, 100u}) {
        const std::uint64_t value = factor * a;
        if (value > limit) {
            break;
        }
        steps.push_back(static_cast<std::uint32_t>(value));
    }
    return steps;
}

}  // namespace k6120
