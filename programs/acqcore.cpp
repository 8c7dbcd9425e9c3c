// acqcore: the headless measuring program of an online installation.
#include "engine/EngineRunner.hpp"
#include "engine/HwModul.hpp"
#include "engine/Multiplexer.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "jobs/RecordProcessor.hpp"
#include "projects/RecordReader.hpp"
#include "online/AcqcoreVariant.hpp"
#include "online/OnlineAdmin.hpp"
#include "online/OnlineBoard.hpp"
#include "online/OnlineInterface.hpp"
#include "online/Resetator.hpp"
#include "processors/DataProcessor.hpp"
#include "platform/WideText.hpp"
#include "projects/AnalyzerBatchProject.hpp"
#include "settings/TarvelScript.hpp"
#include "shell/CKM7App.hpp"
#include "sources/SerialCom.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/ProgramPaths.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#ifndef KM7_ACQCORE
#error "acqcore is built with KM7_ACQCORE"
#endif

namespace {

bool IsSwitch(const char* argument, const char* name)
{
    return (argument[0] == '/' || argument[0] == '-') && std::strcmp(argument + 1, name) == 0;
}

// "/simfrontend" (or "-simfrontend"): the program measures a simulated front-end plugged in place
// of the USB link, for demonstrations and end-to-end runs without an instrument. It answers as the
// first module ("KM7") and streams at its real sample rate.
std::unique_ptr<simfrontend::SimulatedFrontEndBus> PlugSimulatedFrontEnd(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], "simfrontend")) {
            auto bus = std::make_unique<simfrontend::SimulatedFrontEndBus>();
            bus->Add("KM7", "SIM00001")->SetPace(1.0);
            return bus;
        }
    }
    return nullptr;
}

// The value of "/<name>:VALUE" (or "-<name>:VALUE"), empty when absent.
std::string SwitchValue(int argc, char** argv, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if ((a[0] == '/' || a[0] == '-') && std::strncmp(a + 1, name, length) == 0 && a[1 + length] == ':') {
            return a + 2 + length;
        }
    }
    return {};
}

// "/newscript" (with the usual "/workdir:ROOT"): makes a work root ready to measure. It writes a
// starter measuring script "script.k20" into the data folder (one overall vibration measurement,
// id 1, named "M1", on the first channel) and, when missing, "online.cfg" with the queue on. An
// existing script is never replaced. Exit code 0 when the script is there afterwards.
int WriteStarterScript(int argc, char** argv)
{
    const std::string workdir = SwitchValue(argc, argv, "workdir");
    if (!InitPaths(platform::Utf8ToWide(workdir))) {
        std::fprintf(stderr, "acqcore: the work folder %s cannot be made\n",
                     platform::WideToUtf8(GetPaths().workRoot).c_str());
        return 1;
    }
    const std::string data = platform::WideToUtf8(GetPaths().dataFolder);
    const std::filesystem::path script = std::filesystem::path(data) / "script.k20";
    const std::filesystem::path online = std::filesystem::path(data) / "online.cfg";
    std::error_code ec;
    if (std::filesystem::exists(script, ec)) {
        std::fprintf(stderr, "acqcore: %s is there already; it was left as it is\n", script.c_str());
        return 1;
    }
    k6120::TarvelScript starter;
    starter.Resize(0, 1);
    k6120::TarvelMeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    definition.id = 1;
    definition.SetName("M1", 65001);
    definition.content.settings.definition.dataType = k6120::DATA_TYPE_WIDEBAND;
    definition.content.settings.definition.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    definition.content.settings.definition.LoadKindDefaults();
    starter.SetDefinition(0, definition);
    const int code = starter.Save(platform::Utf8ToWide(script.string()));
    if (code != 0) {
        std::fprintf(stderr, "acqcore: %s could not be written (error %d)\n", script.c_str(), code);
        return 1;
    }
    std::printf("acqcore: wrote %s (measurement 1 \"M1\": overall vibration of the first channel)\n",
                script.c_str());
    if (!std::filesystem::exists(online, ec)) {
        std::ofstream out(online);
        out << "[Queue]\n; 2 or more: readings are queued and served to the database program\nuse queue=2\n";
        out.close();
        if (!out) {
            std::fprintf(stderr, "acqcore: %s could not be written\n", online.c_str());
            return 1;
        }
        std::printf("acqcore: wrote %s (queue on)\n", online.c_str());
    } else {
        std::printf("acqcore: %s kept as it is (its [Queue] \"use queue\" must be 2 or more)\n", online.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], "newscript")) {
            return WriteStarterScript(argc, argv);
        }
    }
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
    // Its log lines also go to the log buffer; a reading stop leaves the channel set-up alone.
    const std::vector<utils::HookRegistration> variant = SetUpAcqcoreVariant();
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
