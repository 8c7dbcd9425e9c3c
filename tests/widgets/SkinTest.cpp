#include "widgets/Skin.hpp"

#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/TextEncoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <vector>
#include "TestPaths.hpp"

using namespace widgets;
using km7test::TempDir;
using km7test::WriteAllBytes;
using km7test::WriteAllText;

namespace {

class SkinTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedStyle = Skin::InterfaceStyleSource();
        savedBrand = Skin::BrandNameSource();
        Skin::InterfaceStyleSource() = [this] { return style; };
        Skin::BrandNameSource() = [this] { return brand; };
        saved = layoutGlobals;
        layoutGlobals.iconTop = 30;
        layoutGlobals.iconWidth = 180;
        layoutGlobals.iconHeight = 150;
        layoutGlobals.iconSpacingX = 12;
        layoutGlobals.iconSpacingY = 14;
        std::filesystem::create_directories(skinDir.Path());
        std::filesystem::create_directories(fallbackDir.Path());
    }
    void TearDown() override
    {
        layoutGlobals = saved;
        Skin::InterfaceStyleSource() = savedStyle;
        Skin::BrandNameSource() = savedBrand;
    }

    void Touch(const TempDir& root, const std::string& relative)
    {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        WriteAllBytes(path, {0});
    }
    void Config(const std::string& text) { WriteAllText(skinDir / "skin.cfg", text); }
    void Load() { skin.Load(skinDir.Wide(), fallbackDir.Wide()); }

    int style = 1;
    std::wstring brand;
    LayoutGlobals saved;
    std::function<int()> savedStyle;
    std::function<std::wstring()> savedBrand;
    TempDir skinDir;
    TempDir fallbackDir;
    Skin skin;
};

TEST_F(SkinTest, MissingConfigKeepsDefaultsAndLayoutIconGrid)
{
    Load();
    EXPECT_EQ(skin.transparentColour, gui::Rgb(150, 123, 21));
    EXPECT_EQ(skin.mainScreenColour, gui::Rgb(25, 55, 118));
    EXPECT_EQ(skin.keyboardColour, skin.mainScreenColour);
    EXPECT_EQ(skin.iconTop, 30);
    EXPECT_EQ(skin.iconWidth, 180);
    EXPECT_EQ(skin.iconHeight, 150);
    EXPECT_EQ(skin.iconSpacingX, 12);
    EXPECT_EQ(skin.iconSpacingY, 14);
    EXPECT_EQ(skin.iconTextX, 100);
    EXPECT_TRUE(skin.routeModificationEnabled);
    EXPECT_EQ(skin.background.kind, PictureFile::NONE);

    style = 2;
    Load();
    EXPECT_EQ(skin.mainScreenColour, gui::Rgb(40, 40, 40));
    EXPECT_EQ(skin.iconTextX, 90);
    EXPECT_EQ(skin.iconPictureLeft, 40);
    EXPECT_EQ(skin.iconPictureRight, 140);
    EXPECT_EQ(skin.iconTextFontHeight, 15);
}

// The file alone: its values over the defaults, the pictures found before stay.
TEST_F(SkinTest, LoadingTheConfigAloneKeepsThePictures)
{
    Touch(skinDir, "logo.bmp");
    Load();
    ASSERT_NE(skin.logo.kind, PictureFile::NONE);
    const std::wstring logo = skin.logo.path;
    TempDir other;
    WriteAllText(other / "skin.cfg", "[MAIN SCREEN]\ncolor=1;2;3\n");
    skin.LoadConfig(other.Wide());
    EXPECT_EQ(skin.mainScreenColour, gui::Rgb(1, 2, 3));
    EXPECT_EQ(skin.logo.path, logo);
    EXPECT_EQ(skin.skinFolder, skinDir.Wide());
}

struct ValueCase {
    const char* line;      // under its section
    const char* section;
    std::function<int(const Skin&)> get;
    int expected;
};

