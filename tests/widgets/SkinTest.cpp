#include "widgets/Skin.hpp"

#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/TextEncoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
