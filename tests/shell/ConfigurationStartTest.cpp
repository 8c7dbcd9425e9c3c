#include "ProgramRunner.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

int RunProgram(const std::string& name, const fs::path& workRoot)
{
    return shelltest::RunToEnd(name, {"/workdir:" + workRoot.string()});
}

std::wstring ReadText(const fs::path& path)
{
    const auto bytes = km7test::ReadAllBytes(path);
    return platform::DecodeTextFile(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

// The text of one section of a saved configuration (its lines up to the next section).
std::wstring Section(const std::wstring& text, const std::wstring& name)
{
    const std::wstring head = L"[" + name + L"]\r\n";
    const std::size_t start = text.find(head);
    if (start == std::wstring::npos) {
        return {};
    }
    const std::size_t end = text.find(L"\r\n[", start + head.size());
    return text.substr(start + head.size(), end == std::wstring::npos ? std::wstring::npos : end + 2 - start - head.size());
}

std::wstring LogText(const fs::path& workRoot)
{
    std::wstring all;
    for (const auto& e : fs::directory_iterator(workRoot / "data" / "KM7log")) {
        if (e.path().extension() == ".log") {
            all += ReadText(e.path());
        }
    }
    return all;
}

const char* const kBaseConfig =
    "[globals]\nlanguage=CZE\nband lines=2\n[MULTIPLEXER]\nbaud=9600\n[sensor1]\nsensitivity=20\nname=Motor\n";
const char* const kOverride =
    "[globals]\nband lines=6\n[sensor1]\nsensitivity=55.5\n[meas settings]\nspeed source=2\nspeed source dc channel=1\n";

// The one-time override of the disc is read over the loaded configuration, saved into KM7.cfg
// and removed, in both programs.
TEST(ConfigurationStartTest, TheOverrideFileEndsUpInKm7CfgAndIsConsumed)
{
    for (const char* program : {"vibdesk", "acqcore"}) {
        SCOPED_TRACE(program);
        km7test::TempDir dir;
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "KM9_DISC");
        km7test::WriteAllText(dir / "data" / "KM7.cfg", kBaseConfig);
        km7test::WriteAllText(dir / "KM9_DISC" / "km7ex.cfg", kOverride);

        ASSERT_EQ(RunProgram(program, dir.Path()), 0);
        EXPECT_TRUE(fs::is_empty(dir / "KM9_DISC"));  // nothing of the override is left
        const std::wstring text = ReadText(dir / "data" / "KM7.cfg");
        const std::wstring globalsSection = Section(text, L"globals");
        EXPECT_NE(globalsSection.find(L"band lines=6\r\n"), std::wstring::npos);  // the override wins
        EXPECT_NE(globalsSection.find(L"language=CZE\r\n"), std::wstring::npos);  // the rest stays
        EXPECT_NE(Section(text, L"MULTIPLEXER").find(L"baud=9600\r\n"), std::wstring::npos);
        const std::wstring sensor = Section(text, L"sensor1");
        EXPECT_NE(sensor.find(L"sensitivity=55.5\r\n"), std::wstring::npos);
        EXPECT_NE(sensor.find(L"name=Motor\r\n"), std::wstring::npos);
        EXPECT_NE(Section(text, L"meas settings").find(L"speed source={\"channel\":1,\"type\":\"dc\"}\r\n"),
                  std::wstring::npos);
        EXPECT_NE(Section(text, L"BATTERY LEVELS").find(L"critical="), std::wstring::npos);
        EXPECT_NE(LogText(dir.Path()).find(L"Loading km7ex.cfg"), std::wstring::npos);
        EXPECT_TRUE(fs::is_directory(dir / "data" / "Profiles"));

        // The next start has nothing left to apply and keeps the values.
        ASSERT_EQ(RunProgram(program, dir.Path()), 0);
        EXPECT_NE(Section(ReadText(dir / "data" / "KM7.cfg"), L"globals").find(L"band lines=6\r\n"),
                  std::wstring::npos);
    }
}

// A KM7.cfg on the disc replaces the data folder's before the load (its copy on the disc goes),
// every key it lacks takes the factory default, and the override is still read last.
TEST(ConfigurationStartTest, TheDiscConfigurationIsImportedBeforeTheLoad)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "KM9_DISC");
    km7test::WriteAllText(dir / "data" / "KM7.cfg", kBaseConfig);
    km7test::WriteAllText(dir / "KM9_DISC" / "KM7.cfg", "[globals]\nlanguage=GER\nband lines=4\n");
    km7test::WriteAllText(dir / "KM9_DISC" / "km7ex.cfg", kOverride);

    ASSERT_EQ(RunProgram("vibdesk", dir.Path()), 0);
    EXPECT_TRUE(fs::is_empty(dir / "KM9_DISC"));
    const std::wstring text = ReadText(dir / "data" / "KM7.cfg");
    EXPECT_NE(Section(text, L"globals").find(L"language=GER\r\n"), std::wstring::npos);
    EXPECT_NE(Section(text, L"globals").find(L"band lines=6\r\n"), std::wstring::npos);
    EXPECT_NE(Section(text, L"MULTIPLEXER").find(L"baud=115200\r\n"), std::wstring::npos);
    EXPECT_NE(Section(text, L"sensor1").find(L"sensitivity=55.5\r\n"), std::wstring::npos);
}

}  // namespace

