// The services of the global menu on a screen: update list and batch, driver packages, print
// screen, language switch, help page and the disc's remote-control batch.
#include "ScreenFixture.hpp"

#include "TestPaths.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ScreenServices.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace screentest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string rather than an error, so comparing with a
// non-empty text also checks that the file exists.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The base screen's own handling of its base list.
class ServiceScreen : public TestScreen {
public:
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& text) override
    {
        // The qualified name calls Screen's body directly; a plain virtual call would come back
        // here and recurse without end.
        Screen::OnBaseListChosen(code, listId, rowId, text);
    }
};

// Each test gets its own tree under a temporary folder: "bin" for the program, "work", "disc" and,
// only where a test creates it, "updates". Message boxes are answered by a hook and kept in
// `shown`, so a test can compare them afterwards.
class ServiceFixture : public ScreenFixture {
protected:
    explicit ServiceFixture(int style = 2) : ScreenFixture(style) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Saved before a test can change it, because globals outlive the fixture and a changed
        // language would reach the next test.
        savedGlobals = globals;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "work");
        fs::create_directories(disc);
        InitPaths(km7test::WidePath(root / "work"), root / "bin" / "vibdesk");
        // The help lookup is remembered between calls, so an answer from an earlier test must be
        // dropped once the paths have changed.
        ResetHelpFileForTest();
        // Heading and message are joined with "|", so a box without a message is recorded as its
        // heading followed by a bare "|". The hook captures this fixture and is therefore released
        // in TearDown.
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_ANSWER_YES;
        });
        Disc(true);
    }
    void TearDown() override
    {
        discRegistration.reset();
        boxes.Reset();
        ResetPathsForTest();
        ResetHelpFileForTest();
        globals = savedGlobals;
        ScreenFixture::TearDown();
    }
    // The instrument disc as the fallback folder (no labelled volume), or none at all.
    void Disc(bool present, bool allowCommands = false)
    {
        // Released first because the assignment at the end builds the new registration before it
        // destroys the old one, and the two would overlap for a moment.
        discRegistration.reset();
        k6120::DiscEnvironment environment;
        platform::VolumeSources volumes;
        // None of these three paths is created, so volumes mounted on the machine that runs the
        // tests play no part in finding the disc.
        volumes.mountTable = root / "no-mounts";
        volumes.byLabelFolder = root / "no-labels";
        volumes.sysBlockFolder = root / "no-block";
        environment.volumes = volumes;
        // Only the fallback setting is withdrawn; the folder itself stays on the file system, so a
        // test can leave its files there while the disc counts as absent.
        environment.fallbackFolder = present ? km7test::WidePath(disc) : std::wstring();
        const std::wstring update = km7test::WidePath(updates);
        // Captured by value, since both variables are gone by the time the settings are asked for
        // after this function returns.
        environment.settings = [update, allowCommands] {
            k6120::DiscSettings settings;
            settings.updatePath = update;
            settings.allowDiscCommands = allowCommands;
            return settings;
        };
        discRegistration = std::make_unique<k6120::DiscEnvironmentRegistration>(environment);
    }

    // Declared first because the paths below are initialised from it in order of declaration, and
    // because it is then destroyed last.
    km7test::TempDir temp;
    fs::path root = temp.Path() / "Přístroj";
    fs::path disc = root / "disc";
    fs::path updates = root / "updates";
    InstrumentGlobals savedGlobals;
    std::vector<std::wstring> shown;
    utils::HookRegistration boxes;
    std::unique_ptr<k6120::DiscEnvironmentRegistration> discRegistration;
};

// The update list offers the update files and driver packages; an update prepares the batch in the
// batch folder (from the spare in "old" when the program folder has none) and goes home.
TEST_F(ServiceFixture, AnUpdateFileCopiesTheBatchAndGoesHome)
{
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.ChooseUpdateFile();
    // The updates folder does not exist yet, which counts as having no update files: one box and
    // no list.
    EXPECT_EQ(shown, std::vector<std::wstring>{texts::Messages.NoUpdateFiles + L"|"});
    EXPECT_EQ(screen.GetBaseList(), nullptr);

    fs::create_directories(updates);
    std::ofstream(updates / "v2.up3") << "update";
    std::ofstream(updates / "Pen.driver") << "driver";
    fs::create_directories(root / "old");
    // The spare is the only copy at this point, so finding the batch in "bin" below shows that it
    // was restored there before being copied on.
    std::ofstream(root / "old" / "u45.sh") << "echo update\n";
    shown.clear();
    screen.ChooseUpdateFile();
    ASSERT_NE(screen.GetBaseList(), nullptr);
    EXPECT_EQ(screen.GetBaseList()->title, texts::Launcher.SelectUpdate);
    EXPECT_EQ(screen.GetBaseList()->RowCount(), 2);

    screen.OnBaseListChosen(widgets::MyCellBox::CODE_ACTIVATE, 1, 1, L"v2.up3");
    driver.RunUntilIdle();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(screen.GetBaseList(), nullptr);
    EXPECT_EQ(ReadAll(root / "bin" / "u45.sh"), "echo update\n");
    EXPECT_EQ(ReadAll(root / "u45.sh"), "echo update\n");
    EXPECT_EQ(main.Count(WM_OPEN_APP), 1);

    // Esc on the list prepares nothing.
    fs::remove(root / "u45.sh");
    // The batch from the first choice was removed above; left in place, it would make the check
    // after Esc meaningless.
    screen.ChooseUpdateFile();
    screen.OnBaseListChosen(widgets::MyCellBox::CODE_CANCEL, 1, 1, L"v2.up3");
    EXPECT_FALSE(fs::exists(root / "u45.sh"));
}