TEST_F(SkinTest, BadValuesKeepTheirDefaults)
{
    const std::vector<ValueCase> cases = {
        {"color=256;0;0", "MAIN SCREEN", [](const Skin& s) { return static_cast<int>(s.mainScreenColour); },
         static_cast<int>(gui::Rgb(25, 55, 118))},
        {"color=1;2", "MAIN SCREEN", [](const Skin& s) { return static_cast<int>(s.mainScreenColour); },
         static_cast<int>(gui::Rgb(25, 55, 118))},
        {"color=1;2;3", "MAIN SCREEN", [](const Skin& s) { return static_cast<int>(s.mainScreenColour); },
         static_cast<int>(gui::Rgb(1, 2, 3))},
        {"vertical alignment=5", "ICON_TEXT", [](const Skin& s) { return s.iconTextVerticalAlignment; }, 0},
        {"vertical alignment=abc", "ICON_TEXT", [](const Skin& s) { return s.iconTextVerticalAlignment; }, 1},
        {"vertical alignment=2", "ICON_TEXT", [](const Skin& s) { return s.iconTextVerticalAlignment; }, 2},
        {"px=", "ICON", [](const Skin& s) { return s.iconWidth; }, 180},
        {"px=0", "ICON", [](const Skin& s) { return s.iconWidth; }, 0},
        {"x=left", "ICON_TEXT", [](const Skin& s) { return s.iconTextX; }, 100},
        {"route modification enabled=OFF", "OTHER", [](const Skin& s) { return int(s.routeModificationEnabled); }, 0},
        {"route modification enabled=maybe", "OTHER", [](const Skin& s) { return int(s.routeModificationEnabled); },
         1},
    };
    for (const ValueCase& c : cases) {
        Config(std::string("[") + c.section + "]\r\n" + c.line + "\r\n");
        Load();
        EXPECT_EQ(c.get(skin), c.expected) << c.line;
    }
}

TEST_F(SkinTest, SelectedTextColourFollowsTheTextColourWhenTheyWereEqual)
{
    Config("[ICON_TEXT]\r\ncolor=10;20;30\r\n");
    Load();
    EXPECT_EQ(skin.iconTextColour, gui::Rgb(10, 20, 30));
    EXPECT_EQ(skin.iconTextSelectedColour, gui::Rgb(10, 20, 30));
    // New style: the defaults differ, so the selected colour keeps its own.
    style = 2;
    Load();
    EXPECT_EQ(skin.iconTextColour, gui::Rgb(10, 20, 30));
    EXPECT_EQ(skin.iconTextSelectedColour, gui::Rgb(255, 255, 255));
}

TEST_F(SkinTest, SkinFolderBeforeFallback)
{
    Touch(skinDir, "logo.png");
    Touch(fallbackDir, "logo.bmp");
    Touch(fallbackDir, "main_online.jpg");
    Touch(fallbackDir, "keys/butHome.bmp");
    Touch(skinDir, "keys/Arrow_BR.png");
    Touch(fallbackDir, "keys/Arrow_BR.bmp");
    Touch(skinDir, "icon_sel.bmp");
    Touch(fallbackDir, "icon_nsel.bmp");
    Load();
    EXPECT_EQ(skin.logo.path, km7test::WidePath(skinDir / "logo.png"));
    EXPECT_EQ(skin.background.path, km7test::WidePath(fallbackDir / "main_online.jpg"));
    EXPECT_EQ(skin.buttons[6].path, km7test::WidePath(fallbackDir / "keys" / "butHome.bmp"));
    EXPECT_EQ(skin.arrows[7].path, km7test::WidePath(skinDir / "keys" / "Arrow_BR.png"));
    EXPECT_EQ(skin.iconSelected.path, km7test::WidePath(skinDir / "icon_sel.bmp"));
    EXPECT_EQ(skin.iconNotSelected.path, km7test::WidePath(fallbackDir / "icon_nsel.bmp"));
    EXPECT_EQ(skin.keys[0].kind, PictureFile::NONE);
}

