#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7App.hpp"
#include "support/TempDir.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>

namespace {

namespace fs = std::filesystem;

// Which source slot 0 holds when each program reaches its main part, on a fresh work root or
// on one whose "KM7.cfg" names a source.
TEST(DeskSourceTest, OnlyTheDesktopProgramFallsBackToTheDemoSource)
{
    struct Case {
        const char* name;
        CKM7App::Program program;
        const char* config;  // written as data/KM7.cfg before the start; null: none
        SourceKind kind;
        std::wstring file;
        bool demoProject;  // the analyser folder holds the demo project
    };
    const Case cases[] = {
        {"desktop, fresh work root", CKM7App::Program::Desk, nullptr, SourceKind::Demo, CKM7App::DEFAULT_DEMO_FILE, true},
        {"desktop, generator configured", CKM7App::Program::Desk, "[SIGNAL SOURCE 0]\ntype=3\nname=g.json\n",
         SourceKind::Generator, L"g.json", false},
        {"desktop, hardware configured", CKM7App::Program::Desk, "[SIGNAL SOURCE 0]\ntype=0\n", SourceKind::Hardware,
         L"", false},
        {"acqcore, fresh work root", CKM7App::Program::AcqCore, nullptr, SourceKind::Hardware, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        km7test::TempDir locks;
        if (c.config != nullptr) {
            fs::create_directories(dir / "data");
            std::ofstream(dir / "data" / "KM7.cfg") << c.config;
        }
        ResetInstrumentForTest();
        std::optional<std::pair<SourceKind, std::wstring>> seen;
        bool demoProject = false;
        const auto look = [&seen, &demoProject] {
            if (const ModuleSlot* slot = GetInstrument().GetModule(0)) {
                seen.emplace(slot->kind, slot->fileName);
            }
            const fs::path analyser(platform::WideToUtf8(GetPaths().analyserFolder));
            demoProject = fs::exists(analyser / "Demo" / "script");
        };
        {
            CKM7App app(c.program);
            app.SetInstanceLockFolder(locks.Path());
            app.SetMainPart([&] {
                look();
                return 0;
            });
            app.SetOnlineSupervisor([&](platform::Event&) { look(); });
            app.InitInstance({L"/workdir:" + dir.Wide()});
        }
        ResetAppLogForTest();
        ResetPathsForTest();
        // The headless program shows the model's own name (no "KM9" in its texts) for the rest
        // of its run: the desktop's replacement comes back for the next case and test.
        EnableModelWordReplacement(true);
        ASSERT_TRUE(seen.has_value()) << "the main part did not run";
        EXPECT_EQ(seen->first, c.kind);
        EXPECT_EQ(demoProject, c.demoProject);
        if (c.kind != SourceKind::Hardware) {
            EXPECT_EQ(seen->second, c.file);
        }
    }
    ResetInstrumentForTest();
}

}  // namespace
