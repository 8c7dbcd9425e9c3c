/*
 * Keeps a tree of live windows, with each child list ordered topmost first, and turns messages
 * into virtual handler calls. Create registers a handle with Ui and links the window to its
 * parent; from then on Send and the loop reach the handlers through WindowProc. Invalidation
 * gathers one bounding box per window, and painting later clips that box to the visible region,
 * draws on the screen surface owned by Ui and marks the pixels dirty for presenting. Handlers may
 * destroy their own window, so code that sends a message keeps the handle in a local and asks
 * FromHandle before it goes on.
 */
#include "platform/gui/Window.hpp"

#include "platform/gui/FontSystem.hpp"

#include <algorithm>
#include <utility>

namespace gui {

namespace {

// Removes r from every rectangle of the list, splitting them into up to four parts.
void Subtract(std::vector<Rect>& list, const Rect& r)
{
    // Built apart from the input, because the loop still reads list while the parts are added.
    std::vector<Rect> out;
    for (const Rect& a : list) {
        const Rect i = Intersect(a, r);
        if (i.IsEmpty()) {
            out.push_back(a);
            continue;
        }
        // The parts never overlap: the strips above and below take the full width, the side parts
        // only the height of the cut. Cutting {20,30,50,60} from {0,0,100,100} leaves
        // {0,0,100,30}, {0,60,100,100}, {0,30,20,60} and {50,30,100,60}. If r covers a completely,
        // no test holds and a vanishes.
        if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
        if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
        if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
        if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
    }
    list = std::move(out);
}

// Puts x in the low and y in the high 16 bits, the layout WindowProc unpacks. {-1, 2} becomes
// 0x0002FFFF. Only values from -32768 to 32767 survive the round trip.
LPARAM PackPoint(Point p)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(p.x) & 0xffff) | ((static_cast<std::uint32_t>(p.y) & 0xffff) << 16));
}

// The casts to a signed 16-bit type restore negative coordinates: 0xFFFF comes back as -1, not
// 65535.
Point UnpackPoint(LPARAM l)
{
    return {static_cast<std::int16_t>(l & 0xffff), static_cast<std::int16_t>((l >> 16) & 0xffff)};
}

}  // namespace

// An empty clip becomes one zero rectangle, so the base class never receives an empty list.
// Without a Ui it gets a default Bitmap instead of the screen.
PaintDc::PaintDc(Window& window, Point origin, std::vector<Rect> clip, Rect paintRect)
    : Dc(Ui::Get() ? Ui::Get()->Screen() : Bitmap(), origin, clip.empty() ? std::vector<Rect>{Rect{0, 0, 0, 0}} : std::move(clip)),
      m_paintRect(paintRect)
{
    (void)window;
}

// The clip is copied to the base, not moved, because the body still walks it to build the bounding
// box that the destructor presents.
ClientDc::ClientDc(Point origin, std::vector<Rect> clip)
    : Dc(Ui::Get() ? Ui::Get()->Screen() : Bitmap(), origin, clip.empty() ? std::vector<Rect>{Rect{0, 0, 0, 0}} : clip)
{
    for (const Rect& r : clip) {
        m_box = Union(m_box, r);
    }
}

// Marks the bounding box of the whole clip as dirty, whatever was really drawn, and presents at
// once. A context made with an empty clip has an empty box and presents nothing.
ClientDc::~ClientDc()
{
    if (Ui* ui = Ui::Get(); ui && !m_box.IsEmpty()) {
        ui->AddDirty(m_box);
        ui->PresentDirty();
    }
}

std::unique_ptr<Dc> ScreenDc()
{
    // Created on the first call and then used for every context returned here, so nothing drawn on
    // it belongs to one caller.
    static Bitmap scratch = Bitmap::Create(64, 64);
    return std::make_unique<Dc>(scratch);
}

Window::Window() = default;

// By now the derived part is gone, so the messages sent from here reach only the handlers of
// Window itself. A derived class whose OnDestroy or OnNcDestroy must run has to call DestroyWindow
// earlier.
Window::~Window()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