TEST_F(SkinTest, NewStyleNamesAndBrandFolderFirst)
{
    style = 2;
    brand = L"Acme";
    Touch(fallbackDir, "mainf2.png");
    Touch(fallbackDir, "icon_sel2.bmp");
    Touch(fallbackDir, "icons2/analyzer.bmp");
    Touch(fallbackDir, "icons2/analyzerSel.bmp");
    Touch(skinDir, "icons2/route.bmp");
    Touch(skinDir, "icons2_Acme/route.png");
    Touch(fallbackDir, "icons2_Acme/routeSel.bmp");
    Touch(skinDir, "icons2/routeSel.bmp");
    Load();
    EXPECT_EQ(skin.background.path, km7test::WidePath(fallbackDir / "mainf2.png"));
    EXPECT_EQ(skin.iconSelected.path, km7test::WidePath(fallbackDir / "icon_sel2.bmp"));
    EXPECT_EQ(skin.apps[0].normal.path, km7test::WidePath(fallbackDir / "icons2" / "analyzer.bmp"));
    EXPECT_EQ(skin.apps[0].selected.path, km7test::WidePath(fallbackDir / "icons2" / "analyzerSel.bmp"));
    EXPECT_EQ(skin.apps[1].normal.path, km7test::WidePath(skinDir / "icons2_Acme" / "route.png"));
    // The skin's plain folder is searched before the fallback's brand folder.
    EXPECT_EQ(skin.apps[1].selected.path, km7test::WidePath(skinDir / "icons2" / "routeSel.bmp"));
    EXPECT_EQ(skin.apps[2].normal.kind, PictureFile::NONE);
}

TEST_F(SkinTest, SavedConfigIsUtf16AndReadsBack)
{
    Config("[OTHER]\r\nsn prefix=SN\r\n");
    Load();
    skin.mainScreenColour = gui::Rgb(1, 2, 3);
    skin.iconWidth = 222;
    skin.iconTextHorizontalAlignment = 2;
    ASSERT_TRUE(skin.SaveConfig(skinDir.Wide()));
    const auto bytes = km7test::ReadAllBytes(skinDir / "skin.cfg");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);

    Skin again;
    again.Load(skinDir.Wide(), fallbackDir.Wide());
    EXPECT_EQ(again.mainScreenColour, gui::Rgb(1, 2, 3));
    EXPECT_EQ(again.iconWidth, 222);
    EXPECT_EQ(again.iconTextHorizontalAlignment, 2);
    EXPECT_EQ(again.serialNumberPrefix, L"SN");

    // Into a folder without a skin.cfg.
    TempDir empty;
    ASSERT_TRUE(skin.SaveConfig(empty.Wide()));
    Skin fresh;
    fresh.Load(empty.Wide(), fallbackDir.Wide());
    EXPECT_EQ(fresh.mainScreenColour, gui::Rgb(1, 2, 3));
    EXPECT_EQ(km7test::ReadAllBytes(empty / "skin.cfg")[0], 0xFF);

    // An independent reader sees the same values.
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no python3";
    }
    const std::string script = (skinDir / "check.py").string();
    std::ofstream(script) << "import configparser,sys\n"
                             "raw=open(sys.argv[1],'rb').read()\n"
                             "assert raw[:2]==b'\\xff\\xfe'\n"
                             "c=configparser.ConfigParser()\n"
                             "c.read_string(raw.decode('utf-16'))\n"
                             "print(c['MAIN SCREEN']['color'], c['ICON']['px'], c['OTHER']['sn prefix'])\n";
    const std::string command = "/usr/bin/python3 " + script + " " + (skinDir / "skin.cfg").string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(got);
    EXPECT_STREQ(line, "1;2;3 222 SN\n");
}

}  // namespace