namespace {

// The log settings of KM7.cfg hold before the log's first line: a threshold below the start
// lines keeps them out of the log.
TEST(ConfigurationStartTest, TheLogLevelHoldsFromTheFirstLine)
{
    for (const char* level : {"0", "-1"}) {
        SCOPED_TRACE(level);
        km7test::TempDir dir;
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "KM9_DISC");
        km7test::WriteAllText(dir / "data" / "KM7.cfg", std::string("[LOG]\nloglevel=") + level + "\n");
        km7test::WriteAllText(dir / "KM9_DISC" / "km7ex.cfg", kOverride);
        ASSERT_EQ(RunProgram("vibdesk", dir.Path()), 0);
        const std::wstring log = LogText(dir.Path());
        const bool written = std::string(level) == "0";
        EXPECT_EQ(log.find(L"started...") != std::wstring::npos, written);
        EXPECT_EQ(log.find(L"Loading km7ex.cfg") != std::wstring::npos, written);
        EXPECT_FALSE(fs::exists(dir / "KM9_DISC" / "km7ex.cfg"));
    }
}

}  // namespace

namespace {

// The brand is read before the configuration is loaded; that must not write the factory
// settings over the user's. Without a stored value "angles counting" follows the brand.
TEST(ConfigurationStartTest, TheBrandAtStartKeepsTheUsersSettings)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "data");
    km7test::WriteAllText(dir / "data" / "KM7.cfg", "[globals]\nlanguage=CZE\nunits type=1\n");
    km7test::WriteAllText(dir / "data" / "brand.txt", "Brand2\n");
    ASSERT_EQ(RunProgram("vibdesk", dir.Path()), 0);
    // An override that changes nothing makes the start save every setting.
    fs::create_directories(dir / "KM9_DISC");
    km7test::WriteAllText(dir / "KM9_DISC" / "km7ex.cfg", "[globals]\n");
    ASSERT_EQ(RunProgram("vibdesk", dir.Path()), 0);
    const std::wstring globalsSection = Section(ReadText(dir / "data" / "KM7.cfg"), L"globals");
    EXPECT_NE(globalsSection.find(L"language=CZE\r\n"), std::wstring::npos);
    EXPECT_NE(globalsSection.find(L"units type=1\r\n"), std::wstring::npos);
    EXPECT_NE(globalsSection.find(L"angles counting=on\r\n"), std::wstring::npos);
}

}  // namespace

namespace {

std::vector<unsigned char> Utf16File(const std::wstring& text)
{
    const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(text, true);
    return {bytes.begin(), bytes.end()};
}

// A KM7.cfg that does not read (cut short, overwritten, emptied) is kept as KM7.cfg.damaged, the
// values of its backup are used and saved, the backup stays as it was, and the log (acqcore's
// standard error as well) says what happened.
TEST(ConfigurationStartTest, ADamagedKm7CfgIsKeptAndItsBackupUsed)
{
    const std::wstring user = L"[globals]\r\nturn off display after [minutes]=17\r\nlanguage=CZE\r\n"
                              L"[sensor1]\r\nname=Motor\r\nsensitivity=55.5\r\n";
    const std::vector<unsigned char> good = Utf16File(user);
    std::vector<unsigned char> random(3000);
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<unsigned char>((i * 7919u + 17u) * 2654435761u >> 13);
    }
    // Cut inside a UTF-16 code unit: one byte of the last character is there.
    std::vector<unsigned char> cut = Utf16File(user.substr(0, user.find(L"55.5") + 2));
    cut.push_back('.');
    const struct {
        const char* program;
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"vibdesk", "cut short", cut},
        {"vibdesk", "random bytes", random},
        {"vibdesk", "empty", {}},
        {"acqcore", "random bytes", random},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.name);
        km7test::TempDir dir;
        const fs::path data = dir / "data";
        fs::create_directories(data);
        km7test::WriteAllBytes(data / "KM7.cfg.backup", good);
        km7test::WriteAllBytes(data / "KM7.cfg", c.bytes);
        const fs::path errors = dir / "stderr.txt";

        ASSERT_EQ(shelltest::RunToEnd(c.program, {"/workdir:" + dir.Path().string()}, shelltest::PrivateLockFolder(),
                                      errors),
                  0);
        EXPECT_EQ(km7test::ReadAllBytes(data / "KM7.cfg.damaged"), c.bytes);
        EXPECT_EQ(km7test::ReadAllBytes(data / "KM7.cfg.backup"), good);
        const std::wstring text = ReadText(data / "KM7.cfg");
        EXPECT_NE(Section(text, L"globals").find(L"turn off display after [minutes]=17\r\n"), std::wstring::npos);
        EXPECT_NE(Section(text, L"sensor1").find(L"sensitivity=55.5\r\n"), std::wstring::npos);
        const std::wstring log = LogText(dir.Path());
        EXPECT_NE(log.find(L"Settings file damaged: KM7.cfg in "), std::wstring::npos);
        EXPECT_NE(log.find(L"It was kept as KM7.cfg.damaged and the settings were restored from KM7.cfg.backup."),
                  std::wstring::npos);
        const bool toStandardError =
            shelltest::ReadFile(errors).find("acqcore: Settings file damaged: KM7.cfg in ") != std::string::npos;
        EXPECT_EQ(toStandardError, std::string(c.program) == "acqcore");
    }
}

}  // namespace
