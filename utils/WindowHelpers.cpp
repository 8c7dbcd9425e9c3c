/*
 * Answers questions about windows and moves or focuses them, with Live as the common guard against
 * null and destroyed windows. The width, height and edge getters are built on the rectangle
 * functions and so inherit the default Rect for such a window. Nothing is stored between calls.
 */
#include "utils/WindowHelpers.hpp"

#include "utils/GuiResources.hpp"

namespace utils {

namespace {

bool Live(const gui::Window* w) { return w && w->IsLive(); }

}  // namespace

Rect GetClientRect(const gui::Window* window) { return Live(window) ? window->ClientRect() : Rect{}; }
int GetClientWidth(const gui::Window* window) { return GetClientRect(window).Width(); }
int GetClientHeight(const gui::Window* window) { return GetClientRect(window).Height(); }

Rect GetClientRectOnScreen(const gui::Window* window)
{
    return Live(window) ? window->ClientToScreen(window->ClientRect()) : Rect{};
}

Rect GetNormalWindowRect(const gui::Window* window) { return Live(window) ? window->NormalRect() : Rect{}; }
int GetNormalLeft(const gui::Window* window) { return GetNormalWindowRect(window).left; }
int GetNormalTop(const gui::Window* window) { return GetNormalWindowRect(window).top; }
int GetNormalRight(const gui::Window* window) { return GetNormalWindowRect(window).right; }
int GetNormalBottom(const gui::Window* window) { return GetNormalWindowRect(window).bottom; }

Point GetNormalTopLeft(const gui::Window* window)
{
    const Rect r = GetNormalWindowRect(window);
    return {r.left, r.top};
}

void CopyNormalPosition(const gui::Window* source, gui::Window* target)
{
    if (!Live(source) || !Live(target)) {
        return;
    }
    // The rectangle is passed on without conversion, so both windows need parents with the same
    // coordinate origin to end up in the same place.
    target->SetPos(gui::ZPos::NoChange, source->NormalRect(), gui::SWP_NOZORDER);
}

void BringToTop(gui::Window* window)
{
    if (Live(window)) {
        window->BringToTop();
    }
}

std::wstring GetWindowText(const gui::Window* window) { return Live(window) ? window->Text() : std::wstring(); }

Size GetWindowTextSize(const gui::Window* window)
{
    if (!Live(window)) {
        return {};
    }
    const gui::Size s = DrawTextMeasureWithFont(window->GetFont(), window->Text());
    return {s.cx, s.cy};
}

// The extra is added even when the window is not live and its text size is empty.
int GetWindowTextWidth(const gui::Window* window, int extra) { return GetWindowTextSize(window).cx + extra; }

std::vector<gui::Window*> FindChildWindows(const gui::Window* parent, const wchar_t* className, const wchar_t* windowName,
                                           bool visibleOnly)
{
    std::vector<gui::Window*> out;
    if (!Live(parent)) {
        return out;
    }
    for (gui::Window* c : parent->Children()) {
        // Only null switches a filter off: an empty windowName matches just the children whose
        // text is empty.
        if ((className && c->ClassName() != className) || (windowName && c->Text() != windowName)) {
            continue;
        }
        // Looks at the child's own style bit, so a child of a hidden parent still counts as
        // visible.
        if (visibleOnly && !(c->Style() & gui::WS_VISIBLE)) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// The parent's own text is not compared. If the first child has a descendant with the text and the
// second child has the text itself, the descendant of the first is returned.
gui::Window* FindChildByText(const gui::Window* parent, const std::wstring& text)
{
    if (!Live(parent)) {
        return nullptr;
    }
    for (gui::Window* c : parent->Children()) {
        if (c->Text() == text) {
            return c;
        }
        if (gui::Window* found = FindChildByText(c, text)) {
            return found;
        }
    }
    return nullptr;
}

bool IsBeforeOnScreen(const gui::Window* a, const gui::Window* b)
{
    const gui::Rect ra = Live(a) ? a->WindowRect() : gui::Rect{};
    const gui::Rect rb = Live(b) ? b->WindowRect() : gui::Rect{};
    // Tops are compared exactly: a window at top 10, left 500 comes before one at top 11, left 0.
    // Equal corners give false both ways, which keeps this usable as a sort predicate.
    return ra.top < rb.top || (ra.top == rb.top && ra.left < rb.left);
}

void ForceFocus(gui::Window* window)
{
    if (!Live(window) || window->HasFocus()) {
        return;
    }
    if (window->SetFocus()) {
        return;
    }
    gui::Window* parent = window->Parent();
    // Only the direct parent is looked at. It is enabled just for the second attempt and disabled
    // again whether or not that attempt succeeds.
    if (parent && !parent->IsEnabled()) {
        parent->Enable(true);
        window->SetFocus();
        parent->Enable(false);
    }
}

void PumpMessages()
{
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->DrainDroppingInput();
    }
}

}  // namespace utils
