#include "ConfigTestSupport.hpp"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A configuration as this program writes it: the UTF-16LE mark and CR LF lines.
Bytes Utf16File(const std::wstring& text) { return platform::WideToUtf16LeBytes(text, true); }

const std::wstring kUserText = L"[globals]\r\nturn off display after [minutes]=17\r\nlanguage=CZE\r\n"
                               L"[sensor1]\r\nname=Motor\r\nsensitivity=55.5\r\n";

Bytes RandomBytes(std::size_t count)
{
    std::mt19937 generator(153);
    Bytes bytes(count);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// The user's file cut inside its last value: "sensitivity=55" of "55.5" (an even length, so only
// the missing line end tells), or cut at an odd byte.
Bytes CutInsideLastValue()
{
    const std::wstring text = kUserText.substr(0, kUserText.find(L"55.5") + 2);
    return Utf16File(text);
}

Bytes CutAtOddByte()
{
    Bytes bytes = Utf16File(kUserText);
    bytes.resize(bytes.size() / 2 | 1);
    return bytes;
}

// The bytes with one more, as a cut inside a UTF-16 code unit leaves them.
Bytes OddByteMore(Bytes bytes)
{
    bytes.push_back('5');
    return bytes;
}

class ConfigRecoveryTest : public ConfigTest {
protected:
    fs::path Backup() const { return m_dir / "KM7.cfg.backup"; }
    fs::path Damaged() const { return m_dir / "KM7.cfg.damaged"; }

    // A new run: a fresh configuration object reads the base file as the start does.
    bool Start()
    {
        instrumentConfig = InstrumentConfig();
        globals = InstrumentGlobals();
        instrumentConfig.SetRecords(m_records);
        const bool ok = instrumentConfig.Init(CfgW(), km7test::WidePath(m_dir / "profiles"));
        instrumentConfig.Load(true);
        return ok;
    }
    // The end of a run: every setting saved, the image released (it writes itself when modified).
    void End()
    {
        instrumentConfig.Save();
        instrumentConfig = InstrumentConfig();
    }
    float Sensitivity() const
    {
        const auto sensor = m_records->GetAcChannel(0);
        return sensor ? sensor->sensitivity : -1.0f;
    }
};

}  // namespace

// A base file that does not read is kept aside and the backup's values come back; the backup
// holds them still after the run has saved, and the next run starts as usual.
TEST_F(ConfigRecoveryTest, ADamagedFileIsKeptAndTheBackupRestored)
{
    const struct {
        const char* name;
        Bytes bytes;
        const wchar_t* reason;
    } cases[] = {
        {"cut at an odd byte inside a value", OddByteMore(CutInsideLastValue()), L"cut short"},
        {"cut at an odd byte", CutAtOddByte(), L"cut short"},
        {"half a mark", Bytes{0xFF}, L"cut short"},
        {"random bytes", RandomBytes(4096), L"not text"},
        {"empty", Bytes{}, L"empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.Path());
        fs::create_directories(m_dir.Path());
        const Bytes good = Utf16File(kUserText);
        km7test::WriteAllBytes(Backup(), good);
        km7test::WriteAllBytes(Cfg(), c.bytes);

        ASSERT_TRUE(Start());
        EXPECT_EQ(globals.displayOffMinutes, 17);
        EXPECT_FLOAT_EQ(Sensitivity(), 55.5f);
        EXPECT_EQ(km7test::ReadAllBytes(Damaged()), c.bytes);
        const std::vector<ConfigNotice> notices = instrumentConfig.GetNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].heading, L"Settings file damaged");
        EXPECT_NE(notices[0].message.find(c.reason), std::wstring::npos) << platform::WideToUtf8(notices[0].message);
        EXPECT_NE(notices[0].message.find(L"kept as KM7.cfg.damaged"), std::wstring::npos);
        EXPECT_NE(notices[0].message.find(L"restored from KM7.cfg.backup"), std::wstring::npos);
        // Changes saved twice in the run: neither save puts its predecessor in the backup's place.
        globals.language = L"GER";
        ASSERT_TRUE(instrumentConfig.Save());
        globals.language = L"FRA";
        End();
        EXPECT_EQ(km7test::ReadAllBytes(Backup()), good);
        EXPECT_EQ(km7test::ReadAllBytes(Damaged()), c.bytes);

        // The next run reads the saved file: no notice, the values and the change are there.
        ASSERT_TRUE(Start());
        EXPECT_TRUE(instrumentConfig.GetNotices().empty());
        EXPECT_EQ(globals.language, L"FRA");
        EXPECT_EQ(globals.displayOffMinutes, 17);
        EXPECT_FLOAT_EQ(Sensitivity(), 55.5f);
    }
}

