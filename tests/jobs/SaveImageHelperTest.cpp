/*
 * Saves images through utils::SaveImage and PrintScreen while scripted key presses answer the
 * dialogs, then checks the proposed names, the error texts and the files on a simulated disc. The
 * fixture freezes the wall clock, so the time-based names are predictable. A test queues its
 * answers with Script before the call that opens the dialog, because the dialogs run inside
 * SaveImage or the following RunUntilIdle. Saved pictures are checked by comparing them with the
 * screen's pixels or by reading the JPEG header and decoding a pixel.
 */
#include "jobs/SaveImageHelper.hpp"

#include "../storage/DiscTestSupport.hpp"
#include "../widgets/DialogFixture.hpp"
#include "platform/Clock.hpp"
#include "shell/PrintScreen.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

namespace fs = std::filesystem;

// The wall clock stands at this local time.
void SetLocalTime(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
                  std::uint16_t second)
{
    platform::SystemTime local;
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    local.wSecond = second;
    platform::FileTime stamp;
    // The fields are first packed as a local file time, then shifted to UTC and turned into the
    // time point the clock deals in. Skipping the shift would move the proposed names by the
    // zone's offset.
    ASSERT_TRUE(platform::SystemTimeToFileTime(local, stamp));
    const auto point = platform::UnixFromFileTime(platform::LocalFileTimeToFileTime(stamp));
    // The point is captured by value, so each reading of the clock gives the same instant until
    // another function is set.
    platform::SetWallClockForTest([point] { return point; });
}

// A window painted with a pattern in which every pixel differs from its neighbours.
class Pattern : public gui::Window {
public:
    void OnPaint(gui::PaintDc& dc) override
    {
        const gui::Rect r = ClientRect();
        for (int y = 0; y < r.bottom; y += 4) {
            for (int x = 0; x < r.right; x += 4) {
                // The colour follows from the cell's corner: the cell at (80, 40) gets red 240,
                // green 200 and blue 120. For the 161 x 83 windows used below, the last cells
                // reach past the right and bottom edges.
                dc.FillSolid({x, y, x + 4, y + 4}, gui::Rgb(x * 3 % 256, y * 5 % 256, (x + y) % 256));
            }
        }
    }
};

// Writes the screen's pixels of the rectangle as png_rgb.py reads them.
void WriteRaw(const gui::Bitmap& screen, const gui::Rect& r, const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    // The raw file starts with width and height as two 32-bit numbers in the machine's byte order,
    // followed by the rows from top to bottom.
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height())};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const gui::COLORREF c = screen.Pixel(x, y);
            // A COLORREF holds red in its lowest byte, then green, then blue, so the bytes go out
            // in RGB order.
            const char rgb[3] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                                 static_cast<char>((c >> 16) & 0xFF)};
            out.write(rgb, 3);
        }
    }
}

