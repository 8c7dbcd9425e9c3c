#include "widgets/Picture.hpp"

#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/TextEncoding.hpp"

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace widgets {

namespace {

std::filesystem::path ToPath(const std::wstring& path) { return std::filesystem::path(utils::ToUtf8(path)); }

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

const wchar_t* const PictureFile::EXTENSIONS[EXTENSION_COUNT] = {L".bmp", L".emf", L".png", L".jpg", L".jpeg", L".gif"};

bool PictureFile::Find(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring base = utils::JoinPath(folder, name);
    std::error_code ec;
    for (int i = 0; i < EXTENSION_COUNT; ++i) {
        const std::wstring candidate = base + EXTENSIONS[i];
        if (std::filesystem::is_regular_file(ToPath(candidate), ec)) {
            kind = i;
            path = candidate;
            return true;
        }
    }
    // Case-insensitive fallback: one listing of the folder, checked in extension order.
    std::vector<std::wstring> names;
    for (std::filesystem::directory_iterator it(ToPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            names.push_back(utils::Utf8ToCString(it->path().filename().string()));
        }
    }
    for (int i = 0; i < EXTENSION_COUNT; ++i) {
        const std::wstring wanted = name + EXTENSIONS[i];
        for (const std::wstring& n : names) {
            if (SameIgnoringCase(n, wanted)) {
                kind = i;
                path = utils::JoinPath(folder, n);
                return true;
            }
        }
    }
    kind = NONE;
    path.clear();
    return false;
}

bool Picture::Load(const PictureFile& file)
{
    Clear();
    if (file.path.empty()) {
        return false;
    }
    m_colourKey = file.kind == 0;
    gui::PictureError error = gui::PictureError::Unsupported;
    // Kinds 1 (drawing) and 5 (GIF) have no reader and fail here.
    if (file.kind == 0 || file.kind == 2 || file.kind == 3 || file.kind == 4) {
        m_bitmap = gui::Bitmap::LoadPicture(utils::ToUtf8(file.path), &error);
    }
    if (m_bitmap.IsNull()) {
        appLog.WriteFormatted(0, L"Error loading picture %s", file.path);
        appLog.WriteLine(std::string("  ") + gui::PictureErrorText(error));
        Clear();
        return false;
    }
    return true;
}

void Picture::Clear()
{
    m_bitmap = gui::Bitmap();
    m_colourKey = false;
}

void Picture::Draw(gui::Dc& dc, const gui::Rect& rect, gui::COLORREF key) const
{
    if (m_bitmap.IsNull()) {
        return;
    }
    const gui::Rect source{0, 0, m_bitmap.Width(), m_bitmap.Height()};
    if (m_colourKey) {
        dc.TransparentBlt(rect, m_bitmap, source, key);
    } else if (m_bitmap.HasAlpha()) {
        // A picture with its own transparency (PNG) is laid over what is there.
        dc.AlphaBlend(rect, m_bitmap, source, 255);
    } else {
        dc.StretchBlt(rect, m_bitmap, source);
    }
}

void Picture::DrawStretched(gui::Dc& dc, const gui::Rect& rect) const
{
    if (!m_bitmap.IsNull()) {
        dc.StretchBlt(rect, m_bitmap, {0, 0, m_bitmap.Width(), m_bitmap.Height()});
    }
}

void Picture::DrawAt(gui::Dc& dc, int x, int y) const
{
    if (!m_bitmap.IsNull()) {
        dc.BitBlt({x, y, x + m_bitmap.Width(), y + m_bitmap.Height()}, m_bitmap, {0, 0});
    }
}

int Picture::Width() const { return m_bitmap.IsNull() ? -1 : m_bitmap.Width(); }

int Picture::Height() const { return m_bitmap.IsNull() ? -1 : m_bitmap.Height(); }

}  // namespace widgets
