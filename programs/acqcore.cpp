// acqcore: the headless measuring program of an online installation.
#include "engine/EngineRunner.hpp"
#include "engine/HwModul.hpp"
#include "engine/Multiplexer.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "jobs/RecordProcessor.hpp"
#include "projects/RecordReader.hpp"
#include "online/OnlineAdmin.hpp"
#include "online/OnlineBoard.hpp"
#include "online/OnlineInterface.hpp"
#include "online/Resetator.hpp"
#include "processors/DataProcessor.hpp"
#include "projects/AnalyzerBatchProject.hpp"
#include "shell/CKM7App.hpp"
#include "sources/SerialCom.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifndef KM7_ACQCORE
#error "acqcore is built with KM7_ACQCORE"
#endif

namespace {

// "/simfrontend" (or "-simfrontend"): the program measures a simulated front-end plugged in place
// of the USB link, for demonstrations and end-to-end runs without an instrument. It answers as the
// first module ("KM7") and streams at its real sample rate.
std::unique_ptr<simfrontend::SimulatedFrontEndBus> PlugSimulatedFrontEnd(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && std::strcmp(argv[i] + 1, "simfrontend") == 0) {
            auto bus = std::make_unique<simfrontend::SimulatedFrontEndBus>();
            bus->Add("KM7", "SIM00001")->SetPace(1.0);
            return bus;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    // Plugged in before the program starts and taken out after it has ended.
    const auto simulated = PlugSimulatedFrontEnd(argc, argv);
    CKM7App app(CKM7App::Program::AcqCore);
    // Online readings are only worth keeping while they are fresh.
    DataProcessor::SetFreshBlocksOnly(true);
    // Its modules start readings at any speed, also for run-up measurements.
    HwModul::SetRunUpSpeedWindow(false);
    // Nobody watches a reading's countdown here.
    DataProcessor::SetCountdownAvailable(false);
    // Its measuring devices read no wireless sensors, stamp every block with the clock's time
    // and measure on through an ICP fault (the status still shows it).
    KM7Device::SetWirelessSourcesAvailable(false);
    KM7Device::SetBlockTimeFromClock(true);
    KM7Device::SetIcpStopAvailable(false);
    app.SetBatchRunner(&RunEngineBatch);
    // "proj:" measures a set of an analyser project.
    const utils::HookRegistration batchProject = RegisterAnalyzerBatchProject();
    RegisterOnlineHooks();
    RegisterResetatorHooks();
    // Only this program drives online boards and publishes the hardware's state for the watchdog.
    const utils::HookRegistration boards = RegisterOnlineBoards();
    const utils::HookRegistration multiplexerLink = RegisterSerialMultiplexerLink();
    const std::vector<utils::HookRegistration> recordWriter = k6120::RegisterRecordWriter();
    // Record slots show their record's overview; the generator reads "from record" signals.
    const std::vector<utils::HookRegistration> recordReader = k6120::RegisterRecordReaderHooks();
    InstrumentStatus::SetPublishSharedBlocks(true);
    Multiplexer::SetPublishSharedBlocks(true);
    app.SetOnlineSupervisor(&RunOnlineSupervisor);
    // Test runs keep their shared blocks apart from an installation's.
    if (const char* suffix = std::getenv("KM7_SHARED_SUFFIX")) {
        OnlineAdmin::SetBlockNameSuffix(suffix);
    }
    // The serial ports are closed after the supervisor has ended. An unattended installation may
    // allow a reboot when a port's device hangs and cannot be restarted; it is off unless
    // [COM PORTS] "reboot on hang" is on.
    app.SetDevicePoolHooks(
        [] {
            SerialComPool::Create();
            SerialComRecovery::AllowReboot(
                ReadProfileBool(L"COM PORTS", L"reboot on hang", false, instrumentConfig.GetBaseFile()));
        },
        [] { SerialComPool::Destroy(); });
    return app.Run(argc, argv);
}
