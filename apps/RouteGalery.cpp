/*
 * Shows the pictures of the selected list item in a child window, one at a time. A selection loads
 * the file names of the item's folder, or of the fallback's when there are none, and then shows
 * the first; paging moves the index within those names. The list's listeners drive both the
 * loading and the placement.
 */
#include "apps/RouteGalery.hpp"

#include "storage/DirIterator.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/MyListBox.hpp"

#include <algorithm>

RouteGalery::RouteGalery(std::wstring picturesFolder, widgets::MyListBox* list, std::uint8_t showFlag,
                         std::int32_t fallbackId)
    : m_fallbackId(fallbackId), m_show(showFlag), m_picturesFolder(std::move(picturesFolder)), m_list(list),
      m_alive(std::make_shared<bool>(true))
{
    // Without a list or its parent no window is created, and the later calls find it not live.
    if (m_list == nullptr || m_list->Parent() == nullptr) {
        return;
    }
    m_window.CreateStyled(m_list->Parent(), gui::WS_CHILD | gui::WS_CLIPSIBLINGS, {}, 0);
    m_window.BringToTop();
    m_window.SetBackground(widgets::GetGdiResourceSet().fillBrushes[0]);
    m_window.SetTextColor(gui::Rgb(27, 16, 19));
    m_window.SetGalery(this);
    // The listeners are not removed when the gallery goes, so each checks this weak pointer before
    // it touches the object.
    const std::weak_ptr<bool> alive = m_alive;
    m_list->AddSelectionListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            OnSelection();
        }
    });
    m_list->AddMoveListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            Place();
        }
    });
    m_list->AddDestroyListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            // The pictures go with the list they belong to.
            m_list = nullptr;
            m_window.Show(false);
        }
    });
    Place();
    OnSelection();
}

RouteGalery::~RouteGalery()
{
    // Cleared first, so that a listener called while the window is destroyed does nothing.
    m_alive.reset();
    m_window.SetGalery(nullptr);
    if (m_window.IsLive()) {
        m_window.DestroyWindow();
    }
}

void RouteGalery::Place()
{
    if (m_list == nullptr || !m_window.IsLive()) {
        return;
    }
    gui::Rect rect = m_list->GetFreeArea();
    rect.top = rect.top + rect.Height() / 2;
    const int l = m_list->NormalRect().left;
    const int r = rect.right;
    // The window takes at least a third of the width from the list's left edge to the free area's
    // right edge. With l = 0, r = 600 and a free area from 500, it starts at 400 and covers part
    // of the list.
    rect.left = std::min(rect.left, r - (r - l) / 3);
    m_window.Move(rect, true);
}

void RouteGalery::Load(std::int32_t id)
{
    m_currentFolder = JoinFolder(m_picturesFolder, std::to_wstring(id));
    m_names.clear();
    m_index = 0;
    // Listed sorted by name: the order of the instrument's own file system.
    k6120::DirIterator it(m_currentFolder);
    while (it.Next()) {
        m_names.push_back(it.Name());
    }
}

void RouteGalery::OnSelection()
{
    const int selected = m_list != nullptr && m_list->GetSelectedIndex() >= 0 ? m_list->GetSelectedId() : -1;
    Load(selected);
    // A fallback of -1 means that there is none.
    if (m_names.empty() && m_fallbackId != -1) {
        Load(m_fallbackId);
    }
    Show();
}

void RouteGalery::Show()
{
    if (!m_window.IsLive()) {
        return;
    }
    // The index test also covers an empty list, where 0 >= 0 hides the window.
    if (m_show == 0 || m_index >= static_cast<int>(m_names.size())) {
        m_window.Show(false);
        return;
    }
    m_window.Show(true);
    m_window.SetImage(JoinFolder(m_currentFolder, m_names[static_cast<std::size_t>(m_index)]), L"");
}

void RouteGalery::Previous()
{
    if (m_index > 0) {
        --m_index;
        Show();
    }
}

void RouteGalery::Next()
{
    if (!m_names.empty() && m_index + 1 < static_cast<int>(m_names.size())) {
        ++m_index;
        Show();
    }
}
