/*
 * Checks a registry-like key that is kept as a folder under a root, with its values as files in
 * it. The tests build the folder tree by hand, open a key on it and compare thrown texts, log
 * lines and stored bytes. The log capture is set up before the key, so that the opening message is
 * caught too.
 */
#include "utils/RegKey.hpp"
#include "utils/UtilsError.hpp"

#include "LogCapture.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives the first text of a UtilsError as UTF-8, or an empty string when nothing was thrown; other
// exceptions pass through and fail the test.
std::string ThrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const utils::UtilsError& e) {
        return platform::WideToUtf8(e.GetFirstText());
    }
    return {};
}

TEST(RegKeyTest, ValuesExistAreReadAndWrittenAsMultiStrings)
{
    km7test::LogCapture log;
    km7test::TempDir root;
    std::filesystem::create_directories(root / "Devices/Port1");
    km7test::WriteAllBytes(root / "Devices/Port1/Empty", {});

    utils::RegKey key(L"Devcon", root.Path(), L"Devices\\Port1", utils::RegKey::KEY_READ | utils::RegKey::KEY_WRITE);
    EXPECT_EQ(log.Count("RegKey Devcon: opened"), 1);

    EXPECT_FALSE(key.ValueExists(L"Ports"));
    EXPECT_EQ(log.Count("RegKey Devcon: Ports value doesn't exist"), 1);
    EXPECT_EQ(ThrownText([&] { key.QueryValue(L"Ports"); }), "RegKey Devcon: error while queyring value Ports");
    EXPECT_NE(log.Text().find("/ 0x2 / No such file or directory"), std::string::npos);

    // An existing value of no bytes fails as the size query of 0 did, with code 0.
    EXPECT_EQ(ThrownText([&] { key.QueryValue(L"Empty"); }), "RegKey Devcon: error while queyring value Empty");
    EXPECT_NE(log.Text().find("value Empty / 0x0 / "), std::string::npos);

    key.WriteMultiString(L"Ports", L"a\n\nb\nc");
    EXPECT_TRUE(key.ValueExists(L"Ports"));
    // Each string is UTF-16LE with a two-byte zero after it, and one more zero pair ends the list.
    // The empty line between a and b is dropped, as an empty string would end the list early.
    const std::vector<std::uint8_t> expected{'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(key.QueryValue(L"Ports"), expected);
    EXPECT_EQ(log.Count("RegKey Devcon: written multistring value a"), 1);
}

TEST(RegKeyTest, OpeningFailsForMissingKeysAndPathsOutsideTheRoot)
{
    km7test::LogCapture log;
    km7test::TempDir root;
    std::filesystem::create_directories(root / "inside");
    // "/etc" matters because joining an absolute path to the root with std::filesystem would
    // discard the root; the third entry starts in an existing folder and then climbs out.
    const wchar_t* bad[] = {L"missing", L"../inside", L"inside/../../etc", L"/etc"};
    for (const wchar_t* subKey : bad) {
        SCOPED_TRACE(platform::WideToUtf8(subKey));
        EXPECT_EQ(ThrownText([&] { utils::RegKey(L"K", root.Path(), subKey, utils::RegKey::KEY_READ); }),
                  "RegKey K: error while opening");
    }
    EXPECT_EQ(log.Count("RegKey K: opened"), 0);
}

}  // namespace
