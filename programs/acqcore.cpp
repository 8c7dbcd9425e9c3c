// acqcore: the headless measuring program of an online installation.
#include "engine/EngineRunner.hpp"
#include "online/OnlineAdmin.hpp"
#include "online/OnlineInterface.hpp"
#include "online/Resetator.hpp"
#include "processors/DataProcessor.hpp"
#include "shell/CKM7App.hpp"
#include "sources/SerialCom.hpp"

#include <cstdlib>

#ifndef KM7_ACQCORE
#error "acqcore is built with KM7_ACQCORE"
#endif

int main(int argc, char** argv)
{
    CKM7App app(CKM7App::Program::AcqCore);
    // Online readings are only worth keeping while they are fresh.
    DataProcessor::SetFreshBlocksOnly(true);
    app.SetBatchRunner(&RunEngineBatch);
    RegisterOnlineHooks();
    RegisterResetatorHooks();
    app.SetOnlineSupervisor(&RunOnlineSupervisor);
    // Test runs keep their shared blocks apart from an installation's.
    if (const char* suffix = std::getenv("KM7_SHARED_SUFFIX")) {
        OnlineAdmin::SetBlockNameSuffix(suffix);
    }
    // The serial ports are closed after the supervisor has ended.
    app.SetDevicePoolHooks([] {}, [] { SerialComPool::Destroy(); });
    return app.Run(argc, argv);
}