// Without a backup that reads, the factory settings are used, the user hears why, and the run's
// saves leave a damaged backup as it was.
TEST_F(ConfigRecoveryTest, WithoutAReadableBackupTheFactorySettingsAreUsed)
{
    const Bytes random = RandomBytes(512);
    for (const bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup);
        fs::remove_all(m_dir.Path());
        fs::create_directories(m_dir.Path());
        km7test::WriteAllBytes(Cfg(), random);
        if (withBackup) {
            km7test::WriteAllBytes(Backup(), Bytes{});
        }
        ASSERT_TRUE(Start());
        EXPECT_EQ(globals.displayOffMinutes, InstrumentGlobals().displayOffMinutes);
        ASSERT_EQ(instrumentConfig.GetNotices().size(), 1u);
        const std::wstring message = instrumentConfig.GetNotices()[0].message;
        EXPECT_NE(message.find(withBackup ? L"its backup KM7.cfg.backup cannot be read either (empty)"
                                          : L"there is no backup"),
                  std::wstring::npos)
            << platform::WideToUtf8(message);
        EXPECT_NE(message.find(L"factory settings"), std::wstring::npos);
        End();
        EXPECT_EQ(km7test::ReadAllBytes(Damaged()), random);
        EXPECT_EQ(fs::exists(Backup()), withBackup);
        if (withBackup) {
            EXPECT_TRUE(km7test::ReadAllBytes(Backup()).empty());
        }
        EXPECT_TRUE(ConfigFileDamage(km7test::ReadAllBytes(Cfg())).empty());
    }
}

// When the backup cannot take the damaged file's place, the run goes on with the factory settings
// but without a file: nothing it saves can replace the backup's values.
TEST_F(ConfigRecoveryTest, AFailedRestoreNeverWritesDefaultsOverTheBackup)
{
    const Bytes good = Utf16File(kUserText);
    km7test::WriteAllBytes(Backup(), good);
    km7test::WriteAllBytes(Cfg(), CutAtOddByte());
    // The restore writes beside the file first: a folder in that place makes it fail.
    fs::create_directories(m_dir / "KM7.cfg.tmp");

    EXPECT_FALSE(Start());
    EXPECT_EQ(globals.displayOffMinutes, InstrumentGlobals().displayOffMinutes);
    ASSERT_EQ(instrumentConfig.GetNotices().size(), 1u);
    EXPECT_NE(instrumentConfig.GetNotices()[0].message.find(L"nothing is saved until the next start"),
              std::wstring::npos);
    globals.displayOffMinutes = 3;
    End();
    EXPECT_EQ(km7test::ReadAllBytes(Backup()), good);
    EXPECT_EQ(km7test::ReadAllBytes(Cfg()), CutAtOddByte());
    EXPECT_FALSE(fs::exists(Damaged()));

    // Once the obstacle is gone, the next start restores the backup.
    fs::remove(m_dir / "KM7.cfg.tmp");
    ASSERT_TRUE(Start());
    EXPECT_EQ(globals.displayOffMinutes, 17);
    ASSERT_EQ(instrumentConfig.GetNotices().size(), 1u);
    EXPECT_NE(instrumentConfig.GetNotices()[0].message.find(L"restored from KM7.cfg.backup"), std::wstring::npos);
    End();
    EXPECT_EQ(km7test::ReadAllBytes(Backup()), good);
    EXPECT_EQ(km7test::ReadAllBytes(Damaged()), CutAtOddByte());
}