TEST_F(ServiceFixture, AMissingBatchIsReportedAndNobodyGoesHome)
{
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // The choice is handed over without opening a list, and neither "bin" nor "old" holds a
    // u45.sh, so the copy has nothing to start from.
    screen.OnBaseListChosen(widgets::MyCellBox::CODE_ACTIVATE, 1, 1, L"v2.up3");
    driver.RunUntilIdle();
    ASSERT_EQ(shown.size(), 1u);
    // Only the heading before the first "|" is compared; the message after it is left open.
    EXPECT_EQ(shown[0].substr(0, shown[0].find(L'|')), L"File u45.sh could not be copied.");
    EXPECT_EQ(main.Count(WM_OPEN_APP), 0);
}

// A driver package (any letter case) cannot be installed here: the failure is shown, the work
// folder is gone and the package stays.
TEST_F(ServiceFixture, ADriverPackageFailsAndKeepsTheFile)
{
    // A work folder with content is left over from the start, so its absence afterwards shows that
    // the whole tree is removed, not just an empty folder.
    fs::create_directories(updates / "driverInstall" / "old");
    std::ofstream(updates / "Pen.DRIVER") << "driver";
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    ScreenFixture::OpenList(screen, false, 1, 1);
    // The current folder belongs to the whole process; a failed installation that left it changed
    // would upset relative paths everywhere else.
    const fs::path before = fs::current_path();
    screen.OnBaseListChosen(widgets::MyCellBox::CODE_ACTIVATE, 1, 1, L"Pen.DRIVER");
    driver.RunUntilIdle();
    EXPECT_EQ(shown, std::vector<std::wstring>{texts::Messages.InstallingDriverFailed + L"|"});
    EXPECT_FALSE(fs::exists(updates / "driverInstall"));
    EXPECT_EQ(ReadAll(updates / "Pen.DRIVER"), "driver");
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(screen.GetBaseList(), nullptr);
    EXPECT_EQ(main.Count(WM_OPEN_APP), 0);
    // The last extension decides, in any letter case: "a.b.Driver" counts, while "driver.up3" and
    // a bare "driver" without a dot do not.
    EXPECT_TRUE(IsDriverPackage(L"a.b.Driver"));
    EXPECT_FALSE(IsDriverPackage(L"driver.up3"));
    EXPECT_FALSE(IsDriverPackage(L"driver"));
}

// The picture of the screen lands in the disc's "images" as a valid 8-bit RGB PNG of the screen's
// client size (the proposed name confirmed with Enter).
TEST_F(ServiceFixture, PrintScreenSavesAPngOfTheClientArea)
{
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    driver.RunUntilIdle();
    bool confirmed = false;
    // Set before PrintScreen because the name dialog has to be answered while that call is still
    // running. `confirmed` limits the answer to one Enter.
    driver.OnIdle([&] {
        bool naming = false;
        // The focus may sit on a control inside the dialog, so its parents are searched as well.
        for (gui::Window* w = driver.Focus(); w != nullptr && !naming; w = w->Parent()) {
            naming = dynamic_cast<widgets::CTextEditDlg*>(w) != nullptr;
        }
        if (confirmed || !naming) {
            return false;
        }
        confirmed = true;
        driver.KeyDown(gui::VK_RETURN);
        driver.KeyUp(gui::VK_RETURN);
        return true;
    });
    screen.PrintScreen();
    // The callback refers to local variables of this test and must not outlive them.
    driver.OnIdle({});
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(shown.empty());
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(disc / "images")) {
        pictures.push_back(entry.path());
    }
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].extension(), ".png");
    const gui::Rect client = screen.ClientRect();
    // Walks the PNG chunk by chunk: 4 bytes of length, 4 of type, n of data and 4 of CRC, hence
    // the step of 12+n. An IHDR of 13 bytes moves p from 8 to 33. The CRC covers type and data,
    // and the last chunk must be IEND. A failed assertion or a truncated file gives a non-zero
    // exit code.
    const std::string check =
        "import struct,sys,zlib\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "p=8\n"
        "while p<len(d):\n"
        " n,=struct.unpack('>I',d[p:p+4]);t=d[p+4:p+8];c=d[p+8:p+8+n]\n"
        " assert struct.unpack('>I',d[p+8+n:p+12+n])[0]==zlib.crc32(t+c)&0xffffffff,t\n"
        " if t==b'IHDR':\n"
        "  w,h,b,k=struct.unpack('>IIBB',c[:10]);assert (w,h,b,k)==(int(sys.argv[2]),int(sys.argv[3]),8,2),(w,h,b,k)\n"
        " p+=12+n\n"
        "assert t==b'IEND'\n";
    const fs::path script = temp.Path() / "png_check.py";
    std::ofstream(script) << check;
    const std::string command = km7test::Python3() + " '" + script.string() + "' '" + pictures[0].string() + "' " +
                                std::to_string(client.Width()) + " " + std::to_string(client.Height());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Help pages: the language's, else English, else the last language folder's; the menu offers
