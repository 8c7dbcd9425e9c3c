#pragma once

#include "balancing/AdvBalancerModel.hpp"
#include "balancing/ScreenModulProject2.hpp"
#include "utils/HookRegistration.hpp"

#include <memory>
#include <string>

// The advanced (multi-plane) balancer app: its projects are balancer model folders in the app
// folder "KM7advbalancer"; an open project shows in the advanced balancer window, which works on
// the screen's model. User-interface thread only.
class ScreenModulAdvBalancer : public ScreenModulProject2 {
public:
    static constexpr const wchar_t* APP_FOLDER = L"KM7advbalancer";

    ScreenModulAdvBalancer();
    ~ScreenModulAdvBalancer() override;
    std::wstring ClassName() const override { return L"ScreenModulAdvBalancer"; }

    bool HasRecordPreview() const override { return true; }
    std::wstring GetAppFolderName() const override { return APP_FOLDER; }
    std::wstring GetNewProjectBaseName() const override;
    std::wstring GetAppMenuKeyText() const override;
    void CreateProjectData(const std::wstring& name) override;
    void CopyProjectData(const std::wstring& source, const std::wstring& target) override;
    void RenameProjectData(const std::wstring& oldName, const std::wstring& newName) override;
    void ClearProjectData(const std::wstring& name) override;
    std::unique_ptr<k6120::Project2Wnd> CreateProjectWindow(const std::wstring& name) override;
    void OnProjectClosed(int argument) override;
    bool ProjectHasData(const std::wstring& name) override;

    k6120::AdvBalancerModel& Model() { return m_model; }

private:
    // A typed name that cannot name a project folder: the error.
    void CheckName(const std::wstring& name) const;
    std::wstring ProjectFolder(const std::wstring& name) const;

    k6120::AdvBalancerModel m_model;
};

// Registers the screen as the screen of the advanced balancer app.
[[nodiscard]] utils::HookRegistration RegisterAdvBalancerApp();