// Also the test for whether a window outlived a message: it needs only the handle value, so it can
// be asked when the object itself may be gone.
Window* Window::FromHandle(Handle handle)
{
    Ui* ui = Ui::Get();
    return ui ? ui->Find(handle) : nullptr;
}

// Registers and links the window before WM_CREATE, so OnCreate can already use the handle, the
// parent and the rectangle and can create children.
bool Window::Create(Window* parent, const Rect& rect, std::uint32_t style, UINT id, std::wstring text)
{
    Ui* ui = Ui::Get();
    if (!ui || IsLive() || (parent && !parent->IsLive())) {
        GuiLog("Window::Create: no user-interface loop, already live, or the parent is not live");
        return false;
    }
    // From here on IsLive is true and Send delivers.
    m_handle = ui->Register(this);
    m_parent = parent;
    if (parent) {
        // A new child goes to the bottom of its siblings.
        parent->m_children.push_back(this);
    }
    m_rect = rect;
    m_style = style;
    m_id = id;
    m_text = std::move(text);
    if (parent) {
        // Taken over once: a later SetFont on the parent does not reach existing children.
        m_font = parent->m_font;
    }
    const Handle self = m_handle;
    // Only -1 refuses the window. The handler may have destroyed the window itself, so it is
    // looked up again before DestroyWindow is called.
    if (Send(WM_CREATE) == -1) {
        if (FromHandle(self)) {
            DestroyWindow();
        }
        return false;
    }
    if (!FromHandle(self)) {
        return false;
    }
    Send(WM_SIZE, 0, PackPoint({rect.Width(), rect.Height()}));
    Send(WM_MOVE, 0, PackPoint({rect.left, rect.top}));
    // The style already holds WS_VISIBLE, so Show(true) would return early; the message and the
    // first invalidation are therefore made here.
    if (FromHandle(self) && (m_style & WS_VISIBLE)) {
        Send(WM_SHOWWINDOW, 1);
        Invalidate(true);
    }
    return FromHandle(self) != nullptr;
}

// First pass of destruction: tells the subtree, parents first, while all handles and links still
// work. DestroyNc does the dismantling afterwards.
void Window::Destroy1()
{
    const Handle self = m_handle;
    Send(WM_DESTROY);
    if (!FromHandle(self)) {
        return;
    }
    // A copy: handlers may destroy siblings.
    const std::vector<Window*> children = m_children;
    for (Window* c : children) {
        if (c->IsLive()) {
            c->Destroy1();
        }
    }
}

// Second pass: finishes the children first, then unlinks and unregisters this window. The list is
// copied because each child removes itself from m_children.
void Window::DestroyNc()
{
    const std::vector<Window*> children = m_children;
    for (Window* c : children) {
        if (c->IsLive()) {
            c->DestroyNc();
        }
    }
    Ui* ui = Ui::Get();
    const Handle self = m_handle;
    ui->KillTimers(self);
    // A loop running for this handle must be told to end while the handle is still registered; 2
    // is also the result OnClose gives.
    if (ui->InModalLoop(self)) {
        ui->EndModalLoop(self, 2);
    }
    // Send does nothing once the handle is zero, so this last message has to go before Unregister
    // and the reset below.
    Send(WM_NCDESTROY);
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Live children have removed themselves above; those still listed, such as one added by a
    // handler meanwhile, must not keep a pointer to this window.
    for (Window* c : m_children) {
        c->m_parent = nullptr;
    }
    m_children.clear();
    m_parent = nullptr;
    ui->Unregister(self);
    m_handle = 0;
    m_update = {};
}

bool Window::DestroyWindow()
{
    Ui* ui = Ui::Get();
    if (!IsLive() || !ui) {
        return false;
    }
    // Must come before the passes: it needs the parent link, the rectangle and the visible state
    // that they take away.
    if (IsVisible()) {
        InvalidateParentArea();
    }
    // Focus and capture inside the closing subtree are let go first.
    for (Window* f = GetFocus(); f; f = f->m_parent) {
        if (f == this) {
            Window* old = GetFocus();
            // Cleared before the message, so a handler that asks GetFocus no longer finds the old
            // window.
            ui->SetFocusHandle(0);
            old->Send(WM_KILLFOCUS, 0);
            break;
        }
    }
    // Walks up from the capture owner, so a capture held by any descendant is released too.
    for (Window* c = GetCapture(); c; c = c->m_parent) {
        if (c == this) {
            ReleaseCapture();
            break;
        }
    }
    Destroy1();
    // A WM_DESTROY handler may have completed the destruction already.
    if (IsLive()) {
        DestroyNc();
    }
    return true;
}

