// An old balancer project file (version 0 to 2) as the balancer converter reads it: the old
// settings record and the run records; a file it converted is then opened by the balancer.
#include "support/FuzzSupport.hpp"

#include "jobs/BalancerConverter.hpp"
#include "projects/ProjectBalancer.hpp"
#include "utils/Logger.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"rotor", {data, size});
    const std::wstring& folder = km7fuzz::ScratchFolder();
    k6120::BalancerConverter converter(folder, L"rotor", nullptr);
    if (converter.Run() != 0) {
        return 0;
    }
    k6120::ProjectBalancer project;
    if (project.Open(folder, L"rotor") == 0) {
        for (int run = 0; run < project.GetRunCount(); ++run) {
            project.EvaluateRun(run, false);
        }
    }
    return 0;
}
