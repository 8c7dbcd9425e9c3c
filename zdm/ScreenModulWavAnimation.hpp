#pragma once

#include "balancing/ScreenModulProject2.hpp"
#include "projects/AnalyzerData.hpp"
#include "utils/HookRegistration.hpp"

#include <memory>
#include <string>

namespace zdm {
class WavAnimationWnd;
}

// The waveform-animation app: its projects are analyser projects of one point in the app folder
// "KM7wavanimation"; an open project shows in the waveform-animation window, which works on the
// screen's app data. User-interface thread only.
class ScreenModulWavAnimation : public ScreenModulProject2 {
public:
    static constexpr const wchar_t* APP_FOLDER = L"KM7wavanimation";

    ScreenModulWavAnimation();
    ~ScreenModulWavAnimation() override;
    std::wstring ClassName() const override { return L"ScreenModulWavAnimation"; }

    bool HasRecordPreview() const override { return false; }
    std::wstring GetAppFolderName() const override { return APP_FOLDER; }
    std::wstring GetNewProjectBaseName() const override;
    // The project menu's key in the list: without it a new project could not be made.
    std::wstring GetAppMenuKeyText() const override;
    void CreateProjectData(const std::wstring& name) override;
    void CopyProjectData(const std::wstring& source, const std::wstring& target) override;
    void RenameProjectData(const std::wstring& oldName, const std::wstring& newName) override;
    void ClearProjectData(const std::wstring& name) override;
    std::unique_ptr<k6120::Project2Wnd> CreateProjectWindow(const std::wstring& name) override;
    void OnProjectClosed(int argument) override;
    bool ProjectHasData(const std::wstring& name) override;
    void RefreshProjectData(const std::wstring& name) override;
    void SaveProjectData() override;
    bool ProjectExists(const std::wstring& name) override;

    void SetupKeys() override;
    void SetupSoftKeys() override;
    void FillMenu1(widgets::MyListBox& menu) override;

    k6120::AnalyzerData& Data() { return m_data; }
    zdm::WavAnimationWnd* GetWavWindow() const;
    // Beside the project list: what the app does, how a project is made and where its machine
    // models come from. Empty while a project is open.
    std::wstring GetHintText() const;
    // Where the hint is drawn, in the screen's client area (empty without a project list).
    gui::Rect GetHintRect() const;

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    void RefreshHint();
    void CheckName(const std::wstring& name) const;

    k6120::AnalyzerData m_data;
};

// Registers the screen as the screen of the waveform-animation app.
[[nodiscard]] utils::HookRegistration RegisterWavAnimationApp();
