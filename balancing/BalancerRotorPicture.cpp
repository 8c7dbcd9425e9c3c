/*
 * Turns balancing settings into a folder of animation frames, loads the frames when that folder
 * changes and plays them forwards or backwards. Build has to come before Play, since Play picks a
 * direction and interval but no frames. The dialog's view wraps one such picture, creates it as a
 * child of the current modal parent and keeps its bottom right corner at a remembered screen
 * point.
 */
#include "balancing/BalancerRotorPicture.hpp"

#include "storage/FileSystem.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/MyDialog.hpp"

namespace {

constexpr std::uint32_t ROTATION_CW = 0, ROTATION_CCW = 1, ROTOR_ROTATION_UNDEFINED = 2;
constexpr std::uint32_t LOOK_RIGHT = 0;

// The folder of a rotor kind; empty for a kind without pictures.
const wchar_t* KindFolder(std::uint32_t kind)
{
    // Folder numbers do not simply follow the kind: 4 and 5 have no pictures, and 6 takes "05".
    switch (kind) {
        case 0: return L"01";
        case 1: return L"02";
        case 2: return L"03";
        case 3: return L"04";
        case 6: return L"05";
        default: return nullptr;
    }
}

}  // namespace

BalancerRotorPicture::~BalancerRotorPicture()
{
    Clear();
}

std::wstring& BalancerRotorPicture::Root()
{
    // One root shared by all pictures. The reference lets a caller replace it; while it is empty,
    // Build uses the program's own path.
    static std::wstring root;
    return root;
}

std::wstring BalancerRotorPicture::BuildFolder(const std::wstring& root, const k6120::BalancerSettings& settings,
                                               bool base, int plane, int trial, bool rotating, bool initial)
{
    m_noPictureSet = false;
    const wchar_t* kind = KindFolder(settings.balancingMode);
    if (kind == nullptr) {
        m_noPictureSet = true;
        return JoinFolder(root, L"none");
    }
    std::wstring folder = JoinFolder(root, kind);
    // A kind without a choice of side uses the "left" pictures, whatever optionC holds.
    const bool right = k6120::BalancerSettings::HasSideChoiceOfMode(settings.balancingMode) && settings.optionC == LOOK_RIGHT;
    folder = JoinFolder(folder, right ? L"right" : L"left");
    if (base) {
        folder = JoinFolder(folder, L"base");
    } else {
        folder = JoinFolder(folder, plane == 0 ? L"plane1" : L"plane2");
        // The initial run takes precedence over the trial number. With kind 0, the left side,
        // plane 1, trial 0, initial false and a turning rotor, the path ends in 01, left, plane2,
        // trial, plane1, movie.
        if (initial) {
            folder = JoinFolder(folder, L"init");
        } else if (trial < 0) {
            folder = JoinFolder(folder, L"correction");
        } else {
            folder = JoinFolder(JoinFolder(folder, L"trial"), trial == 0 ? L"plane1" : L"plane2");
        }
        folder = JoinFolder(folder, rotating ? L"movie" : L"anim");
    }
    // A missing folder also leads to "none" but leaves m_noPictureSet false, so callers can tell
    // it from a kind that has no pictures.
    if (!k6120::PathExists(folder)) {
        return JoinFolder(root, L"none");
    }
    return folder;
}

bool BalancerRotorPicture::Build(int maxHeight, bool makeDisabled, const k6120::BalancerSettings& settings, bool base,
                                 int plane, int trial, bool rotating, bool initial)
{
    const std::wstring root = Root().empty() ? GetPaths().balancerPictures : Root();
    const std::wstring folder = BuildFolder(root, settings, base, plane, trial, rotating, initial);
    // The folder alone decides: a new height or disabled look does not reload the frames unless
    // Clear is called first.
    if (folder == m_folder) {
        return true;
    }
    m_folder = folder;
    return Load(folder, maxHeight, makeDisabled);
}

