#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/PercentLayout.hpp"

#include <functional>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
}
class ScreenModulProject2;

// The window that shows an open project inside a project screen: its name, the percent layout of
// its code-built controls (with one common font for all value displays) and the operations the
// screen calls. The screen hands in what the window asks back (header and key-bar refresh, the
// measuring state); none of them set answers "nothing" or "not measuring". User-interface thread.
namespace k6120 {

class Project2Wnd : public gui::Window {
public:
    explicit Project2Wnd(std::wstring projectName) : m_projectName(std::move(projectName)) {}
    ~Project2Wnd() override = default;

    std::wstring GetProjectName() const { return m_projectName; }
    // The screen the window lies on, when its parent is a project screen.
    ScreenModulProject2* GetScreen() const;
    widgets::PercentLayout& LayoutMap() { return m_layout; }

    // Applies the layout, then gives every value display the largest font in which all of them fit.
    void Layout();

    // What the screen offers its project window.
    struct ScreenLinks {
        std::function<void()> refreshHeader;
        std::function<void()> refreshKeys;
        std::function<bool()> isMeasuring;
        std::function<void()> startMeasurement;
        std::function<void()> openMenu;          // menu 1 of the screen
        std::function<void()> openAppSettings;   // menu 3 of the screen
        std::function<void()> escape;
    };
    void SetScreenLinks(ScreenLinks links) { m_links = std::move(links); }
    const ScreenLinks& Links() const { return m_links; }
    bool IsScreenMeasuring() const { return m_links.isMeasuring && m_links.isMeasuring(); }
    void RefreshHeader() const
    {
        if (m_links.refreshHeader) {
            m_links.refreshHeader();
        }
    }
    // The screen's key-bar refresh; without a screen the window sets its own keys.
    void RefreshKeys()
    {
        if (m_links.refreshKeys) {
            m_links.refreshKeys();
        } else {
            SetupKeyMap();
        }
    }

    virtual void OnGlobalsChanged() = 0;
    virtual void OnScreenNotify() = 0;
    virtual void OnProjectOpened() = 0;
    virtual std::wstring GetHeaderText() const = 0;
    virtual std::wstring GetPageTitle() const = 0;
    virtual void SetupKeyMap() = 0;
    virtual void SetupSoftKeys() = 0;
    virtual std::wstring GetMenuKeyText() const = 0;
    virtual bool OnMenuSettings() = 0;
    virtual std::vector<std::pair<std::wstring, int>> AddMenuItems() const = 0;
    virtual void OnMenuCommand(int id) = 0;
    virtual std::wstring GetSettingsKeyText() const = 0;
    virtual bool OnMenuSettings2() = 0;
    virtual std::vector<std::pair<std::wstring, int>> AddSettingsItems() const = 0;
    virtual void OnSettingsCommand(int id) = 0;
    virtual bool OnKey(int key) = 0;
    virtual bool OnEdit() = 0;
    virtual bool OnEditTrial() = 0;
    virtual bool OnShift() = 0;
    virtual bool OnF3() = 0;
    virtual bool HandleBack() = 0;
    virtual bool CanMeasure() const = 0;
    virtual bool PrepareMeasurement() = 0;
    virtual void SetupInstrument() = 0;
    virtual std::vector<DataBuffer*> CreateMeasurements() = 0;
    virtual void OnMeasTimer() = 0;
    virtual void OnMeasStopped() = 0;
    virtual void SaveProject() = 0;
    virtual bool IsBusy() = 0;
    virtual gui::Window* GetAuxWindow() { return nullptr; }

    // The keys the screen passes on while this window has the focus: the arrows to OnKey, Tab to
    // OnEdit, F10 to OnEditTrial, F2 to OnShift, F3 to OnF3; others to OnOtherKey.
    bool HandleScreenKey(int vk);
    virtual bool OnOtherKey(int vk) { (void)vk; return false; }

protected:
    void OnSize(int cx, int cy) override;
    void OnKeyDown(gui::UINT vk, gui::UINT repeat, gui::UINT flags) override;

private:
    std::wstring m_projectName;
    widgets::PercentLayout m_layout;
    ScreenLinks m_links;
};

}  // namespace k6120
