#include "platform/gui/Dc.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/WideText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <pango/pangocairo.h>
#include <set>
#include <unordered_map>

namespace gui {

namespace {

// Width cache bound per font: fitting tries many texts, but labels repeat.
constexpr std::size_t kWidthCacheLimit = 4096;
// Word cache bound per font: words repeat far more than whole texts.
constexpr std::size_t kWordCacheLimit = 16384;

struct FaceEntry {
    const wchar_t* face;
    const char* family;
};

// Faces the program asks for and the installed families that have the same metrics.
constexpr FaceEntry kFaces[] = {
    {L"arial", "Liberation Sans"},        {L"helvetica", "Liberation Sans"},
    {L"ms shell dlg", "Liberation Sans"}, {L"ms shell dlg 2", "Liberation Sans"},
    {L"segoe ui", "Liberation Sans"},     {L"microsoft sans serif", "Liberation Sans"},
    {L"tahoma", "DejaVu Sans"},           {L"verdana", "DejaVu Sans"},
    {L"calibri", "Carlito"},              {L"cambria", "Caladea"},
    {L"times new roman", "Liberation Serif"}, {L"courier new", "Liberation Mono"},
    {L"consolas", "Liberation Mono"},     {L"roboto condensed", "Roboto Condensed"},
    {L"roboto", "Roboto"},                {L"symbol", "Symbola"},
};

std::wstring Lower(std::wstring_view s)
{
    std::wstring out(s);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return out;
}

}  // namespace

std::string FamilyForFace(std::wstring_view face)
{
    const std::wstring key = Lower(face);
    for (const FaceEntry& e : kFaces) {
        if (key == e.face) {
            return e.family;
        }
    }
    if (key.empty()) {
        return "Liberation Sans";
    }
    static std::set<std::wstring> logged;
    if (logged.insert(key).second) {
        GuiLog("Font: no mapping for the face \"" + platform::WideToUtf8(face) + "\", asking fontconfig");
    }
    return platform::WideToUtf8(face);
}

PangoFontMap* FontMap()
{
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new();
        // Fixed 96 dpi whatever the display says: layouts are designed in pixels.
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 96.0);
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(m));
        return m;
    }();
    return map;
}

const cairo_font_options_t* FontOptions()
{
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        return o;
    }();
    return options;
}

PangoContext* MeasureContext()
{
    static PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(FontMap());
        pango_cairo_context_set_font_options(c, FontOptions());
        pango_cairo_context_set_resolution(c, 96.0);
        return c;
    }();
    return context;
}

void GuiLog(const std::string& line)
{
    LogHook& hook = GuiLogHook();
    if (hook) {
        hook(line);
    }
}

LogHook& GuiLogHook()
{
    static LogHook hook;
    return hook;
}

namespace {

// Lets the caches be asked with a view, without making a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>{}(text); }
};

}  // namespace

struct Font::Data {
    std::wstring face;
    int height = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    int escapement = 0;
    std::string family;
    PangoFontDescription* desc = nullptr;
    TextMetrics metrics;
    std::unordered_map<std::wstring, int> widths;
    // Word widths and the width two characters lose or gain side by side (kerning), for widths
    // summed from words.
    std::unordered_map<std::wstring, int, TextHash, std::equal_to<>> wordWidths;
    std::unordered_map<std::uint32_t, int> pairAdjust;

    ~Data()
    {
        if (desc) {
            pango_font_description_free(desc);
        }
    }
};

namespace {

PangoFontDescription* MakeDescription(const std::string& family, double pixels, int weight, bool italic)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family.c_str());
    pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// What a font of a description measures: ascent and descent in pixels (unrounded) and the
// approximate character width in pango units.
struct DescriptionMetrics {
    double ascent = 0.0;
    double descent = 0.0;
    int approximateCharWidth = 0;
};

// Asking pango for a font's metrics loads the font and lays out a sample text; screens make the
// same few fonts over and over (each list its set of sizes), so the answers are kept for the
// process (the font map and the measuring context live as long).
DescriptionMetrics MetricsOf(PangoFontDescription* d)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, DescriptionMetrics> known;
    const char* family = pango_font_description_get_family(d);
    const std::string key = std::string(family ? family : "") + '\n' + std::to_string(pango_font_description_get_size(d)) +
                            (pango_font_description_get_size_is_absolute(d) ? "px " : "pt ") +
                            std::to_string(pango_font_description_get_weight(d)) + ' ' +
                            std::to_string(pango_font_description_get_style(d));
    std::lock_guard lock(mutex);
    if (const auto it = known.find(key); it != known.end()) {
        return it->second;
    }
    PangoFontMetrics* m = pango_context_get_metrics(MeasureContext(), d, nullptr);
    DescriptionMetrics result;
    result.ascent = pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE);
    result.descent = pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE);
    result.approximateCharWidth = pango_font_metrics_get_approximate_char_width(m);
    pango_font_metrics_unref(m);
    known.emplace(key, result);
    return result;
}

}  // namespace

Font::Font() : Font(L"Arial", -13) {}

