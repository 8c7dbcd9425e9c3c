// Plain bodies of the analyser's operations while their own sources are on the way. Each body
// here goes as soon as its real definition lands beside it.
#include "apps/ScreenModulAnalyser.hpp"

void ScreenModulAnalyser::OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowId, (void)rowText;
}