// The next sibling is the one directly below in Z order; the lowest child and a window without a
// parent give null.
Window* Window::NextSibling() const
{
    if (!m_parent) {
        return nullptr;
    }
    const auto& s = m_parent->m_children;
    auto it = std::find(s.begin(), s.end(), this);
    return (it == s.end() || it + 1 == s.end()) ? nullptr : *(it + 1);
}

// Searches direct children only; with duplicate ids the topmost one wins.
Window* Window::ChildById(UINT id) const
{
    for (Window* c : m_children) {
        if (c->m_id == id) {
            return c;
        }
    }
    return nullptr;
}

// Tab order is Z order, topmost first, and wraps at both ends. If from is null, hidden, disabled
// or not a tab stop, the search starts at the first item, or at the last one when going back.
Window* Window::NextTabItem(Window* from, bool previous) const
{
    std::vector<Window*> items;
    for (Window* c : m_children) {
        if ((c->m_style & WS_TABSTOP) && (c->m_style & WS_VISIBLE) && c->IsEnabled()) {
            items.push_back(c);
        }
    }
    if (items.empty()) {
        return nullptr;
    }
    auto it = std::find(items.begin(), items.end(), from);
    if (it == items.end()) {
        return previous ? items.back() : items.front();
    }
    const std::size_t i = static_cast<std::size_t>(it - items.begin());
    // Adding the size first keeps the unsigned index from going below zero: with three items,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return previous ? items[(i + items.size() - 1) % items.size()] : items[(i + 1) % items.size()];
}

// Adds up the offsets of all ancestors except the top window, whose own position is on the screen
// and not on the surface. A child at (10,20) in a child at (5,5) of the top window starts at
// (15,25).
Rect Window::SurfaceRect() const
{
    if (!m_parent) {
        return {0, 0, m_rect.Width(), m_rect.Height()};
    }
    const Rect p = m_parent->SurfaceRect();
    return m_rect.Offset(p.left, p.top);
}

// The surface rectangle moved by the screen position of the top window.
Rect Window::WindowRect() const
{
    const Window* top = this;
    while (top->m_parent) {
        top = top->m_parent;
    }
    const Rect s = SurfaceRect();
    return s.Offset(top->m_rect.left, top->m_rect.top);
}

// Client and window rectangles share their origin here, so moving by the corner of WindowRect is
// enough.
Point Window::ClientToScreen(Point p) const
{
    const Rect w = WindowRect();
    return {p.x + w.left, p.y + w.top};
}

Rect Window::ClientToScreen(const Rect& r) const
{
    const Rect w = WindowRect();
    return r.Offset(w.left, w.top);
}

Point Window::ScreenToClient(Point p) const
{
    const Rect w = WindowRect();
    return {p.x - w.left, p.y - w.top};
}

bool Window::IsVisible() const
{
    for (const Window* w = this; w; w = w->m_parent) {
        if (!(w->m_style & WS_VISIBLE)) {
            return false;
        }
    }
    return IsLive();
}

