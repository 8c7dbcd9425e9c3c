/*
 * Drives one save from choosing the target to encoding the bitmap. The free function SaveImage
 * builds a SaveImageHelperImg and calls Save, which gets a path from AskPath when it was given
 * none and then hands over to the virtual Write. AskPath loops over the name dialog until a name
 * passes its checks. Write picks the encoder from the final path, not from the extension given to
 * the constructor, so a typed extension can change the format. Errors leave through Save, which
 * wraps failures and lets a cancel through unchanged.
 */
#include "jobs/SaveImageHelper.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/FileUtils.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <cwctype>

namespace utils {

namespace {

constexpr wchar_t IMAGES_FOLDER[] = L"images";
constexpr wchar_t IMAGE_PREFIX[] = L"IMG";
// The entry kind of the name dialog and the characters a file name cannot hold.
constexpr std::int32_t NAME_EDIT_KIND = 49;
constexpr wchar_t NAME_EXCLUDED[] = L"/\\|?*<>:\"";
// "E_FAIL" of the write's result code.
constexpr std::int32_t WRITE_FAILED = static_cast<std::int32_t>(0x80004005u);

std::wstring LowerCase(std::wstring text)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

// The extension (with its dot, lower case) of the last name in `path`; empty without one.
std::wstring ExtensionOf(const std::wstring& path)
{
    const std::size_t dot = path.find_last_of(L'.');
    const std::size_t slash = path.find_last_of(L"/\\");
    // A dot counts as an extension when no slash follows it: "a.b/c" gives an empty result,
    // "a.b/c.JPG" gives ".jpg".
    return dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? std::wstring()
                                                                                      : LowerCase(path.substr(dot));
}

bool IsJpegExtension(const std::wstring& extension) { return extension == L".jpg" || extension == L".jpeg"; }

// Tells a typed format from a dot inside a name: "site.v2" is no picture name, so AskPath turns it
// into "site.v2.png" when the caller's extension is ".png".
bool HasPictureExtension(const std::wstring& name)
{
    const std::wstring extension = ExtensionOf(name);
    return extension == L".png" || IsJpegExtension(extension);
}

}  // namespace

// The extension is later appended as it stands, so it must bring its own dot. Its case does not
// matter, because ExtensionOf lowers it before the format is chosen.
SaveImageHelper::SaveImageHelper(std::wstring extension)
    : m_folder(IMAGES_FOLDER), m_prefix(IMAGE_PREFIX), m_extension(std::move(extension)),
      m_descriptionPattern(ReplaceModelWord(texts::Messages.ImageStorageDestFmt))
{
}

void SaveImageHelper::Save(std::wstring& path)
{
    try {
        if (path.empty()) {
            // The choice goes into the caller's variable before writing starts, so it is still
            // there when Write throws.
            path = AskPath();
        }
        Write(path);
    } catch (const UtilsErrorUserAbort&) {
        // Rethrown as it is, so a caller can tell a cancel from a failure, which the next handler
        // wraps with the general save message.
        throw;
    } catch (const UtilsError& error) {
        throw UtilsError(texts::Messages.ErrSaveImage, L"Error while saving image", error);
    }
}

std::wstring SaveImageHelper::AskPath()
{
    // Local time through the wall clock (tests drive it) and the system time zone.
    const platform::SystemTime now = platform::GetLocalTime();
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        throw UtilsError(ReplaceModelWord(texts::Messages.KM7DiscNotFound), L"KM7_DISC not found");
    }
    const std::wstring folder = k6120::JoinPath(disc, m_folder);
    // The folder has to be in place before a free name is looked for in it and before Write
    // creates the file.
    CreateDirectories(folder);
    // Fixed-width fields make the names sort by time: 9:07:02 ends the name with "_09_07_02".
    const std::wstring proposed = platform::FormatWide(L"%s_%d%02d%02d_%02d_%02d_%02d", m_prefix, now.wYear, now.wMonth,
                                                       now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::wstring name = MakeUniqueFileName(folder, proposed, m_extension);
    const std::wstring description = platform::FormatWide(m_descriptionPattern, L"\"" + m_folder + L"\"");
    for (;;) {
        widgets::CTextEditDlg entry(texts::Messages.EnterNewName, name, NAME_EDIT_KIND, std::wstring(NAME_EXCLUDED), 0,
                                    description);
        // Any result other than 1 counts as a cancel and leaves the loop by exception.
        if (entry.DoModal() != 1) {
            throw UtilsErrorUserAbort(texts::Messages.ErrSaveImage, L"SaveImageHelper: cancelled by the user");
        }
        // Kept outside the loop's scope, so after a refusal the dialog opens again with the text
        // just typed.
        name = entry.GetText();
        if (!k6120::IsValidFileName(name)) {
            widgets::ShowMessageBox(texts::Messages.InvalidName, L"", 0);
            continue;
        }
        // A name typed with a picture format's extension ("site.jpg") is saved in that format;
        // any other name gets the caller's extension.
        const std::wstring path = k6120::JoinPath(folder, HasPictureExtension(name) ? name : name + m_extension);
        // Checked on the full path, after the extension is settled. A taken name is refused here,
        // so this route does not overwrite a picture.
        if (k6120::PathExists(path)) {
            widgets::ShowMessageBox(k6120::FileErrorText(k6120::FileErrorCode::ItemExists), L"", 0);
            continue;
        }
        return path;
    }
}

SaveImageHelperImg::SaveImageHelperImg(const gui::Bitmap& image, std::wstring extension)
    : SaveImageHelper(std::move(extension)), m_image(image)
{
}

void SaveImageHelperImg::Write(const std::wstring& path)
{
    // The writer goes by the file's extension (of its name, not of a folder).
    const std::wstring extension = ExtensionOf(path);
    bool written = false;
    if (extension == L".png") {
        // A null bitmap is not passed to the encoder; it ends in the same error as a failed write.
        written = !m_image.IsNull() && m_image.SavePng(platform::WideToUtf8(path));
    } else if (IsJpegExtension(extension)) {
        written = !m_image.IsNull() && m_image.SaveJpeg(platform::WideToUtf8(path));
    } else {
        // Reached when the caller's path or extension names another format, for example ".bmp";
        // nothing has been written by then.
        throw UtilsError(platform::FormatWide(L"%s (%s)", texts::Messages.ErrSaveImage, path),
                         platform::FormatWide(L"Error while saving image (%s): no writer for the extension \"%s\"",
                                              path, extension));
    }
    if (!written) {
        throw UtilsErrorHR(platform::FormatWide(L"%s (%s)", texts::Messages.ErrSaveImage, path),
                           platform::FormatWide(L"Error while saving image (%s)", path), WRITE_FAILED);
    }
}

void SaveImage(const gui::Bitmap& image, const std::wstring& extension) { SaveImage(image, extension, std::wstring()); }

void SaveImage(const gui::Bitmap& image, const std::wstring& extension, const std::wstring& path)
{
    SaveImageHelperImg helper(image, extension);
    // Save needs a variable it can change; a path chosen in the dialog ends with this copy and is
    // not returned.
    std::wstring target = path;
    helper.Save(target);
}

}  // namespace utils
