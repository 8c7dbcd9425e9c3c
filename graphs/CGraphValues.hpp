#pragma once

#include "graphs/GraphPalette.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <string>
#include <vector>

// The value readout panel of the stethoscope and bump-test screens: a grid of readout cells, each
// a needle meter drawn over one shared dial picture, with an optional caption and the headphone
// delay warning. The screen that creates it feeds the readings. User-interface thread only.
namespace k6120 {

class CGraphValues : public CWndDoubleBuffer {
public:
    CGraphValues();

    // Replaces the cells by n new ones, cell i showing number i; none for n <= 0.
    void SetCellCount(int n);
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    // Cell i shows another number; an i beyond the count is ignored.
    void SetCellIndex(int i, int index);
    // Reading i to cell i for every cell below the count.
    void SetValues(const LevelMeterReading* readings, int count);
    void ResetValues();
    const LevelMeter& Cell(int i) const { return m_cells[static_cast<std::size_t>(i)]; }

    void SetCaption(std::wstring caption) { m_caption = std::move(caption); }
    void SetWarning(bool on) { m_warning = on; }
    // A line at the top in the error colour (a failure the run goes on with); empty: none.
    void SetNotice(std::wstring notice) { m_notice = std::move(notice); }
    const std::wstring& Notice() const { return m_notice; }
    // The dial picture; empty: the program's "stethoscope" pictures.
    void SetPictureFolder(std::wstring folder) { m_pictureFolder = std::move(folder); }
    const gui::Bitmap& SharedPicture() const { return m_picture; }

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

    // The grid of n cells: rows = round(sqrt(n)) and columns = ceil(n / rows); 0 x 0 for none.
    struct Grid {
        int rows = 0;
        int columns = 0;
    };
    static Grid GridOf(int n);

private:
    void LoadPicture();
    LevelMeterTexts Texts() const;

    std::wstring m_caption;
    std::wstring m_notice;
    std::vector<LevelMeter> m_cells;
    gui::Bitmap m_picture;
    std::wstring m_pictureFolder;
    bool m_warning = false;
};

// The plain panel of the test pages: a background with an optional frame on which the page draws
// its own content.
class CGraphPlain : public CWndDoubleBuffer {
public:
    static constexpr int FRAME_WIDTH = 3;

    void SetFramed(bool on) { m_framed = on; }
    bool IsFramed() const { return m_framed; }
    // Background and frame; the context for the caller to draw on.
    gui::MemoryDc& PaintBackground();
    gui::Rect GetInnerRect() const;
    // The whole window, without erasing.
    void Invalidate();

    void Layout(int width, int height) override { (void)width, (void)height; }

private:
    bool m_framed = true;
};

// Whether the headphone delay warning applies: only an instrument with a hardware input module
// delays the headphone signal.
bool HeadphoneDelayApplies();

}  // namespace k6120
