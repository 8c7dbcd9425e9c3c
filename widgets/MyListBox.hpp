#pragma once

#include "widgets/MyCellBox.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The one-column list of menus, choice lists and settings rows, built on the cell grid: its rows
// are cells, and the list sizes and places itself inside bounds given by its owner (it opens below
// or above an anchor, and takes the whole height in the new interface style). User-interface
// thread.
namespace widgets {

// What all rows of one list share; each row keeps a pointer to its list's record.
struct ListLayout {
    // Both 0 in the old interface style.
    int labelColumnWidth = 0;
    int valueColumnWidth = 0;
    // The width available to rows.
    int listWidth = 0;
    const gui::Font* labelFont = nullptr;
    const gui::Font* valueFont = nullptr;
    const gui::Font* smallFont = nullptr;
    const gui::Font* emphasisFont = nullptr;
    // 0, 1 or 2: which of the cell colour sets the rows use.
    int colourScheme = 0;
    // 0: every row measures itself.
    int fixedRowWidth = 0;
};

// One row: a mark, a label (with suffix) in the label column, a value with a unit under it in the
// value column, and a small note in the bottom-right corner. A caption row (kind 1) shows only its
// label, centred. Measures itself when made, from the layout's fonts, width and style.
class MyListBoxCell : public MyCell {
public:
    static constexpr int KIND_CAPTION = 1;

    MyListBoxCell(ListLayout* layout, std::wstring label, std::wstring value, int id, std::intptr_t userValue,
                  std::span<const std::uint8_t> keyBytes, int keyLength, std::wstring mark, std::wstring unit,
                  int kind, bool enabled, std::wstring note, std::wstring suffix, std::pair<int, int> userPair);

    void Draw(gui::Dc& dc, int left, int top, int right, int bottom, bool selected) override;
    // The label without its suffix.
    const std::wstring& GetText() const override { return m_label; }

    const std::wstring& Label() const { return m_label; }
    const std::wstring& DisplayLabel() const { return m_displayLabel; }
    const std::wstring& ValueText() const { return m_value; }
    const std::wstring& Unit() const { return m_unit; }
    const std::wstring& Note() const { return m_note; }
    void SetNote(std::wstring note) { m_note = std::move(note); }
    const std::wstring& Mark() const { return m_mark; }
    int Kind() const { return m_kind; }
    std::intptr_t UserValue() const { return m_userValue; }
    std::pair<int, int> UserPair() const { return m_userPair; }
    // The row's own copy of the caller's key bytes; the length is as the caller stated it.
    const std::vector<std::uint8_t>& KeyBytes() const { return m_keyBytes; }
    int KeyLength() const { return m_keyLength; }
    int LabelWidthNeeded() const { return m_labelWidthNeeded; }
    int ValueWidthNeeded() const { return m_valueWidthNeeded; }
    bool IsMultiLine() const { return m_multiLine; }

private:
    void Measure();

    ListLayout* m_layout;
    std::wstring m_mark;
    std::wstring m_label;
    std::wstring m_value;
    std::wstring m_unit;
    std::wstring m_note;
    std::wstring m_suffix;
    std::vector<std::uint8_t> m_keyBytes;
    int m_keyLength = 0;
    std::intptr_t m_userValue = 0;
    int m_kind = 0;
    std::pair<int, int> m_userPair{0, 0};
    int m_labelWidthNeeded = 0;
    int m_valueWidthNeeded = 0;
    bool m_multiLine = false;
    std::wstring m_displayLabel;
    // The display label broken to the label column, as drawn.
    std::wstring m_wrappedLabel;
    int m_wrappedHeight = 0;
};

// The one-column list: rows placed inside bounds given by its owner.
class MyListBox : public MyCellBox {
public:
    MyListBox();

    // Creates the list at the rectangle under the parent (bordered in the old style), with its owner
    // and the rectangle as placement bounds.
    bool Create(const gui::Rect& rect, gui::Window* parent, gui::Window* owner, gui::UINT id);
    // Creates the list hidden at (left, top, right, bottom) inside the area the list keeps to when it
    // resizes (bordered in the old style, on top of its siblings); returns the width available to
    // rows (areaRight - areaLeft), 0 when the window could not be made.
    int Create(int areaLeft, int areaRight, int areaTop, int areaBottom, int left, int right, int top, int bottom,
               gui::Window* parent, gui::Window* owner, gui::UINT controlId);

