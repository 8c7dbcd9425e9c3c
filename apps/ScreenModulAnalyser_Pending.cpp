// Plain bodies of the analyser's measuring and menu operations while their own sources are on
// the way. Each body here goes as soon as its real definition lands beside it.
#include "apps/ScreenModulAnalyser.hpp"

#include "engine/AcqCore.hpp"
#include "utils/Logger.hpp"
#include "widgets/FnKeyBar.hpp"

void ScreenModulAnalyser::SetupKeys()
{
    using widgets::FnKeyBar;
    if (GetMenuList()) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList()) {
        SetSelectListKeys(false);
        return;
    }
    FnKeyBar::ClearKeys();
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &Handlers().escape);
    FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, true, nullptr, &Handlers().back);
    FnKeyBar::SetKey(0, nullptr, true, nullptr, &Handlers().f2);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &Handlers().up);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &Handlers().down);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, true, nullptr, &Handlers().left);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, true, nullptr, &Handlers().right);
}
void ScreenModulAnalyser::SetupSoftKeys() {}
void ScreenModulAnalyser::UpdateStatusLine() {}
void ScreenModulAnalyser::FillMainMenu(widgets::MyListBox& menu) { (void)menu; }
void ScreenModulAnalyser::FillMenu3(widgets::MyListBox& menu) { (void)menu; }
void ScreenModulAnalyser::RunMenuCommand(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowId, (void)rowText;
}
void ScreenModulAnalyser::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowId, (void)rowText;
}
void ScreenModulAnalyser::StartMeasurement(bool restart)
{
    appLog.WriteFormatted(0, L"ScreenModulAnalyser::StartMeasurement(%d): measuring not available", restart ? 1 : 0);
}
void ScreenModulAnalyser::RequestStop() { ScreenModul::RequestStop(); }
void ScreenModulAnalyser::OnMeasurementEnd() {}
void ScreenModulAnalyser::PrepareModuleModes() { ScreenModul::PrepareModuleModes(); }
void ScreenModulAnalyser::OnDetectedValues(bool fromStep) { (void)fromStep; }
void ScreenModulAnalyser::OnMeasuringTick() {}
void ScreenModulAnalyser::FollowPoint(bool startAllowed)
{
    (void)startAllowed;
    bool cancelled = false;
    ShowGraphs(cancelled);
}
void ScreenModulAnalyser::ViewTrend() {}
void ScreenModulAnalyser::AddOverallValueMeasurement(int index) { (void)index; }
