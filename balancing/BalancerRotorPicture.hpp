#pragma once

#include "dialogs/BalBasicDialog.hpp"
#include "settings/BalancingRecords.hpp"
#include "widgets/BitmapPlayer.hpp"

#include <memory>
#include <string>

// The animated picture of the rotor in the balancing windows: a rotor kind, look direction and
// plane choose a folder of frames under the balancer pictures ("01".."05", "right"/"left", then
// "base", or the plane, the run ("init", "correction", "trial\planeN") and "movie" while the
// rotor turns, else "anim"). A kind without pictures or a missing folder gives the "none" folder.
// User-interface thread.
class BalancerRotorPicture : public widgets::BitmapPlayer {
public:
    BalancerRotorPicture() = default;
    ~BalancerRotorPicture() override;

    // The folder of the pictures (see above) under `root`; sets noPictureSet for a rotor kind
    // without pictures. trial is -1 for the correction picture, else the plane of the trial weight.
    std::wstring BuildFolder(const std::wstring& root, const k6120::BalancerSettings& settings, bool base, int plane,
                             int trial, bool rotating, bool initial);
    // Loads the frames of the folder unless they are loaded already; true when frames are there.
    bool Build(int maxHeight, bool makeDisabled, const k6120::BalancerSettings& settings, bool base, int plane,
               int trial, bool rotating, bool initial);
    // The animation runs backwards for a two-plane rotor turning clockwise, and for one plane
    // looked at from the left turning clockwise or from the right turning counter-clockwise.
    static bool IsReversed(const k6120::BalancerSettings& settings);
    void Play(const k6120::BalancerSettings& settings, int intervalMs);
    void Clear();

    const std::wstring& Folder() const { return m_folder; }
    bool NoPictureSet() const { return m_noPictureSet; }
    // The root the pictures are taken from (the program's balancer pictures unless set).
    static std::wstring& Root();

    static constexpr int REFERENCE_FRAMES = 14;

private:
    std::wstring m_folder;
    bool m_noPictureSet = false;
};

// The rotor picture of the basic balancing settings dialog, on the main window.
class BalancerRotorPictureView : public RotorPictureView {
public:
    BalancerRotorPictureView();
    ~BalancerRotorPictureView() override;
    bool ShowSettings(const k6120::BalancerSettings& settings, bool animated) override;
    void Animate(const k6120::BalancerSettings& settings) override;
    void PlaceAt(gui::Point bottomRight) override;
    void Show(bool visible) override;

    BalancerRotorPicture& Picture() { return m_picture; }

    // The height the dialog asks for.
    static constexpr int PICTURE_HEIGHT = 201;

private:
    class DialogPicture : public BalancerRotorPicture {
    protected:
        void OnEnable(bool enabled) override;
    };

    DialogPicture m_picture;
    gui::Point m_bottomRight{0, 0};
    bool m_placed = false;
};

// Lets the basic balancing settings dialog use the picture above.
utils::HookRegistration RegisterBalancerRotorPicture();