    void AddRow(const std::wstring& label, const std::wstring& value, int id = 0, std::intptr_t userValue = 0,
                std::span<const std::uint8_t> keyBytes = {}, int keyLength = 0, const std::wstring& mark = {},
                const std::wstring& unit = {}, int kind = 0, bool enabled = true, const std::wstring& note = {},
                const std::wstring& suffix = {}, std::pair<int, int> userPair = {0, 0});
    // A row with only a label.
    void AddTextRow(const std::wstring& text, int rowId = 0, bool enabled = true);
    void AddMenuRow(const std::wstring& label, int id, const std::wstring& mark = {}, const std::wstring& unit = {},
                    const std::wstring& note = {}, const std::wstring& suffix = {});
    // For select lists: sets the list's row flag first.
    void AddRowFlagged(const std::wstring& label, std::pair<int, int> userPair, int id, const std::wstring& mark = {},
                       const std::wstring& unit = {}, const std::wstring& note = {},
                       const std::wstring& suffix = {});
    // One row per string; sortFirst sorts the caller's vector in place first.
    void AddTextRows(std::vector<std::wstring>& strings, bool sortFirst);
    void SelectFirstEnabled();

    // Read when rows are measured: set them before adding rows. No emphasis font: the label font.
    void SetFonts(const gui::Font& labelFont, const gui::Font* emphasisFont = nullptr);
    void SetFixedRowWidth(int width) { m_layout.fixedRowWidth = width; }
    // The first row with exactly this label gets the note; nothing when no row has it.
    void SetNoteByLabel(const std::wstring& label, const std::wstring& note);
    const ListLayout& Layout() const { return FlushLayout(), m_layout; }
    const MyListBoxCell* GetRow(int index) const;

    // Row accessors; outside the rows (or no selection): empty, 0, no bytes, (0, 0).
    std::wstring GetRowValueText(int index) const;
    std::wstring GetSelectedValueText() const { return GetRowValueText(GetSelectedIndex()); }
    std::intptr_t GetRowUserValue(int index) const;
    std::intptr_t GetSelectedUserValue() const { return GetRowUserValue(GetSelectedIndex()); }
    int GetRowKeyLength(int index) const;
    int GetSelectedKeyLength() const { return GetRowKeyLength(GetSelectedIndex()); }
    // Null when the row has no bytes.
    const std::vector<std::uint8_t>* GetRowKey(int index) const;
    const std::vector<std::uint8_t>* GetSelectedRowKey() const { return GetRowKey(GetSelectedIndex()); }
    std::pair<int, int> GetRowUserPair(int index) const;
    std::pair<int, int> GetSelectedUserPair() const { return GetRowUserPair(GetSelectedIndex()); }
    // Copies the selected row's key bytes when it has some and they fit; else the buffer stays as
    // it was. Returns whether it copied.
    bool CopySelectedRowKey(std::uint8_t* buffer, std::size_t size) const;

    void SetBounds(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft, int rightAnchor,
                   int preferredTop, int bottomAnchor);
    void SetBoundsAndLayout(int minLeft, int maxRight, int minTop, int maxBottom, int preferredLeft,
                            int rightAnchor, int preferredTop, int bottomAnchor);
    // Sizes and places the window inside the bounds.
    void UpdateLayout(bool keepHeight);
    gui::Rect GetFreeArea() const;
    // New style: two column widths from the widest texts, each at least a quarter of the width.
    virtual void UpdateColumns();
    void OnLayout() override { UpdateColumns(); }

    // The rectangle UpdateLayout chooses, without a window (pure placement rule).
    struct Bounds {
        int minLeft = 0, maxRight = 0, minTop = 0, maxBottom = 0;
        int preferredLeft = 0, rightAnchor = 0, preferredTop = 0, bottomAnchor = 0;
    };
    static gui::Rect Place(Bounds& bounds, int width, int height, bool newStyle, bool keepHeight);
    const Bounds& GetBounds() const { return m_bounds; }

protected:
    // The select list's flag; the plain list ignores it.
    virtual void SetRowFlag() {}

private:
    // Refreshed from the box before each row is made.
    void RefreshLayout();

    Bounds m_bounds;
    ListLayout m_layout;
    // What the column pass has seen so far (new style).
    int m_columnsSeen = 0;
    int m_widestLabel = 0;
    int m_widestValue = 0;
    int m_appliedRowWidth = -1;
};

}  // namespace widgets
