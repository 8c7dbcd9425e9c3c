// Plain bodies of the analyser's measuring and menu operations while their own sources are on
// the way. Each body here goes as soon as its real definition lands beside it.
#include "apps/ScreenModulAnalyser.hpp"

#include "utils/Logger.hpp"

void ScreenModulAnalyser::SetupKeys() {}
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
void ScreenModulAnalyser::RequestStop() {}
void ScreenModulAnalyser::OnMeasurementEnd() {}
void ScreenModulAnalyser::PrepareModuleModes() {}
void ScreenModulAnalyser::OnDetectedValues(bool fromStep) { (void)fromStep; }
void ScreenModulAnalyser::OnMeasuringTick() {}
void ScreenModulAnalyser::FollowPoint(bool startAllowed) { (void)startAllowed; }
