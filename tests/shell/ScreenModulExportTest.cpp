/*
 * Runs the export of a buffer to an analyser project through the real main window, with the user
 * and the export job replaced by hooks. The fixture opens an app screen inside the dialog, and the
 * tests call its export directly. While the export waits in a name entry or a message box, the
 * driver's idle handler answers from a queue and notes what was proposed and shown. The registered
 * export hook records its arguments and returns a result that the test can set. Answers must
 * therefore be queued before the call, and the recorded lists are read after it.
 */
#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenLauncher.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
// The number under which the test screen is registered and then opened; both calls must use the
// same one.
constexpr int APP = 9;

// An app screen that only exports.
class ExportingApp : public ScreenModul {
public:
    std::wstring ClassName() const override { return L"ExportingApp"; }
    std::wstring GetTitle() override { return L"Exporting"; }
    bool OnAfterKey() override { return true; }
    void SetupSoftKeys() override {}
    void SetupKeys() override {}
    void Leave(int) override {}
};

// What the user answers to the name entry: a text typed and confirmed, or a cancel (no text).
struct Answer {
    // No value means that the entry is cancelled with Escape, which differs from confirming an
    // empty text.
    std::optional<std::wstring> typed;
};

class ScreenModulExportTest : public testing::Test {
protected:
    ScreenModulExportTest() : driver({1225, 864}) {}

    void SetUp() override
    {
        // Opening the dialog and the configuration works on process-wide state, so the layout, the
        // globals and the skin are copied first and written back last in TearDown.
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        savedSkin = widgets::GetSkin();
        fs::create_directories(dir / "bin");
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        ASSERT_TRUE(instrumentConfig.Open(platform::Utf8ToWide((dir / "data" / "KM7.cfg").string())));
        ScreenLauncher::LastLauncherApp() = 0;
        // Boxes that go through this hook are answered with 1 at once and open no window. Boxes
        // that do open as a window are handled by the idle handler below.
        boxes = ShellMessageBoxHook().Register([](const std::wstring&, const std::wstring&, int) { return 1; });
        registration = RegisterAppScreen(APP, [] { return std::make_unique<ExportingApp>(); });
        // The hook reads the buffer and the result flag through the fixture when it is called, not
        // when it is registered. That is why it can be set up before the buffer exists and why a
        // test can change the result later.
        exporter = ExportBufferHook().Register(
            [this](const std::wstring& folder, const std::wstring& name, k6120::DataBuffer& buffer, const std::wstring& title) {
                exports.push_back({folder, name, title});
                EXPECT_EQ(&buffer, this->buffer.get());
                return exportSucceeds;
            });
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        dialog->OpenApp(APP, L"");
        driver.RunUntilIdle();
        // The cast yields null if the main window did not open this very screen, so the assertion
        // after it also proves that the registration took effect.
        screen = dynamic_cast<ExportingApp*>(dialog->AppScreen());
        ASSERT_NE(screen, nullptr);

        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
        ASSERT_NE(buffer, nullptr);
        // The settings are handed over twice: once to create a buffer of the right type and once
        // as the settings it reports as live.
        buffer->GetLiveSettings() = settings;

        // Name entries are answered in turn; message boxes are noted and closed.
        driver.OnIdle([this] {
            // The focus usually sits in a control inside the dialog, so the search climbs from the
            // focused window through its parents until it meets a name entry or a message box.
            for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
                // Idle can come round more than once while the same entry is open. Remembering the
                // last one answered keeps a single entry from using up two answers.
                if (auto* entry = dynamic_cast<widgets::CTextEditDlg*>(w); entry != nullptr && entry != lastEntry) {
                    lastEntry = entry;
                    proposed.push_back(entry->GetText());
                    // An empty queue counts as a cancel, so an entry that a test did not expect is
                    // closed instead of keeping the modal loop running forever.
                    if (answers.empty() || !answers.front().typed) {
                        driver.Press(gui::VK_ESCAPE);
                    } else {
                        driver.Type(*answers.front().typed);
                        driver.Press(gui::VK_RETURN);
                    }
                    if (!answers.empty()) {
                        answers.pop_front();
                    }
                    return true;
                }
                if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                    messages.push_back(box->HeadingText());
                    lastEntry = nullptr;  // the next entry may reuse the address of the last
                    box->EndModalLoop(static_cast<int>(widgets::MB_OK));
                    return true;
                }
            }
            return false;
        });
    }
    void TearDown() override
    {
        // The handler goes first, since it looks at windows that the next line destroys. The
        // dialog goes before the registrations, so the screen's factory and the hooks stay in
        // place until the screen is gone.
        driver.OnIdle({});
        dialog.reset();
        registration.Reset();
        exporter.Reset();
        boxes.Reset();
        instrumentConfig.Open(L"");
        ResetPathsForTest();
        widgets::GetSkin() = savedSkin;
        globals = savedGlobals;
        layoutGlobals = savedLayout;
    }

    struct Export {
        std::wstring folder;
        std::wstring name;
        std::wstring title;
    };

    km7test::TempDir dir;
    gui::test::Driver driver;
    utils::HookRegistration registration;
    utils::HookRegistration boxes;
    utils::HookRegistration exporter;
    std::unique_ptr<CKM7Dlg> dialog;
    ExportingApp* screen = nullptr;
    std::unique_ptr<k6120::DataBuffer> buffer;
    std::deque<Answer> answers;
    std::vector<std::wstring> proposed;
    std::vector<std::wstring> messages;
    std::vector<Export> exports;
    widgets::CTextEditDlg* lastEntry = nullptr;
    bool exportSucceeds = true;
    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals;
    widgets::Skin savedSkin;
};