// Starts with one box cut to all ancestors, then subtracts the windows lying above it. The result
// is a list of separate rectangles, empty when the window is hidden or fully covered.
std::vector<Rect> Window::VisibleRegion() const
{
    if (!IsVisible()) {
        return {};
    }
    Rect box = SurfaceRect();
    for (const Window* a = m_parent; a; a = a->m_parent) {
        box = Intersect(box, a->SurfaceRect());
    }
    std::vector<Rect> region;
    if (!box.IsEmpty()) {
        region.push_back(box);
    }
    // Higher siblings of this window and of each ancestor that clips its siblings.
    for (const Window* a = this; a && a->m_parent; a = a->m_parent) {
        // Without this style, the window or ancestor paints over its higher siblings, so they are
        // not cut out.
        if (!(a->m_style & WS_CLIPSIBLINGS)) {
            continue;
        }
        for (const Window* s : a->m_parent->m_children) {
            // The list runs from top to bottom, so the siblings before this entry are the ones
            // above it.
            if (s == a) {
                break;
            }
            if (s->m_style & WS_VISIBLE) {
                Subtract(region, s->SurfaceRect());
            }
        }
    }
    if (m_style & WS_CLIPCHILDREN) {
        for (const Window* c : m_children) {
            if (c->m_style & WS_VISIBLE) {
                Subtract(region, c->SurfaceRect());
            }
        }
    }
    return region;
}

// Uses the current m_rect, so callers run it before they change the rectangle or drop the parent
// link.
void Window::InvalidateParentArea()
{
    // What this window covered shows its parent and lower siblings again.
    if (m_parent && m_parent->IsVisible()) {
        const Rect p = m_parent->SurfaceRect();
        m_parent->InvalidateSubtree(m_rect.Offset(p.left, p.top), true, true);
    }
}

void Window::Move(const Rect& rect, bool repaint)
{
    if (!IsLive()) {
        return;
    }
    const Rect old = m_rect;
    if (old == rect) {
        return;
    }
    // Must run while m_rect still holds the old place, or the uncovered area would not be
    // repainted.
    if (IsVisible() && repaint) {
        InvalidateParentArea();
    }
    m_rect = rect;
    // Only the window registered as top moves the real window and resizes the surface; this
    // happens before the messages, so handlers find the new surface size.
    if (!m_parent && Ui::Get() && Ui::Get()->Top() == this) {
        Ui::Get()->GetBackend().MoveTop(rect);
        Ui::Get()->ResizeScreen({rect.Width(), rect.Height()});
    }
    const Handle self = m_handle;
    Send(WM_WINDOWPOSCHANGED);
    if (!FromHandle(self)) {
        return;
    }
    // WM_MOVE and WM_SIZE go out only for what changed; a pure shift sends no WM_SIZE.
    if (old.left != rect.left || old.top != rect.top) {
        Send(WM_MOVE, 0, PackPoint({rect.left, rect.top}));
    }
    if (FromHandle(self) && (old.Width() != rect.Width() || old.Height() != rect.Height())) {
        Send(WM_SIZE, 0, PackPoint({rect.Width(), rect.Height()}));
    }
    if (FromHandle(self) && repaint) {
        Invalidate(true);
    }
}

bool Window::SetPos(ZPos z, const Rect& rect, UINT flags)
{
    if (!IsLive()) {
        return false;
    }
    if (!(flags & SWP_NOZORDER) && m_parent && z != ZPos::NoChange) {
        auto& s = m_parent->m_children;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        // Restacking takes the window out and puts it back at the front for the top or at the end
        // for the bottom.
        z == ZPos::Top ? (void)s.insert(s.begin(), this) : s.push_back(this);
        if (IsVisible()) {
            Invalidate(true);
            InvalidateParentArea();
        }
    }
    Rect target = m_rect;
    if (!(flags & SWP_NOMOVE)) {
        // A move alone keeps the size: {10,10,60,40} sent to (100,200) becomes {100,200,150,230}.
        target = {rect.left, rect.top, rect.left + target.Width(), rect.top + target.Height()};
    }
    if (!(flags & SWP_NOSIZE)) {
        target.right = target.left + rect.Width();
        target.bottom = target.top + rect.Height();
    }
    // With both SWP_NOMOVE and SWP_NOSIZE the target equals m_rect and Move returns at once, so
    // only order and visibility can change.
    Move(target, !(flags & SWP_NOREDRAW));
    if (flags & SWP_SHOWWINDOW) {
        Show(true);
    } else if (flags & SWP_HIDEWINDOW) {
        Show(false);
    }
    return true;
}

void Window::BringToTop() { SetPos(ZPos::Top, {}, SWP_NOMOVE | SWP_NOSIZE); }

