/*
 * Declares the calculator pages as classes over one base, MachinePage, which owns the callback
 * objects and the picture. The derived pages hold the entry fields, and a callback obtained from
 * the base leads from a field back into a page method such as BearingsLayer::UpdateResults,
 * BeltLayer::Recalculate or GearLayer::RecalculateStage. Fields and callbacks are linked by plain
 * pointers, so the lifetime of both is tied to the page. The accessors hand out references to the
 * page's own fields, which must not be kept longer than the page.
 */
#pragma once

#include "calculators/CalculatorLayer.hpp"
#include "platform/gui/Bitmap.hpp"
#include "settings/ChannelGroupSettings.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The machine calculator pages: bearing fault frequencies, a belt drive and a gearbox of up to
// four stages, each with a picture of the machine part.
namespace k6120 {

// The page's picture from the program's picture folder; an empty bitmap when it cannot be read.
gui::Bitmap LoadCalculatorPicture(const std::wstring& name);

// A page whose fields run its callbacks (owned by the page).
class MachinePage : public CalculatorLayer {
public:
    smart::ImageBox& Picture() { return m_picture; }

protected:
    // The pointer is on loan: the page owns the object, so the caller must not delete it. It stays
    // valid while the lists grow, because only the owning pointers move, not the objects.
    ChangeCall* Listener(std::function<void()> call);
    widgets::Ftion* Call(std::function<void()> call);
    bool MakePicture(const std::wstring& name, const widgets::PercentRect& r);

    // Declared before m_picture and therefore destroyed after it, so the image box never outlives
    // the bitmap.
    gui::Bitmap m_bitmap;
    smart::ImageBox m_picture;

private:
    // Both lists sit in the base class, and a derived page's members are destroyed before those of
    // its base. The derived pages' fields are thus gone before the callbacks they may point to.
    std::vector<std::unique_ptr<widgets::Ftion>> m_callbacks;
    std::vector<std::unique_ptr<ChangeCall>> m_listeners;
};

class BearingsLayer : public MachinePage {
public:
    // Sizes m_results; the order of the names is the order of the indexes, so Result(0) is BPFO
    // and Result(4) is FTF.
    static constexpr int RESULT_COUNT = 5;  // BPFO, BPFI, BSF, BSF2, FTF

    BearingsLayer();
    ~BearingsLayer() override;
    std::wstring ClassName() const override { return L"BearingsLayer"; }

    void UpdateResults();
    void ReadGeometry(bool edit);
    void ApplyDesignation();
    bool SearchBearing();

    const BearingSelection& Bearing() const { return m_bearing; }
    smart::ValueEntry<double>& Speed() { return m_speed; }
    smart::CustomEntry& Designation() { return m_designation; }
    smart::SelectEntry<unsigned char>& Race() { return m_race; }
    smart::ValueEntry<std::int32_t>& Balls() { return m_balls; }
    smart::ValueEntry<double>& BallDiameter() { return m_ballDiameter; }
    smart::ValueEntry<double>& PitchDiameter() { return m_pitchDiameter; }
    smart::ValueEntry<double>& ContactAngle() { return m_contactAngle; }
    // Needs i from 0 to 4 and a filled slot: the index is not checked, and the slots start out
    // null.
    smart::ValueEntry<double>& Result(int i) { return *m_results[static_cast<std::size_t>(i)]; }

protected:
    int OnCreate() override;

private:
    // Edit is handed only the entry and its display, so the stored reference is its way to the
    // rest of the page. As a nested class it may also use the page's private members.
    class Search : public smart::CustomEntry::Check {
    public:
        explicit Search(BearingsLayer& page) : m_page(page) {}
        bool Edit(smart::CustomEntry& entry, smart::Display& display) override;

    private:
        BearingsLayer& m_page;
    };

