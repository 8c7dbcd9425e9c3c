/*
 * Checks how error objects are made from codes, system errors and other errors, and where their
 * texts go. The object holds the texts for the user, while the log receives an English line or a
 * technical detail when the error is made. Some constructors and MakeError read the system's last
 * error, so tests set it shortly before the call. Hooks replace the texts, the code mapping and
 * the message box for as long as their HookRegistration is held.
 */
#include "AppLogFixture.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

using utils::UtilsError;

// Cuts off the part up to the first semicolon. Without one, npos + 1 wraps to 0 and the whole line
// is returned.
std::string TextOf(const std::string& line) { return line.substr(line.find(';') + 1); }

std::vector<std::wstring> Texts(const UtilsError& e) { return {e.GetTexts().begin(), e.GetTexts().end()}; }

// Gives user texts the form "T" plus the code, so a test can read off which code was finally
// chosen, while the log keeps the English defaults.
class UtilsErrorTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // A translated section, so that the user's text and the logged English one differ.
        m_texts = utils::SetInterfaceErrorTextHooks(
            [](int code) { return L"T" + std::to_wstring(code); }, utils::InterfaceErrorDefaultText);
    }

    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : AppLogLines()) {
            texts.push_back(TextOf(line));
        }
        return texts;
    }

    // Holding the registration as a member keeps the hooks in place for the whole test.
    HookRegistration m_texts;
};

TEST_F(UtilsErrorTest, CodeZeroIsNoError)
{
    EXPECT_EQ(utils::MakeError(0), nullptr);
    EXPECT_NO_THROW(utils::ThrowIfFailed(0));
    // True means there was nothing to show.
    EXPECT_TRUE(utils::ShowIfFailed(0, L"m", L"d"));
    EXPECT_TRUE(AppLogLines().empty());
}

TEST_F(UtilsErrorTest, GenericCodesLookAtTheSystemError)
{
    struct Case {
        const char* name;
        int code;
        // With disk full, code 24 turns into 23; with access denied it stays 24 and gains the
        // system's text. Code 20 ignores the system error altogether.
        int systemError;
        std::vector<std::wstring> texts;
        std::string logged;
    };
    const int denied = platform::AccessDeniedCode();
    const std::wstring deniedText = utils::GetErrorText(denied);
    const Case cases[] = {
        {"disc full refines a write error", 24, platform::DiskFullCode(), {L"T23"}, "Not enough space"},
        {"other errors keep the code and carry the system text", 24, denied, {L"T24", deniedText},
         platform::FormatNarrow("Writing error / 0x%x / %ls", denied, deniedText)},
        {"not-found keeps the open error", 26, platform::ERROR_CODE_NOT_FOUND,
         {L"T26", utils::GetErrorText(platform::ERROR_CODE_NOT_FOUND)}, "File could not be opened / 0x2 / "},
        {"other codes ignore the system error", 20, platform::DiskFullCode(), {L"T20"},
         "Damaged file (struct size error)"},
        {"beyond the section", 99, 0, {L"T99"}, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppLogForTest();
        // A fresh log for the case, so that the count of one line below covers this case alone. It
        // is opened before the system error is set, since opening files could change that error.
        appLog.Open(km7test::WidePath(m_dir.Path() / c.name / "app.log"), 1000, 2);
        platform::SetLastErrorCode(c.systemError);
        const auto error = utils::MakeError(c.code);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(Texts(*error), c.texts);
        const auto logged = LogTexts();
        ASSERT_EQ(logged.size(), 1u);
        // Compares just the beginning, because some cases leave out the system's wording that
        // follows.
        EXPECT_EQ(logged[0].substr(0, c.logged.size()), c.logged);
    }
}

TEST_F(UtilsErrorTest, MapHookChoosesTheRefinedCode)
{
    int seenSystemError = -1;
    // The hook runs while the system error is still intact, and its answer replaces the code: 25
    // becomes 11.
    HookRegistration map = utils::SetMapFileErrorHook([&](int code) {
        seenSystemError = platform::LastErrorCode();
        return code == 25 ? 11 : code;
    });
    platform::SetLastErrorCode(platform::AccessDeniedCode());
    const auto error = utils::MakeError(25);
    EXPECT_EQ(seenSystemError, platform::AccessDeniedCode());
    EXPECT_EQ(Texts(*error), std::vector<std::wstring>{L"T11"});
    // After the release the built-in mapping is back, and code 1 with a full disk gives 23.
    map.Release();
    platform::SetLastErrorCode(platform::DiskFullCode());
    EXPECT_EQ(Texts(*utils::MakeError(1)), std::vector<std::wstring>{L"T23"});
}

TEST_F(UtilsErrorTest, ThrowIfFailedThrowsAPlainCopy)
{
    platform::SetLastErrorCode(platform::DiskFullCode());
    try {
        utils::ThrowIfFailed(24);
        FAIL() << "no throw";
    } catch (const UtilsError& e) {
        EXPECT_EQ(e.GetFirstText(), L"T23");
    }
    // Making logged once; the copy logs nothing.
    EXPECT_EQ(LogTexts().size(), 1u);
}

TEST_F(UtilsErrorTest, WrappingPutsTheContextFirstAndLogsEveryLevel)
{
    // The first argument is the user's text, the second the detail for the log.
    UtilsError inner(L"A", L"inner detail");
    inner.AddTextBack(L"B");
    inner.AddTextBack(L"");
    // The wrapper places its own text before those of the inner error. With no detail given, its
    // text "C" is logged instead.
    const UtilsError outer(L"C", L"", inner);
    EXPECT_EQ(Texts(outer), (std::vector<std::wstring>{L"C", L"A", L"B"}));
    EXPECT_EQ(outer.GetText(L"\n"), L"C\nA\nB");
    EXPECT_EQ(outer.GetFirstText(), L"C");
    EXPECT_EQ(UtilsError().GetText(L"\n"), L"");
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"inner detail", "C"}));
}