void Window::Show(bool show)
{
    if (!IsLive() || show == ((m_style & WS_VISIBLE) != 0)) {
        return;
    }
    const Handle self = m_handle;
    // Sent before the flag changes, so during OnShowWindow the window still reports its old
    // visibility.
    Send(WM_SHOWWINDOW, show ? 1 : 0);
    if (!FromHandle(self)) {
        return;
    }
    if (show) {
        m_style |= WS_VISIBLE;
        // Nothing under a hidden window was drawn (invalidating it did nothing): the children of
        // clipping windows too must paint now, as the child controls of a page created in a
        // dialog before the dialog shows.
        if (IsVisible()) {
            InvalidateSubtree(SurfaceRect(), true, true);
        }
    } else {
        InvalidateParentArea();
        m_style &= ~WS_VISIBLE;
    }
}

bool Window::Enable(bool enable)
{
    const bool wasDisabled = !IsEnabled();
    // Asking for the state the window already has sends no message and repaints nothing.
    if (!IsLive() || wasDisabled == !enable) {
        return wasDisabled;
    }
    if (!enable) {
        m_style |= WS_DISABLED;
        // A disabled window cannot keep the focus; a child of it that has the focus keeps it.
        if (GetFocus() == this) {
            Ui::Get()->SetFocusHandle(0);
            Send(WM_KILLFOCUS, 0);
        }
    } else {
        m_style &= ~WS_DISABLED;
    }
    // The WM_KILLFOCUS handler above may have destroyed the window.
    if (IsLive()) {
        Send(WM_ENABLE, enable ? 1 : 0);
        Invalidate(true);
    }
    return wasDisabled;
}

void Window::ModifyStyle(std::uint32_t remove, std::uint32_t add)
{
    // Bits are removed first and then added, so a bit given in both ends up set. Changing
    // WS_VISIBLE or WS_DISABLED this way sends none of the messages that Show and Enable send.
    m_style = (m_style & ~remove) | add;
    Invalidate(true);
}

void Window::SetText(std::wstring text)
{
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    Invalidate(true);
}

void Window::SetFont(const Font& font, bool redraw)
{
    m_font = font;
    if (redraw) {
        Invalidate(true);
    }
}

// Refuses when this window or any ancestor is disabled. The focus handle changes before either
// message, so both handlers already see the new owner.
bool Window::SetFocus()
{
    Ui* ui = Ui::Get();
    if (!IsLive() || !ui) {
        return false;
    }
    for (const Window* w = this; w; w = w->m_parent) {
        if (!w->IsEnabled()) {
            return false;
        }
    }
    Window* old = GetFocus();
    if (old == this) {
        return true;
    }
    const Handle self = m_handle;
    ui->SetFocusHandle(self);
    if (old) {
        old->Send(WM_KILLFOCUS, self);
    }
    // The WM_KILLFOCUS handler may have destroyed this window or moved the focus on; then
    // WM_SETFOCUS must not follow and the result is false.
    if (FromHandle(self) && ui->Focus() == self) {
        Send(WM_SETFOCUS, old ? old->handle() : 0);
    }
    return FromHandle(self) && ui->Focus() == self;
}

Window* Window::GetFocus()
{
    Ui* ui = Ui::Get();
    return ui ? ui->Find(ui->Focus()) : nullptr;
}

void Window::SetCapture()
{
    Ui* ui = Ui::Get();
    if (!IsLive() || !ui) {
        return;
    }
    Window* old = GetCapture();
    if (old == this) {
        return;
    }
    // Set before the old owner is told, so its OnCaptureChanged already sees the new one.
    ui->SetCaptureHandle(m_handle);
    if (old) {
        old->Send(WM_CAPTURECHANGED, 0, static_cast<LPARAM>(m_handle));
    }
}

// Releases the capture whichever window holds it, and clears the handle before that window is
// told.
void Window::ReleaseCapture()
{
    Ui* ui = Ui::Get();
    if (!ui) {
        return;
    }
    Window* old = GetCapture();
    ui->SetCaptureHandle(0);
    if (old) {
        old->Send(WM_CAPTURECHANGED, 0, 0);
    }
}

