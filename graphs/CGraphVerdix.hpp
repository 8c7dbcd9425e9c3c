#pragma once

#include "analysis/VerdixResultView.hpp"
#include "graphs/CGraph.hpp"
#include "widgets/BmpCanvas.hpp"
#include "widgets/Display.hpp"

#include <array>
#include <string>

// The result of one Verdix machine-fault diagnosis: a pie of the four fault shares with its
// legend, six fault pictures with a level bar each (motor and bearing with the overall velocity
// and acceleration), and the ISO 20816 evaluation icon. No cursor, zoom or properties. The Verdix
// result window makes one unframed. User-interface thread.
namespace k6120 {

// The seven pictures of the result, loaded from the "verdix" folder of the program's pictures
// and painted in the graph's text colour on its background. A picture that does not load stays
// empty (its icon shows no picture); the failure is logged once per picture.
class VerdixPictureSet {
public:
    enum Picture { MOTOR, BEARING, ISO, UNBALANCE, LOOSENESS, MISALIGNMENT, OTHER, COUNT };

    // An empty folder means the "verdix" folder of the program's pictures.
    explicit VerdixPictureSet(std::wstring folder = {});
    // Another folder: the next SetColours loads from it.
    void SetFolder(std::wstring folder);
    // Loads at the first call and again whenever one of the colours changes.
    void SetColours(gui::COLORREF ink, gui::COLORREF background);
    const widgets::BmpCanvas* Get(Picture picture) const;
    gui::COLORREF Ink() const { return m_ink; }

private:
    std::wstring m_folder;
    std::array<widgets::BmpCanvas, COUNT> m_pictures;
    std::array<bool, COUNT> m_failureLogged{};
    bool m_loaded = false;
    gui::COLORREF m_ink = 0;
    gui::COLORREF m_background = 0;
};

class CGraphVerdix : public CGraph {
public:
    // The colours of the four shares: unbalance, misalignment, looseness, other.
    static constexpr std::array<gui::COLORREF, 4> SHARE_COLOURS = {
        gui::Rgb(241, 143, 78), gui::Rgb(97, 86, 157), gui::Rgb(149, 149, 149), gui::Rgb(234, 105, 160)};
    // Icons in the order of the view's levels.
    enum Icon { MOTOR, BEARING, UNBALANCE, MISALIGNMENT, LOOSENESS, OTHER, ICON_COUNT };

    CGraphVerdix();
    ~CGraphVerdix() override;

    bool HasProperties() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    bool HasData() override;
    bool DrawsOverMessage() override;

    // The height of the row of the motor, bearing and ISO icons (set by the window's owner).
    int classHeight = 72;

    SignalAnalysis::VerdixResultView result;
    std::array<widgets::DisplayIconBars, ICON_COUNT> icons;
    // The normal ISO icon and the one drawn while a status message is shown.
    std::array<widgets::DisplayIconIso, 2> isoIcons;
    widgets::DisplayPie pie;
    std::array<gui::Rect, 4> legendRects{};
    gui::Rect captionRect;
    VerdixPictureSet pictures;
    // What the last drawing showed (for the tests and the result window).
    std::array<double, 4> drawnShares{};
    bool drewSecondIso = false;
};

}  // namespace k6120
