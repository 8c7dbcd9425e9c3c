#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"
#include "projects/RoutePreviewData.hpp"
#include "utils/Table.hpp"

#include <memory>
#include <string>
#include <vector>

namespace widgets {
class MyListBox;
}
namespace k6120 {
class ProjectAnalyser;
}

// Text cells of the preview's tables: one line of text in a font and colour, and an empty cell as
// wide as a text and as high as a share of it (the gap between two measurements).
namespace Tools {

class TableStrCell : public TableCell {
public:
    TableStrCell(std::wstring text, const gui::Font& font, gui::UINT format, gui::COLORREF colour);
    utils::Size GetSize() const override { return m_size; }
    void Paint(gui::Dc& dc, const gui::Rect& rect) const;
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
    gui::Font m_font;
    gui::UINT m_format;
    gui::COLORREF m_colour;
    utils::Size m_size;
};

class TableSpaceCell : public TableCell {
public:
    // `percent` of the text's height.
    TableSpaceCell(const std::wstring& text, const gui::Font& font, int percent);
    utils::Size GetSize() const override { return m_size; }

private:
    utils::Size m_size;
};

}  // namespace Tools

// The compact table of the overall values under the selected tree item, beside the tree list of
// an open route or set: per measurement its name, its value with unit and the change against its
// L and R values, or the L and R values alone when it holds no reading. It follows the list's
// selection and placement; the fonts shrink step by step until both tables fit. The screen owns
// the window; the list outlives it or tells it when it goes. User-interface thread only.
class RoutePreviewWnd : public gui::Window {
public:
    static constexpr int FIRST_FONT_STEP = 6;
    // Pixels kept free at the left and right edges.
    static constexpr int MARGIN = 6;
    static const gui::COLORREF TEXT_COLOUR;
    static const gui::COLORREF GREY_COLOUR;
    static const gui::COLORREF RED_COLOUR;

    RoutePreviewWnd(widgets::MyListBox* list, k6120::ProjectAnalyser& project);
    ~RoutePreviewWnd() override;

    // The records of the selected row's item into both tables, the fonts shrunk until they fit.
    void Refill();
    // To the list's companion rectangle again.
    void Place();

    // The list the preview follows has gone: the preview hides with it.
    void OnListClosed();
    bool IsListGone() const { return m_list == nullptr; }

    int FontStep() const { return m_fontStep; }
    int Layouts() const { return m_layouts; }
    const Tools::Table& LeftTable() const { return m_left; }
    const Tools::Table& RightTable() const { return m_right; }
    // The texts of each row of both tables, in order (empty texts for empty cells), for checks.
    struct Row {
        std::vector<std::wstring> left;
        std::vector<std::wstring> right;
        int top = 0;
        int rightTop = 0;
    };
    std::vector<Row> Rows() const;
    // Where each table is drawn.
    gui::Rect LeftRect() const;
    gui::Rect RightRect() const;

    std::wstring ClassName() const override { return L"RoutePreviewWnd"; }

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    void MakeFonts();
    void Fill(const std::vector<k6120::PreviewEntry>& entries);
    // Appends one row to both tables: the cells of the left and of the right side.
    void AddRow(std::vector<std::shared_ptr<Tools::TableCell>> left, std::vector<std::shared_ptr<Tools::TableCell>> right);
    bool Fits() const;
    void PaintTable(gui::Dc& dc, const Tools::Table& table, const gui::Rect& rect) const;

    k6120::RoutePreviewData m_data;
    widgets::MyListBox* m_list = nullptr;
    Tools::Table m_left;
    Tools::Table m_right;
    int m_leftRows = 0;
    gui::Brush m_background;
    int m_fontStep = FIRST_FONT_STEP;
    int m_layouts = 0;
    gui::Font m_nameFont;
    gui::Font m_valueFont;
    std::shared_ptr<bool> m_alive;
};

// The change text of a value against its L and R values: "L+12.5%, R-3.1%".
std::wstring PreviewChangeText(double value, bool hasL, double l, bool hasR, double r);