Window* Window::GetCapture()
{
    Ui* ui = Ui::Get();
    return ui ? ui->Find(ui->Capture()) : nullptr;
}

// Takes surface pixels and marks this window and, where needed, its children. A hidden window
// stops the descent, so nothing below it is marked.
void Window::InvalidateSubtree(const Rect& surfaceRect, bool erase, bool allChildren)
{
    if (!IsLive() || !(m_style & WS_VISIBLE)) {
        return;
    }
    const Rect mine = Intersect(surfaceRect, SurfaceRect());
    if (mine.IsEmpty()) {
        return;
    }
    const Rect s = SurfaceRect();
    // Stored in client coordinates as one box: with the window at (100,50), surface
    // {110,60,120,70} becomes {10,10,20,20}. Separate areas merge into the box around both.
    m_update = Union(m_update, mine.Offset(-s.left, -s.top));
    // One request with erase is enough; a later one without it does not cancel it.
    m_erase = m_erase || erase;
    Ui::Get()->MarkPaintPending();
    // Children drawn over by a window that does not clip them must be drawn again after it, and
    // theirs too, whether they clip their own children or not: its paint covered them all.
    if (allChildren || !(m_style & WS_CLIPCHILDREN)) {
        for (Window* c : m_children) {
            c->InvalidateSubtree(mine, erase, true);
        }
    }
}

void Window::Invalidate(bool erase) { InvalidateRect(ClientRect(), erase); }

void Window::InvalidateRect(const Rect& rect, bool erase)
{
    // InvalidateSubtree looks only at the window's own flag, so hidden ancestors have to be ruled
    // out here.
    if (!IsVisible()) {
        return;
    }
    const Rect s = SurfaceRect();
    InvalidateSubtree(rect.Offset(s.left, s.top), erase);
}

void Window::Validate()
{
    m_update = {};
    m_erase = false;
}

// Paints the pending box, limited to what is visible: marks the pixels dirty, erases if asked and
// calls OnPaint. A pending area that is fully covered is simply dropped.
void Window::PaintNowFromLoop()
{
    if (m_update.IsEmpty()) {
        return;
    }
    const Rect s = SurfaceRect();
    const Rect updateSurface = m_update.Offset(s.left, s.top);
    std::vector<Rect> clip;
    for (const Rect& r : VisibleRegion()) {
        const Rect i = Intersect(r, updateSurface);
        if (!i.IsEmpty()) {
            clip.push_back(i);
        }
    }
    const bool erase = m_erase;
    const Rect paintRect = m_update;
    // Cleared before drawing, so what a handler invalidates while painting is not wiped by this
    // function; the box and the erase flag were copied above for that reason.
    Validate();
    if (clip.empty()) {
        return;
    }
    Ui* ui = Ui::Get();
    for (const Rect& r : clip) {
        ui->AddDirty(r);
    }
    if (!(m_style & WS_CLIPCHILDREN)) {
        // This paint covers the children in its area, also those painted already since the area
        // became invalid (an Update of a child, or a child drawn before a window under it closed):
        // they are drawn again after it, in the same pass.
        for (Window* c : m_children) {
            for (const Rect& r : clip) {
                c->InvalidateSubtree(r, true, true);
            }
        }
    }
    const Handle self = m_handle;
    PaintDc dc(*this, {s.left, s.top}, clip, paintRect);
    if (erase) {
        // Goes through WindowProc so that overrides see it. The pointer is cast to Dc* first,
        // because WindowProc reads wParam back as exactly that type.
        Msg erase{self, WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<Dc*>(&dc)), 0, ui->Now(), {}, {}};
        WindowProc(erase);
        if (!FromHandle(self)) {
            return;
        }
    }
    OnPaint(dc);
}

