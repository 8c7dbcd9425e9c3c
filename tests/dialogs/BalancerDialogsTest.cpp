/*
 * Drives three modal dialogs by script. A test fills a settings record, hands it to the dialog
 * through SetSettings, then passes Run a list of steps: key presses, picks from lists, and lambdas
 * that copy labels or values into locals while the dialog is open. Left ends the dialog with Run
 * returning true, and Escape ends it with false. The expectations afterwards compare those copies
 * with the settings read back from the dialog. Steps are built before the dialog runs but executed
 * inside it, so the locals they capture by reference must outlive the call to Run.
 */
#include "AppDialogsFixture.hpp"
#include "TestPaths.hpp"
#include "dialogs/BalBasicDialog.hpp"
#include "dialogs/BalRotorDialog.hpp"
#include "dialogs/BalUnitsDialog.hpp"
#include "projects/ProjectBalancer.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"

#include <filesystem>

// The balancer's basic, rotor and units settings dialogs.

namespace {

using appdlgtest::Steps;
using k6120::BalancerSettings;

class BalancerDialogsTest : public appdlgtest::AppDialogsFixture {};

std::wstring U(const k6120::Unit& unit) { return k6120::UnitToText(&unit); }
// Appends the plane number, counted from 1, to a finished label. A unit in brackets therefore has
// to be in the label already, as in the radius rows, where the unit comes first and the plane
// last.
std::wstring P(const std::wstring& label, int plane) { return label + L" (" + texts::Balancer.Plane + L" " + std::to_wstring(plane) + L")"; }

// Leaves the rest of the record at its defaults. The image number also carries the plane count: 0,
// 1 and 4 are the one-plane intermediate, overhung and undefined rotors, while 2, 3, 5 and 6 are
// two-plane intermediate, two outside rotors, two-plane undefined and two-plane overhung.
BalancerSettings Mode(std::uint32_t image)
{
    BalancerSettings s;
    s.balancingMode = image;
    return s;
}

// ---- basic settings ---------------------------------------------------------------------------

TEST_F(BalancerDialogsTest, PlanesAndImageAreReconciled)
{
    const auto& t = texts::BalancerBasicDlg;
    struct Case {
        const char* name;
        std::uint32_t image;
        std::wstring planes;   // chosen
        std::uint32_t expectedImage;
        std::wstring shownImage;
        bool removePlane2;
    };
    // The mapping is not a round trip for every image. 0 and 2 turn into each other, as do 1 and
    // 3, or 4 and 5, but 6 falls to 4 with one plane, and 4 goes on to 5 with two, so the overhung
    // image is lost.
    const Case cases[] = {
        {"2 outside rotors to one plane is overhung", 3, L"1", 1, t.ImageOverhungRotor, true},
        {"two-plane intermediate to one plane", 2, L"1", 0, t.ImageIntermediateRotor, true},
        {"two-plane overhung to one plane is undef", 6, L"1", 4, t.ImageUndef, true},
        {"undef to two planes is the two-plane undef", 4, L"2", 5, t.ImageUndef, false},
        {"intermediate stays intermediate", 0, L"2", 2, t.ImageIntermediateRotor, false},
        {"overhung to two planes is 2 outside rotors", 1, L"2", 3, t.ImageOutsideRotors, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Mode(c.image);
        s.switchC = 0x02;  // plane 2's trial weight stays
        BalBasicDialog dlg;
        // No point channels are passed here, yet the point B row is still expected with two
        // planes: its presence depends on the plane count and not on the channels supplied.
        dlg.SetSettings(s, nullptr, 0);
        std::wstring image;
        std::vector<std::wstring> labels;
        EXPECT_TRUE(Run(dlg, Join({Choose(dlg, BalBasicDialog::ROW_PLANES, c.planes),
                                   {[&] {
                                        // Read after the plane choice and before Left closes the
                                        // dialog, so the labels are those of the rebuilt row list.
                                        image = ValueOf(dlg, BalBasicDialog::ROW_IMAGE);
                                        labels = Labels(dlg);
                                    },
                                    Key(gui::VK_LEFT)}})));
        EXPECT_EQ(dlg.GetSettings().balancingMode, c.expectedImage);
        EXPECT_EQ(image, c.shownImage);
        if (c.removePlane2) {
            // The index counts from 0, so 1 means plane 2. It matches bit 1 of switchC, value
            // 0x02, where a set bit means the trial weight stays and a clear bit means it is
            // removed.
            EXPECT_TRUE(dlg.GetRemoveTrial(1));
            EXPECT_EQ(dlg.GetSettings().switchC & 0x02, 0) << "plane 2's trial weight is removed";
            EXPECT_EQ(std::count(labels.begin(), labels.end(), t.PointBChannel), 0);
            // The count matches whole strings. A label that still carried a plane suffix would not
            // be counted here, so a result of 1 proves the plain form is shown.
            EXPECT_EQ(std::count(labels.begin(), labels.end(), t.Rotation), 1) << "no plane suffix with one plane";
        } else {
            EXPECT_EQ(std::count(labels.begin(), labels.end(), t.PointBChannel), 1);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), P(t.Rotation, 1)), 1);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), P(t.Components, 2)), 1);
        }
    }
}

