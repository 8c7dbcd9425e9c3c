/*
 * Fills one set of colours, layout numbers and picture locations from built-in defaults, a
 * configuration file and two folders. Load takes the configuration first, because the interface
 * style read by Reset decides both the defaults and the picture names looked up afterwards. A key
 * that cannot be read keeps its default, and a picture not found in the skin folder is looked for
 * in the fallback folder. Application icons are also tried in a folder of the instrument's brand
 * before the plain one. SaveConfig writes part of the values back under the same keys, and GetSkin
 * gives the one shared instance.
 */
#include "widgets/Skin.hpp"

#include "instrument/Instrument.hpp"
#include "text/TextFileStream.hpp"
#include "utils/IniFile.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProfileTable.hpp"
#include "utils/TextEncoding.hpp"

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace widgets {

namespace {

const wchar_t* const CONFIG_NAME = L"skin.cfg";

// Writes the "r;g;b" form that ConfigReader::Colour reads. The longest text, "255;255;255", has 11
// characters and fits the buffer easily.
std::wstring ColourText(gui::COLORREF c)
{
    wchar_t text[48];
    std::swprintf(text, 48, L"%d;%d;%d", platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
    return text;
}

std::wstring IntText(int value) { return std::to_wstring(value); }

bool IEquals(const std::wstring& a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    // Both texts must end together: "on" against "one" stops at i = 2 with a letter left in b, so
    // they differ.
    return i == a.size() && b[i] == 0;
}

// Typed reads over one configuration file. The output parameters keep what they hold when a text
// does not parse, so the caller must put the default in first.
class ConfigReader {
public:
    // The file is read once; every key comes from its table.
    explicit ConfigReader(const std::wstring& path) : m_file(path) {}

    std::wstring Text(const wchar_t* section, const wchar_t* key) const
    {
        // The names go through buffers kept for all the keys, not a pair of new strings each.
        m_section.assign(section);
        m_key.assign(key);
        return m_file.Read(m_section, m_key, m_none);
    }
    void Colour(const wchar_t* section, const wchar_t* key, gui::COLORREF& value) const
    {
        int r = 0, g = 0, b = 0;
        // All three numbers must be there and in 0..255 before the casts, which would otherwise
        // wrap 256 to 0. "300;0;0" or "10;20" leaves the colour as it was.
        if (std::swscanf(Text(section, key).c_str(), L"%d;%d;%d", &r, &g, &b) == 3 && r >= 0 && r <= 255 &&
            g >= 0 && g <= 255 && b >= 0 && b <= 255) {
            value = gui::Rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
        }
    }
    void Int(const wchar_t* section, const wchar_t* key, int& value) const
    {
        int read = 0;
        // Reading stops at the first character that cannot belong to the number, so "12px" gives
        // 12. Negative values are accepted, and no range is checked.
        if (std::swscanf(Text(section, key).c_str(), L"%d", &read) == 1) {
            value = read;
        }
    }
    void Alignment(const wchar_t* section, const wchar_t* key, int& value) const
    {
        int read = 0;
        if (std::swscanf(Text(section, key).c_str(), L"%d", &read) == 1) {
            // A number out of range becomes 0 and not the default: "7" gives 0, while text without
            // a number keeps the old value.
            value = (read >= 0 && read <= 2) ? read : 0;
        }
    }
    // Words other than these four, in upper or lower case, leave the switch at its default.
    void Switch(const wchar_t* section, const wchar_t* key, bool& value) const
    {
        const std::wstring text = Text(section, key);
        if (IEquals(text, L"on") || IEquals(text, L"true")) {
            value = true;
        } else if (IEquals(text, L"off") || IEquals(text, L"false")) {
            value = false;
        }
    }

private:
    ProfileTable m_file;
    // Changed by the const Text, so one reader must not be used by two threads at once.
    mutable std::wstring m_section;
    mutable std::wstring m_key;
    const std::wstring m_none;
};

// The fallback folder is searched only when the first search fails. The caller is not told whether
// the second one found the picture.
void FindIn(PictureFile& picture, const std::wstring& folder, const std::wstring& fallback, const std::wstring& name)
{
    if (!picture.Find(folder, name)) {
        picture.Find(fallback, name);
    }
}

}  // namespace

// File names looked up in the icon folders, with "Sel" added for the selected state. Entry i fills
// apps[i], so a change of order moves pictures to other slots, and the spelling must match the
// files.
const wchar_t* const Skin::APP_NAMES[APP_COUNT] = {
    L"analyzer", L"route",       L"runup", L"recorder", L"balancer", L"advbalancer",
    L"verdix",   L"stethoscope", L"lubri", L"octave",   L"bumptest", L"zdm",
    L"ultrasound", L"thermo",    L"camera", L"galery",  L"mcsa",     L"wavanimation"};
// This table and the next two name files in the "keys" subfolder; the index is again the slot in
// the matching array.
const wchar_t* const Skin::KEY_NAMES[KEY_COUNT] = {L"empty-b", L"empty-l", L"empty-r", L"empty-sel-l",
                                                   L"up",      L"down",    L"left",    L"right",
                                                   L"start",   L"stop",    L"poweroff"};
const wchar_t* const Skin::BUTTON_NAMES[BUTTON_COUNT] = {L"butReturn", L"butUp",     L"butDown",
                                                         L"butLeft",   L"butRight",  L"butEscape",
                                                         L"butHome",   L"butTab",    L"butBackspace"};
const wchar_t* const Skin::ARROW_NAMES[ARROW_COUNT] = {L"Arrow_LU", L"Arrow_LD", L"Arrow_LL", L"Arrow_LR",
                                                       L"Arrow_BU", L"Arrow_BD", L"Arrow_BL", L"Arrow_BR"};

// Returned by reference so that a caller can put another function in. The default reads
// layoutGlobals at the time of the call, so a changed style takes effect with the next Reset.
std::function<int()>& Skin::InterfaceStyleSource()
{
    static std::function<int()> source = [] { return layoutGlobals.interfaceStyle; };
    return source;
}

// Replaceable in the same way. It is asked again at every brand picture search, so a new name
// applies to the next LoadAppIcons.
std::function<std::wstring()>& Skin::BrandNameSource()
{
    static std::function<std::wstring()> source = [] { return utils::Utf8ToCString(GetInstrument().GetBrandName()); };
    return source;
}

bool Skin::IsNewStyle() const { return m_style >= 2; }

void Skin::Reset()
{
    // Comes before IsNewStyle, which reads m_style. An emptied source counts as style 0, the old
    // look.
    m_style = InterfaceStyleSource() ? InterfaceStyleSource()() : 0;
    const bool isNew = IsNewStyle();
    transparentColour = gui::Rgb(150, 123, 21);
    mainScreenColour = isNew ? gui::Rgb(40, 40, 40) : gui::Rgb(25, 55, 118);
    mainScreenTextColour = isNew ? gui::Rgb(72, 169, 197) : gui::Rgb(255, 255, 255);
    // Copies of the defaults, made before any key is read: a file that sets only the main screen
    // colour leaves the keyboard with the default one.
    keyboardColour = mainScreenColour;
    keyboardTextColour = mainScreenTextColour;
    keyboardBorderColour = gui::Rgb(217, 217, 214);
    // The layout's icon grid, so that a skin without these keys still lays the home screen out.
    iconTop = layoutGlobals.iconTop;
    iconWidth = layoutGlobals.iconWidth;
    iconHeight = layoutGlobals.iconHeight;
    iconSpacingX = layoutGlobals.iconSpacingX;
    iconSpacingY = layoutGlobals.iconSpacingY;
    iconTextColour = isNew ? gui::Rgb(110, 110, 110) : gui::Rgb(255, 255, 255);
    iconTextSelectedColour = gui::Rgb(255, 255, 255);
    iconTextFontHeight = isNew ? 15 : 11;
    // Needs the iconWidth set above. The new style takes the middle of the icon, the old one a
    // fixed position.
    iconTextX = isNew ? iconWidth / 2 : 100;
    iconTextY = isNew ? 104 : 32;
    iconTextVerticalAlignment = isNew ? 0 : 1;
    iconTextHorizontalAlignment = isNew ? 1 : 0;
    iconPictureTop = 2;
    // The new style centres a box 100 pixels wide: with an icon width of 140 it runs from 70 - 50
    // = 20 to 70 + 50 = 120. The layout's width is used here, so a "px" key read later does not
    // move these edges; the file then needs its own "left" and "right".
    iconPictureLeft = isNew ? iconWidth / 2 - 50 : 19;
    iconPictureBottom = isNew ? 102 : 63;
    iconPictureRight = isNew ? iconWidth / 2 + 50 : 80;
    serialNumberPrefix.clear();
    routeModificationEnabled = true;
    structuredAnalyzerEnabled = true;
}

void Skin::Load(const std::wstring& folder, const std::wstring& fallback)
{
    // Must come first: its Reset sets m_style, on which the background name and the icon names
    // depend.
    LoadConfig(folder);
    // Both folders are stored before LoadAppIcons, which takes them from the members, so it can
    // also be called again alone.
    skinFolder = folder;
    fallbackFolder = fallback;
    // Each new style has its own background: style 2 looks for "mainf2", style 3 for "mainf3".
    const std::wstring backgroundName = IsNewStyle() ? L"mainf" + std::to_wstring(m_style) : L"main_online";
    FindIn(background, folder, fallback, backgroundName);
    FindIn(logo, folder, fallback, L"logo");
    LoadAppIcons();

    const std::wstring keysFolder = utils::JoinPath(folder, L"keys");
    const std::wstring fallbackKeys = utils::JoinPath(fallback, L"keys");
    for (int i = 0; i < KEY_COUNT; ++i) {
        FindIn(keys[static_cast<std::size_t>(i)], keysFolder, fallbackKeys, KEY_NAMES[i]);
    }
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        FindIn(buttons[static_cast<std::size_t>(i)], keysFolder, fallbackKeys, BUTTON_NAMES[i]);
    }
    for (int i = 0; i < ARROW_COUNT; ++i) {
        FindIn(arrows[static_cast<std::size_t>(i)], keysFolder, fallbackKeys, ARROW_NAMES[i]);
    }
}

void Skin::LoadConfig(const std::wstring& folder)
{
    // Starts from the defaults again, so that values of the skin loaded before do not stay where
    // this file has no key.
    Reset();
    const ConfigReader cfg(utils::JoinPath(folder, CONFIG_NAME));

    cfg.Colour(L"MAIN", L"transparent color", transparentColour);
    cfg.Colour(L"MAIN SCREEN", L"color", mainScreenColour);
    cfg.Colour(L"MAIN SCREEN", L"text color", mainScreenTextColour);
    cfg.Colour(L"MAIN SCREEN", L"keyboard color", keyboardColour);
    cfg.Colour(L"MAIN SCREEN", L"keyboard text color", keyboardTextColour);
    cfg.Colour(L"MAIN SCREEN", L"keyboard border color", keyboardBorderColour);
    cfg.Int(L"ICON", L"top", iconTop);
    cfg.Int(L"ICON", L"px", iconWidth);
    cfg.Int(L"ICON", L"py", iconHeight);
    cfg.Int(L"ICON", L"space px", iconSpacingX);
    cfg.Int(L"ICON", L"space py", iconSpacingY);
    // Has to be tested before the normal colour is read. In the old style both defaults are white,
    // so the selected label follows the file's "color"; in the new style grey 110 and white
    // differ, and the selected label stays white.
    const bool selectedFollows = iconTextSelectedColour == iconTextColour;
    cfg.Colour(L"ICON_TEXT", L"color", iconTextColour);
    if (selectedFollows) {
        iconTextSelectedColour = iconTextColour;
    }
    // Read after the copy above, so that an explicit "color sel" wins.
    cfg.Colour(L"ICON_TEXT", L"color sel", iconTextSelectedColour);
    cfg.Int(L"ICON_TEXT", L"font height", iconTextFontHeight);
    cfg.Int(L"ICON_TEXT", L"x", iconTextX);
    cfg.Int(L"ICON_TEXT", L"y", iconTextY);
    cfg.Alignment(L"ICON_TEXT", L"vertical alignment", iconTextVerticalAlignment);
    cfg.Alignment(L"ICON_TEXT", L"horizontal alignment", iconTextHorizontalAlignment);
    cfg.Int(L"ICON PICTURE", L"top", iconPictureTop);
    cfg.Int(L"ICON PICTURE", L"left", iconPictureLeft);
    cfg.Int(L"ICON PICTURE", L"bottom", iconPictureBottom);
    cfg.Int(L"ICON PICTURE", L"right", iconPictureRight);
    const std::wstring prefix = cfg.Text(L"OTHER", L"sn prefix");
    if (!prefix.empty()) {
        serialNumberPrefix = prefix;
    }
    cfg.Switch(L"OTHER", L"route modification enabled", routeModificationEnabled);
    cfg.Switch(L"OTHER", L"structured analyzer enabled", structuredAnalyzerEnabled);
}

void Skin::LoadAppIcons()
{
    // All styles from 2 up share the "2" pictures ("icon_sel2", folder "icons2"), unlike the
    // background, which carries the style's own number.
    const std::wstring suffix = IsNewStyle() ? L"2" : L"";
    FindIn(iconSelected, skinFolder, fallbackFolder, L"icon_sel" + suffix);
    FindIn(iconNotSelected, skinFolder, fallbackFolder, L"icon_nsel" + suffix);
    const std::wstring icons = L"icons" + suffix;
    const std::wstring folder = utils::JoinPath(skinFolder, icons);
    const std::wstring fallback = utils::JoinPath(fallbackFolder, icons);
    for (int i = 0; i < APP_COUNT; ++i) {
        FindPicturePair(apps[static_cast<std::size_t>(i)], folder, fallback, APP_NAMES[i]);
    }
}

void Skin::FindPicturePair(AppPicturePair& pair, const std::wstring& folder, const std::wstring& fallback,
                           const std::wstring& name) const
{
    // The search order is the skin's brand folder, the skin's plain folder, the fallback's brand
    // folder, then its plain folder. The normal and the selected picture are searched separately,
    // so they may come from different folders.
    if (!FindBrandPicture(pair.normal, folder, name)) {
        FindBrandPicture(pair.normal, fallback, name);
    }
    const std::wstring selected = name + L"Sel";
    if (!FindBrandPicture(pair.selected, folder, selected)) {
        FindBrandPicture(pair.selected, fallback, selected);
    }
}

bool Skin::FindBrandPicture(PictureFile& picture, const std::wstring& folder, const std::wstring& name) const
{
    const std::wstring brand = BrandNameSource() ? BrandNameSource()() : std::wstring();
    // The brand folder lies beside the plain one: "icons2" with the brand "abc" becomes
    // "icons2_abc". Without a brand, or with an emptied source, only the plain folder is searched.
    if (!brand.empty() && picture.Find(folder + L"_" + brand, name)) {
        return true;
    }
    return picture.Find(folder, name);
}

bool Skin::SaveConfig(const std::wstring& folder) const
{
    const std::wstring path = utils::JoinPath(folder, CONFIG_NAME);
    ConvertTextFileToUnicode(std::filesystem::path(utils::ToUtf8(path)));
    // All keys in one replace of the file: one read and one crash-safe write, not one per key.
    std::vector<ProfileEntry> entries;
    // Section and key must be spelled as in LoadConfig, or a saved value is not read back.
    // Keyboard colours, serial number prefix and the two switches are read there but not put here.
    const auto put = [&](const wchar_t* section, const wchar_t* key, const std::wstring& value) {
        entries.push_back(ProfileEntry{section, key, value});
    };
    put(L"MAIN", L"transparent color", ColourText(transparentColour));
    put(L"MAIN SCREEN", L"color", ColourText(mainScreenColour));
    put(L"MAIN SCREEN", L"text color", ColourText(mainScreenTextColour));
    put(L"ICON", L"top", IntText(iconTop));
    put(L"ICON", L"px", IntText(iconWidth));
    put(L"ICON", L"py", IntText(iconHeight));
    put(L"ICON", L"space px", IntText(iconSpacingX));
    put(L"ICON", L"space py", IntText(iconSpacingY));
    put(L"ICON_TEXT", L"color", ColourText(iconTextColour));
    put(L"ICON_TEXT", L"color sel", ColourText(iconTextSelectedColour));
    put(L"ICON_TEXT", L"font height", IntText(iconTextFontHeight));
    put(L"ICON_TEXT", L"x", IntText(iconTextX));
    put(L"ICON_TEXT", L"y", IntText(iconTextY));
    put(L"ICON_TEXT", L"vertical alignment", IntText(iconTextVerticalAlignment));
    put(L"ICON_TEXT", L"horizontal alignment", IntText(iconTextHorizontalAlignment));
    put(L"ICON PICTURE", L"top", IntText(iconPictureTop));
    put(L"ICON PICTURE", L"left", IntText(iconPictureLeft));
    put(L"ICON PICTURE", L"bottom", IntText(iconPictureBottom));
    put(L"ICON PICTURE", L"right", IntText(iconPictureRight));
    return WriteProfileStrings(entries, path) != 0;
}

// Built at the first call. Colours and sizes are 0 until Reset, LoadConfig or Load has run.
Skin& GetSkin()
{
    static Skin skin;
    return skin;
}

}  // namespace widgets
