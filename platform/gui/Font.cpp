#include "platform/gui/Dc.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/WideText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <pango/pangocairo.h>
#include <set>
#include <unordered_map>
#include <vector>

namespace gui {

namespace {

// Width cache bound per font: fitting tries many texts, but labels repeat.
constexpr std::size_t kWidthCacheLimit = 4096;
// Word cache bound per font: words repeat far more than whole texts.
constexpr std::size_t kWordCacheLimit = 16384;
// Bound of the characters-in-context cache per font (digits and spaces between their neighbours).
constexpr std::size_t kCharCacheLimit = 16384;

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
    // For widths summed from words (pango units): the advance of a word's glyphs keyed by the word
    // behind a mark of whether a space stands before and after it, and the advance of one
    // character keyed by the character and its two neighbours.
    std::unordered_map<std::wstring, int, TextHash, std::equal_to<>> wordWidths;
    std::unordered_map<std::uint64_t, int> charWidths;
    std::wstring wordKey;
    // Whether the face drawn for the font has each plain character (1) or not (-1), known on first
    // use; a missing one comes from another face, chosen by what stands around it.
    std::array<std::int8_t, 256> hasChar{};
    PangoFont* drawnFace = nullptr;

    ~Data()
    {
        if (drawnFace) {
            g_object_unref(drawnFace);
        }
        if (desc) {
            pango_font_description_free(desc);
        }
    }

