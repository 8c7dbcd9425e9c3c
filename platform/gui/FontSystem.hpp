#pragma once

#include <functional>
#include <string>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _cairo_font_options cairo_font_options_t;

// The layer's shared text machinery (UI thread): one font map at 96 dpi, fixed font options and a
// measuring context; and the layer's log line hook (the program routes it to its log).
namespace gui {

PangoFontMap* FontMap();
const cairo_font_options_t* FontOptions();
PangoContext* MeasureContext();

using LogHook = std::function<void(const std::string& line)>;
LogHook& GuiLogHook();
void GuiLog(const std::string& line);

}  // namespace gui
