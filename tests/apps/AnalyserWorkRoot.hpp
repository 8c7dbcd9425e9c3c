#pragma once

#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "shell/ScreenLauncher.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "units/Unit.hpp"
#include "utils/Hook.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestPaths.hpp"

namespace km7apptest {

// The first graph of the window that shows a buffer of the kind; null when none does (or there is
// no window).
inline k6120::CGraph* GraphOfKind(k6120::CGraphWnd* window, k6120::DataType kind)
{
    for (int i = 0; window != nullptr && i < window->GraphCount(); ++i) {
        k6120::CGraph* graph = window->GraphAt(i);
        if (graph != nullptr && graph->buffer != nullptr && graph->buffer->GetLiveSettings().dataType == kind) {
            return graph;
        }
    }
    return nullptr;
}

// A test of the main window on a temporary work root: the program-wide state it changes (paths,
// configuration with its settings, global and layout settings, skin) is saved first and given
// back at the end. The instrument starts as in a fresh program and is left so: its module slots
// (sources, sensors, triggers) are what the user set in the program, and a test's setting must
// not reach the next test.
class AnalyserWorkRootTest : public testing::Test {
protected:
    AnalyserWorkRootTest() : driver({1225, 864}) {}

    // The work root's paths and configuration; the home screen starts on its first app.
    void OpenWorkRoot()
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        // The settings of the configuration (the interface style, the apps' settings) live in the
        // global beside its file: a test's setting must not reach the next test either.
        savedConfig = instrumentConfig;
        ResetInstrumentForTest();
        // The installed program's filter coefficients beside its file.
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directory_symlink(std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "KM7coef",
                                                 dir / "bin" / "KM7coef");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        ScreenLauncher::LastLauncherApp() = 0;
        // The engine's waits (the sensors' settling before a run, retries) in steps of 1 ms
        // instead of 100 ms: a run starts at once, its blocks as the generator makes them.
        KM7Device::SetTimingForTest(60'000, 1);
    }
    void CloseWorkRoot()
    {
        KM7Device::SetTimingForTest(60'000, 100);
        ResetInstrumentForTest();
        instrumentConfig = savedConfig;
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }
    // The engine's end goes to the main window as in the program and also sets `ended`.
    void WatchEngineEnd()
    {
        auto post = AcqCore::EngineEndedHook().Get();
        ASSERT_TRUE(post);
        endedHook = AcqCore::EngineEndedHook().Register([post, this] {
            post();
            ended.Set();
        });
    }

    // One module on the work root's generator file "sine25.json", free running, with a velocity
    // pick-up of `sensitivity` (mV per mm/s) on its first channel.
    void UseGeneratorModule(float sensitivity)
    {
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.SetModulesGeneratorFile(L"sine25.json");
        ModuleSlot* slot = instrument.GetModule(0);
        ASSERT_NE(slot, nullptr);
        slot->channels.acSensors[0].unit = k6120::UNIT_MM_S;
        slot->channels.acSensors[0].sensitivity = sensitivity;
        slot->channels.trigger.trigMode = 0;
    }

    // One module playing the demo file of the work root's demo folder, free running: each reading
    // starts at once.
    void UseDemoModule(const std::wstring& file)
    {
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.SetModulesDemoFile(file);
        ModuleSlot* slot = instrument.GetModule(0);
        ASSERT_NE(slot, nullptr);
        slot->channels.trigger.trigMode = 0;
    }

    // A key pressed and everything it started run until the loop is idle.
    void Press(int vk)
    {
        driver.Press(vk);
        driver.RunUntilIdle();
    }

    km7test::TempDir dir;
    gui::test::Driver driver;
    utils::HookRegistration endedHook;
    platform::Event ended{true, false};
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    InstrumentConfig savedConfig;
    widgets::Skin savedSkin;
};

}  // namespace km7apptest