bool BalancerRotorPicture::IsReversed(const k6120::BalancerSettings& settings)
{
    // An undefined rotation equals neither constant, so it plays forwards. The folder path does
    // not contain the rotation, so the same frames serve both directions.
    if (settings.PlaneCount() > 1) {
        return settings.optionB == ROTATION_CW;
    }
    return settings.optionC == LOOK_RIGHT ? settings.optionB == ROTATION_CCW : settings.optionB == ROTATION_CW;
}

void BalancerRotorPicture::Play(const k6120::BalancerSettings& settings, int intervalMs)
{
    BitmapPlayer::Play(IsReversed(settings), intervalMs, REFERENCE_FRAMES);
}

void BalancerRotorPicture::Clear()
{
    BitmapPlayer::Clear();
    m_folder.clear();
}

// ---- the dialog's picture ----------------------------------------------------------------------------

BalancerRotorPictureView::BalancerRotorPictureView()
{
    // Without a live parent the picture gets no window, and PlaceAt and Show then leave it alone.
    if (gui::Window* parent = widgets::GetModalParent(); parent != nullptr && parent->IsLive()) {
        m_picture.Create(parent);
    }
}

BalancerRotorPictureView::~BalancerRotorPictureView()
{
    if (m_picture.IsLive()) {
        m_picture.DestroyWindow();
    }
}

bool BalancerRotorPictureView::ShowSettings(const k6120::BalancerSettings& settings, bool animated)
{
    // The still picture of the rotor kind first (it gives noPictureSet), then the one to play.
    m_picture.Build(PICTURE_HEIGHT, false, settings, true, 0, -1, false, true);
    if (m_picture.NoPictureSet()) {
        return false;
    }
    // An undefined rotation takes the "anim" frames even when animation is asked for.
    m_picture.Build(PICTURE_HEIGHT, false, settings, false, 0, -1, animated && settings.optionB != ROTOR_ROTATION_UNDEFINED,
                    true);
    // New frames can differ in size, so the picture is anchored to its corner again.
    if (m_placed) {
        PlaceAt(m_bottomRight);
    }
    return !m_picture.NoPictureSet() && m_picture.FrameCount() > 0;
}

void BalancerRotorPictureView::Animate(const k6120::BalancerSettings& settings)
{
    m_picture.Play(settings, 100);
}

void BalancerRotorPictureView::PlaceAt(gui::Point bottomRight)
{
    m_bottomRight = bottomRight;
    m_placed = true;
    if (!m_picture.IsLive()) {
        return;
    }
    // The remembered point is in screen coordinates and is converted at each placing, so it does
    // not depend on where the parent stood before.
    const gui::Point client = m_picture.Parent() != nullptr ? m_picture.Parent()->ScreenToClient(bottomRight) : bottomRight;
    m_picture.MoveToBottomRight(client.x, client.y);
    m_picture.BringToTop();
}

void BalancerRotorPictureView::DialogPicture::OnEnable(bool enabled)
{
    // The dialog rests the windows beside it while it runs; its picture keeps playing.
    if (!enabled) {
        // The base class does not hear of the disabling from here; it is told of the enabled state
        // alone.
        Enable(true);
        return;
    }
    BalancerRotorPicture::OnEnable(enabled);
}

void BalancerRotorPictureView::Show(bool visible)
{
    if (m_picture.IsLive()) {
        if (!visible) {
            // Playback stops before hiding. Showing starts nothing here, so Animate has to be
            // called again.
            m_picture.Stop();
        }
        m_picture.Show(visible);
    }
}


utils::HookRegistration RegisterBalancerRotorPicture()
{
    // A new view is made per factory call and belongs to the caller. Its parent window is looked
    // up at that moment, not at registration.
    return BalBasicDialog::PictureFactory().Register(
        []() -> std::unique_ptr<RotorPictureView> { return std::make_unique<BalancerRotorPictureView>(); });
}