class SaveImageTest : public dialogtest::DialogFixture {
protected:
    SaveImageTest() : DialogFixture(2) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        disc = world.AddVolume({"KMx_DISC", "sdb1", "disc"});
        // Set after the base SetUp and undone in TearDown with an empty function, since the clock
        // does not belong to the fixture object and would stay frozen for later tests.
        SetLocalTime(2024, 3, 7, 14, 5, 9);
    }
    void TearDown() override
    {
        platform::SetWallClockForTest({});
        DialogFixture::TearDown();
    }

    CTextEditDlg* Entry()
    {
        // The focus may sit on a control inside the dialog, so the search climbs the parents until
        // it meets the dialog. Null means that no name dialog holds the focus.
        for (gui::Window* w = driver.Focus(); w != nullptr; w = w->Parent()) {
            if (auto* entry = dynamic_cast<CTextEditDlg*>(w)) {
                return entry;
            }
        }
        return nullptr;
    }
    // Notes the proposed name and the description, enters `name` (none: keeps the proposal) and confirms.
    std::function<void()> Name(std::vector<std::wstring>& proposed, std::optional<std::wstring> name = std::nullopt)
    {
        // The vector is captured by reference and must outlive the script; the name is copied. The
        // proposal is noted before SetText replaces it.
        return [this, &proposed, name] {
            CTextEditDlg* entry = Entry();
            ASSERT_NE(entry, nullptr) << "no name dialog";
            proposed.push_back(entry->EditField().Text());
            description = entry->DescriptionDisplay().Text();
            std::replace(description.begin(), description.end(), L'\n', L' ');  // word-wrapped
            if (name) {
                entry->EditField().SetText(*name);
            }
            // Key only builds an action, so the second pair of parentheses runs it at once.
            Key(gui::VK_RETURN)();
        };
    }
    std::function<void()> NoteBox(std::vector<std::wstring>& headings)
    {
        return [this, &headings] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            // A missing box is noted as text instead of stopping the script, so the comparison of
            // the headings shows at which step it was absent.
            headings.push_back(box != nullptr ? box->HeadingText() : L"<no box>");
            Key(gui::VK_RETURN)();
        };
    }

    disctest::DiscWorld world;
    fs::path disc;
    std::wstring description;
};