namespace {

TEST(ShippedSkinTest, EveryPictureOfBothStylesIsFoundAndLoads)
{
    const std::wstring folder = km7test::WidePath(KM7_SOURCE_DIR "/resources/Bmp");
    const auto savedStyle = Skin::InterfaceStyleSource();
    const auto savedBrand = Skin::BrandNameSource();
    Skin::BrandNameSource() = [] { return std::wstring(); };
    for (const int style : {1, 2}) {
        Skin::InterfaceStyleSource() = [style] { return style; };
        Skin skin;
        skin.Load(folder, folder);
        std::vector<const PictureFile*> files = {&skin.background, &skin.iconSelected, &skin.iconNotSelected, &skin.logo};
        for (const AppPicturePair& pair : skin.apps) {
            files.push_back(&pair.selected);
            files.push_back(&pair.normal);
        }
        for (const auto* list : {&skin.keys}) {
            for (const PictureFile& f : *list) {
                files.push_back(&f);
            }
        }
        for (const PictureFile& f : skin.buttons) {
            files.push_back(&f);
        }
        for (const PictureFile& f : skin.arrows) {
            files.push_back(&f);
        }
        ASSERT_EQ(files.size(), 68u);
        for (const PictureFile* f : files) {
            Picture picture;
            EXPECT_TRUE(picture.Load(*f)) << style << " " << utils::ToUtf8(f->path);
        }
        EXPECT_EQ(skin.transparentColour, gui::Rgb(150, 123, 21));
        EXPECT_TRUE(skin.iconSelected.kind == 0 && skin.iconNotSelected.kind == 0);
    }
    Skin::InterfaceStyleSource() = savedStyle;
    Skin::BrandNameSource() = savedBrand;
}

}  // namespace

namespace {

// What a shipped picture must be: its file, its size, and whether it carries a drawing that
// says what it does (an app picture, a key glyph, an arrow pointing a given way).
enum class Content { Frame, Plain, AppDrawing, Glyph, ArrowUp, ArrowDown, ArrowLeft, ArrowRight };

struct ShippedPicture {
    std::string file;
    int width;
    int height;
    Content content;
};

std::vector<ShippedPicture> ShippedPictures()
{
    std::vector<ShippedPicture> list = {
        {"main_online.png", 800, 600, Content::Plain}, {"mainf2.png", 1125, 800, Content::Plain},
        {"logo.bmp", 160, 48, Content::Glyph},          {"icon_sel.bmp", 196, 65, Content::Plain},
        {"icon_nsel.bmp", 196, 65, Content::Frame},     {"icon_sel2.bmp", 200, 163, Content::Plain},
        {"icon_nsel2.bmp", 200, 163, Content::Frame},
    };
    for (const wchar_t* app : Skin::APP_NAMES) {
        const std::string name = utils::ToUtf8(app);
        list.push_back({"icons/" + name + ".png", 60, 60, Content::Plain});
        list.push_back({"icons/" + name + "Sel.png", 60, 60, Content::Plain});
        list.push_back({"icons2/" + name + ".png", 100, 100, Content::AppDrawing});
        list.push_back({"icons2/" + name + "Sel.png", 100, 100, Content::Plain});
    }
    // Key faces and glyphs at the size of the keys of the standard new-style window (1225 x 864),
    // so that the key bar shows them unscaled.
    const std::vector<ShippedPicture> keys = {
        {"empty-l", 84, 110, Content::Plain},       {"empty-r", 84, 100, Content::Plain},
        {"empty-b", 168, 52, Content::Plain},       {"empty-sel-l", 84, 110, Content::Plain},
        {"up", 80, 80, Content::ArrowUp},           {"down", 80, 80, Content::ArrowDown},
        {"left", 80, 80, Content::ArrowLeft},       {"right", 80, 80, Content::ArrowRight},
        {"start", 80, 80, Content::Glyph},          {"stop", 80, 80, Content::Glyph},
        {"poweroff", 80, 80, Content::Glyph},       {"butReturn", 84, 100, Content::Glyph},
        {"butUp", 88, 68, Content::ArrowUp},        {"butDown", 88, 68, Content::ArrowDown},
        {"butLeft", 42, 68, Content::ArrowLeft},    {"butRight", 42, 68, Content::ArrowRight},
        {"butEscape", 84, 100, Content::Glyph},     {"butHome", 84, 100, Content::Glyph},
        {"butTab", 84, 100, Content::Glyph},        {"butBackspace", 84, 100, Content::Glyph},
        {"Arrow_LU", 84, 110, Content::ArrowUp},    {"Arrow_LD", 84, 110, Content::ArrowDown},
        {"Arrow_LL", 84, 110, Content::ArrowLeft},  {"Arrow_LR", 84, 110, Content::ArrowRight},
        {"Arrow_BU", 168, 52, Content::ArrowUp},    {"Arrow_BD", 168, 52, Content::ArrowDown},
        {"Arrow_BL", 168, 52, Content::ArrowLeft},  {"Arrow_BR", 168, 52, Content::ArrowRight},
    };
    for (ShippedPicture key : keys) {
        key.file = "keys/" + key.file + ".png";
        list.push_back(key);
    }
    for (const char* level : {"10!", "10", "25!", "25", "50", "75", "100"}) {
        list.push_back({std::string("battery/") + level + ".bmp", 40, 20, Content::Plain});
        list.push_back({std::string("battery2/") + level + ".bmp", 56, 28, Content::Plain});
    }
    return list;
}

// The pixels of a loaded picture that are drawn: not clear, not the colour key of a ".bmp".
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<gui::COLORREF> colour;
    std::vector<bool> drawn;

