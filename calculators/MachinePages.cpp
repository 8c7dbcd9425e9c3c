/*
 * Builds three machine calculators, for bearing fault frequencies, belt drives and gearboxes, and
 * recomputes their results as fields change. OnCreate makes and places a page's controls and
 * attaches lambdas through Listener and Call, which keep the callback objects alive in the page.
 * These lambdas run the page's calculation, which reads the fields, takes an exception to mean
 * that a value is not available, and writes the results back. Little is remembered between runs:
 * the bearing selection, two flags telling which alternative field of the belt page was typed
 * last, and the unrounded shaft speeds of the gearbox.
 */
#include "calculators/MachinePages.hpp"

#include "calculators/StdCalculatorLayer.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueConversion.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/DlgFind.hpp"

#include <cmath>
#include <cwctype>
#include <filesystem>

namespace k6120 {

namespace {

constexpr double PI = 3.141592653589793;

std::vector<Unit> SpeedUnits() { return {UNIT_RPM, UNIT_HZ, UNIT_CPM, UNIT_CPS}; }

// Centimetres are the metre unit with the prefix looked up for 'c', and feet are built from their
// id with no prefix.
std::vector<Unit> LengthUnits()
{
    return {UNIT_MM, Unit(UNIT_ID_METER, GetPrefixIndex('c')), UNIT_M, UNIT_IN, Unit(UNIT_ID_FOOT, PREFIX_NONE)};
}

// Edges in percent of the page: left, top, right, bottom.
widgets::PercentRect Rect(float l, float t, float r, float b) { return {l, t, r, b}; }

}  // namespace

gui::Bitmap LoadCalculatorPicture(const std::wstring& name)
{
    const std::wstring path = JoinFolder(GetPaths().programPicturesFolder, name);
    return gui::Bitmap::LoadPicture(platform::WideToUtf8(path));
}

// Wraps the function twice: Call makes the callback, and a ChangeCall passes a field's change on
// to it. Both objects belong to the page, so the returned pointer must not be deleted by the
// caller.
ChangeCall* MachinePage::Listener(std::function<void()> call)
{
    m_listeners.push_back(std::make_unique<ChangeCall>(Call(std::move(call))));
    return m_listeners.back().get();
}

// The vector holds unique_ptrs, so a pointer handed out earlier stays valid when a later call
// makes the vector grow.
widgets::Ftion* MachinePage::Call(std::function<void()> call)
{
    m_callbacks.push_back(std::make_unique<KeyCall>(std::move(call), false));
    return m_callbacks.back().get();
}

// The image box is given the address of m_bitmap, which is why the bitmap is a member and is
// loaded first. A picture that cannot be loaded does not stop the page: the box is created without
// one.
bool MachinePage::MakePicture(const std::wstring& name, const widgets::PercentRect& r)
{
    m_bitmap = LoadCalculatorPicture(name);
    if (!m_picture.Create(this, {}, m_bitmap.IsNull() ? nullptr : &m_bitmap, smart::ImageBox::ENLARGE)) {
        return false;
    }
    Place(m_picture, r);
    return true;
}

// ---- Bearing fault frequencies ----

BearingsLayer::BearingsLayer()
{
    for (auto& result : m_results) {
        // The entries are held by pointer, and OnCreate reaches them by reference through
        // Result(i), so they must exist before the window is created.
        result = std::make_unique<smart::ValueEntry<double>>();
    }
}

BearingsLayer::~BearingsLayer() = default;

int BearingsLayer::OnCreate()
{
    // The default record: no data, one ball of diameter 1 on pitch 1, no angle, no coefficients.
    m_bearing = BearingSelection();
    m_layout = widgets::PercentLayout();
    widgets::PercentGrid grid = FormGrid({2, 1, 2, 1, 2, 1});
    // Column edges for the weights 2, 1, 2, 1, 2, 1 between margins of 3 percent. One weight is 94
    // / 9 = 10.4444, so x1 = 3 + 2 * 10.4444 = 23.8889 and x2 = 34.3333.
    const float x0 = 3, x1 = 23.8889f, x2 = 34.3333f, x3 = 55.2222f, x4 = 65.6667f, x5 = 86.5556f, x6 = 97;
    (void)grid;
    // Top edge of row i in percent: 16 rows share 97, so row(16) = 97 and a control from row(2) to
    // row(3) covers 12.125 to 18.1875.
    auto row = [](int i) { return static_cast<float>(i) * 6.0625f; };
    const std::wstring& speedName = texts::Common.Speed;
    if (!MakeDisplay(m_title, Rect(x0, 0, x6, row(1)), TitleStyle(), texts::Calculator.BearingsCalculator, true) ||
        !MakeDisplay(m_speedCaption, Rect(x0, row(1), x2, row(2)), CaptionStyle(), speedName)) {
        return -1;
    }
    // The caption is a display of its own spanning number and unit, so the entry is made with a
    // null caption rectangle.
    const widgets::PercentRect speedUnit = Rect(x1, row(2), x2, row(3));
    if (!MakeValueEntry(m_speed, nullptr, Rect(x0, row(2), x1, row(3)), &speedUnit, GetSpeedUnitDescriptor(),
                        speedName, Listener([this] { UpdateResults(); }), Call([this] { UpdateResults(); }))) {
        return -1;
    }
    m_speedUnits = SpeedUnits();
    m_speed.SetUnitList(m_speedUnits.data(), static_cast<int>(m_speedUnits.size()));
    m_speed.Number().AddChecker(widgets::NewLowLimitExcl(0.0));

    if (!MakeDisplay(m_designationCaption, Rect(x3, row(1), x5, row(2)), CaptionStyle(),
                     texts::BearingsCalculator.Designation) ||
        !m_designation.Create(this, {}, ChoiceStyle(), L"")) {
        return -1;
    }
    Place(m_designation, Rect(x3, row(2), x5, row(3)));
    m_designation.SetLabel(texts::BearingsCalculator.Designation);
    // The designation is not typed: its editing goes to m_search, whose Edit calls SearchBearing.
    // The change listener below then spreads the chosen bearing over the page.
    m_designation.SetCheck(&m_search);
    m_designation.SetChangeListener(Listener([this] { ApplyDesignation(); }));

    if (!MakeDisplay(m_raceCaption, Rect(x0, row(6), x2, row(7)), CaptionStyle(),
                     texts::BearingSettingsDlg.BearingRotationRace) ||
        !m_race.Create(this, {}, ChoiceStyle(), L"")) {
        return -1;
    }
    Place(m_race, Rect(x0, row(7), x1, row(8)));
    // Static, so that the pointer given to SetList stays valid after OnCreate returns. The values
    // are stored unchanged in m_bearing.option: 0 is the inner race, 1 the outer.
    static const unsigned char races[2] = {0, 1};
    m_race.SetList(races, 2);
    m_race.SetLabel(texts::BearingSettingsDlg.BearingRotationRace);
    m_race.SetFormatters(
        [](const unsigned char& r) {
            return r == 0 ? texts::BearingSettingsDlg.RotationRaceIn : texts::BearingSettingsDlg.RotationRaceOut;
        },
        {});
    m_race.SetChevron(true);
    // A new race keeps the bearing and its designation; only the option changes before the results
    // are computed again.
    m_race.SetChangeListener(Listener([this] {
        m_bearing.option = m_race.GetValue();
        UpdateResults();
    }));

    // Geometry: caption row, then field and unit row.
    auto geometry = [&](auto& entry, int captionRow, const std::wstring& name, const wchar_t* suffix,
                        const Unit& unit) {
        const widgets::PercentRect caption = Rect(x0, row(captionRow), x2, row(captionRow + 1));
        const widgets::PercentRect unitRect = Rect(x1, row(captionRow + 1), x2, row(captionRow + 2));
        return MakeValueEntry(entry, &caption, Rect(x0, row(captionRow + 1), x1, row(captionRow + 2)), &unitRect,
                              unit, name + suffix, Listener([this] { ReadGeometry(true); }), nullptr);
    };
    if (!geometry(m_balls, 8, texts::BearingsCalculator.NmbBalls, L" (Nb)", Unit()) ||
        !geometry(m_ballDiameter, 10, texts::BearingsCalculator.BallDiam, L" (Bd)", Unit()) ||
        !geometry(m_pitchDiameter, 12, texts::BearingsCalculator.PitchDiam, L" (Pd)", Unit()) ||
        !geometry(m_contactAngle, 14, texts::BearingsCalculator.ContactAngle, L" (\u03C6)", UNIT_DEGREE)) {
        return -1;
    }
    // Catalogue geometry is written back in full (7.938, not 7.94), without trailing zeros.
    for (auto* e : {&m_ballDiameter, &m_pitchDiameter, &m_contactAngle}) {
        e->SetDigits(6);
        e->SetNumberFormat(true, false);
    }
    // A ball count, diameter or pitch of zero is refused. The contact angle gets no such check, so
    // 0 degrees can be entered.
    m_balls.Number().AddChecker(widgets::NewLowLimitExcl(std::int32_t{0}));
    m_ballDiameter.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
    // The two diameters are checked against each other: the ball must be smaller than the pitch
    // diameter and, below, the pitch larger than the ball. A pitch of 39 refuses a ball of 39 but
    // takes 7.938. The name given to each limit is that of the other field.
    m_ballDiameter.Number().AddChecker(new smart::ValueEntryComparator<double>(
        &m_ballDiameter, &m_pitchDiameter,
        new widgets::ValueCheckerHighLimitExcl<double>(0, m_pitchDiameter.GetName())));
    m_pitchDiameter.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
    m_pitchDiameter.Number().AddChecker(new smart::ValueEntryComparator<double>(
        &m_pitchDiameter, &m_ballDiameter,
        new widgets::ValueCheckerLowLimitExcl<double>(0, m_ballDiameter.GetName())));

    const std::wstring* names[RESULT_COUNT] = {&texts::BearingSettingsDlg.BPFO, &texts::BearingSettingsDlg.BPFI,
                                               &texts::BearingSettingsDlg.BSF, &texts::BearingSettingsDlg.BSF2,
                                               &texts::BearingSettingsDlg.FTF};
    // Results stack in the right column, two rows each: i = 0 has its caption on row 6 and its
    // value on row 7, i = 4 uses rows 14 and 15 and ends at 97 percent.
    for (int i = 0; i < RESULT_COUNT; ++i) {
        const int captionRow = 6 + 2 * i;
        const widgets::PercentRect caption = Rect(x4, row(captionRow), x6, row(captionRow + 1));
        const widgets::PercentRect unitRect = Rect(x5, row(captionRow + 1), x6, row(captionRow + 2));
        if (!MakeValueEntry(Result(i), &caption, Rect(x4, row(captionRow + 1), x5, row(captionRow + 2)), &unitRect,
                            GetFrequencyUnitDescriptor(), *names[i], nullptr, nullptr)) {
            return -1;
        }
        // Results are read-only, which also keeps them apart from the inputs that run a
        // recalculation: they are made without listener or unit callback.
        Result(i).SetEditable(false);
        Result(i).SetDigits(6);
    }
    return MakePicture(L"bearing.png", Rect(x2, 0, x3, 97)) ? 0 : -1;
}

// Multiplies the bearing's factors by the shaft speed. Geometry needs a chosen race first, while a
// bearing with bit 0 of extra set brings its factors along and needs none. When nothing can be
// computed, the earlier results stay on the page.
void BearingsLayer::UpdateResults()
{
    if (m_bearing.GetKind() == 2 || ((m_bearing.bearing.extra & 1u) == 0 && !m_race.IsChosen())) {
        return;
    }
    try {
        double speed = m_speed.GetValue(Unit(), true);
        // The first result's unit serves for all of them, so the speed is converted once, before
        // the multiplication. With results in Hz, 1500 RPM becomes 25, and a factor of 3.05 gives
        // 76.25 Hz. Without a result unit the number is used as typed.
        const Unit resultUnit = Result(0).GetUnit();
        if (!resultUnit.IsNone()) {
            const Unit from = m_speed.GetUnit();
            speed = ConvertValueOrThrow(speed, &from, &resultUnit);
        }
        // The order must match the names array in OnCreate. The fourth value is twice the third.
        const double values[RESULT_COUNT] = {m_bearing.GetBpfo() * speed, m_bearing.GetBpfi() * speed,
                                             m_bearing.GetBsf() * speed, 2 * speed * m_bearing.GetBsf(),
                                             m_bearing.GetFtf() * speed};
        for (int i = 0; i < RESULT_COUNT; ++i) {
            Result(i).SetValue(values[i], resultUnit);
        }
    } catch (...) {
        // An unreadable or refused speed, or units that do not convert: the results stay.
    }
    // Runs after a failed calculation too, since the change that led here may have altered the
    // length of an input text.
    RefitDisplays();
}

// Turns typed geometry into the current bearing. The designation is emptied first because the
// numbers no longer belong to the bearing it names. With edit set, a missing race or number may be
// asked for; without it the method just gives up on one.
void BearingsLayer::ReadGeometry(bool edit)
{
    m_designation.SetValueText(L"", true);
    m_bearing = BearingSelection();
    // The selection has just been reset, so the race is copied back in before the early returns
    // below.
    m_bearing.option = m_race.GetValue();
    if (!m_race.IsChosen()) {
        if (edit) {
            // Opens the race choice as a click would. The second test is needed because the user
            // may leave it without choosing.
            m_race.OnClick(m_race);
        }
        if (!m_race.IsChosen()) {
            return;
        }
    }
    try {
        // An empty or non-numeric ball count makes stoi throw, which ends the method before the
        // bearing is marked as usable.
        const double balls = static_cast<double>(std::stoi(m_balls.GetText()));
        const double bd = m_ballDiameter.GetValueOrEdit(edit);
        const double pd = m_pitchDiameter.GetValueOrEdit(edit);
        const double angle = m_contactAngle.GetValueOrEdit(edit);
        // Filled in only after the four numbers were read, so a failure cannot leave half a
        // geometry behind. Kind 1 marks typed geometry, and extra = 0 says that the coefficients
        // are dimensions, not ready factors.
        m_bearing.kind = 1;
        m_bearing.option = m_race.GetValue();
        m_bearing.bearing.extra = 0;
        // Ball count, ball diameter, pitch diameter, contact angle: ApplyDesignation reads the
        // same positions back.
        m_bearing.bearing.coefficients = {balls, bd, pd, angle, 0, 0, 0, 0};
    } catch (...) {
        return;
    }
    UpdateResults();
}

// Forwards to the page, as the search needs its bearing record and its fields.
bool BearingsLayer::Search::Edit(smart::CustomEntry& entry, smart::Display& display)
{
    (void)entry;
    (void)display;
    return m_page.SearchBearing();
}

// Lets the user pick a bearing in a modal dialog that starts from the current selection. A result
// other than 1 leaves bearing and designation untouched and returns false.
bool BearingsLayer::SearchBearing()
{
    widgets::DlgFindBear dialog(m_bearing);
    if (dialog.DoModal() != 1) {
        return false;
    }
    // GetBearing fills the record anew, but the race is the user's setting on this page, so it is
    // saved around the call.
    const std::uint8_t race = m_bearing.option;
    dialog.GetBearing(m_bearing);
    m_bearing.option = race;
    const std::u16string& name = m_bearing.bearing.name;
    // Copies the name one UTF-16 unit to one wchar_t, without joining surrogate pairs.
    m_designation.SetValueText(std::wstring(name.begin(), name.end()), true);
    return true;
}

// Shows the bearing that the search put into m_bearing. A selection of another kind is left alone:
// typed geometry, for example, has kind 1 and came from these fields in the first place.
void BearingsLayer::ApplyDesignation()
{
    if (m_bearing.GetKind() != 0) {
        return;
    }
    const auto& c = m_bearing.bearing.coefficients;
    if ((m_bearing.bearing.extra & 1u) != 0) {
        // Only the factors are known: no race and no geometry to show.
        m_race.ClearValue(true);
        m_balls.Clear();
        m_ballDiameter.Clear();
        m_pitchDiameter.Clear();
        m_contactAngle.Clear();
    } else {
        // The ball count is stored as a double among the coefficients and is cut to a whole number
        // for its field.
        m_balls.SetValue(static_cast<std::int32_t>(c[0]), Unit());
        m_ballDiameter.SetValue(c[1], Unit());
        m_pitchDiameter.SetValue(c[2], Unit());
        m_contactAngle.SetValue(c[3], Unit());
        if (m_race.IsChosen()) {
            m_race.SetValue(m_race.GetValue(), true);
        }
    }
    UpdateResults();
}

// ---- Belt drive ----

BeltLayer::BeltLayer() = default;
BeltLayer::~BeltLayer() = default;

// Builds the belt page, where two pairs of fields are alternatives: driving or driven speed, and
// belt length or distance between centres. The flag of a pair tells Recalculate which one is the
// input; both start at 0, for the driving speed and the belt length.
int BeltLayer::OnCreate()
{
    m_inputSpeedFlag = 0;
    m_lengthFlag = 0;
    m_layout = widgets::PercentLayout();
    // Column edges in sixteenths of the 94 percent between the margins, with the weights 4, 2, 3,
    // 4, 2, 1. One sixteenth is 5.875, so x1 = 3 + 4 * 5.875 = 26.5 and x2 = 38.25.
    const float x0 = 3, x1 = 26.5f, x2 = 38.25f, x3 = 55.875f, x4 = 79.375f, x5 = 91.125f, x6 = 97;
    auto row = [](int i) { return static_cast<float>(i) * 6.0625f; };
    if (!MakeDisplay(m_title, Rect(x0, 0, x6, row(1)), TitleStyle(), texts::Calculator.BeltFrequencyCalculator,
                     true)) {
        return -1;
    }
    m_speedUnits = SpeedUnits();
    m_lengthUnits = LengthUnits();
    const Unit length = globals.unitsType == 1 ? UNIT_IN : UNIT_MM;
    std::vector<smart::ValueEntry<double>*> speeds{&m_drivingSpeed, &m_drivenSpeed};
    std::vector<smart::ValueEntry<double>*> lengths{&m_drivingDiameter, &m_drivenDiameter, &m_beltLength, &m_centers};
    // Makes one entry with its caption, unit handling and a lower limit above zero. Without a list
    // there is no unit callback, and an empty function gives no listener; the frequency result
    // uses both.
    auto entry = [&](smart::ValueEntry<double>& e, float left, float mid, float right, int captionRow,
                     const std::wstring& name, const Unit& unit, std::vector<Unit>* list, std::function<void()> changed,
                     bool speedList) -> bool {
        const widgets::PercentRect caption = Rect(left, row(captionRow), left == x0 ? x2 : x5, row(captionRow + 1));
        const widgets::PercentRect unitRect = Rect(mid, row(captionRow + 1), right, row(captionRow + 2));
        widgets::Ftion* unitChanged = nullptr;
        if (list) {
            // Stored beyond this call, so e must be one of the page's members, as in the uses
            // below. A unit chosen on one field goes to its whole group, two speeds or four
            // lengths, before the page recalculates.
            unitChanged = Call([this, &e, speedList] {
                if (speedList) {
                    smart::PropagateUnit<double>(e.GetUnit(), {&m_drivingSpeed, &m_drivenSpeed});
                } else {
                    smart::PropagateUnit<double>(e.GetUnit(),
                                                 {&m_drivingDiameter, &m_drivenDiameter, &m_beltLength, &m_centers});
                }
                Recalculate();
            });
        }
        if (!MakeValueEntry(e, &caption, Rect(left, row(captionRow + 1), mid, row(captionRow + 2)), &unitRect, unit,
                            name, changed ? Listener(std::move(changed)) : nullptr, unitChanged)) {
            return false;
        }
        if (list) {
            e.SetUnitList(list->data(), static_cast<int>(list->size()));
        }
        e.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
        return true;
    };
    const Unit speed = GetSpeedUnitDescriptor();
    // The speed and length listeners set their flag before recalculating, because Recalculate
    // decides by the flag which field to read and which to overwrite. The diameters change no
    // flag: they are inputs in either case.
    if (!entry(m_drivingSpeed, x0, x1, x2, 1, texts::BeltFreqCalculator.DrivingSheaveSpeed, speed, &m_speedUnits,
               [this] { m_inputSpeedFlag = 0; Recalculate(); }, true) ||
        !entry(m_drivenSpeed, x3, x4, x5, 1, texts::BeltFreqCalculator.DrivenSheaveSpeed, speed, &m_speedUnits,
               [this] { m_inputSpeedFlag = 1; Recalculate(); }, true) ||
        !entry(m_drivingDiameter, x0, x1, x2, 4, texts::BeltFreqCalculator.DrivingSheaveDiameter, length,
               &m_lengthUnits, [this] { Recalculate(); }, false) ||
        !entry(m_drivenDiameter, x3, x4, x5, 4, texts::BeltFreqCalculator.DrivenSheaveDiameter, length,
               &m_lengthUnits, [this] { Recalculate(); }, false) ||
        !entry(m_beltLength, x0, x1, x2, 7, texts::BeltFreqCalculator.BeltLength, length, &m_lengthUnits,
               [this] { m_lengthFlag = 0; Recalculate(); }, false) ||
        !entry(m_centers, x0, x1, x2, 10, texts::BeltFreqCalculator.SheaveCentersDistance, length, &m_lengthUnits,
               [this] { m_lengthFlag = 1; Recalculate(); }, false) ||
        !entry(m_frequency, x0, x1, x2, 13, texts::BeltFreqCalculator.BeltFreq, GetFrequencyUnitDescriptor(), nullptr,
               nullptr, false)) {
        return -1;
    }
    m_frequency.SetEditable(false);
    for (auto* e : {&m_drivingSpeed, &m_drivenSpeed, &m_frequency}) {
        e->SetDigits(4);
    }
    // Lengths to the thousandth of a millimetre up to metres.
    m_beltLength.SetDigits(7);
    m_centers.SetDigits(7);
    // Diameters less than the other lengths minus the other diameter; lengths above both diameters.
    auto sub = [](smart::ValueEntry<double>* owner, smart::ValueEntry<double>* first, smart::ValueEntry<double>* second) {
        return new smart::ValueEntryComparatorSub<double>(owner, first, second,
                                                          new widgets::ValueCheckerHighLimitExcl<double>(0));
    };
    auto add = [](smart::ValueEntry<double>* owner, smart::ValueEntry<double>* first, smart::ValueEntry<double>* second) {
        return new smart::ValueEntryComparatorAdd<double>(owner, first, second,
                                                          new widgets::ValueCheckerLowLimitExcl<double>(0));
    };
    // Each diameter is limited by both distances. With centres 500 apart and a driven diameter of
    // 200, the driving diameter must stay below 300; with a belt length of 1400 it must also stay
    // below 1200.
    m_drivingDiameter.Number().AddChecker(sub(&m_drivingDiameter, &m_centers, &m_drivenDiameter));
    m_drivingDiameter.Number().AddChecker(sub(&m_drivingDiameter, &m_beltLength, &m_drivenDiameter));
    m_drivenDiameter.Number().AddChecker(sub(&m_drivenDiameter, &m_centers, &m_drivingDiameter));
    m_drivenDiameter.Number().AddChecker(sub(&m_drivenDiameter, &m_beltLength, &m_drivingDiameter));
    // The same rule seen from the other side: with diameters of 100 and 200, belt length and
    // distance between centres must each exceed 300.
    m_beltLength.Number().AddChecker(add(&m_beltLength, &m_drivingDiameter, &m_drivenDiameter));
    m_centers.Number().AddChecker(add(&m_centers, &m_drivingDiameter, &m_drivenDiameter));

    smart::Display::Colors orStyle = CentredCaptionStyle();
    const std::wstring& orText = texts::Common.Or;
    if (!MakeDisplay(m_or[0], Rect(x2, row(1), x3, row(2)), orStyle, orText) ||
        !MakeDisplay(m_or[1], Rect(x2, row(4), x3, row(5)), orStyle, orText) ||
        !MakeDisplay(m_or[2], Rect(x0, row(9), x1, row(10)), orStyle, orText)) {
        return -1;
    }
    return MakePicture(L"belt.png", Rect(x3, row(7), x5, row(15))) ? 0 : -1;
}

// Derives the other speed, the belt length when the centres are given, and the belt frequency.
// Swapping the references by the speed flag lets one set of formulas serve both directions. The
// length part comes before the speed is read, so a belt length can appear while no speed is
// entered.
void BeltLayer::Recalculate()
{
    const bool drivenGiven = m_inputSpeedFlag == 1;
    smart::ValueEntry<double>& inSpeed = drivenGiven ? m_drivenSpeed : m_drivingSpeed;
    smart::ValueEntry<double>& outSpeed = drivenGiven ? m_drivingSpeed : m_drivenSpeed;
    smart::ValueEntry<double>& inDiameter = drivenGiven ? m_drivenDiameter : m_drivingDiameter;
    smart::ValueEntry<double>& outDiameter = drivenGiven ? m_drivingDiameter : m_drivenDiameter;
    // Cleared before anything is read, so a missing input leaves these results blank instead of
    // showing those of an earlier run.
    m_frequency.Clear();
    outSpeed.Clear();
    // The input diameter is read in its own unit and the other lengths in that same unit, so the
    // sums and ratios below do not mix millimetres with inches.
    const Unit u = inDiameter.GetUnit();
    double din = 0, dout = 0, length = 0, n = 0;
    try {
        din = inDiameter.GetValue(Unit(), true);
    } catch (...) {
        // Zero stands for a missing diameter; the tests for > 0 further down then skip whatever
        // needs it.
        din = 0;
    }
    try {
        dout = outDiameter.GetValue(u, true);
    } catch (...) {
        dout = 0;
    }
    if (m_lengthFlag == 1) {
        try {
            if (din > 0 && dout > 0) {
                const double c = m_centers.GetValue(u, true);
                const double small = dout < din ? dout : din;
                const double large = dout < din ? din : dout;
                const double ratio = (large - small) / (2 * c);
                // Outside -1 to 1 the arcsine has no real value: the sheaves are too close for
                // their difference in size. Both length fields are then emptied, and length = 0
                // suppresses the frequency.
                if (std::fabs(ratio) <= 1) {
                    const double phi = std::asin(ratio);
                    // Open belt: two straight runs, half a turn on each sheave, and the extra wrap
                    // phi on the larger one, which the smaller one loses. With diameters 200 and
                    // 100 and centres 500 apart, phi = asin(0.1) = 0.1002 and the length is 994.99
                    // + 314.16 + 157.08 + 10.02 = 1476.2.
                    length = 2 * c * std::cos(phi) + large * PI / 2 + small * PI / 2 + phi * large - phi * small;
                    m_beltLength.SetValue(length, u);
                } else {
                    m_beltLength.Clear();
                    m_centers.Clear();
                    length = 0;
                }
            } else {
                m_beltLength.Clear();
            }
        } catch (...) {
            length = 0;
        }
    } else {
        try {
            // Read first, then cleared: an unreadable belt length throws before the distance
            // between centres is wiped. That distance is not computed from the belt length, so a
            // number left there would not match.
            length = m_beltLength.GetValue(u, true);
            m_centers.Clear();
        } catch (...) {
            length = 0;
        }
    }
    Unit v;
    try {
        n = inSpeed.GetValue(Unit(), true);
        v = inSpeed.GetUnit();
    } catch (...) {
        // Without an input speed nothing more can be computed, but the fields cleared or filled
        // above still need their fonts fitted.
        RefitDisplays();
        return;
    }
    try {
        if (din > 0 && dout > 0) {
            // Belt speed is equal on both sheaves, so the speeds go inversely with the diameters:
            // 1500 RPM on 100 drives a sheave of 200 at 750 RPM.
            outSpeed.SetValue(n * din / dout, v);
        }
        if (length > 0 && n > 0) {
            // Belt travel per turn times speed, divided by the belt length, gives belt revolutions
            // in the unit of the speed: 100 * PI * 1500 / 1476.2 = 319.2 RPM. Diameter and speed
            // must belong to the same sheave, which the swapped references ensure.
            m_frequency.SetValue(din * PI * n / length, v);
        }
    } catch (...) {
    }
    RefitDisplays();
}

// ---- Gearbox ----

GearLayer::GearLayer()
{
    // The four entries of a stage are created here because OnCreate takes references to them
    // through the accessors.
    for (int k = 0; k < STAGE_COUNT; ++k) {
        m_driving[static_cast<std::size_t>(k)] = std::make_unique<smart::ValueEntry<std::int32_t>>();
        m_driven[static_cast<std::size_t>(k)] = std::make_unique<smart::ValueEntry<std::int32_t>>();
        m_mesh[static_cast<std::size_t>(k)] = std::make_unique<smart::ValueEntry<double>>();
        m_output[static_cast<std::size_t>(k)] = std::make_unique<smart::ValueEntry<double>>();
    }
}

GearLayer::~GearLayer() = default;

int GearLayer::OnCreate()
{
    m_layout = widgets::PercentLayout();
    m_stageSpeeds.fill(0);
    // Two column grids share the page: ux for the input speed and picture at the top, sx for the
    // stage table below. The nine weights of sx yield ten edges, sx[0] to sx[9].
    const std::vector<float> ux = widgets::MakeFloatStepsEx(100, 3, 3, std::vector<float>{2, 1, 2, 1, 2, 1});
    const std::vector<float> sx =
        widgets::MakeFloatStepsEx(100, 3, 3, std::vector<float>{12, 12, 3, 12, 10, 20, 10, 20, 10});
    auto row = [](int i) { return static_cast<float>(i) * 6.0625f; };
    if (!MakeDisplay(m_title, Rect(3, 0, 97, row(1)), TitleStyle(), texts::Calculator.GearboxCalculator, true) ||
        !MakeDisplay(m_inputCaption, Rect(ux[0], row(1), ux[2], row(2)), CaptionStyle(), texts::Common.Speed)) {
        return -1;
    }
    auto recalcAll = [this] { RecalculateFrom(0); };
    const widgets::PercentRect inputUnit = Rect(ux[1], row(2), ux[2], row(3));
    if (!MakeValueEntry(m_inputSpeed, nullptr, Rect(ux[0], row(2), ux[1], row(3)), &inputUnit,
                        GetSpeedUnitDescriptor(), texts::Common.Speed, Listener(recalcAll), Call(recalcAll))) {
        return -1;
    }
    m_speedUnits = SpeedUnits();
    m_inputSpeed.SetUnitList(m_speedUnits.data(), static_cast<int>(m_speedUnits.size()));
    m_inputSpeed.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
    if (!MakeDisplay(m_headers[0], Rect(sx[1], row(7), sx[4], row(8)), CentredCaptionStyle(),
                     texts::GearboxCalculator.NmbOfTeeth) ||
        !MakeDisplay(m_headers[1], Rect(sx[5], row(7), sx[7], row(8)), CaptionStyle(),
                     texts::GearboxCalculator.GearmeshFreq) ||
        !MakeDisplay(m_headers[2], Rect(sx[7], row(7), sx[9], row(8)), CaptionStyle(),
                     texts::GearboxCalculator.OutputSpeed)) {
        return -1;
    }
    for (int k = 0; k < STAGE_COUNT; ++k) {
        // Stages take every second row from row 8 on: stage 0 starts at 48.5 percent, stage 1 at
        // 60.625, with one empty row between them.
        const float top = row(8 + 2 * k);
        const float bottom = top + 6.0625f;
        const std::wstring caption = texts::GearboxCalculator.Stage + L" " + std::to_wstring(k + 1);
        if (!MakeDisplay(m_stageCaptions[static_cast<std::size_t>(k)], Rect(sx[0], top, sx[1], bottom), CaptionStyle(),
                         caption) ||
            !MakeDisplay(m_separators[static_cast<std::size_t>(k)], Rect(sx[2], top, sx[3], bottom),
                         CentredCaptionStyle(), L"/")) {
            return -1;
        }
        const std::wstring teeth = caption + L": " + texts::GearboxCalculator.NmbOfTeeth;
        if (!MakeValueEntry(DrivingTeeth(k), nullptr, Rect(sx[1], top, sx[2], bottom), nullptr, Unit(), teeth + L" 1",
                            Listener([this, k] {
                                // Changing one gear of a pair passes the edit flag for the other
                                // gear, so that one can be asked for if it is missing. The later
                                // stages follow because their input is this stage's output. After
                                // the last stage, k + 1 leaves no stage to compute and the call
                                // just refits the fonts.
                                RecalculateStage(k, false, true);
                                RecalculateFrom(k + 1);
                            }),
                            nullptr) ||
            !MakeValueEntry(DrivenTeeth(k), nullptr, Rect(sx[3], top, sx[4], bottom), nullptr, Unit(), teeth + L" 2",
                            Listener([this, k] {
                                RecalculateStage(k, true, false);
                                RecalculateFrom(k + 1);
                            }),
                            nullptr)) {
            return -1;
        }
        DrivingTeeth(k).Number().AddChecker(widgets::NewLowLimitExcl(std::int32_t{0}));
        DrivenTeeth(k).Number().AddChecker(widgets::NewLowLimitExcl(std::int32_t{0}));
        const widgets::PercentRect meshUnit = Rect(sx[6], top, sx[7], bottom);
        const widgets::PercentRect outputUnit = Rect(sx[8], top, sx[9], bottom);
        if (!MakeValueEntry(Mesh(k), nullptr, Rect(sx[5], top, sx[6], bottom), &meshUnit, GetFrequencyUnitDescriptor(),
                            L"", nullptr, nullptr) ||
            !MakeValueEntry(Output(k), nullptr, Rect(sx[7], top, sx[8], bottom), &outputUnit, GetSpeedUnitDescriptor(),
                            L"", nullptr, nullptr)) {
            return -1;
        }
        Mesh(k).SetEditable(false);
        Output(k).SetEditable(false);
    }
    return MakePicture(L"gearbox.png", Rect(ux[2], row(1), ux[6], row(6))) ? 0 : -1;
}

// Must run upwards: a stage takes its speed from the one before it. Both edit flags are off, so no
// stage opens an editor on this path.
void GearLayer::RecalculateFrom(int k)
{
    for (int i = k; i < STAGE_COUNT; ++i) {
        RecalculateStage(i, false, false);
    }
    RefitDisplays();
}

// Computes tooth mesh frequency and output speed of one stage. For 1500 RPM and teeth 20 / 40 the
// mesh is 30000 and the output 750 RPM; a next stage with 15 / 45 then gives 11250 and 250.
// Missing or non-positive input empties both results, which in turn blanks the stages after it.
void GearLayer::RecalculateStage(int k, bool editDriving, bool editDriven)
{
    if (k < 0 || k >= STAGE_COUNT) {
        return;
    }
    smart::ValueEntry<double>& output = Output(k);
    smart::ValueEntry<double>& mesh = Mesh(k);
    const Unit inputUnit = m_inputSpeed.GetUnit();
    // Set before the calculation, so an empty output also shows the input speed's unit.
    output.SetUnit(inputUnit);
    try {
        double s = 0;
        if (k == 0) {
            s = m_inputSpeed.GetValue(Unit(), true);
        } else {
            // The number is discarded: the call is there to throw when the previous output is
            // empty, since m_stageSpeeds may still hold a speed from an earlier run. The value
            // used comes from that array because the displayed one is rounded.
            Output(k - 1).GetValue(Unit(), false);  // must hold a number
            s = m_stageSpeeds[static_cast<std::size_t>(k)];
        }
        auto teeth = [](smart::ValueEntry<std::int32_t>& field, bool edit) {
            // A field with its edit flag set is read through GetValueOrEdit, the other by a plain
            // read that throws when there is no number.
            return edit ? field.GetValueOrEdit(Unit()) : field.GetValue(Unit(), true);
        };
        const std::int32_t zin = teeth(DrivingTeeth(k), editDriving);
        const std::int32_t zout = teeth(DrivenTeeth(k), editDriven);
        if (s > 0 && zin > 0 && zout > 0) {
            const double meshValue = zin * s;
            const double out = meshValue / zout;
            // Slot k + 1 is the input of the next stage. The last stage writes slot STAGE_COUNT,
            // so the array needs one element more than there are stages.
            m_stageSpeeds[static_cast<std::size_t>(k + 1)] = out;
            // As many digits as the input speed was typed with, at least 3.
            int digits = 0;
            // Signs and the decimal point are skipped, and the first other character ends the
            // count: "1480.5" gives 5 digits, "50" gives 2 and is raised to 3, and "1e3" stops
            // after one.
            for (const wchar_t c : m_inputSpeed.GetText()) {
                if (c == L'+' || c == L'-' || c == L'.') {
                    continue;
                }
                if (!std::iswdigit(c)) {
                    break;
                }
                ++digits;
            }
            digits = std::max(digits, 3);
            // The digits are set before the values, so that the new numbers are shown with them.
            output.SetDigits(digits);
            mesh.SetDigits(digits);
            output.SetValue(out, inputUnit);
            mesh.SetValue(meshValue, inputUnit);
            return;
        }
    } catch (...) {
    }
    // Reached after an exception as well as after a zero or negative input, as the successful path
    // returns above.
    mesh.Clear();
    output.Clear();
}

}  // namespace k6120
