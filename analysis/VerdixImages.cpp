/*
 * Loads a fixed set of bitmaps on first use and hands out pointers to those that loaded. The named
 * getters go through Get, which runs LoadAll once; the stored background colour is applied as
 * pictures load and again when SetBackground changes it.
 */
#include "analysis/VerdixImages.hpp"

#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

namespace SignalAnalysis {

namespace {

// Must follow the order of the Picture enum, since one index picks both name and image.
const wchar_t* const FILE_NAMES[] = {L"motor.bmp",     L"bearing.bmp",      L"iso.bmp",  L"unbalance.bmp",
                                     L"looseness.bmp", L"misalignment.bmp", L"other.bmp"};

}  // namespace

VerdixImages::VerdixImages(platform::COLORREF background, std::wstring folder)
    : m_folder(std::move(folder)), m_background(background)
{
}

const platform::BmpCanvas* VerdixImages::Get(Picture picture)
{
    if (!m_loaded) {
        LoadAll();
    }
    const platform::BmpCanvas& image = m_images[picture];
    return image.IsLoaded() ? &image : nullptr;
}

void VerdixImages::LoadAll()
{
    const std::wstring folder = m_folder.empty() ? JoinFolder(GetPaths().programPicturesFolder, L"verdix") : m_folder;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        const std::wstring path = JoinFolder(folder, FILE_NAMES[i]);
        if (m_images[i].Load(path)) {
            m_images[i].RecolourBackground(m_background);
        } else {
            appLog.WriteFormatted(0, L"VerdixImages: cannot load %s", path);
        }
    }
    // Set even after failed loads, so a missing picture is not retried on each request.
    m_loaded = true;
}

void VerdixImages::SetBackground(platform::COLORREF colour)
{
    if (colour == m_background) {
        return;
    }
    m_background = colour;
    for (auto& image : m_images) {
        if (image.IsLoaded()) {
            image.RecolourBackground(colour);
        }
    }
}

}  // namespace SignalAnalysis