    bool Ink(int x, int y) const
    {
        // Glyph ink stands out of the grey key faces and the tiles: bright or strongly coloured.
        const gui::COLORREF c = colour[static_cast<std::size_t>(y * width + x)];
        const int r = platform::GetRValue(c), g = platform::GetGValue(c), b = platform::GetBValue(c);
        return drawn[static_cast<std::size_t>(y * width + x)] && std::max({r, g, b}) >= 150;
    }
    bool White(int x, int y) const
    {
        const gui::COLORREF c = colour[static_cast<std::size_t>(y * width + x)];
        return drawn[static_cast<std::size_t>(y * width + x)] && platform::GetRValue(c) >= 225 &&
               platform::GetGValue(c) >= 225 && platform::GetBValue(c) >= 225;
    }
};

Pixels ReadPixels(const gui::Bitmap& bitmap, bool colourKeyed, gui::COLORREF key)
{
    Pixels p;
    p.width = bitmap.Width();
    p.height = bitmap.Height();
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const gui::COLORREF c = bitmap.Pixel(x, y);
            p.colour.push_back(c);
            p.drawn.push_back(colourKeyed ? c != key : (!bitmap.HasAlpha() || bitmap.Alpha(x, y) == 255));
        }
    }
    return p;
}

// The largest 8-connected patch of white: a drawing has long strokes, a placeholder ring of dots
// only small ones. The size is the larger side of the patch's bounding box.
int LargestWhiteStroke(const Pixels& p)
{
    std::vector<bool> seen(p.colour.size(), false);
    int best = 0;
    for (int y0 = 0; y0 < p.height; ++y0) {
        for (int x0 = 0; x0 < p.width; ++x0) {
            if (seen[static_cast<std::size_t>(y0 * p.width + x0)] || !p.White(x0, y0)) {
                continue;
            }
            int left = x0, right = x0, top = y0, bottom = y0;
            std::vector<std::pair<int, int>> stack = {{x0, y0}};
            seen[static_cast<std::size_t>(y0 * p.width + x0)] = true;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) {
                            continue;
                        }
                        const auto at = static_cast<std::size_t>(ny * p.width + nx);
                        if (!seen[at] && p.White(nx, ny)) {
                            seen[at] = true;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            best = std::max(best, std::max(right - left, bottom - top) + 1);
        }
    }
    return best;
}

