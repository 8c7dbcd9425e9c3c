// A stored Verdix record (79 bytes as a data file keeps it): read, graded again from the limits
// it carries, shared out, graded against its own speed, written and read back. No input may
// crash the grading or give a severity that is not a byte.
#include "processors/DataProcessorVerdix.hpp"

#include <cmath>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VerdixRecord record;
    if (!record.FromBytes(std::span<const std::uint8_t>(data, size))) {
        return 0;
    }
    VerdixRegrade(record);
    for (double share : VerdixShares(record)) {
        if (!std::isfinite(share) || share < 0.0 || share > 100.0 + 1e-9) {
            std::abort();
        }
    }
    VerdixEvaluate(record, record.velOverall, record.velLimit, record.accLimit);
    VerdixRecord back;
    if (!back.FromBytes(record.ToBytes()) || back.ToBytes() != record.ToBytes()) {
        std::abort();
    }
    return 0;
}
