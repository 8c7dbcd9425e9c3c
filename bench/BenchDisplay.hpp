#pragma once

#include "platform/gui/HeadlessBackend.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Skin.hpp"

#include <memory>

// A headless 1280 x 800 new-style display with its top window, skin and metrics, for the widget
// benchmarks. The caller stops the Ui when done.
inline void StartBenchDisplay(gui::TopWindow& main)
{
    gui::Ui::Start(std::make_unique<gui::HeadlessBackend>(gui::Size{1280, 800}), std::make_unique<gui::FakeClock>());
    layoutGlobals.screenWidthText = L"1280";
    layoutGlobals.screenHeightText = L"800";
    ResetLayout(layoutGlobals, 2, true, false);
    main.CreateTop({0, 0, 1280, 800}, gui::WS_VISIBLE, L"bench");
    widgets::GetSkin().Reset();
    widgets::GetGuiMetrics().Init(layoutGlobals, {1280, 800});
}
