#pragma once

#include "utils/Geometry.hpp"

#include <functional>
#include <string_view>

// The size of a text as the device context draws it (in the selected font, or in the font with
// the given number of the size-graded font table). Layout helpers take it so that their geometry
// is computed, and tested, without a window.
namespace utils {

using MeasureText = std::function<Size(std::wstring_view text)>;
using MeasureTextInFont = std::function<Size(std::wstring_view text, int fontNumber)>;

}  // namespace utils
