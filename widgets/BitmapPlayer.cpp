/*
 * Plays a folder of pictures as an animation inside a child window. Load picks the size
 * sub-folder, fills the frame list and may derive the softened picture; Play then starts one of
 * two timers, whose id carries the direction. A tick only moves the current index and asks for a
 * repaint, and OnPaint draws what the index or the disabled state calls for. Play needs a live,
 * enabled window and loaded frames, so Create and Load come before it.
 */
#include "widgets/BitmapPlayer.hpp"

#include "platform/FileSystemOps.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

namespace widgets {

namespace {

// Only the name is lowered, so the ending must be passed in lower case. The cast to unsigned char
// matters for UTF-8 names: std::tolower is undefined for negative values other than EOF.
bool EndsWithNoCase(const std::string& name, std::string_view ending)
{
    if (name.size() < ending.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = name[name.size() - ending.size() + i];
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(c))) != ending[i]) {
            return false;
        }
    }
    return true;
}

// The ending is nine characters long, so with the length check the whole name must match;
// "mythumbs.db" is not taken for the cache and not deleted.
bool IsThumbsFile(const std::string& name) { return name.size() == 9 && EndsWithNoCase(name, "thumbs.db"); }

// "%dx%d" as sscanf reads it: both numbers must be there; what follows them does not matter.
bool ReadSize(const std::string& name, int& width, int& height)
{
    return std::sscanf(name.c_str(), "%dx%d", &width, &height) == 2;
}

std::wstring Wide(const std::string& utf8) { return platform::Utf8ToWide(utf8); }

}  // namespace

std::string ChoosePictureFolder(const std::string& folder, int maxHeight)
{
    std::vector<platform::FolderEntry> entries;
    if (const int error = platform::ListFolder(folder, entries); error != 0) {
        appLog.WriteFormatted(0, L"Loading bitmaps ERROR FindFirstFile %s", Wide(folder + "/*"));
        return {};
    }
    std::string best;
    int bestHeight = -1;
    for (const platform::FolderEntry& entry : entries) {
        int width = 0;
        int height = 0;
        // Only the height decides; the width just has to be readable. With a limit of 500,
        // "320x240", "640x480" and "800x600" give "640x480". The strict comparison keeps the first
        // listed of two folders with equal height.
        if (entry.isDir && ReadSize(entry.name, width, height) && height <= maxHeight && height > bestHeight) {
            best = entry.name;
            bestHeight = height;
        }
    }
    return best.empty() ? std::string() : folder + "/" + best;
}

gui::Bitmap MakeDisabledPicture(const gui::Bitmap& picture)
{
    const int width = picture.Width();
    const int height = picture.Height();
    gui::Bitmap result = gui::Bitmap::Create(width, height);
    if (result.IsNull()) {
        return result;
    }
    // Summed-area tables per colour: (w + 1) x (h + 1), row 0 and column 0 zero.
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    // The tables make the cost per pixel independent of the window size: one pass builds them, and
    // each window total then takes four look-ups.
    std::vector<std::uint64_t> sums[3];
    for (auto& s : sums) {
        s.assign(stride * (static_cast<std::size_t>(height) + 1), 0);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const gui::COLORREF c = picture.Pixel(x, y);
            const std::uint64_t parts[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
            const std::size_t at = (static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1;
            for (int k = 0; k < 3; ++k) {
                // Entry (y + 1, x + 1) holds the total of the rectangle from the top-left corner
                // through pixel (x, y). The left and upper totals both contain the part diagonally
                // above, so it is taken off once. The zero row and column let the first pixels use
                // the same formula.
                sums[k][at] = parts[k] + sums[k][at - 1] + sums[k][at - stride] - sums[k][at - stride - 1];
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        // The window is half-open and cut at the picture's edges, so the divisor varies: 25 pixels
        // well inside, but 9 in a corner of a large picture, where columns and rows 0 to 2 remain.
        const int top = std::max(0, y - 2);
        const int bottom = std::min(height, y + 3);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - 2);
            const int right = std::min(width, x + 3);
            const std::uint64_t count = static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
            std::uint64_t mean[3];
            for (int k = 0; k < 3; ++k) {
                const auto& s = sums[k];
                // The intermediate result can drop below zero and wrap, which is well defined for
                // unsigned values; adding the last term brings it back to the true total.
                const std::uint64_t total = s[static_cast<std::size_t>(bottom) * stride + static_cast<std::size_t>(right)] -
                                            s[static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(right)] -
                                            s[static_cast<std::size_t>(bottom) * stride + static_cast<std::size_t>(left)] +
                                            s[static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left)];
                mean[k] = total / count;
            }
            const bool nearWhite = mean[0] > 250 && mean[1] > 250 && mean[2] > 250;
            result.SetPixel(x, y, nearWhite ? gui::Rgb(230, 230, 230)
                                            : gui::Rgb(static_cast<std::uint8_t>(mean[0]), static_cast<std::uint8_t>(mean[1]),
                                                       static_cast<std::uint8_t>(mean[2])));
        }
    }
    return result;
}

