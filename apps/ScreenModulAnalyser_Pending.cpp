// Plain bodies of the analyser's operations while their own sources are on the way. Each body
// here goes as soon as its real definition lands beside it.
#include "apps/AnalyserCommands.hpp"
#include "apps/ScreenModulAnalyser.hpp"
#include "utils/Logger.hpp"

// The measurement menu works on the graph window; the rows not handled here are not part of
// this screen yet.
void ScreenModulAnalyser::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    if (!HasGraphWnd())
        return;
    switch (rowId) {
    case MEAS_NEW_ADVANCED: NewMeasurement(); break;
    case MEAS_NEW_BASIC: ShowBasicMeasurementList(0); break;
    case MEAS_COPY: CopyShownMeasurement(); break;
    case MEAS_EDIT: EditTargetMeasurement(); break;
    case MEAS_INFO: ShowMeasurementInfo(); break;
    case MEAS_LIMITS: EditLimits(); break;
    default:
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::OnMenu3Chosen: command %d not available", rowId);
        return;
    }
    UpdateKeyBar();
    UpdateStatusLine();
}
