#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/GuiTypes.hpp"
#include "platform/gui/Ui.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Windows of the user interface: a tree under the one top-level window, in Z order (the first
// child is the top one), with focus, capture, invalidation and painting into the shared screen
// surface, timers by id and messages. C++ code owns every window object (member, unique_ptr,
// stack); Create makes it live, DestroyWindow or the destructor ends it. UI thread only; other
// threads post to handle().
namespace gui {

class Window;

// The context of one WM_PAINT: clipped to the update area and the window's visible region.
class PaintDc : public Dc {
public:
    PaintDc(Window& window, Point origin, std::vector<Rect> clip, Rect paintRect);
    // The area to repaint, client coordinates.
    const Rect& PaintRect() const { return m_paintRect; }

private:
    Rect m_paintRect;
};

// Drawing outside WM_PAINT; what it drew is shown when it ends.
class ClientDc : public Dc {
public:
    ClientDc(Point origin, std::vector<Rect> clip);
    ~ClientDc() override;

private:
    Rect m_box;
};

// A context for measuring (and drawing on a scratch bitmap).
std::unique_ptr<Dc> ScreenDc();

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // rect in the parent's client coordinates; false when there is no loop, the parent is not
    // live or OnCreate refused.
    bool Create(Window* parent, const Rect& rect, std::uint32_t style, UINT id = 0, std::wstring text = {});
    // WM_DESTROY parent first, WM_NCDESTROY children first; false when not live.
    bool DestroyWindow();
    bool IsLive() const { return m_handle != 0; }
    Handle handle() const { return m_handle; }
    static Window* FromHandle(Handle handle);

    Window* Parent() const { return m_parent; }
    Window* FirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    Window* NextSibling() const;
    const std::vector<Window*>& Children() const { return m_children; }
    Window* ChildById(UINT id) const;
    // The next (or previous) visible, enabled child of this window with WS_TABSTOP after from.
    Window* NextTabItem(Window* from, bool previous = false) const;
    virtual std::wstring ClassName() const { return L"Window"; }
    UINT Id() const { return m_id; }

    Rect ClientRect() const { return {0, 0, m_rect.Width(), m_rect.Height()}; }
    // The window's rectangle in screen pixels.
    virtual Rect WindowRect() const;
    // The rectangle in the parent's client coordinates.
    Rect NormalRect() const { return m_rect; }
    void Move(const Rect& rect, bool repaint = true);
    bool SetPos(ZPos z, const Rect& rect, UINT flags);
    void BringToTop();
    Point ClientToScreen(Point p) const;
    Rect ClientToScreen(const Rect& r) const;
    Point ScreenToClient(Point p) const;

    void Show(bool show);
    // Own visibility flag and every ancestor's.
    bool IsVisible() const;
    // Returns whether the window was disabled before.
    bool Enable(bool enable);
    bool IsEnabled() const { return (m_style & WS_DISABLED) == 0; }
    std::uint32_t Style() const { return m_style; }
    void ModifyStyle(std::uint32_t remove, std::uint32_t add);
    void SetText(std::wstring text);
    const std::wstring& Text() const { return m_text; }
    void SetFont(const Font& font, bool redraw = true);
    const Font& GetFont() const { return m_font; }

    bool SetFocus();
    static Window* GetFocus();
    bool HasFocus() const { return m_handle != 0 && GetFocus() == this; }
    void SetCapture();
    static void ReleaseCapture();
    static Window* GetCapture();

    void Invalidate(bool erase = true);
    void InvalidateRect(const Rect& rect, bool erase = true);
    void Validate();
    // Paints the pending update now.
    void Update();
    // Client coordinates; empty when nothing is pending.
    Rect UpdateRect() const { return m_update; }
    // Part of the window waits to be painted.
    bool IsUpdatePending() const { return !m_update.IsEmpty(); }
    bool EraseNeeded() const { return m_erase; }
    std::unique_ptr<ClientDc> GetDc();