TEST_F(SaveImageTest, PrintScreenSavesUnderTheTimeNameMadeUnique)
{
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    Pattern window;
    // The rectangle is 161 wide and 83 high, neither a multiple of the 4-pixel cell, so an image
    // cut or padded to a round size would not match.
    ASSERT_TRUE(window.Create(&main, {100, 60, 261, 143}, gui::WS_CHILD | gui::WS_VISIBLE));
    driver.RunUntilIdle();
    const gui::Rect area{100, 60, 261, 143};
    std::vector<std::wstring> proposed;
    // The clock stands still, so the second and third save meet a name that is already taken and
    // must be offered with (01) and (02).
    for (int i = 0; i < 3; ++i) {
        Script({Name(proposed)});
        PrintScreen::Start(&window, L"");
        driver.RunUntilIdle();
        EXPECT_TRUE(ScriptDone());
        EXPECT_FALSE(PrintScreen::IsPending());
    }
    EXPECT_EQ(proposed, (std::vector<std::wstring>{L"IMG_20240307_14_05_09", L"IMG_20240307_14_05_09_(01)",
                                                   L"IMG_20240307_14_05_09_(02)"}));
    EXPECT_EQ(description, L"The image will be stored in the \"images\" directory on KM9_DISC");
    const fs::path raw = world.Root() / "screen.rgb";
    // Taken after the last save, when the dialogs have been answered. The one raw copy serves for
    // the three files, as the window does not change.
    WriteRaw(driver.ui().Screen(), area, raw);
    for (const std::wstring& name : proposed) {
        const fs::path png = disc / "images" / (platform::WideToUtf8(name) + ".png");
        // The quotes are needed: names such as IMG_20240307_14_05_09_(01) contain parentheses,
        // which the shell would otherwise treat as syntax.
        const std::string command =
            km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/png_rgb.py' '" + png.string() + "' '" + raw.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

TEST_F(SaveImageTest, TheEntryRefusesTheCharactersAFileNameCannotHold)
{
    gui::Bitmap image = gui::Bitmap::Create(8, 8);
    std::wstring typed;
    Script({[&] {
                ASSERT_NE(Entry(), nullptr);
                // Clears the proposed name, so that the field afterwards holds just what was
                // typed.
                Entry()->EditField().SetText(L"");
                // Type goes through the keyboard path, where the field drops the colon, the star
                // and the question mark. SetText does not filter this way.
                driver.Type(L"a:b*c?d");
                typed = Entry()->EditField().Text();
            },
            Key(gui::VK_RETURN)});
    utils::SaveImage(image, L".png");
    EXPECT_EQ(typed, L"abcd");
    EXPECT_TRUE(fs::exists(disc / "images" / "abcd.png"));
}

TEST_F(SaveImageTest, ATakenOrInvalidNameKeepsTheDialogOpenAndCancelAborts)
{
    disctest::WriteFile(disc / "images" / "taken.png", "x");
    gui::Bitmap image = gui::Bitmap::Create(8, 8);
    std::vector<std::wstring> proposed, headings;
    // Each refused name is followed by a message box, and the next Name step fails unless the
    // entry dialog is there again. Name uses SetText, so "a:b" reaches the check on confirming.
    // Escape then leaves the dialog.
    Script({Name(proposed, L"taken"), NoteBox(headings), Name(proposed, L"   "), NoteBox(headings),
            Name(proposed, L"a:b"), NoteBox(headings), Name(proposed, L".hidden"), NoteBox(headings),
            Key(gui::VK_ESCAPE)});
    bool aborted = false;
    try {
        utils::SaveImage(image, L".png");
    } catch (const utils::UtilsErrorUserAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(ScriptDone());
    const std::wstring invalid = texts::Messages.InvalidName;
    EXPECT_EQ(headings, (std::vector<std::wstring>{k6120::FileErrorText(k6120::FileErrorCode::ItemExists), invalid,
                                                   invalid, invalid}));
    EXPECT_EQ(proposed.front(), L"IMG_20240307_14_05_09");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(disc / "images")) {
        files.push_back(entry.path().filename().string());
    }
    // Neither the refused names nor the cancelled save may leave a file behind.
    EXPECT_EQ(files, (std::vector<std::string>{"taken.png"}));
}

// The frame header of a baseline or progressive JPEG: (height, width), or (0, 0).
std::pair<int, int> JpegFrameSize(const std::vector<unsigned char>& bytes)
{
    // Starts behind the two-byte start marker and hops from segment to segment. A position that
    // does not begin with 0xFF, or data that ends too early, gives (0, 0).
    for (std::size_t i = 2; i + 9 < bytes.size();) {
        if (bytes[i] != 0xFF) {
            return {0, 0};
        }
        const unsigned char marker = bytes[i + 1];
        // The length is big-endian and counts its own two bytes but not the marker. A segment at 2
        // with length 16 therefore puts the next one at 2 + 2 + 16 = 20.
        const std::size_t length = (bytes[i + 2] << 8) | bytes[i + 3];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Byte 4 of the segment is the sample precision; height and width follow as two bytes
            // each. 21 rows of 37 pixels read 00 15 00 25.
            return {(bytes[i + 5] << 8) | bytes[i + 6], (bytes[i + 7] << 8) | bytes[i + 8]};
        }
        i += 2 + length;
    }
    return {0, 0};
}

TEST_F(SaveImageTest, AGivenPathSkipsTheDialogAndTheExtensionChoosesTheFormat)
{
    gui::Bitmap image = gui::Bitmap::Create(37, 21);
    image.Fill(gui::Rgb(200, 40, 10));
    for (const char* name : {"shot.jpg", "shot.JPEG"}) {
        SCOPED_TRACE(name);
        const fs::path path = world.Root() / name;
        // No script is queued, so a dialog would find no answer. The given path keeps its own
        // extension, and ".png" is not added.
        utils::SaveImage(image, L".png", km7test::WidePath(path));
        const std::vector<unsigned char> bytes = km7test::ReadAllBytes(path);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(JpegFrameSize(bytes), (std::pair<int, int>{21, 37}));
        const gui::Bitmap back = gui::Bitmap::LoadPicture(path.string());
        ASSERT_FALSE(back.IsNull());
        const gui::COLORREF c = back.Pixel(18, 10);
        // JPEG is lossy, hence the margin of 8. Red 200 against blue 10 would still expose swapped
        // colour channels.
        EXPECT_NEAR(static_cast<int>(c & 0xFF), 200, 8);
        EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 10, 8);
    }
    {
        SCOPED_TRACE("an extension without a writer");
        const fs::path path = world.Root() / "shot.gif";
        bool failed = false;
        try {
            utils::SaveImage(image, L".png", km7test::WidePath(path));
        } catch (const utils::UtilsError& error) {
            // The first text must be the general save error, and the check below makes sure no
            // empty file remains.
            failed = error.GetFirstText() == texts::Messages.ErrSaveImage;
        }
        EXPECT_TRUE(failed);
        EXPECT_FALSE(fs::exists(path));
    }
}

