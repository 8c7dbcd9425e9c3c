#pragma once

#include "platform/gui/Bitmap.hpp"

#include <string>

// Saving a screen image. Raises utils::UtilsError "Error while saving image" with the path when
// the file cannot be written.
namespace utils {

// Writes the image as a 24-bit PNG to the path.
void SaveImageHelperImg(const gui::Bitmap& image, const std::wstring& path);

}  // namespace utils