// Help only when the folder exists.
TEST_F(ServiceFixture, TheHelpPageFallsBackToEnglishThenToTheLastLanguage)
{
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    EXPECT_FALSE(HasHelpFile());
    EXPECT_FALSE(screen.IsMenuItemEnabled(22, true));
    EXPECT_EQ(FindHelpPage(L"CZE"), L"");
    const fs::path help = root / "bin" / "help2";
    for (const char* language : {"DEU", "ENG", "POL"}) {
        fs::create_directories(help / language);
        std::ofstream(help / language / "help.htm") << "<p>help</p>";
    }
    EXPECT_FALSE(HasHelpFile());  // looked up once
    ResetHelpFileForTest();
    EXPECT_TRUE(HasHelpFile());
    EXPECT_TRUE(screen.IsMenuItemEnabled(22, true));
    EXPECT_EQ(FindHelpPage(L"DEU"), km7test::WidePath(help / "DEU" / "help.htm"));
    // There is no CZE folder, so ENG is taken although DEU comes before it and POL after it. The
    // next check needs no reset after ENG is removed: pages are looked up afresh on each call.
    EXPECT_EQ(FindHelpPage(L"CZE"), km7test::WidePath(help / "ENG" / "help.htm"));
    fs::remove_all(help / "ENG");
    EXPECT_EQ(FindHelpPage(L"CZE"), km7test::WidePath(help / "POL" / "help.htm"));
}

// The disc's "remote.sh" runs from the disc root, only where disc commands are allowed. The script
// writes its working folder into a pipe the test waits on.
TEST_F(ServiceFixture, RemoteControlRunsFromTheDiscRootOnlyWhenAllowed)
{
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    std::ofstream(disc / "remote.sh") << "pwd > ran\n";
    const fs::path pipe = disc / "ran";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened before any script starts, as a shell opening a pipe for writing
    // blocks until there is a reader. O_NONBLOCK lets this open succeed without a writer.
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    screen.RunRemoteControl();  // not allowed
    Disc(false, true);
    screen.RunRemoteControl();  // no disc
    Disc(true, true);
    screen.RunRemoteControl();
    std::string text;
    for (;;) {
        // Waits up to 20 seconds for each piece of output. On a timeout the text stays as it is,
        // and the comparison below fails instead of the test hanging.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // the writer closed the pipe
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(text, fs::canonical(disc).string() + "\n");
}

class OldStyleServiceFixture : public ServiceFixture {
protected:
    OldStyleServiceFixture() : ServiceFixture(1) {}
};

// Old style F4 switches between English and Czech, only to a language whose file exists.
TEST_F(OldStyleServiceFixture, F4TogglesEnglishAndCzechWhenBothFilesExist)
{
    const fs::path languages = root / "bin" / "KM7lang";
    fs::create_directories(languages);
    std::ofstream(languages / "ENG.txt") << "[Menu]\n";
    globals.language = L"ENG";
    ServiceScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    screen.ActivateTopChild();
    // Function keys have consecutive codes, so F1 + 3 is F4. Only ENG.txt exists here, and the
    // language must stay.
    driver.KeyDown((gui::VK_F1 + 3));
    driver.KeyUp((gui::VK_F1 + 3));
    driver.RunUntilIdle();
    EXPECT_EQ(globals.language, L"ENG");

    std::ofstream(languages / "CZE.txt") << "[Menu]\n";
    // Two presses make the full round, ENG to CZE and back to ENG.
    for (const wchar_t* expected : {L"CZE", L"ENG"}) {
        driver.KeyDown((gui::VK_F1 + 3));
        driver.KeyUp((gui::VK_F1 + 3));
        driver.RunUntilIdle();
        EXPECT_EQ(globals.language, expected);
    }
    // The opposite case: from Czech with the English file gone. The language is set by hand
    // because the round above ended on ENG.
    fs::remove(languages / "ENG.txt");
    globals.language = L"CZE";
    driver.KeyDown((gui::VK_F1 + 3));
    driver.KeyUp((gui::VK_F1 + 3));
    driver.RunUntilIdle();
    EXPECT_EQ(globals.language, L"CZE");
}

}  // namespace
}  // namespace screentest