void Window::Update()
{
    Ui* ui = Ui::Get();
    if (!ui) {
        return;
    }
    // This window and its children, parents first.
    std::vector<Window*> order{this};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Lower siblings come first, so the higher ones paint over them. The outer loop uses an
        // index because order grows while it runs.
        for (auto it = order[i]->m_children.rbegin(); it != order[i]->m_children.rend(); ++it) {
            order.push_back(*it);
        }
    }
    // Handles instead of pointers, since a paint handler may destroy windows that are still
    // waiting in the list.
    std::vector<Handle> handles;
    for (Window* w : order) {
        handles.push_back(w->m_handle);
    }
    for (Handle h : handles) {
        // The update box is tested at each window's turn, so children invalidated by their
        // parent's paint in this pass are painted as well.
        if (Window* w = FromHandle(h); w && !w->m_update.IsEmpty()) {
            Msg paint{h, WM_PAINT, 0, 0, ui->Now(), {}, {}};
            w->WindowProc(paint);
            if (Window* again = FromHandle(h)) {
                // Ends the pending state even if an override handled WM_PAINT without painting; it
                // also drops what the window invalidated on itself during that paint.
                again->Validate();
            }
        }
    }
    ui->PresentDirty();
}

// The clip is the visible region at the moment of the call, not limited to the pending update, and
// does not follow later moves.
std::unique_ptr<ClientDc> Window::GetDc()
{
    const Rect s = SurfaceRect();
    return std::make_unique<ClientDc>(Point{s.left, s.top}, VisibleRegion());
}

UINT Window::SetTimer(UINT id, UINT ms)
{
    Ui* ui = Ui::Get();
    return (IsLive() && ui) ? ui->SetTimer(m_handle, id, ms) : 0;
}

bool Window::KillTimer(UINT id)
{
    Ui* ui = Ui::Get();
    return IsLive() && ui && ui->KillTimer(m_handle, id);
}

bool Window::Post(UINT id, WPARAM wParam, LPARAM lParam)
{
    Ui* ui = Ui::Get();
    return IsLive() && ui && ui->PostMessage(m_handle, id, wParam, lParam);
}

// Calls WindowProc directly and returns its result, unlike Post, which hands the message to Ui. A
// window that is not live answers 0.
LRESULT Window::Send(UINT id, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive()) {
        return 0;
    }
    Ui* ui = Ui::Get();
    Msg msg{m_handle, id, wParam, lParam, ui ? ui->Now() : 0, {}, {}};
    return WindowProc(msg);
}

LRESULT Window::RunModalLoop()
{
    Ui* ui = Ui::Get();
    if (!IsLive() || !ui) {
        // The same result that closing the window gives, so callers need no separate case.
        return 2;
    }
    return ui->RunModalLoop(m_handle);
}

void Window::EndModalLoop(LRESULT result)
{
    if (Ui* ui = Ui::Get(); ui && IsLive()) {
        ui->EndModalLoop(m_handle, result);
    }
}

bool Window::InModalLoop() const
{
    Ui* ui = Ui::Get();
    return IsLive() && ui && ui->InModalLoop(m_handle);
}

bool Window::PreTranslateMessage(Msg& msg)
{
    (void)msg;
    return false;
}

// The result only becomes the reply to WM_ERASEBKGND; PaintNowFromLoop calls OnPaint either way.
bool Window::OnEraseBkgnd(Dc& dc)
{
    if (!m_background) {
        return false;
    }
    dc.FillSolid(ClientRect(), *m_background);
    return true;
}

// A modal window only ends its loop here and stays live, so whoever ran the loop can still read it
// before destroying it.
void Window::OnClose()
{
    if (InModalLoop()) {
        EndModalLoop(2);
    } else {
        DestroyWindow();
    }
}

