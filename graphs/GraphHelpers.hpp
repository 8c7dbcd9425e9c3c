#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Picture.hpp"

#include <memory>
#include <string>
#include <vector>

// Small pieces several graph kinds share: a held picture and a list of them (animation frames),
// a caption-value-unit text line, the elapsed-time caption of a recording, and a depth-first walk
// over child windows. (The holder of one system handle is utils' ScopedHandle.)
// User-interface thread only.
namespace k6120 {

// One picture file, drawn stretched. Only the picture formats of the widget layer load; a
// Windows drawing (".emf") does not, and then nothing is drawn.
class EnhMetafile {
public:
    // Drops a held picture, then loads the file; true when it loaded.
    bool Load(const std::wstring& fileName);
    // Stretched into the rectangle; 0 (nothing drawn) without a picture, else 1.
    int Play(gui::Dc& dc, const gui::Rect& rect) const;
    void Delete() { m_picture.Clear(); }
    bool IsLoaded() const { return !m_picture.IsEmpty(); }

private:
    widgets::Picture m_picture;
};

class MetafileList {
public:
    // Appends the picture only when it loaded.
    void Add(const std::wstring& fileName);
    void Clear() { m_pictures.clear(); }
    // The picture at the index, the first one for an index not below the count; nothing when empty.
    void Play(gui::Dc& dc, const gui::Rect& rect, int index) const;
    int Count() const { return static_cast<int>(m_pictures.size()); }

private:
    std::vector<std::unique_ptr<EnhMetafile>> m_pictures;
};

// "caption value unit" on one base line: the value ends at a fixed x (caption width plus the
// larger of the value's width and the minimum width), so that the unit does not jump as the value
// changes. Both fonts are the GUI normal font until set.
class ValueLabel {
public:
    ValueLabel();

    void SetCaption(const std::wstring& text);
    void SetUnit(const std::wstring& text) { m_unit = text; }
    // The width of a sample text ("999") in the value font.
    void SetMinimumValueWidth(const std::wstring& sample);
    void SetFonts(const gui::Font& captionFont, const gui::Font& valueFont);
    // Draws at (x, y) = left end of the base line; answers the x where the value ends.
    int Draw(gui::Dc& dc, int x, int y, const std::wstring& value) const;

    int CaptionWidth() const { return m_captionWidth; }
    int MinimumValueWidth() const { return m_minValueWidth; }

private:
    std::wstring m_caption;
    std::wstring m_unit;
    int m_captionWidth = 0;
    int m_minValueWidth = 0;
    gui::Font m_captionFont;
    gui::Font m_valueFont;
};

// The header caption of a recording: " T:60s" when idle, " T: 5s/60s" while recording (the second
// right-aligned in as many places as the length has whole-second digits).
class RecordTimeCaption {
public:
    // Record length in seconds, written with `digits` significant digits; 0 or less empties
    // every text.
    void SetTotal(double seconds, int digits = 4);
    // The caption back to the idle one (on every graph refresh).
    void Reset();
    // A new second: true when the caption changed (the header must be drawn again).
    bool Update(int second);
    const std::wstring& Caption() const { return m_caption; }
    const std::wstring& TotalCaption() const { return m_totalCaption; }

private:
    std::wstring m_totalText;
    std::wstring m_totalCaption;
    int m_fieldWidth = 0;
    std::wstring m_caption;
    int m_lastSecond = -1;
};

// Every descendant of a window depth-first, a child before its own children, then none. Each
// level owns the iterator over its current window's children; destroying an iterator destroys
// that chain from the outside in, the innermost last, without recursing.
class ChildWindowIterator {
public:
    explicit ChildWindowIterator(const gui::Window* window) : m_window(window) {}
    ~ChildWindowIterator();
    ChildWindowIterator(const ChildWindowIterator&) = delete;
    ChildWindowIterator& operator=(const ChildWindowIterator&) = delete;
    gui::Window* Next();

private:
    const gui::Window* m_window;
    bool m_first = true;
    gui::Window* m_current = nullptr;
    std::unique_ptr<ChildWindowIterator> m_nested;
};

}  // namespace k6120