// The window is destroyed while this object is still whole; from the base class's destructor a
// virtual call would no longer reach the OnDestroy here.
BitmapPlayer::~BitmapPlayer()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

bool BitmapPlayer::Create(gui::Window* parent)
{
    return gui::Window::Create(parent, {}, gui::WS_CHILD | gui::WS_CLIPSIBLINGS, 1);
}

void BitmapPlayer::LoadFrame(const std::string& path)
{
    // A picture that fails, by a null result or by an exception, is logged and skipped, so the
    // remaining files still become frames.
    try {
        gui::Bitmap frame = EndsWithNoCase(path, ".bmp") ? gui::Bitmap::LoadBmp24(path) : gui::Bitmap::LoadPicture(path);
        if (frame.IsNull()) {
            appLog.WriteFormatted(0, L"Loading bitmaps ERROR load from file %s", Wide(path));
            return;
        }
        m_frames.push_back(std::move(frame));
    } catch (const std::exception&) {
        appLog.WriteFormatted(0, L"Loading bitmaps ERROR exception occured %s", Wide(path));
    }
}

bool BitmapPlayer::Load(const std::wstring& folder, int maxHeight, bool makeDisabled)
{
    // The old frames go first, so a load that fails leaves the player empty rather than on its
    // former set.
    Clear();
    m_current = 0;
    const std::string pictures = ChoosePictureFolder(platform::WideToUtf8(folder), maxHeight);
    if (pictures.empty()) {
        appLog.WriteLine("Loading bitmaps ERROR path empty");
        return false;
    }
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(pictures, entries) != 0) {
        appLog.WriteFormatted(0, L"Loading bitmaps ERROR FindFirstFile %s", Wide(pictures + "/*"));
        return false;
    }
    for (const platform::FolderEntry& entry : entries) {
        if (entry.isDir || entry.name.starts_with('.')) {
            continue;
        }
        const std::string path = pictures + "/" + entry.name;
        if (IsThumbsFile(entry.name)) {
            // The picture cache Windows leaves in a folder is no frame; a folder that cannot be
            // written (a read-only program folder) keeps it.
            appLog.WriteFormatted(0, L"Deleting thumbs: %s", Wide(path));
            if (const int error = platform::RemoveFile(path); error != 0) {
                appLog.WriteFormatted(0, L"Deleting thumbs failed: %s %s", Wide(path), platform::ErrnoText(error));
            }
            continue;
        }
        LoadFrame(path);
    }
    if (m_frames.empty()) {
        appLog.WriteLine("Loading bitmaps ERROR no bitmaps");
        return false;
    }
    // Reached only with at least one frame, which front() requires.
    if (makeDisabled) {
        m_disabled = MakeDisabledPicture(m_frames.front());
        m_disabledReady = !m_disabled.IsNull();
    }
    if (IsLive()) {
        Invalidate(false);
    }
    return true;
}