// A file an editor saved without the last line end reads with every value, the last one too.
TEST_F(ConfigRecoveryTest, AFileWithoutItsLastLineEndReadsAsItStands)
{
    km7test::WriteAllBytes(Backup(), Utf16File(kUserText));
    Bytes edited = CutInsideLastValue();
    km7test::WriteAllBytes(Cfg(), edited);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(instrumentConfig.GetNotices().empty());
    EXPECT_FLOAT_EQ(Sensitivity(), 55.0f);
    EXPECT_FALSE(fs::exists(Damaged()));
}

// Each recovery keeps its damaged file under a name of its own.
TEST_F(ConfigRecoveryTest, ASecondRecoveryKeepsTheFirstDamagedFile)
{
    const Bytes good = Utf16File(kUserText);
    const Bytes first = RandomBytes(300);
    const Bytes second = CutAtOddByte();
    km7test::WriteAllBytes(Backup(), good);
    km7test::WriteAllBytes(Cfg(), first);
    ASSERT_TRUE(Start());
    End();
    km7test::WriteAllBytes(Cfg(), second);
    ASSERT_TRUE(Start());
    ASSERT_EQ(instrumentConfig.GetNotices().size(), 1u);
    EXPECT_NE(instrumentConfig.GetNotices()[0].message.find(L"kept as KM7.cfg.damaged01"), std::wstring::npos)
        << platform::WideToUtf8(instrumentConfig.GetNotices()[0].message);
    End();
    EXPECT_EQ(km7test::ReadAllBytes(Damaged()), first);
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "KM7.cfg.damaged01"), second);
}

// What reads and what does not: files of other editors and encodings still read.
TEST(ConfigFileDamageTest, TellsDamageFromOtherTexts)
{
    const struct {
        const char* name;
        Bytes bytes;
        const wchar_t* damage;
    } cases[] = {
        {"the mark alone (a new file)", Bytes{0xFF, 0xFE}, L""},
        {"UTF-8 without a last line end", Bytes{'[', 'a', ']', '\n', 'k', '=', '1'}, L""},
        {"UTF-16 ending in a section line", Utf16File(L"[a]\r\nk=1\r\n[b]"), L""},
        {"UTF-16 big-endian", Bytes{0xFE, 0xFF, 0, '[', 0, 'a', 0, ']', 0, '\n'}, L""},
        {"ANSI letters", Bytes{'[', 'a', ']', '\n', 'n', '=', 0xE9, '\n'}, L""},
        {"UTF-16 without its last line end", Utf16File(L"[a]\r\nk=1"), L""},
        {"a NUL in UTF-8", Bytes{'[', 'a', ']', '\n', 'k', '=', 0, '\n'}, L"not text"},
        {"a mark of neither kind", Bytes{0xFF, 0x00, '[', ']'}, L"not text"},
        // UTF-16 is judged by its units: a control character is damage, a unit whose other byte
        // is small (U+0100, a surrogate pair ending in 00, a lone surrogate) is a character.
        {"UTF-16 with U+0001", Bytes{0xFF, 0xFE, '[', 0, 0x01, 0, ']', 0}, L"not text"},
        {"UTF-16 big-endian with U+001F", Bytes{0xFE, 0xFF, 0, '[', 0, 0x1F, 0, ']'}, L"not text"},
        {"UTF-16 with U+0100", Bytes{0xFF, 0xFE, '[', 0, 0x00, 0x01, ']', 0}, L""},
        {"UTF-16 big-endian with U+0100", Bytes{0xFE, 0xFF, 0, '[', 0x01, 0x00, 0, ']'}, L""},
        {"UTF-16 with U+1F600 and a lone surrogate", Bytes{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC}, L""},
        {"UTF-16 white space", Utf16File(L"[a]\t\r\n\v\f k=1\r\n"), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigFileDamage(c.bytes), c.damage);
    }
}