    bool HasChar(wchar_t c)
    {
        std::int8_t& known = hasChar[static_cast<std::size_t>(c) & 0xFF];
        if (known == 0) {
            if (drawnFace == nullptr) {
                drawnFace = pango_context_load_font(MeasureContext(), desc);
            }
            known = drawnFace != nullptr && pango_font_has_char(drawnFace, static_cast<gunichar>(c)) ? 1 : -1;
        }
        return known > 0;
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

// The advance of each character of one shaped line, in pango units: each glyph's (rounded) width
// goes to the character its cluster starts at, so the advances add up to the line's logical width.
// The script of the line decides the font's positioning rules (kerning for Latin text differs from
// that for digits and signs alone in some faces); a Latin line is shaped behind a Latin letter of
// another size, which pango shapes apart, so it takes the line's script without touching its
// glyphs.
void ShapedAdvances(PangoFontDescription* desc, std::wstring_view text, bool latin, std::vector<int>& advances)
{
    constexpr std::uint32_t NO_CHAR = 0xFFFFFFFF;
    std::string utf8 = latin ? "x" : "";
    utf8 += platform::WideToUtf8(text);
    // The character at each byte of the UTF-8 text.
    std::vector<std::uint32_t> charAt;
    charAt.reserve(utf8.size());
    if (latin) {
        charAt.push_back(NO_CHAR);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        charAt.insert(charAt.end(), bytes, static_cast<std::uint32_t>(i));
    }
    advances.assign(text.size(), 0);
    PangoLayout* layout = pango_layout_new(MeasureContext());
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (latin) {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoAttribute* scale = pango_attr_scale_new(1.5);
        scale->start_index = 0;
        scale->end_index = 1;
        pango_attr_list_insert(attributes, scale);
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (run == nullptr) {
            continue;
        }
        const PangoGlyphString* glyphs = run->glyphs;
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
            const auto byte = static_cast<std::size_t>(run->item->offset + glyphs->log_clusters[g]);
            if (byte < charAt.size() && charAt[byte] != NO_CHAR) {
                advances[charAt[byte]] += glyphs->glyphs[g].geometry.width;
            }
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
}

// Characters whose glyphs meet their neighbours only by pair positioning, so that a line's width is
// the sum of its words and spaces, each measured between the neighbours it has: printable Latin-1
// without the soft hyphen (drawn only at a line end).
bool IsPlainChar(wchar_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A line of plain characters is Latin text when it holds a Latin letter (pango gives the signs,
// digits and spaces around it the same script); else it is of the common script throughout.
bool IsLatinLetter(wchar_t c) { return g_unichar_get_script(static_cast<gunichar>(c)) == G_UNICODE_SCRIPT_LATIN; }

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
    if (!std::all_of(text.begin(), text.end(), [&d](wchar_t c) { return IsPlainChar(c) && d.HasChar(c); })) {
        return Extent(text);
    }
    // Pango rounds every glyph's advance after positioning, and a kerning pair may move both of
    // its glyphs (Liberation 2's "11" takes half a pixel from each one): a glyph's width depends on
    // both its neighbours, so a piece is measured between the neighbours it has in the text (a
    // width of its own plus a correction per pair comes out a pixel off now and then).
    std::vector<int> advances;
    const bool latin = std::any_of(text.begin(), text.end(), IsLatinLetter);
    // A word is a run without a space, so its neighbours are a space or the end of the text.
    auto wordAdvance = [&d, &advances, latin](std::wstring_view word, bool spaceBefore, bool spaceAfter) {
        d.wordKey.assign(1, static_cast<wchar_t>((spaceBefore ? 1 : 0) | (spaceAfter ? 2 : 0) | (latin ? 4 : 0)));
        d.wordKey.append(word);
        if (const auto found = d.wordWidths.find(d.wordKey); found != d.wordWidths.end()) {
            return found->second;
        }
        std::wstring shaped;
        shaped.reserve(word.size() + 2);
        if (spaceBefore) {
            shaped += L' ';
        }
        shaped += word;
        if (spaceAfter) {
            shaped += L' ';
        }
        ShapedAdvances(d.desc, shaped, latin, advances);
        const auto first = advances.begin() + (spaceBefore ? 1 : 0);
        const int w = std::accumulate(first, first + static_cast<std::ptrdiff_t>(word.size()), 0);
        if (d.wordWidths.size() >= kWordCacheLimit) {
            d.wordWidths.clear();
        }
        d.wordWidths.emplace(d.wordKey, w);
        return w;
    };
    // One character between its neighbours (0: none): spaces, and the digits of numbers, which
    // rarely repeat (row numbers, values) while their digits do.
    auto charAdvance = [&d, &advances, latin](wchar_t before, wchar_t c, wchar_t after) {
        const std::uint64_t key = (static_cast<std::uint64_t>(latin) << 48) | (static_cast<std::uint64_t>(before) << 32) |
                                  (static_cast<std::uint64_t>(c) << 16) | static_cast<std::uint64_t>(after);
        if (const auto found = d.charWidths.find(key); found != d.charWidths.end()) {
            return found->second;
        }
        const wchar_t piece[3] = {before, c, after};
        const std::size_t from = before != 0 ? 0 : 1;
        const std::size_t to = after != 0 ? 3 : 2;
        ShapedAdvances(d.desc, std::wstring_view(piece + from, to - from), latin, advances);
        const int w = advances[1 - from];
        if (d.charWidths.size() >= kCharCacheLimit) {
            d.charWidths.clear();
        }
        d.charWidths.emplace(key, w);
        return w;
    };
    auto at = [text](std::size_t i) { return i < text.size() ? text[i] : L'\0'; };
    int units = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const wchar_t before = start > 0 ? text[start - 1] : L'\0';
        if (text[start] == L' ') {
            units += charAdvance(before, L' ', at(start + 1));
            ++start;
            continue;
        }
        std::size_t end = start + 1;
        while (end < text.size() && text[end] != L' ') {
            ++end;
        }
        const std::wstring_view word = text.substr(start, end - start);
        if (word.size() > 1 && std::all_of(word.begin(), word.end(), IsDigit)) {
            for (std::size_t i = start; i < end; ++i) {
                units += charAdvance(i > 0 ? text[i - 1] : L'\0', text[i], at(i + 1));
            }
        } else {
            units += wordAdvance(word, start > 0, end < text.size());
        }
        start = end;
    }
    // As the layout's pixel extents give the logical width: rounded out to whole pixels.
    return {PANGO_PIXELS_CEIL(units), d.metrics.tmHeight};
}

}  // namespace gui