TEST_F(UtilsErrorTest, EmptyMessageIsNotStoredButTheDetailIsLogged)
{
    const UtilsError e(L"", L"x");
    EXPECT_TRUE(e.GetTexts().empty());
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"x"});
}

TEST_F(UtilsErrorTest, ShowUsesTheMessageBoxOrTheLog)
{
    std::vector<std::pair<std::wstring, std::wstring>> shown;
    {
        // The first text becomes the heading and the rest, joined by line breaks, the message.
        HookRegistration box = utils::SetShowMessageBoxHook(
            [&](const std::wstring& heading, const std::wstring& message) { shown.emplace_back(heading, message); });
        UtilsError e(L"C", L"");
        e.AddTextBack(L"A");
        e.AddTextBack(L"B");
        e.Show();
        // An error without texts opens no box, which is why two are counted and not three.
        UtilsError().Show();
        platform::SetLastErrorCode(platform::ERROR_CODE_NOT_FOUND);
        // The given text becomes the heading, pushing the text of code 26 and the system's text
        // into the message.
        EXPECT_FALSE(utils::ShowIfFailed(26, L"Loading failed", L"Load: open"));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::wstring, std::wstring>{L"C", L"A\nB"}));
    EXPECT_EQ(shown[1].first, L"Loading failed");
    EXPECT_EQ(shown[1].second, L"T26\n" + utils::GetErrorText(platform::ERROR_CODE_NOT_FOUND));

    // Without a message box the error goes to the log.
    UtilsError(L"head", L"").Show();
    EXPECT_EQ(LogTexts().back(), "UtilsError::Show: head / ");
}

TEST_F(UtilsErrorTest, SystemErrorConstructorsAndTexts)
{
    platform::SetLastErrorCode(platform::DiskFullCode());
    // Takes the code from the system's last error, whereas the next line passes its code
    // explicitly and leaves the last error out of it.
    const utils::UtilsErrorWinError fromErrno(L"Save", L"Save: write");
    const utils::UtilsErrorWinError withCode(L"Open", platform::ERROR_CODE_NOT_FOUND);
    const std::wstring full = utils::GetErrorText(platform::DiskFullCode());
    EXPECT_EQ(Texts(fromErrno), (std::vector<std::wstring>{L"Save", full}));
    EXPECT_EQ(Texts(withCode), (std::vector<std::wstring>{L"Open", utils::GetErrorText(2)}));
    const utils::UtilsErrorHR hr(L"COM", L"", static_cast<std::int32_t>(0x80004005u));
    EXPECT_EQ(Texts(hr), (std::vector<std::wstring>{L"COM", L"Unspecified error (80004005)"}));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              platform::FormatNarrow("Save: write / 0x%x / %ls", platform::DiskFullCode(), full),
                              "Open / 0x2 / " + platform::WideToUtf8(utils::GetErrorText(2)),
                              "COM / Unspecified error (80004005)"}));

    const std::wstring zero = utils::GetErrorText(0);
    EXPECT_FALSE(zero.empty());
    // The system's text must come without a trailing line break or blank, since it is joined with
    // others.
    EXPECT_FALSE(std::iswspace(static_cast<wint_t>(zero.back())));
    platform::SetLastErrorCode(platform::ERROR_CODE_NOT_FOUND);
    // An empty context is replaced by "GetLastError".
    EXPECT_EQ(utils::FormatLastError(L""), L"GetLastError / err code 2 / " + utils::GetErrorText(2));
}

TEST(InterfaceErrorTexts, EnglishDefaultsByPosition)
{
    EXPECT_EQ(utils::InterfaceErrorDefaultText(0), L"No Error");
    // Position 13 has an entry of its own with a capital E, distinct from the "Unknown error" for
    // codes outside 0 to 33.
    EXPECT_EQ(utils::InterfaceErrorDefaultText(13), L"Unknown Error");
    EXPECT_EQ(utils::InterfaceErrorDefaultText(24), L"Writing error");
    EXPECT_EQ(utils::InterfaceErrorDefaultText(33), L"The project is locked");
    EXPECT_EQ(utils::InterfaceErrorDefaultText(34), L"Unknown error");
    EXPECT_EQ(utils::InterfaceErrorDefaultText(-1), L"Unknown error");
}

using InterfaceErrorSectionTest = AppLogFixture;

TEST_F(InterfaceErrorSectionTest, ErrorTextsComeFromTheLoadedSection)
{
    // As a language file would: the user sees the translation, the log keeps the English text.
    const std::wstring english = texts::InterfaceError.StructSizeError;
    texts::InterfaceError.StructSizeError = L"Datei beschädigt";
    const auto error = utils::MakeError(20);
    const auto beyond = utils::MakeError(40);
    // Put back before the checks, so a failing assertion can't leave the translation in place. The
    // error keeps the text it was made with.
    texts::InterfaceError.StructSizeError = english;
    EXPECT_EQ(error->GetFirstText(), L"Datei beschädigt");
    EXPECT_EQ(beyond->GetFirstText(), texts::InterfaceError.Unknown);
    const auto lines = AppLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(lines[0].find(';') + 1), "Damaged file (struct size error)");
    EXPECT_EQ(lines[1].substr(lines[1].find(';') + 1), "Unknown error");
}

}  // namespace
