/*
 * Saves an image as PNG, turning a null image or a failed write into one exception.
 */
#include "utils/SaveImageHelper.hpp"

#include "utils/TextEncoding.hpp"
#include "utils/UtilsError.hpp"

namespace utils {

void SaveImageHelperImg(const gui::Bitmap& image, const std::wstring& path)
{
    if (image.IsNull() || !image.SavePng(ToUtf8(path))) {
        throw UtilsError(L"Error while saving image", path);
    }
}

}  // namespace utils