TEST_F(BalancerDialogsTest, LookRowOnlyForImagesWithASide)
{
    for (std::uint32_t image = 0; image <= 6; ++image) {
        SCOPED_TRACE(image);
        BalBasicDialog dlg;
        dlg.SetSettings(Mode(image), nullptr, 0);
        std::vector<std::wstring> labels;
        Run(dlg, {[&] { labels = Labels(dlg); }, Key(gui::VK_ESCAPE)});
        // The two-plane images 2, 3 and 5 and the one-plane undefined image 4 have no such row.
        // Image 6 does, although it has two planes. Expecting exactly 0 or 1 also catches a
        // duplicated row.
        const bool look = image == 0 || image == 1 || image == 6;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), texts::BalancerBasicDlg.Look), look ? 1 : 0);
    }
}

TEST_F(BalancerDialogsTest, SlidingBlocksHideTheTrialAndComponentRowsUntilAddIsChosen)
{
    const auto& t = texts::BalancerBasicDlg;
    // A one-plane image keeps the components label free of a plane suffix. With two planes the
    // exact-match count would be 0 even if the row were visible, and the check for hidden rows
    // would prove nothing.
    BalancerSettings s = Mode(4);
    s.switchD = BalBasicDialog::WEIGHTS_SLIDING;
    // Starts with both bits clear, so the 0x03 seen later must have been set by the dialog: 0x01
    // for plane 1 and 0x02 for plane 2.
    s.switchC = 0;
    BalBasicDialog dlg;
    dlg.SetSettings(s, nullptr, 0);
    std::vector<std::wstring> before, after, items;
    std::uint8_t flagsAtStart = 0;
    EXPECT_TRUE(Run(dlg, Join({{[&] {
                                    // Captured as the first step, before a key is pressed, so the
                                    // flags show what the dialog makes of the loaded record and
                                    // not the effect of a choice.
                                    before = Labels(dlg);
                                    flagsAtStart = dlg.GetSettings().switchC;
                                },
                                SelectRow(dlg, BalBasicDialog::ROW_CORRECTION), Key(gui::VK_RIGHT),
                                [&] { items = ChoiceTexts(dlg); }, PickItem(dlg, t.add)},
                               {[&] { after = Labels(dlg); }, Key(gui::VK_LEFT)}})));
    EXPECT_EQ(std::count(before.begin(), before.end(), t.SlidingBlocksNumber), 1);
    EXPECT_EQ(std::count(before.begin(), before.end(), t.RemoveTrial), 0);
    EXPECT_EQ(std::count(before.begin(), before.end(), t.Components), 0);
    EXPECT_EQ(flagsAtStart, 0x03) << "both trial weights stay with sliding blocks";
    // Comparing the whole list fixes its order as well and shows that no third entry is offered.
    EXPECT_EQ(items, (std::vector<std::wstring>{t.add, t.remove}));
    EXPECT_EQ(std::count(after.begin(), after.end(), t.SlidingBlocksNumber), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), t.RemoveTrial), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), t.Components), 1);
    EXPECT_EQ(dlg.GetSettings().switchD, BalBasicDialog::WEIGHTS_ADDED);
}

