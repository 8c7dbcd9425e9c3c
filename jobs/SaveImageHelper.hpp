#pragma once

#include "platform/gui/Bitmap.hpp"

#include <string>

// Saving screen images into the folder "images" of the instrument disc: the saver proposes a
// name from the prefix "IMG" and the local time, lets the user edit it in the name dialog
// (refusing invalid and taken names), and writes the picture in the format of the extension
// (".png", ".jpg" or ".jpeg"). Failures are thrown as utils::UtilsError, a cancel as
// utils::UtilsErrorUserAbort. User-interface thread; the saver lives for one save.
namespace utils {

class SaveImageHelper {
public:
    // The extension with its leading dot.
    explicit SaveImageHelper(std::wstring extension);
    virtual ~SaveImageHelper() = default;
    SaveImageHelper(const SaveImageHelper&) = delete;
    SaveImageHelper& operator=(const SaveImageHelper&) = delete;

    // With an empty path asks for the name (and stores the chosen path in it); then writes.
    void Save(std::wstring& path);
    // Writes the picture to the path.
    virtual void Write(const std::wstring& path) = 0;

protected:
    std::wstring m_folder;
    std::wstring m_prefix;
    std::wstring m_extension;
    std::wstring m_descriptionPattern;

private:
    // The disc's images folder made, the name asked; the chosen path.
    std::wstring AskPath();
};

class SaveImageHelperImg : public SaveImageHelper {
public:
    // The image is borrowed; it must outlive the saver.
    SaveImageHelperImg(const gui::Bitmap& image, std::wstring extension);
    void Write(const std::wstring& path) override;

private:
    const gui::Bitmap& m_image;
};

// Saves the image asking for the file name; with a path, to that path (empty: asks).
void SaveImage(const gui::Bitmap& image, const std::wstring& extension);
void SaveImage(const gui::Bitmap& image, const std::wstring& extension, const std::wstring& path);

}  // namespace utils
