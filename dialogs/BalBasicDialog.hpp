#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/BalancingRecords.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The basic settings of a balancing task: planes and rotor picture, look direction, rotation,
// the point channels, correction weights and the trial weights, components or sliding blocks,
// measuring mode, averaging, resolution and sampling, edited on a copy of the project's record.
// A picture of the rotor stands beside the list and previews the highlighted image, look or
// rotation while their lists are open. User-interface thread.
//
// Where the record keeps the values (its fields in block order): image balancingMode, rotation
// optionB, look optionC, measuring mode optionD, detection optionE, resolution switchA,
// components bladesPlane1 / bladesPlane2, trial weight flags switchC, correction weights switchD,
// averages count, sampling optionF, sliding blocks optionG.

// The rotor picture beside the dialog. The balancing app's picture window provides it; until it is
// registered the dialog uses a stand-in that only remembers the pictures it was asked for.
class RotorPictureView {
public:
    virtual ~RotorPictureView() = default;
    // Takes the picture of the settings; false when there is none (the undefined images).
    virtual bool ShowSettings(const k6120::BalancerSettings& settings, bool animated) = 0;
    virtual void Animate(const k6120::BalancerSettings& settings) = 0;
    // Places the picture with its bottom right corner at the point and shows it.
    virtual void PlaceAt(gui::Point bottomRight) = 0;
    virtual void Show(bool visible) = 0;
};

class RecordingRotorPicture : public RotorPictureView {
public:
    struct Picture {
        std::uint32_t image = 0;
        std::uint32_t look = 0;
        std::uint32_t rotation = 0;
        bool animated = false;
    };
    bool ShowSettings(const k6120::BalancerSettings& settings, bool animated) override;
    void Animate(const k6120::BalancerSettings& settings) override { (void)settings; }
    void PlaceAt(gui::Point bottomRight) override
    {
        (void)bottomRight;
        visible = true;
    }
    void Show(bool on) override { visible = on; }

    std::vector<Picture> shown;
    bool visible = false;
};

// One point of the balancing project: a value the dialog passes through and the channel.
struct BalPointChannel {
    std::uint32_t value = 0;
    std::uint8_t channel = 0;
};

class BalBasicDialog : public ModalParamDlg {
public:
    static constexpr int ROW_PLANES = 10, ROW_IMAGE = 11, ROW_LOOK = 12, ROW_ROTATION = 13, ROW_POINT_A = 14,
                         ROW_POINT_B = 15, ROW_CORRECTION = 16, ROW_REMOVE_1 = 17, ROW_REMOVE_2 = 18,
                         ROW_COMPONENTS_1 = 19, ROW_COMPONENTS_2 = 20, ROW_SLIDING = 21, ROW_MEASMODE = 22,
                         ROW_AVERAGES = 23, ROW_RESOLUTION = 24, ROW_SAMPLING = 25;
    // Correction weight kinds.
    static constexpr std::uint8_t WEIGHTS_ADDED = 0, WEIGHTS_REMOVED = 1, WEIGHTS_SLIDING = 2;

    // Makes the picture window (the registered one, else the stand-in).
    using PictureFactoryFn = std::unique_ptr<RotorPictureView>();
    static utils::Hook<PictureFactoryFn>& PictureFactory();

    BalBasicDialog();
    ~BalBasicDialog() override;

    // Copies the record and the first plane-count entries of the points (none: channel 0), makes
    // and places the picture and sets the remove-trial-weight flags from the record.
    void SetSettings(const k6120::BalancerSettings& settings, const BalPointChannel* points, int pointCount);
    const k6120::BalancerSettings& GetSettings() const { return m_settings; }
    const std::array<BalPointChannel, 2>& GetPointChannels() const { return m_points; }
    std::int32_t GetPlaneCount() const { return m_planeCount; }
    bool GetRemoveTrial(int plane) const { return m_removeTrial[static_cast<std::size_t>(plane)]; }
    RotorPictureView* GetPicture() const { return m_picture.get(); }

    // Components of plane 2 as the row shows them: plane 1's for "as plane 1", 0 for "not used".
    std::uint8_t EffectiveComponents2() const;
    void UpdatePicture(const k6120::BalancerSettings& settings);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    std::wstring GetInitialEditText() override;
    void OnChoicesClosed() override { UpdatePicture(m_settings); }
    void OnChoiceSelChanged() override;

private:
    void Reconcile();
    std::wstring PlaneLabel(const std::wstring& label, int plane) const;

    std::int32_t m_planeCount = 1;
    k6120::BalancerSettings m_settings;
    std::array<BalPointChannel, 2> m_points{};
    std::array<bool, 2> m_removeTrial{false, false};
    std::unique_ptr<RotorPictureView> m_picture;
};
