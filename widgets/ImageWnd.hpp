#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "platform/gui/Bitmap.hpp"

#include <string>

// A window that shows one picture file fitted into its area, with an optional caption line above
// it, or the reason why the file could not be shown. A horizontal swipe pages through a series of
// pictures that the owner supplies as a gallery (not owned). User-interface thread.
namespace widgets {

class ImageWnd : public k6120::CWndDoubleBuffer {
public:
    // The series of pictures the view pages through.
    class IGalery {
    public:
        virtual ~IGalery() = default;
        virtual void Previous() = 0;
        virtual void Next() = 0;
    };

    // A swipe must move further than this (pixels) to page.
    static constexpr int SWIPE_DISTANCE = 10;

    ImageWnd();
    ~ImageWnd() override;

    // Loads the file; one that does not load shows an error text instead.
    void SetImage(const std::wstring& path, const std::wstring& caption);
    // The file name as caption.
    void SetImageFile(const std::wstring& path);
    // When not empty, the window moves itself to the loaded picture's fitted rectangle inside it.
    void SetPlacementRect(const gui::Rect& rect);
    void SetBackground(const gui::Brush& brush) { m_background = brush; }
    void SetTextColor(gui::COLORREF colour) { m_textColour = colour; }
    void SetGalery(IGalery* galery) { m_galery = galery; }
    // Bottom-right placement instead of centred; small pictures enlarged to fit (default on).
    void SetAlignment(bool corner) { m_corner = corner; }
    void SetEnlarge(bool enlarge) { m_enlarge = enlarge; }

    const std::wstring& GetPath() const { return m_path; }
    const std::wstring& GetCaption() const { return m_caption; }
    const std::wstring& GetErrorText() const { return m_errorText; }
    bool HasPicture() const { return !m_picture.IsNull(); }
    // Below the caption line (as last drawn).
    const gui::Rect& PictureArea() const { return m_pictureArea; }
    // Where the picture goes in the picture area; empty without a picture.
    gui::Rect PictureRect() const;

    void Draw(gui::Dc& dc) override;
    virtual void DrawError(gui::Dc& dc);
    virtual void DrawCaption(gui::Dc& dc);
    virtual void DrawPicture(gui::Dc& dc);

protected:
    void OnPaint(gui::PaintDc& dc) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonDblClk(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;

private:
    void MoveToPlacement();

    bool m_corner = false;
    bool m_enlarge = true;
    std::wstring m_path;
    std::wstring m_caption;
    std::wstring m_errorText;
    gui::Font m_font;
    gui::Brush m_background;
    gui::COLORREF m_textColour = 0;
    gui::Bitmap m_picture;
    gui::Rect m_placement;
    gui::Rect m_pictureArea;
    gui::Point m_press;
    IGalery* m_galery = nullptr;
};

}  // namespace widgets