TEST_F(BalancerDialogsTest, AveragesAndComponentsTyped)
{
    const auto& t = texts::BalancerBasicDlg;
    struct Case {
        const char* name;
        std::uint32_t image;
        int row;
        std::wstring item;
        std::wstring typed;
        std::wstring shown;
        std::wstring initial;  // the entry's initial text
    };
    // Averages below 1 are raised to 1, which is displayed as off. For components, 1 and 2 count
    // as not used and 3 is the entry's lowest starting value. In plane 2 a 0 has a meaning of its
    // own: it takes over plane 1's number, so 0 typed beside 8 shows 8, whereas 1 or 2 shows the
    // not-used text.
    const Case cases[] = {
        {"averages 0 become 1, off", 4, BalBasicDialog::ROW_AVERAGES, texts::MeasDlg.user, L"0", texts::Common.off, L"1"},
        {"averages -5 become 1", 4, BalBasicDialog::ROW_AVERAGES, texts::MeasDlg.user, L"-5", texts::Common.off, L"1"},
        {"averages 12", 4, BalBasicDialog::ROW_AVERAGES, texts::MeasDlg.user, L"12", L"12", L"1"},
        {"components 2 are not used", 4, BalBasicDialog::ROW_COMPONENTS_1, t.ComponentsEnterNumber, L"2", t.ComponentsNone, L"3"},
        {"components 12", 4, BalBasicDialog::ROW_COMPONENTS_1, t.ComponentsEnterNumber, L"12", L"12", L"3"},
        {"plane 2 at 0 shows plane 1's", 5, BalBasicDialog::ROW_COMPONENTS_2, t.ComponentsEnterNumber, L"0", L"8", L"8"},
        {"plane 2 at 1 is not used", 5, BalBasicDialog::ROW_COMPONENTS_2, t.ComponentsEnterNumber, L"1", t.ComponentsNone, L"8"},
        {"plane 2 at 2 is not used", 5, BalBasicDialog::ROW_COMPONENTS_2, t.ComponentsEnterNumber, L"2", t.ComponentsNone, L"8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = Mode(c.image);
        // The plane 1 cases start from 0, which makes their entry open at 3. The plane 2 cases
        // need a usable number in plane 1, since both the 8 the entry opens with and the 8 shown
        // for a typed 0 come from there.
        s.bladesPlane1 = c.row == BalBasicDialog::ROW_COMPONENTS_1 ? 0 : 8;
        s.bladesPlane2 = 0;
        BalBasicDialog dlg;
        dlg.SetSettings(s, nullptr, 0);
        std::wstring shown, initial;
        EXPECT_TRUE(Run(dlg, Join({{SelectRow(dlg, c.row), Key(gui::VK_RIGHT), PickItem(dlg, c.item),
                                    [&] {
                                        auto* entry = OpenDialog<widgets::CTextEditDlg>();
                                        // A failed ASSERT inside a lambda returns from that lambda
                                        // alone. The remaining steps still run, and the test goes
                                        // on to its later expectations with an empty initial text.
                                        ASSERT_NE(entry, nullptr);
                                        initial = entry->GetText();
                                    },
                                    Replace(c.typed), Key(gui::VK_RETURN)},
                                   {[&] { shown = ValueOf(dlg, c.row); }, Key(gui::VK_LEFT)}})));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(initial, c.initial);
    }
}

TEST_F(BalancerDialogsTest, PlaneTwoComponentsEntryStartsAtThreeForFewComponents)
{
    // Both planes at 0 leave plane 2 nothing useful to inherit. The row then reads as not used,
    // and the entry opens at 3 instead of at the inherited 0.
    BalancerSettings s = Mode(5);
    s.bladesPlane1 = 0;
    s.bladesPlane2 = 0;
    BalBasicDialog dlg;
    dlg.SetSettings(s, nullptr, 0);
    std::wstring shown, initial;
    // Two levels are opened on top of the dialog, the choice list and the text entry, so three
    // Escapes are needed to leave: one for the entry, one for the list and one for the dialog
    // itself.
    Run(dlg, {[&] { shown = ValueOf(dlg, BalBasicDialog::ROW_COMPONENTS_2); }, SelectRow(dlg, BalBasicDialog::ROW_COMPONENTS_2),
              Key(gui::VK_RIGHT), PickItem(dlg, texts::BalancerBasicDlg.ComponentsEnterNumber),
              [&] {
                  auto* entry = OpenDialog<widgets::CTextEditDlg>();
                  ASSERT_NE(entry, nullptr);
                  initial = entry->GetText();
              },
              Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(shown, texts::BalancerBasicDlg.ComponentsNone);
    EXPECT_EQ(initial, L"3");
}

TEST_F(BalancerDialogsTest, PicturePreviewsTheHighlightedImageAndReturnsOnEsc)
{
    BalancerSettings s = Mode(0);
    s.optionB = 0;
    BalBasicDialog dlg;
    dlg.SetSettings(s, nullptr, 0);
    // The picture has to exist before Run, because the steps below read its record of shown images
    // through this pointer. A picture of another type gives null, and the test stops there.
    auto* picture = dynamic_cast<RecordingRotorPicture*>(dlg.GetPicture());
    ASSERT_NE(picture, nullptr);
    std::size_t atOpen = 0;
    bool hiddenOnUndef = false;
    const std::string png = (std::filesystem::path(KM7_BINARY_DIR) / "balbasic.png").string();
    // The keys rely on the list order undefined, intermediate, overhung. From intermediate, Up
    // reaches image 4, the first Down returns to 0 and the second reaches 1. The first Escape
    // closes the list and the second the dialog, hence the false result.
    EXPECT_FALSE(Run(dlg, {Shot(dlg, png), SelectRow(dlg, BalBasicDialog::ROW_IMAGE), Key(gui::VK_RIGHT),
                           [&] { atOpen = picture->shown.size(); },
                           Key(gui::VK_UP),  // "undef": no picture
                           [&] { hiddenOnUndef = !picture->visible; }, Key(gui::VK_DOWN), Key(gui::VK_DOWN),
                           Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)}));
    // Guards the front and back calls below, which must not run on an empty vector. It is a lower
    // bound, so additional redraws do not break the test.
    ASSERT_GE(picture->shown.size(), atOpen + 3);
    // The list opened on the current image (intermediate, 0); moving showed undef, then back and on
    // to overhung; Esc showed the working copy again.
    std::vector<std::uint32_t> images;
    for (std::size_t i = atOpen; i < picture->shown.size(); ++i) {
        images.push_back(picture->shown[i].image);
    }
    // The undefined image is still passed to the picture, and therefore recorded, although the
    // picture is hidden while it is highlighted.
    EXPECT_EQ(images.front(), 4u);
    EXPECT_NE(std::find(images.begin(), images.end(), 1u), images.end());
    EXPECT_EQ(images.back(), 0u);
    EXPECT_TRUE(hiddenOnUndef);
    EXPECT_TRUE(picture->shown.back().animated) << "rotation CW animates";
    EXPECT_EQ(dlg.GetSettings().balancingMode, 0u) << "previewing changes nothing";
}

TEST_F(BalancerDialogsTest, PointChannelsPassThroughAndAreChosen)
{
    // The second argument matches the factor 2 in the expected list length below: the list offers
    // every AC channel of both modules.
    GetInstrument().InitCnt(1, 2);
    BalPointChannel points[2] = {{7, 1}, {9, 2}};
    BalBasicDialog dlg;
    dlg.SetSettings(Mode(2), points, 2);
    std::vector<std::wstring> items;
    // The list opens on the point's current channel 2, so a single Down followed by Return selects
    // channel 3.
    EXPECT_TRUE(Run(dlg, {SelectRow(dlg, BalBasicDialog::ROW_POINT_B), Key(gui::VK_RIGHT), [&] { items = ChoiceTexts(dlg); },
                          Key(gui::VK_DOWN), Key(gui::VK_RETURN), Key(gui::VK_LEFT)}));
    EXPECT_EQ(items.size(), static_cast<std::size_t>(2 * GetInstrument().GetAcPerModule()));
    // Changing point B must leave the first point alone, and must replace just the channel of the
    // second, whose value stays 9.
    EXPECT_EQ(dlg.GetPointChannels()[0].value, 7u);
    EXPECT_EQ(dlg.GetPointChannels()[0].channel, 1);
    EXPECT_EQ(dlg.GetPointChannels()[1].value, 9u);
    EXPECT_EQ(dlg.GetPointChannels()[1].channel, 3);
}

TEST_F(BalancerDialogsTest, ResolutionAveragesAndSamplingChoices)
{
    BalBasicDialog dlg;
    dlg.SetSettings(Mode(4), nullptr, 0);
    std::vector<std::wstring> resolutions;
    EXPECT_TRUE(Run(dlg, Join({{SelectRow(dlg, BalBasicDialog::ROW_RESOLUTION), Key(gui::VK_RIGHT),
                                [&] { resolutions = ChoiceTexts(dlg); }, PickItem(dlg, L"speed / 1024")},
                               Choose(dlg, BalBasicDialog::ROW_AVERAGES, L"16"),
                               Choose(dlg, BalBasicDialog::ROW_SAMPLING, texts::MeasDlg.SamplingFast),
                               Choose(dlg, BalBasicDialog::ROW_MEASMODE, texts::BalancerBasicDlg.MeasmodeOnlineMeter),
                               {Key(gui::VK_LEFT)}})));
    // Stops the test before the front call if the list is empty. Nine entries fit a doubling
    // series from 4 to 1024.
    ASSERT_EQ(resolutions.size(), 9u);
    EXPECT_EQ(resolutions.front(), L"speed / 4");
    // The setting holds the position in the list, not the divisor. Position 0 is speed / 4, and
    // speed / 1024 is position 8, since 4 doubled eight times is 1024.
    EXPECT_EQ(dlg.GetSettings().switchA, 8);
    EXPECT_EQ(dlg.GetSettings().count, 16u);
    EXPECT_EQ(dlg.GetSettings().optionF, 1u);
    EXPECT_EQ(dlg.GetSettings().optionD, 0u);
}

// ---- rotor -----------------------------------------------------------------------------------

BalancerSettings RotorRecord()
{
    BalancerSettings s = Mode(4);
    // Each unit has to suit its quantity, because the rotor dialog's SetSettings throws on a
    // mismatch such as a length unit for the mass. Tests that need another unit override the field
    // afterwards.
    s.rotorMassUnit = k6120::UNIT_KG;
    s.lengthUnit = k6120::UNIT_MM;
    s.speedUnit = k6120::UNIT_HZ;
    s.unbalanceUnit = k6120::UNIT_GM;
    return s;
}

TEST_F(BalancerDialogsTest, RotorShowsThePermissibleUnbalanceOfTheGrade)
{
    BalancerSettings s = RotorRecord();
    // With 100 kg at 25 Hz, the angular speed is 2 * pi * 25, about 157.08 rad/s. Grade 6.3 mm/s
    // divided by that gives about 0.0401 mm, and times 100 kg about 4.01 kg mm, which equals 4.01
    // g m, so no further factor is needed.
    s.rotorMass = 100.0;
    s.operatingSpeed = 25.0;
    k6120::ProjectBalancer project;
    project.SetSettings(s);
    BalRotorDialog dlg;
    dlg.SetSettings(project);
    std::wstring grade, permissible, before;
    std::vector<std::wstring> grades;
    // The permissible unbalance is displayed in the unit text of the grade row, which is why that
    // text is read before and after the choice.
    EXPECT_TRUE(Run(dlg, {[&] { before = dlg.GetRow(IndexOf(dlg, BalRotorDialog::ROW_GRADE))->Unit(); },
                          SelectRow(dlg, BalRotorDialog::ROW_GRADE), Key(gui::VK_RIGHT), [&] { grades = ChoiceTexts(dlg); },
                          PickItem(dlg, L"G 6.3"),
                          [&] {
                              grade = ValueOf(dlg, BalRotorDialog::ROW_GRADE);
                              permissible = dlg.GetRow(IndexOf(dlg, BalRotorDialog::ROW_GRADE))->Unit();
                          },
                          Key(gui::VK_LEFT)}));
    EXPECT_TRUE(before.empty()) << "no grade, no value";
    EXPECT_EQ(grades, (std::vector<std::wstring>{L"-", L"G 0.4", L"G 1", L"G 2.5", L"G 6.3", L"G 16", L"G 40", L"G 100",
                                                 L"G 250", L"G 630", L"G 1600", L"G 4000"}));
    EXPECT_EQ(grade, L"G 6.3");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The digits after 4.01 are left open, and the unit is checked separately.
    EXPECT_EQ(permissible.rfind(texts::Balancer.PermUnbalance + L": 4.01", 0), 0u) << appdlgtest::Narrow(permissible);
    EXPECT_NE(permissible.find(U(k6120::UNIT_GM)), std::wstring::npos);
    // The optional must hold a value before the next line dereferences it.
    ASSERT_TRUE(dlg.PermissibleUnbalance().has_value());
    EXPECT_NEAR(*dlg.PermissibleUnbalance(), 6.3 / (2.0 * M_PI * 25.0) * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(dlg.GetSettings().qualityGrade, 6.3);
}

TEST_F(BalancerDialogsTest, RotorTypedValuesAreMadePositiveAndConvertedBack)
{
    struct Case {
        const char* name;
        k6120::Unit massUnit;
        std::wstring typed;
        double storedKg;
        std::wstring shown;
    };
    // Mass is stored in kilograms whatever unit is displayed: 500 typed in grams is stored as 500
    // / 1000 = 0.5, while the row goes on showing 500. A comma is accepted as the decimal sign, a
    // minus is dropped, and text that is not a number becomes 0, shown as a dash.
    const Case cases[] = {
        {"-12,5 kg stores 12.5", k6120::UNIT_KG, L"-12,5", 12.5, L"12.5"},
        {"500 g stores 0.5 kg", k6120::UNIT_GRAM, L"500", 0.5, L"500"},
        {"text is 0: not set", k6120::UNIT_KG, L"x", 0.0, L"-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalancerSettings s = RotorRecord();
        s.rotorMassUnit = c.massUnit;
        k6120::ProjectBalancer project;
        project.SetSettings(s);
        BalRotorDialog dlg;
        dlg.SetSettings(project);
        std::wstring shown;
        EXPECT_TRUE(Run(dlg, Join({ChooseAndType(dlg, BalRotorDialog::ROW_MASS, texts::BalancerRotorDlg.EnterValue, c.typed),
                                   {[&] { shown = ValueOf(dlg, BalRotorDialog::ROW_MASS); }, Key(gui::VK_LEFT)}})));
        EXPECT_NEAR(dlg.GetSettings().rotorMass, c.storedKg, 1e-12);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(BalancerDialogsTest, RotorRowsOfOneAndTwoPlanes)
{
    const auto& t = texts::BalancerRotorDlg;
    BalancerSettings s = RotorRecord();
    s.balancingMode = 2;
    s.correctionRadius1 = 150.0;
    // A second radius of 0 means the same as the first, so both the row and the entry's starting
    // text show 150. The operating speed is likewise left unset and reads as the balancing speed.
    s.correctionRadius2 = 0.0;
    k6120::ProjectBalancer project;
    project.SetSettings(s);
    BalRotorDialog dlg;
    dlg.SetSettings(project);
    std::vector<std::wstring> labels;
    std::wstring speed, radius2, initial;
    Run(dlg, {[&] {
                  labels = Labels(dlg);
                  speed = ValueOf(dlg, BalRotorDialog::ROW_OPERATING_SPEED);
                  radius2 = ValueOf(dlg, BalRotorDialog::ROW_RADIUS_2);
              },
              SelectRow(dlg, BalRotorDialog::ROW_RADIUS_2), Key(gui::VK_RIGHT),
              PickItem(dlg, t.EnterValue),
              [&] {
                  auto* entry = OpenDialog<widgets::CTextEditDlg>();
                  ASSERT_NE(entry, nullptr);
                  initial = entry->GetText();
              },
              Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
    const std::wstring radius = t.Radius + L" [" + U(k6120::UNIT_MM) + L"]";
    // Comparing the complete list checks the order, the units and the plane suffixes together. Two
    // planes give five rows, as each plane has its own radius.
    EXPECT_EQ(labels, (std::vector<std::wstring>{t.OperatingSpeed + L" [" + U(k6120::UNIT_HZ) + L"]",
                                                 t.Mass + L" [" + U(k6120::UNIT_KG) + L"]", P(radius, 1), P(radius, 2),
                                                 t.QualityGrade}));
    EXPECT_EQ(speed, t.sameasbalancingspeed);
    EXPECT_EQ(radius2, L"150");
    EXPECT_EQ(initial, L"150");
}

TEST_F(BalancerDialogsTest, AUnitOfTheWrongQuantityIsShownWithTheResetOffer)
{
    BalancerSettings s = RotorRecord();
    s.rotorMassUnit = k6120::UNIT_MM;
    k6120::ProjectBalancer project;
    project.SetSettings(s);
    {
        BalRotorDialog dlg;
        // Loading directly reports the mismatch as an exception. The dialog sits in its own scope,
        // so the cases below each start with a fresh one.
        EXPECT_ANY_THROW(dlg.SetSettings(project));
    }
    struct Case {
        const char* name;
        int answerKey;
        bool runs;
    };
    // Function key codes are consecutive, so F2 and F3 are reached by adding 1 and 2 to F1.
    constexpr int F2 = gui::VK_F1 + 1, F3 = gui::VK_F1 + 2;
    const Case cases[] = {{"No: the dialog does not run", F3, false}, {"Yes: the units are reset", F2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalRotorDialog dlg;
        std::wstring heading, message;
        // The steps must be queued before the call below, since that call opens the message box
        // itself and returns once it has been answered.
        Script({[&] {
            auto* box = OpenDialog<widgets::CMsgDlg>();
            ASSERT_NE(box, nullptr);
            heading = box->HeadingText();
            message = box->MessageText();
            // Key builds a step without running it. The second pair of parentheses presses the key
            // at once, from inside this step.
            Key(c.answerKey)();
        }});
        const bool runs = dlg.SetSettingsOrOfferReset(project);
        // Confirms that the queued step was used up, meaning the box really appeared. Otherwise a
        // plain return value of false could be taken for the No answer.
        EXPECT_TRUE(ScriptDone());
        driver.RunUntilIdle();
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(heading, texts::Messages.Error);
        EXPECT_NE(message.find(texts::Messages.ErrConvertingUnits), std::wstring::npos) << appdlgtest::Narrow(message);
        if (runs) {
            EXPECT_EQ(dlg.GetSettings().rotorMassUnit, k6120::UNIT_KG);
            std::vector<std::wstring> labels;
            EXPECT_TRUE(Run(dlg, {[&] { labels = Labels(dlg); }, Key(gui::VK_LEFT)}));
            // The record has a one-plane image, so there is a single radius row: speed, mass,
            // radius and grade make four, against five with two planes.
            EXPECT_EQ(labels.size(), 4u);
        }
    }
}

// ---- units -----------------------------------------------------------------------------------

TEST_F(BalancerDialogsTest, UnitsRowsWithAndWithoutTheRotor)
{
    for (const bool rotor : {true, false}) {
        SCOPED_TRACE(rotor ? "balancing screen" : "advanced balancer");
        BalUnitsDialog dlg;
        dlg.SetSettings(BalancerSettings{});
        // Set after the settings are loaded but before Run. The rows read inside the dialog must
        // already follow it.
        dlg.showRotorRows = rotor;
        std::vector<std::wstring> labels;
        std::size_t cells = 0;
        std::wstring detect;
        Run(dlg, {[&] {
                      labels = Labels(dlg);
                      cells = static_cast<std::size_t>(dlg.GetCellCount());
                      detect = ValueOf(dlg, BalUnitsDialog::ROW_DETECT);
                  },
                  Key(gui::VK_ESCAPE)});
        // A project's unset detection is the RMS it is measured as, not "???".
        EXPECT_EQ(detect, texts::MeasDlg.DetectRMS);
        std::vector<std::wstring> expected = {texts::Common.Amplitude, texts::MeasDlg.Detect, texts::Common.Speed,
                                              texts::Common.Mass};
        if (rotor) {
            expected.insert(expected.end(), {texts::BalancerRotorDlg.Mass, texts::BalancerRotorDlg.Radius,
                                             texts::Balancer.Unbalance});
        }
        EXPECT_EQ(labels, expected);
        // Save is a cell without a label in the list, so the screen with rotor rows has 7 labels
        // and 8 cells, and the one without has 4 and 5.
        EXPECT_EQ(cells, expected.size() + 1) << "and Save";
    }
}

TEST_F(BalancerDialogsTest, UnitsAmplitudeListFollowsTheUnitSystemAndChoicesAreStored)
{
    struct Case {
        const char* name;
        int system;
        std::vector<k6120::Unit> absent;
    };
    const Case cases[] = {
        {"metric", 0, {k6120::UNIT_IPS, k6120::UNIT_MIL}},
        {"imperial", 1, {k6120::UNIT_MM_S, k6120::UNIT_UM, k6120::UNIT_MM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit system is a global, not part of the settings record, and is set before the
        // dialog is created so that its lists are built for the system under test.
        globals.unitsType = c.system;
        BalUnitsDialog dlg;
        dlg.SetSettings(BalancerSettings{});
        std::vector<std::wstring> items;
        // Escape closes just the amplitude list, and the script carries on in the same dialog.
        // Inches are then chosen for the radius in both cases, so that list must offer them under
        // the metric system too.
        EXPECT_TRUE(Run(dlg, Join({{SelectRow(dlg, BalUnitsDialog::ROW_AMPLITUDE), Key(gui::VK_RIGHT),
                                    [&] { items = ChoiceTexts(dlg); }, Key(gui::VK_ESCAPE)},
                                   Choose(dlg, BalUnitsDialog::ROW_DETECT, texts::MeasDlg.DetectPP),
                                   Choose(dlg, BalUnitsDialog::ROW_SPEED, U(k6120::UNIT_CPM)),
                                   Choose(dlg, BalUnitsDialog::ROW_RADIUS, U(k6120::UNIT_IN)),
                                   {Key(gui::VK_LEFT)}})));
        // Without this, an empty list would satisfy each of the zero counts below.
        ASSERT_FALSE(items.empty());
        for (const k6120::Unit& unit : c.absent) {
            EXPECT_EQ(std::count(items.begin(), items.end(), U(unit)), 0) << appdlgtest::Narrow(U(unit));
        }
        EXPECT_EQ(dlg.GetSettings().optionE, 2u);
        EXPECT_EQ(dlg.GetSettings().speedUnit, k6120::UNIT_CPM);
        EXPECT_EQ(dlg.GetSettings().lengthUnit, k6120::UNIT_IN);
    }
}

}  // namespace