// Every picture the skin names, and the battery pictures, is shipped for both interface styles:
// it loads, has the size the key bars and the home screen are laid out for, is not blank, and each
// app picture, key glyph and arrow carries a drawing of its own (no two alike, no ring of dots,
// arrows pointing the way their names say).
TEST(ShippedSkinTest, EveryPictureHasItsSizeAndADrawingThatSaysWhatItIs)
{
    const std::filesystem::path folder = std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "Bmp";
    const gui::COLORREF key = gui::Rgb(150, 123, 21);
    std::map<std::vector<gui::COLORREF>, std::string> drawings;
    for (const ShippedPicture& shipped : ShippedPictures()) {
        SCOPED_TRACE(shipped.file);
        const std::filesystem::path path = folder / shipped.file;
        PictureFile file;
        ASSERT_TRUE(file.Find(km7test::WidePath(path.parent_path()), km7test::WidePath(path.stem())));
        ASSERT_EQ(file.path, km7test::WidePath(path)) << "found under another name or kind";
        Picture picture;
        ASSERT_TRUE(picture.Load(file));
        ASSERT_EQ(picture.Width(), shipped.width);
        ASSERT_EQ(picture.Height(), shipped.height);
        const Pixels p = ReadPixels(picture.GetBitmap(), file.kind == 0, key);

        // Not blank: many colours among the drawn pixels, and the middle is drawn (a frame's is
        // left clear on purpose, but its edge is drawn).
        std::set<gui::COLORREF> colours;
        for (std::size_t i = 0; i < p.colour.size(); ++i) {
            if (p.drawn[i]) {
                colours.insert(p.colour[i]);
            }
        }
        EXPECT_GE(colours.size(), 8u);
        const int middleRow = (p.height / 2) * p.width;
        EXPECT_TRUE(p.drawn[static_cast<std::size_t>(middleRow + (shipped.content == Content::Frame ? 1 : p.width / 2))]);
        if (shipped.content == Content::Plain || shipped.content == Content::Frame) {
            continue;
        }

        // A drawing: ink that covers a fair part of the picture, unlike every other drawing.
        int inkCount = 0, left = p.width, right = -1, top = p.height, bottom = -1;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                if (p.Ink(x, y)) {
                    ++inkCount;
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GT(inkCount, 0) << "no drawing on it";
        const int side = std::min(p.width, p.height);
        EXPECT_GE(right - left + 1, side / 5);
        EXPECT_GE(bottom - top + 1, side / 5) << "a bar is not a glyph";
        const auto [other, fresh] = drawings.emplace(p.colour, shipped.file);
        EXPECT_TRUE(fresh) << "the same as " << other->second;
        if (shipped.content == Content::AppDrawing) {
            EXPECT_GE(LargestWhiteStroke(p), shipped.width / 4) << "no stroke longer than a dot";
        }

        // An arrow is wider at its head: more of its ink lies in the half of its box it points to.
        int up = 0, down = 0, leftHalf = 0, rightHalf = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (p.Ink(x, y)) {
                    up += 2 * y < top + bottom ? 1 : 0, down += 2 * y > top + bottom ? 1 : 0;
                    leftHalf += 2 * x < left + right ? 1 : 0, rightHalf += 2 * x > left + right ? 1 : 0;
                }
            }
        }
        const auto heavier = [](int head, int tail) { return head > tail + tail / 8; };
        switch (shipped.content) {
        case Content::ArrowUp: EXPECT_TRUE(heavier(up, down)) << up << " above, " << down << " below"; break;
        case Content::ArrowDown: EXPECT_TRUE(heavier(down, up)) << up << " above, " << down << " below"; break;
        case Content::ArrowLeft: EXPECT_TRUE(heavier(leftHalf, rightHalf)) << leftHalf << " left, " << rightHalf << " right"; break;
        case Content::ArrowRight: EXPECT_TRUE(heavier(rightHalf, leftHalf)) << leftHalf << " left, " << rightHalf << " right"; break;
        default: break;
        }
    }
}

}  // namespace
