#include "apps/GlobalMenuTools.hpp"

#include "apps/ScreenModulStethoscope.hpp"
#include "calculators/CalculatorDialog.hpp"
#include "shell/Screen.hpp"

std::vector<utils::HookRegistration> RegisterGlobalMenuTools()
{
    std::vector<utils::HookRegistration> handles;
    handles.push_back(CalculatorDialogHook().Register([] {
        // The menu of calculator pages; each page runs in its own calculator dialog.
        k6120::CalculatorMenuDialog menu;
        menu.DoModal();
    }));
    handles.push_back(StethoscopeScreenHook().Register([](Screen& over) {
        ScreenModulStethoscope stethoscope;
        stethoscope.RunModal(over.Parent());
    }));
    return handles;
}