    BearingSelection m_bearing;
    smart::Display m_title, m_speedCaption, m_designationCaption, m_raceCaption;
    smart::ValueEntry<double> m_speed;
    smart::CustomEntry m_designation;
    smart::SelectEntry<unsigned char> m_race;
    smart::ValueEntry<std::int32_t> m_balls;
    smart::ValueEntry<double> m_ballDiameter, m_pitchDiameter, m_contactAngle;
    std::array<std::unique_ptr<smart::ValueEntry<double>>, RESULT_COUNT> m_results;
    // Only binds a reference to the page, which is allowed while the page is still being
    // constructed.
    Search m_search{*this};
    std::vector<Unit> m_speedUnits;
};

class BeltLayer : public MachinePage {
public:
    BeltLayer();
    ~BeltLayer() override;
    std::wstring ClassName() const override { return L"BeltLayer"; }

    void Recalculate();

    smart::ValueEntry<double>& DrivingSpeed() { return m_drivingSpeed; }
    smart::ValueEntry<double>& DrivenSpeed() { return m_drivenSpeed; }
    smart::ValueEntry<double>& DrivingDiameter() { return m_drivingDiameter; }
    smart::ValueEntry<double>& DrivenDiameter() { return m_drivenDiameter; }
    smart::ValueEntry<double>& BeltLength() { return m_beltLength; }
    smart::ValueEntry<double>& CentersDistance() { return m_centers; }
    smart::ValueEntry<double>& BeltFrequency() { return m_frequency; }
    int GetInputSpeedFlag() const { return m_inputSpeedFlag; }
    int GetLengthFlag() const { return m_lengthFlag; }

protected:
    int OnCreate() override;

private:
    smart::Display m_title;
    std::array<smart::Display, 3> m_or;
    smart::ValueEntry<double> m_drivingSpeed, m_drivenSpeed, m_drivingDiameter, m_drivenDiameter, m_beltLength,
        m_centers, m_frequency;
    int m_inputSpeedFlag = 0;
    int m_lengthFlag = 0;
    std::vector<Unit> m_speedUnits;
    std::vector<Unit> m_lengthUnits;
};

class GearLayer : public MachinePage {
public:
    // Sizes all the per-stage arrays; valid stage numbers are 0 to STAGE_COUNT - 1.
    static constexpr int STAGE_COUNT = 4;

    GearLayer();
    ~GearLayer() override;
    std::wstring ClassName() const override { return L"GearLayer"; }

    // Stage k (0..3) from its input speed and teeth; the edit flags open the editor of a missing
    // teeth count.
    void RecalculateStage(int k, bool editDriving, bool editDriven);

    smart::ValueEntry<double>& InputSpeed() { return m_inputSpeed; }
    // k must be 0 to 3, here and in the three accessors below. Nothing checks it, and the cast
    // turns a negative k into a huge index.
    smart::ValueEntry<std::int32_t>& DrivingTeeth(int k) { return *m_driving[static_cast<std::size_t>(k)]; }
    smart::ValueEntry<std::int32_t>& DrivenTeeth(int k) { return *m_driven[static_cast<std::size_t>(k)]; }
    smart::ValueEntry<double>& Mesh(int k) { return *m_mesh[static_cast<std::size_t>(k)]; }
    smart::ValueEntry<double>& Output(int k) { return *m_output[static_cast<std::size_t>(k)]; }

protected:
    int OnCreate() override;

private:
    void RecalculateFrom(int k);

    smart::Display m_title, m_inputCaption;
    std::array<smart::Display, 3> m_headers;
    std::array<smart::Display, STAGE_COUNT> m_stageCaptions, m_separators;
    smart::ValueEntry<double> m_inputSpeed;
    std::array<std::unique_ptr<smart::ValueEntry<std::int32_t>>, STAGE_COUNT> m_driving, m_driven;
    std::array<std::unique_ptr<smart::ValueEntry<double>>, STAGE_COUNT> m_mesh, m_output;
    // One element more than there are stages: four stages in a row have five speeds, the input of
    // the first and the output of each. The braces set them all to 0 at the start.
    std::array<double, STAGE_COUNT + 1> m_stageSpeeds{};
    std::vector<Unit> m_speedUnits;
};

}  // namespace k6120
