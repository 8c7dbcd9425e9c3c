#pragma once

#include "widgets/ImageWnd.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace widgets {
class MyListBox;
}

// The pictures stored for the selected tree item (photographs of a machine or measuring point),
// one at a time in a picture window over the lower part beside the tree list, paged by swiping.
// It follows the list's selection and placement; an item without pictures shows those of the
// fallback item (the actual node when the gallery was made). The screen owns the gallery and keeps
// its show flag between galleries. User-interface thread only.
class RouteGalery : public widgets::ImageWnd::IGalery {
public:
    // The folder holding one folder of pictures per item ("notices/images" of the project).
    RouteGalery(std::wstring picturesFolder, widgets::MyListBox* list, std::uint8_t showFlag, std::int32_t fallbackId);
    ~RouteGalery() override;
    RouteGalery(const RouteGalery&) = delete;
    RouteGalery& operator=(const RouteGalery&) = delete;

    bool IsShown() const { return m_show != 0; }
    // The show flag the screen keeps for the next gallery.
    std::uint8_t GetState() const { return m_show; }

    void Previous() override;
    void Next() override;

    // Follows the list: the pictures of the selected item; the window beside the list.
    void OnSelection();
    void Place();

    widgets::ImageWnd& Window() { return m_window; }
    const std::wstring& CurrentFolder() const { return m_currentFolder; }
    const std::vector<std::wstring>& PictureNames() const { return m_names; }
    int CurrentIndex() const { return m_index; }

private:
    void Load(std::int32_t id);
    void Show();

    std::int32_t m_fallbackId = -1;
    std::uint8_t m_show = 1;
    std::wstring m_picturesFolder;
    widgets::MyListBox* m_list = nullptr;
    widgets::ImageWnd m_window;
    std::wstring m_currentFolder;
    std::vector<std::wstring> m_names;
    int m_index = 0;
    std::shared_ptr<bool> m_alive;
};
