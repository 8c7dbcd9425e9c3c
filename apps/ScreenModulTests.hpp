#pragma once

#include "shell/ScreenModul.hpp"
#include "utils/Hook.hpp"

#include <memory>
#include <vector>

class TestScreen;

// The Tests app: a fixed sequence of instrument test and calibration pages shown one at a time
// (the status pages first and the battery calibration last when extended tests are on, then the
// ICP check, AC and DC calibration). The app forwards the keys to the shown page, starts and stops
// its run, drives it from its timer and writes the header. User-interface thread.
class ScreenModulTests : public ScreenModul {
public:
    static constexpr gui::UINT RUN_TIMER = 2;

    ScreenModulTests();
    ~ScreenModulTests() override;
    std::wstring ClassName() const override { return L"ScreenModulTests"; }

    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override { return L""; }
    bool IsBusy() override;
    bool CanSelectSignalSource() override { return false; }
    bool HasTriggerSettings() override { return false; }
    bool HasGraphProperties() override { return false; }
    bool HasProfiles() override { return false; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    bool OpenMenu1() override;        // F5 "PREV"
    bool OpenSensorsMenu() override;  // F6 "NEXT"
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF2Key() override;
    bool OnF3Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;
    void RequestStop() override;
    void PrepareModuleModes() override;

    void ShowPage(std::size_t index);
    void UpdateTitle();
    void OnMeasEnd();

    std::size_t GetCurrentPage() const { return m_currentPage; }
    std::size_t GetPageCount() const { return m_pages.size(); }
    TestScreen* GetPage(std::size_t index) const { return index < m_pages.size() ? m_pages[index].get() : nullptr; }

protected:
    void OnTimer(gui::UINT id) override;
    void OnDestroy() override;

private:
    TestScreen* Current() const { return GetPage(m_currentPage); }
    void Prev() { ShowPage(m_currentPage - 1); UpdateKeyBar(); UpdateTitle(); }
    void Next() { ShowPage(m_currentPage + 1); UpdateKeyBar(); UpdateTitle(); }

    std::vector<std::unique_ptr<TestScreen>> m_pages;
    std::size_t m_currentPage = 0;
    bool m_ending = false;
    widgets::FtionVoid<ScreenModulTests> m_prevHandler{this, &ScreenModulTests::Prev};
    widgets::FtionVoid<ScreenModulTests> m_nextHandler{this, &ScreenModulTests::Next};
};

[[nodiscard]] utils::HookRegistration RegisterTestsApp();
