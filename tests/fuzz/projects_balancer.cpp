// A balancer project file as Open reads it (version, settings block, plane blocks, run records),
// then the evaluation and the correction placement of every run it kept.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectBalancer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputStream input(data, size);
    k6120::ProjectBalancer project;
    if (project.Read(input.Stream()) != 0) {
        return 0;
    }
    for (int run = 0; run < project.GetRunCount(); ++run) {
        project.EvaluateRun(run, false);
        for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
            k6120::BalancerCorrection correction;
            project.ComputeCorrection(run, plane, correction);
            project.GetTrialEffectPercent(run, plane);
        }
    }
    for (int plane = 0; plane < project.GetPlaneCount(); ++plane) {
        k6120::BalancerCorrection total;
        project.ComputeTotalWeight(plane, total);
    }
    return 0;
}
