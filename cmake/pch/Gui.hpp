#pragma once
// The window layer and the widest widget headers, compiled once for km7_gui and its tests
// (KM7_PCH). Graphs headers stay out: the widgets are built below them.
#include "cmake/pch/Core.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/ColourScheme.hpp"
#include "instrument/Config.hpp"
#include "platform/gui/Controls.hpp"
#include "platform/gui/Window.hpp"
#include "utils/Geometry.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/BitmapDC.hpp"
#include "widgets/CWndDoubleBuffer.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MultiTapKey.hpp"
#include "widgets/MyStaticDisplay.hpp"
#include "widgets/Picture.hpp"
#include "widgets/Skin.hpp"