// The project goes into the analyser's folder under the name entered; the proposal is the
// title numbered past the projects that exist, and the title heads the export.
TEST_F(ScreenModulExportTest, ABufferBecomesAnAnalyserProjectUnderTheEnteredName)
{
    const std::wstring folder = GetPaths().analyserFolder;
    // With a project numbered 01 on disk, the proposal for the same title must be 02.
    fs::create_directories(fs::path(platform::WideToUtf8(folder)) / "Bump test01");
    answers = {Answer{L"pump"}};
    EXPECT_TRUE(screen->ExportBufferToProject(buffer.get(), L"Bump test"));
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0], L"Bump test02");
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].folder, folder);
    EXPECT_EQ(exports[0].name, L"pump");
    EXPECT_EQ(exports[0].title, L"Bump test");
    EXPECT_TRUE(messages.empty());
}

// A name that is no file name or is taken asks again with its message; a cancel exports nothing.
TEST_F(ScreenModulExportTest, AnUnusableNameAsksAgainAndACancelExportsNothing)
{
    const std::wstring folder = GetPaths().analyserFolder;
    fs::create_directories(fs::path(platform::WideToUtf8(folder)) / "taken");
    // Three entries give two messages: the leading dot is refused as invalid, the existing folder
    // is refused as taken, and the third entry is cancelled and so ends the asking.
    answers = {Answer{L".pump"}, Answer{L"taken"}, Answer{}};
    EXPECT_FALSE(screen->ExportBufferToProject(buffer.get(), L"Bump"));
    EXPECT_EQ(proposed.size(), 3u);
    EXPECT_EQ(messages, (std::vector<std::wstring>{texts::Messages.InvalidName, k6120::GetInterfaceErrorText(9)}));
    EXPECT_TRUE(exports.empty());

    // A failed export answers false (the export job showed why); no buffer exports nothing.
    exportSucceeds = false;
    answers = {Answer{L"fresh"}};
    // The cancel above closed the last entry without a message box after it, so the remembered
    // pointer is still set. A new entry at the same address would be taken for the old one and
    // never answered.
    lastEntry = nullptr;
    EXPECT_FALSE(screen->ExportBufferToProject(buffer.get(), L"Bump"));
    // The job was called and recorded although it reported failure. The call without a buffer
    // below must leave this count at 1.
    EXPECT_EQ(exports.size(), 1u);
    EXPECT_FALSE(screen->ExportBufferToProject(nullptr, L"Bump"));
    EXPECT_EQ(exports.size(), 1u);
}

// Without an export job nothing can be saved: the user is told.
TEST_F(ScreenModulExportTest, WithoutAnExportJobTheUserIsTold)
{
    // Dropping the registration is what takes the export job away; the entered name itself is a
    // valid one.
    exporter.Reset();
    answers = {Answer{L"pump"}};
    EXPECT_FALSE(screen->ExportBufferToProject(buffer.get(), L"Bump"));
    EXPECT_EQ(messages, std::vector<std::wstring>{texts::Messages.Error});
}

}  // namespace