Font::Font(std::wstring face, int height, int weight, bool italic, bool underline, int escapement)
    : m_data(std::make_shared<Data>())
{
    Data& d = *m_data;
    d.face = std::move(face);
    d.height = height == 0 ? -13 : height;
    d.weight = weight <= 0 ? FW_NORMAL : weight;
    d.italic = italic;
    d.underline = underline;
    d.escapement = escapement;
    d.family = FamilyForFace(d.face);
    double em = std::abs(d.height);
    if (d.height > 0) {
        // A cell height: find the em size whose ascent + descent is that height.
        PangoFontDescription* probe = MakeDescription(d.family, 100.0, d.weight, d.italic);
        const DescriptionMetrics probed = MetricsOf(probe);
        const double a = probed.ascent;
        const double de = probed.descent;
        pango_font_description_free(probe);
        if (a + de > 0) {
            em = d.height * 100.0 / (a + de);
        }
    }
    d.desc = MakeDescription(d.family, em, d.weight, d.italic);
    const DescriptionMetrics metrics = MetricsOf(d.desc);
    d.metrics.tmAscent = static_cast<int>(std::lround(metrics.ascent));
    d.metrics.tmDescent = static_cast<int>(std::lround(metrics.descent));
    d.metrics.tmHeight = d.metrics.tmAscent + d.metrics.tmDescent;
    d.metrics.tmInternalLeading = std::max(0, d.metrics.tmHeight - static_cast<int>(std::lround(em)));
    d.metrics.tmAveCharWidth = static_cast<int>(std::lround(metrics.approximateCharWidth / static_cast<double>(PANGO_SCALE)));
}

Font Font::Point(std::wstring face, int tenths, bool bold)
{
    // MulDiv rounds half away from zero.
    const int pixels = static_cast<int>(std::lround(tenths * 96.0 / 720.0));
    return Font(std::move(face), -pixels, bold ? FW_BOLD : FW_NORMAL);
}

Font Font::Pixel(std::wstring face, int pixels, bool bold) { return Font(std::move(face), -std::abs(pixels), bold ? FW_BOLD : FW_NORMAL); }

const std::wstring& Font::Face() const { return m_data->face; }
int Font::Height() const { return m_data->height; }
int Font::Weight() const { return m_data->weight; }
bool Font::Italic() const { return m_data->italic; }
bool Font::Underline() const { return m_data->underline; }
int Font::Escapement() const { return m_data->escapement; }
std::string Font::Family() const { return m_data->family; }
const TextMetrics& Font::Metrics() const { return m_data->metrics; }
void* Font::PangoDescription() const { return m_data->desc; }

namespace {

// The logical width of one shaped line, in pixels.
int ShapedWidth(PangoFontDescription* desc, std::wstring_view text)
{
    PangoLayout* layout = pango_layout_new(MeasureContext());
    pango_layout_set_font_description(layout, desc);
    const std::string utf8 = platform::WideToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

// Characters whose glyphs only meet their neighbours by pair kerning, so that a line's width is
// the sum of its words, its spaces and the kerning where they meet: printable Latin-1 without
// the soft hyphen (drawn only at a line end).
bool IsPlainChar(wchar_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

}  // namespace

Size Font::Extent(std::wstring_view text) const
{
    Data& d = *m_data;
    if (text.empty()) {
        return {0, d.metrics.tmHeight};
    }
    const std::wstring key(text);
    auto found = d.widths.find(key);
    if (found != d.widths.end()) {
        return {found->second, d.metrics.tmHeight};
    }
    const int width = ShapedWidth(d.desc, text);
    if (d.widths.size() >= kWidthCacheLimit) {
        d.widths.clear();
    }
    d.widths.emplace(key, width);
    return {width, d.metrics.tmHeight};
}

Size Font::WordExtent(std::wstring_view text) const
{
    Data& d = *m_data;
    if (text.empty()) {
        return {0, d.metrics.tmHeight};
    }
    if (!std::all_of(text.begin(), text.end(), IsPlainChar)) {
        return Extent(text);
    }
    auto shapedWord = [&d](std::wstring_view word) {
        auto found = d.wordWidths.find(word);
        if (found != d.wordWidths.end()) {
            return found->second;
        }
        const int w = ShapedWidth(d.desc, word);
        if (d.wordWidths.size() >= kWordCacheLimit) {
            d.wordWidths.clear();
        }
        d.wordWidths.emplace(std::wstring(word), w);
        return w;
    };
    auto pairAdjust = [&d, &shapedWord](wchar_t a, wchar_t b) {
        const std::uint32_t key = (static_cast<std::uint32_t>(a) << 16) | static_cast<std::uint32_t>(b);
        auto found = d.pairAdjust.find(key);
        if (found != d.pairAdjust.end()) {
            return found->second;
        }
        const wchar_t both[2] = {a, b};
        const int adjust = ShapedWidth(d.desc, std::wstring_view(both, 2)) - shapedWord(std::wstring_view(&a, 1)) -
                           shapedWord(std::wstring_view(&b, 1));
        d.pairAdjust.emplace(key, adjust);
        return adjust;
    };
    // Numbers rarely repeat (row numbers, values), but their digits do: a run of digits is summed
    // digit by digit like words are.
    auto wordWidth = [&shapedWord, &pairAdjust](std::wstring_view word) {
        const bool digits = word.size() > 1 && std::all_of(word.begin(), word.end(), [](wchar_t c) {
                                return c >= L'0' && c <= L'9';
                            });
        if (!digits) {
            return shapedWord(word);
        }
        int w = shapedWord(word.substr(0, 1));
        for (std::size_t i = 1; i < word.size(); ++i) {
            w += shapedWord(word.substr(i, 1)) + pairAdjust(word[i - 1], word[i]);
        }
        return w;
    };
    // Words (runs without a space) and single spaces, each measured once.
    int width = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start + 1;
        if (text[start] != L' ') {
            while (end < text.size() && text[end] != L' ') {
                ++end;
            }
        }
        width += wordWidth(text.substr(start, end - start));
        if (start > 0) {
            width += pairAdjust(text[start - 1], text[start]);
        }
        start = end;
    }
    return {width, d.metrics.tmHeight};
}

}  // namespace gui