LRESULT Window::WindowProc(const Msg& msg)
{
    // Split up front for the key and character cases only: lParam 0x01000003 gives repeat 3 and
    // flags 0x0100.
    const UINT flags = static_cast<UINT>((msg.lParam >> 16) & 0xffff);
    const UINT repeat = static_cast<UINT>(msg.lParam & 0xffff);
    switch (msg.id) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_NCDESTROY: OnNcDestroy(); return 0;
    case WM_PAINT: PaintNowFromLoop(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(*reinterpret_cast<Dc*>(msg.wParam)) ? 1 : 0;
    case WM_SIZE: {
        const Point p = UnpackPoint(msg.lParam);
        OnSize(p.x, p.y);
        return 0;
    }
    case WM_MOVE: {
        const Point p = UnpackPoint(msg.lParam);
        OnMove(p.x, p.y);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: OnWindowPosChanged(); return 0;
    case WM_SHOWWINDOW: OnShowWindow(msg.wParam != 0); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(msg.wParam)); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(msg.wParam), repeat, flags); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(msg.wParam), repeat, flags); return 0;
    case WM_SYSKEYDOWN: OnSysKeyDown(static_cast<UINT>(msg.wParam), repeat, flags); return 0;
    case WM_SYSKEYUP: OnSysKeyUp(static_cast<UINT>(msg.wParam), repeat, flags); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(msg.wParam), repeat, flags); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(static_cast<Handle>(msg.wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(static_cast<Handle>(msg.wParam))); return 0;
    case WM_ENABLE: OnEnable(msg.wParam != 0); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UnpackPoint(msg.lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UnpackPoint(msg.lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UnpackPoint(msg.lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UnpackPoint(msg.lParam)); return 0;
    case WM_MOUSEWHEEL:
        // The wheel distance is the signed high half of wParam: 0xFF880000 gives -120. If the
        // handler declines, DefWindowProc sends the message to the parent.
        if (OnMouseWheel(static_cast<std::int16_t>((msg.wParam >> 16) & 0xffff), UnpackPoint(msg.lParam))) {
            return 0;
        }
        return DefWindowProc(msg);
    case WM_CAPTURECHANGED: OnCaptureChanged(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    default: return DefWindowProc(msg);
    }
}

LRESULT Window::DefWindowProc(const Msg& msg)
{
    switch (msg.id) {
    case WM_CLOSE: OnClose(); return 0;
    case WM_MOUSEWHEEL:
        if (m_parent) {
            // Passed on unchanged, since the point is in screen coordinates. Each parent may
            // decline in turn, and the top window ends the chain with 0.
            return m_parent->Send(msg.id, msg.wParam, msg.lParam);
        }
        return 0;
    // A nonzero wParam says that lParam points to a std::wstring; zero clears the text. The string
    // must still exist when the message is handled, as it does with Send.
    case WM_SETTEXT: SetText(msg.wParam ? *reinterpret_cast<const std::wstring*>(msg.lParam) : std::wstring()); return 1;
    case WM_SETFONT:
        if (msg.wParam) {
            SetFont(*reinterpret_cast<const Font*>(msg.wParam), msg.lParam != 0);
        }
        return 0;
    default: return 0;
    }
}

bool TopWindow::CreateTop(const Rect& client, std::uint32_t style, std::wstring title, bool framed)
{
    Ui* ui = Ui::Get();
    if (!ui || ui->Top()) {
        GuiLog("TopWindow::CreateTop: no user-interface loop, or a top window is open already");
        return false;
    }
    if (!ui->GetBackend().OpenTop(client, framed, title)) {
        GuiLog("TopWindow::CreateTop: the backend could not open the window");
        return false;
    }
    // The surface gets its size before Create, whose handlers may already ask for a context.
    ui->ResizeScreen({client.Width(), client.Height()});
    SetBackground(Rgb(0, 0, 0));
    if (!Create(nullptr, client, style, 0, std::move(title))) {
        return false;
    }
    // Registered only after Create succeeded, so a window that refused creation never becomes the
    // top one.
    ui->SetTop(this);
    return true;
}

Rect TopWindow::WindowRect() const { return NormalRect(); }

bool TopWindow::EnableCloseCommand(bool enable) { return std::exchange(m_closeEnabled, enable); }

void TopWindow::MoveTop(const Rect& client) { Move(client, true); }

LRESULT TopWindow::WindowProc(const Msg& msg)
{
    // The low four bits of wParam are masked off before the comparison. The command is consumed
    // even while closing is off; a WM_CLOSE sent directly does not pass this test.
    if (msg.id == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE) {
        if (m_closeEnabled) {
            Send(WM_CLOSE);
        }
        return 0;
    }
    return Window::WindowProc(msg);
}

}  // namespace gui
