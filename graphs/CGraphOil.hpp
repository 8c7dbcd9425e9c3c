#pragma once

#include "graphs/GraphHelpers.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <array>
#include <string>

// The panel of the lubrication app's measurement window: on the left an oiler picture whose
// colour tells the lubrication state, on the right a staircase meter of 20 columns showing the
// level in percent. The lubrication window decides which picture set and frame are shown and
// feeds the level; the panel only draws. User-interface thread only.
namespace k6120 {

class CGraphOil : public CWndDoubleBuffer {
public:
    static constexpr int COLUMNS = 20;

    CGraphOil();

    // Fills the three picture lists from the folder (the program's "lubri" pictures when empty).
    // The drawings are named "oiler_*.emf"; a picture of the same base name in a format we read
    // stands for each, and one that does not load is left out of its list.
    void LoadPictures(const std::wstring& folder = {});
    int GreenCount() const { return m_green.Count(); }
    int YellowCount() const { return m_yellow.Count(); }
    int RedCount() const { return m_red.Count(); }

    void ShowGreen() { m_current = &m_green; }
    void ShowYellow() { m_current = &m_yellow; }
    void ShowRed() { m_current = &m_red; }
    void ClearPictures() { m_current = nullptr; }

    void SetLevel(double percent) { m_level = percent; }
    double Level() const { return m_level; }
    void SetSingleColour(bool on) { m_singleColour = on; }

    // Frame i of the current list into the picture rectangle.
    void DrawPicture(int frame);
    // The level meter alone.
    void DrawLevel();

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

    const gui::Rect& PictureRect() const { return m_pictureRect; }
    const gui::Rect& LevelRect() const { return m_levelRect; }

    // Lit columns of a level: none at or below 0, else round(level / 5) within 1..20.
    static int LitColumns(double level);
    // The filled rectangles of the 20 columns: a staircase rising from left to right, each column
    // a pixel narrower than its pitch (W / 20, one more for the first W mod 20 columns).
    static std::array<gui::Rect, COLUMNS> Columns(const gui::Rect& rect);

private:
    void DrawLevelMeter(gui::Dc& dc) const;
    void PlayCurrent(gui::Dc& dc, int frame) const;

    MetafileList m_green;
    MetafileList m_yellow;
    MetafileList m_red;
    const MetafileList* m_current = nullptr;
    gui::Rect m_pictureRect;
    gui::Rect m_levelRect;
    double m_level = 0.0;
    bool m_singleColour = false;
};

}  // namespace k6120