// A name typed with ".jpg" saves a JPEG of that name (decoded here by libjpeg); another name gets
// the caller's ".png".
TEST_F(SaveImageTest, ATypedJpegNameSavesAJpegOfThatName)
{
    Pattern window;
    ASSERT_TRUE(window.Create(&main, {100, 60, 261, 143}, gui::WS_CHILD | gui::WS_VISIBLE));
    driver.RunUntilIdle();
    std::vector<std::wstring> proposed;
    for (const wchar_t* typed : {L"jtest.jpg", L"Site.JPEG", L"plain"}) {
        Script({Name(proposed, std::wstring(typed))});
        PrintScreen::Start(&window, L"");
        driver.RunUntilIdle();
        EXPECT_TRUE(ScriptDone());
    }
    EXPECT_FALSE(fs::exists(disc / "images" / "jtest.jpg.png"));
    EXPECT_TRUE(fs::exists(disc / "images" / "plain.png"));
    for (const char* name : {"jtest.jpg", "Site.JPEG"}) {
        SCOPED_TRACE(name);
        const fs::path path = disc / "images" / name;
        const std::vector<unsigned char> bytes = km7test::ReadAllBytes(path);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(JpegFrameSize(bytes), (std::pair<int, int>{83, 161}));
        const gui::Bitmap back = gui::Bitmap::LoadPicture(path.string());
        ASSERT_FALSE(back.IsNull());
        ASSERT_EQ(back.Width(), 161);
        // A block of the pattern in the middle of a 4 x 4 cell: JPEG keeps its colour closely.
        const gui::COLORREF want = driver.ui().Screen().Pixel(100 + 82, 60 + 42);
        const gui::COLORREF got = back.Pixel(82, 42);
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 24) << shift;
        }
    }
}

TEST_F(SaveImageTest, AnUnwritableFolderGivesTheWrappedError)
{
    disctest::WriteFile(disc / "images", "a file where the folder should be");
    gui::Bitmap image = gui::Bitmap::Create(8, 8);
    std::wstring text;
    try {
        utils::SaveImage(image, L".png");
    } catch (const utils::UtilsErrorUserAbort&) {
        // An abort is noted as a text of its own, so it cannot pass for the expected error.
        text = L"<abort>";
    } catch (const utils::UtilsError& error) {
        text = error.GetText(L"|");
    }
    // rfind with position 0 tests for a prefix. The text behind the separator is left open, since
    // it describes the underlying cause.
    EXPECT_EQ(text.rfind(texts::Messages.ErrSaveImage + L"|", 0), 0u) << platform::WideToUtf8(text);
    // The blocking file must keep its 33 bytes; the save may not replace it with a folder.
    EXPECT_EQ(km7test::ReadAllBytes(disc / "images").size(), 33u);
}

TEST(SaveImageWithoutDiscTest, TheErrorNamesTheDisc)
{
    disctest::DiscWorld world;
    world.settings.headless = true;  // no fallback folder, and the wait for the disc is cancelled
    gui::Bitmap image = gui::Bitmap::Create(8, 8);
    std::wstring text;
    try {
        utils::SaveImage(image, L".png");
    } catch (const utils::UtilsErrorUserAbort&) {
        text = L"<abort>";
    } catch (const utils::UtilsError& error) {
        text = error.GetText(L"|");
    }
    // No volume was added to this world, so the cause can be compared in full, unlike in the
    // folder test above.
    EXPECT_EQ(text, texts::Messages.ErrSaveImage + L"|KM9_DISC not found");
}

}  // namespace