// The playing flag is cleared even without a window, when there is no timer to kill.
void BitmapPlayer::KillPlayTimers()
{
    if (IsLive()) {
        KillTimer(BACKWARD_TIMER);
        KillTimer(FORWARD_TIMER);
    }
    m_playing = false;
}

void BitmapPlayer::Play(bool backwards, int intervalMs, int referenceFrames)
{
    // Stopping first rewinds and ends a play in the other direction, so the two timers never run
    // together. When the next check returns, the player stays stopped at frame 0.
    Stop();
    if (!IsLive() || !IsEnabled() || m_frames.empty()) {
        return;
    }
    // Held in 64 bits so that the product below cannot overflow an int. For example, 100 ms with a
    // reference of 12 and 8 frames loaded gives 1200 / 8 = 150 ms.
    long long interval = intervalMs;
    if (referenceFrames > 0) {
        // Multiplied first: dividing first would give 0 ms for more frames than the reference.
        interval = interval * referenceFrames / static_cast<long long>(m_frames.size());
    }
    // A zero or negative interval is raised to the minimum as well, and the upper limit keeps the
    // value within the cast to the timer's type.
    interval = std::clamp<long long>(interval, MIN_INTERVAL_MS, 0x7FFFFFFF);
    SetTimer(backwards ? BACKWARD_TIMER : FORWARD_TIMER, static_cast<gui::UINT>(interval));
    m_playing = true;
}

void BitmapPlayer::Stop()
{
    KillPlayTimers();
    m_current = 0;
    if (IsLive()) {
        Invalidate(false);
    }
}

// Unlike Stop, this asks for no repaint; Load requests one itself after new frames have arrived.
void BitmapPlayer::Clear()
{
    KillPlayTimers();
    m_current = 0;
    m_frames.clear();
    m_disabled = gui::Bitmap();
    m_disabledReady = false;
}

gui::Size BitmapPlayer::Size() const { return m_frames.empty() ? gui::Size{0, 0} : m_frames.front().GetSize(); }

// The size comes from frame 0, so frames must be loaded first; without them the window is shown
// with an empty rectangle.
void BitmapPlayer::MoveTo(int x, int y)
{
    const gui::Size size = Size();
    Move({x, y, x + size.cx, y + size.cy}, true);
    Show(true);
}

void BitmapPlayer::MoveToBottomRight(int x, int y)
{
    const gui::Size size = Size();
    MoveTo(x - size.cx, y - size.cy);
}

// The frames go with the window, so a player created again needs a new Load before it can play.
void BitmapPlayer::OnDestroy() { Clear(); }

// The repaint is needed because OnPaint chooses between the frame and the softened picture by the
// enabled state.
void BitmapPlayer::OnEnable(bool enabled)
{
    gui::Window::OnEnable(enabled);
    Invalidate(false);
}

// The index wraps at both ends: with 4 frames, backwards goes from 0 to 3 and forwards from 3 to
// 0. The check for an empty list comes first, since stepping back would otherwise give -1.
void BitmapPlayer::OnTimer(gui::UINT id)
{
    const int count = FrameCount();
    if (count == 0 || (id != BACKWARD_TIMER && id != FORWARD_TIMER)) {
        return;
    }
    if (id == BACKWARD_TIMER) {
        m_current = m_current <= 0 ? count - 1 : m_current - 1;
    } else {
        m_current = m_current >= count - 1 ? 0 : m_current + 1;
    }
    Invalidate(false);
}

void BitmapPlayer::OnPaint(gui::PaintDc& dc)
{
    if (!IsEnabled()) {
        if (m_disabledReady) {
            dc.BitBlt({0, 0, m_disabled.Width(), m_disabled.Height()}, m_disabled, {0, 0});
        }
        return;
    }
    // After Clear the index is 0 and the count is 0, so nothing is drawn.
    if (m_current >= 0 && m_current < FrameCount()) {
        const gui::Bitmap& frame = m_frames[static_cast<std::size_t>(m_current)];
        dc.BitBlt({0, 0, frame.Width(), frame.Height()}, frame, {0, 0});
    }
}

}  // namespace widgets