    UINT SetTimer(UINT id, UINT ms);
    bool KillTimer(UINT id);
    bool Post(UINT id, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT Send(UINT id, WPARAM wParam = 0, LPARAM lParam = 0);

    LRESULT RunModalLoop();
    void EndModalLoop(LRESULT result);
    bool InModalLoop() const;

    // Key and mouse messages pass here from the target up to the top window first; true consumes.
    virtual bool PreTranslateMessage(Msg& msg);
    virtual LRESULT WindowProc(const Msg& msg);
    LRESULT DefWindowProc(const Msg& msg);

    // The screen-surface rectangle of the client area and the region this window may paint
    // (surface pixels), for the loop and the contexts.
    Rect SurfaceRect() const;
    std::vector<Rect> VisibleRegion() const;
    // Background used by the default erase; none leaves the pixels alone.
    void SetBackground(std::optional<COLORREF> colour) { m_background = colour; }
    // Runs WM_PAINT handling for the loop: erase, validate, OnPaint.
    void PaintNowFromLoop();

protected:
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnNcDestroy() {}
    virtual void OnPaint(PaintDc& dc) { (void)dc; }
    virtual bool OnEraseBkgnd(Dc& dc);
    virtual void OnSize(int cx, int cy) { (void)cx, (void)cy; }
    virtual void OnMove(int x, int y) { (void)x, (void)y; }
    virtual void OnWindowPosChanged() {}
    virtual void OnShowWindow(bool show) { (void)show; }
    virtual void OnTimer(UINT id) { (void)id; }
    virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags) { (void)vk, (void)repeat, (void)flags; }
    virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags) { (void)vk, (void)repeat, (void)flags; }
    virtual void OnSysKeyDown(UINT vk, UINT repeat, UINT flags) { OnKeyDown(vk, repeat, flags); }
    virtual void OnSysKeyUp(UINT vk, UINT repeat, UINT flags) { OnKeyUp(vk, repeat, flags); }
    virtual void OnChar(UINT ch, UINT repeat, UINT flags) { (void)ch, (void)repeat, (void)flags; }
    virtual void OnSetFocus(Window* old) { (void)old; }
    virtual void OnKillFocus(Window* next) { (void)next; }
    virtual void OnEnable(bool enabled) { (void)enabled; }
    virtual void OnLButtonDown(Point p) { (void)p; }
    virtual void OnLButtonUp(Point p) { (void)p; }
    virtual void OnLButtonDblClk(Point p) { OnLButtonDown(p); }
    virtual void OnMouseMove(Point p) { (void)p; }
    // False passes the wheel on to the parent.
    virtual bool OnMouseWheel(int delta, Point screen) { (void)delta, (void)screen; return false; }
    virtual void OnCaptureChanged() {}
    virtual void OnClose();

private:
    friend class Ui;
    void InvalidateSubtree(const Rect& surfaceRect, bool erase, bool allChildren = false);
    void Destroy1();
    void DestroyNc();
    void InvalidateParentArea();

    Handle m_handle = 0;
    Window* m_parent = nullptr;
    std::vector<Window*> m_children;
    Rect m_rect;
    std::uint32_t m_style = 0;
    UINT m_id = 0;
    std::wstring m_text;
    Font m_font;
    Rect m_update;
    bool m_erase = false;
    std::optional<COLORREF> m_background;
};

// The one top-level window on the backend.
class TopWindow : public Window {
public:
    // client in screen pixels.
    bool CreateTop(const Rect& client, std::uint32_t style, std::wstring title, bool framed = true);
    Rect WindowRect() const override;
    // Returns the old state; while off, the window manager's close (WM_SYSCOMMAND with SC_CLOSE)
    // does not become WM_CLOSE.
    bool EnableCloseCommand(bool enable);
    bool CloseCommandEnabled() const { return m_closeEnabled; }
    // Moves and sizes the client area on the screen.
    void MoveTop(const Rect& client);
    // WM_SYSCOMMAND with SC_CLOSE sends WM_CLOSE while the close command is on.
    LRESULT WindowProc(const Msg& msg) override;

private:
    bool m_closeEnabled = true;
};

}  // namespace gui
