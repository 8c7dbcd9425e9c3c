/*
 * Edits the basic settings of a balancing job as rows beside a rotor picture. SetSettings has to
 * come first: it copies the settings and points, takes the plane count from the balancing mode and
 * creates the picture. BuildRows then brings the mode, the picture and the trial weight bits into
 * line with the edited members before it shows them. FillChoices offers new values, ApplyText
 * takes over typed ones, and OnChoiceSelChanged previews a highlighted choice on the picture
 * without touching the stored settings.
 */
#include "dialogs/BalBasicDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace {

// The optionB value for an undefined direction of rotation; with it the picture is told not to be
// animated.
constexpr std::uint32_t ROTATION_UNDEF = 2;

// Different modes can share a text because the one-plane and two-plane forms have their own
// numbers: 0 and 2 read alike, as do 1 and 6, and 4 and 5.
std::wstring ImageText(std::uint32_t image)
{
    const auto& t = texts::BalancerBasicDlg;
    switch (image) {
    case 0:
    case 2: return t.ImageIntermediateRotor;
    case 1:
    case 6: return t.ImageOverhungRotor;
    case 3: return t.ImageOutsideRotors;
    case 4:
    case 5: return t.ImageUndef;
    default: return L"???";
    }
}

std::wstring RotationText(std::uint32_t rotation)
{
    const auto& t = texts::BalancerBasicDlg;
    return rotation == 0 ? t.RotationCW : rotation == 1 ? t.RotationCCW : rotation == 2 ? t.RotationUndef : L"???";
}

std::wstring CorrectionText(std::uint8_t kind)
{
    const auto& t = texts::BalancerBasicDlg;
    return kind == 0 ? t.add : kind == 1 ? t.remove : kind == 2 ? t.slidingBlocks : L"???";
}

// Counts below 3 mean that no separate components are used, so 0, 1 and 2 all give the same "none"
// text.
std::wstring ComponentsText(std::uint8_t components)
{
    return components >= 3 ? platform::FormatWide(L"%d", static_cast<int>(components)) : texts::BalancerBasicDlg.ComponentsNone;
}

// The number shown is 4 shifted left by n: step 0 gives 4, step 3 gives 32 and step 8 gives 1024.
// The cap at 20 keeps the shift inside the range of an int.
std::wstring ResolutionText(std::uint32_t n)
{
    std::wstring speed = texts::Common.Speed;
    std::transform(speed.begin(), speed.end(), speed.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return platform::FormatWide(L"%s / %d", speed, 4 << std::min<std::uint32_t>(n, 20));
}

constexpr std::uint32_t AVERAGES[] = {2, 4, 8, 16, 32};

}  // namespace

// Draws nothing: it appends each request to `shown` in call order. The result is false for the
// undefined modes 4 and 5, which makes UpdatePicture hide the picture.
bool RecordingRotorPicture::ShowSettings(const k6120::BalancerSettings& settings, bool animated)
{
    shown.push_back({settings.balancingMode, settings.optionC, settings.optionB, animated});
    return settings.balancingMode != 4 && settings.balancingMode != 5;
}

utils::Hook<BalBasicDialog::PictureFactoryFn>& BalBasicDialog::PictureFactory()
{
    // A function-local static is built on the first call, so the hook can be set from other static
    // initialisers without depending on their order.
    static utils::Hook<PictureFactoryFn> hook;
    return hook;
}

BalBasicDialog::BalBasicDialog() = default;

BalBasicDialog::~BalBasicDialog() = default;

void BalBasicDialog::SetSettings(const k6120::BalancerSettings& settings, const BalPointChannel* points, int pointCount)
{
    m_settings = settings;
    m_planeCount = static_cast<std::int32_t>(settings.PlaneCount());
    m_points = {};
    // Copies no more points than were passed, than there are planes, or than the array's two
    // places. A null pointer leaves both points at their defaults.
    for (int i = 0; points != nullptr && i < std::min({pointCount, static_cast<int>(m_planeCount), 2}); ++i) {
        m_points[static_cast<std::size_t>(i)] = points[i];
    }
    const auto factory = PictureFactory().Get();
    // Both an unset factory and a factory that returns null lead to the recording picture, so
    // m_picture is set from here on.
    m_picture = factory ? factory() : nullptr;
    if (!m_picture) {
        m_picture = std::make_unique<RecordingRotorPicture>();
    }
    m_picture->ShowSettings(m_settings, m_settings.optionB != ROTATION_UNDEF);
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    m_picture->PlaceAt({area.right, area.bottom});
    const bool sliding = m_settings.switchD == WEIGHTS_SLIDING;
    for (std::size_t plane = 0; plane < 2; ++plane) {
        // A set bit in switchC means that the plane's trial weight stays, so the flag is the
        // inverse of the bit: switchC 2 gives true for plane 1 and false for plane 2. With sliding
        // blocks both flags are false.
        m_removeTrial[plane] = !sliding && (m_settings.switchC & (1u << plane)) == 0;
    }
}

// Resolves the plane 2 codes: 0 takes over the plane 1 count, 1 means none, and larger values are
// the plane's own count. With 5 on plane 1, a stored 0 gives 5 and a stored 1 gives 0.
std::uint8_t BalBasicDialog::EffectiveComponents2() const
{
    const std::uint8_t own = m_settings.bladesPlane2;
    return own == 0 ? m_settings.bladesPlane1 : own == 1 ? std::uint8_t{0} : own;
}

void BalBasicDialog::UpdatePicture(const k6120::BalancerSettings& settings)
{
    // There is no picture until SetSettings has run.
    if (!m_picture) {
        return;
    }
    // A false result means there is nothing to draw for this mode; the picture is hidden and the
    // animation is not updated.
    if (!m_picture->ShowSettings(settings, settings.optionB != ROTATION_UNDEF)) {
        m_picture->Show(false);
        return;
    }
    m_picture->Show(true);
    m_picture->Animate(settings);
}

// The edited plane count wins over the mode. When the two disagree, the mode moves to its
// counterpart for the new count, and a mode that already fits is left alone.
void BalBasicDialog::Reconcile()
{
    std::uint32_t& image = m_settings.balancingMode;
    if (k6120::BalancerSettings::PlaneCountOfMode(image) == static_cast<std::uint32_t>(m_planeCount)) {
        return;
    }
    if (m_planeCount == 1) {
        // 2 becomes 0 and 3 becomes 1; any other mode, such as 6, falls back to the undefined mode
        // 4. The way back below turns 4 into 5, so a 6 is not restored.
        image = image == 2 ? 0 : image == 3 ? 1 : 4;
        // Plane 2 is gone, so its flag returns to true, and BuildRows then clears its bit in
        // switchC.
        m_removeTrial[1] = true;
    } else {
        image = image == 0 ? 2 : image == 1 ? 3 : 5;
    }
}

std::wstring BalBasicDialog::PlaneLabel(const std::wstring& label, int plane) const
{
    return platform::FormatWide(L"%s (%s %d)", label, texts::Balancer.Plane, plane);
}

void BalBasicDialog::BuildRows()
{
    // This has to run before the picture and the bits are updated, since it may change both the
    // mode and the plane 2 flag.
    Reconcile();
    UpdatePicture(m_settings);
    for (std::size_t plane = 0; plane < 2; ++plane) {
        const auto bit = static_cast<std::uint8_t>(1u << plane);
        // Writes the flags back in inverted form: true clears the plane's bit, false sets it. The
        // other bits of switchC are kept.
        m_settings.switchC = static_cast<std::uint8_t>(m_removeTrial[plane] ? m_settings.switchC & ~bit : m_settings.switchC | bit);
    }
    const auto& t = texts::BalancerBasicDlg;
    k6120::BalancerSettings& s = m_settings;
    const bool two = m_planeCount == 2;
    AddValueRow(t.Planes, platform::FormatWide(L"%d", m_planeCount), ROW_PLANES, m_planeCount);
    AddValueRow(t.Image, ImageText(s.balancingMode), ROW_IMAGE, s.balancingMode);
    if (s.HasSideChoice()) {
        AddValueRow(t.Look, s.optionC == 0 ? t.LookRight : s.optionC == 1 ? t.LookLeft : L"???", ROW_LOOK, s.optionC);
    }
    AddValueRow(two ? PlaneLabel(t.Rotation, 1) : t.Rotation, RotationText(s.optionB), ROW_ROTATION, s.optionB);
    if (two) {
        AddValueRow(t.PointAChannel, appdlg::ChannelText(m_points[0].channel), ROW_POINT_A, m_points[0].channel);
        AddValueRow(t.PointBChannel, appdlg::ChannelText(m_points[1].channel), ROW_POINT_B, m_points[1].channel);
    } else {
        AddValueRow(t.PointChannel, appdlg::ChannelText(m_points[0].channel), ROW_POINT_A, m_points[0].channel);
    }
    AddValueRow(t.CorrectionWeights, CorrectionText(s.switchD), ROW_CORRECTION, s.switchD);
    if (s.switchD != WEIGHTS_SLIDING) {
        const bool twoPlanes = s.PlaneCount() == 2;
        AddValueRow(twoPlanes ? PlaneLabel(t.RemoveTrial, 1) : t.RemoveTrial, appdlg::YesNo(m_removeTrial[0]),
                    ROW_REMOVE_1, m_removeTrial[0]);
        if (twoPlanes) {
            AddValueRow(PlaneLabel(t.RemoveTrial, 2), appdlg::YesNo(m_removeTrial[1]), ROW_REMOVE_2, m_removeTrial[1]);
        }
        AddValueRow(twoPlanes ? PlaneLabel(t.Components, 1) : t.Components, ComponentsText(s.bladesPlane1),
                    ROW_COMPONENTS_1, s.bladesPlane1);
        if (twoPlanes) {
            // The text shows the resolved count, but the row keeps the raw code, so "as plane 1"
            // remains distinct from an equal count typed by hand.
            AddValueRow(PlaneLabel(t.Components, 2), ComponentsText(EffectiveComponents2()), ROW_COMPONENTS_2,
                        s.bladesPlane2);
        }
    } else {
        AddValueRow(t.SlidingBlocksNumber, platform::FormatWide(L"%d", s.optionG), ROW_SLIDING, s.optionG);
    }
    AddValueRow(t.Measmode, s.optionD == 0 ? t.MeasmodeOnlineMeter : s.optionD == 1 ? t.MeasmodeSingle : L"???",
                ROW_MEASMODE, s.optionD);
    AddValueRow(texts::MeasDlg.Avg, s.count <= 1 ? texts::Common.off : platform::FormatWide(L"%d", s.count),
                ROW_AVERAGES, s.count);
    // Only steps 0 to 8 are offered in the choice list; a larger stored value shows as unknown
    // instead of a computed number.
    AddValueRow(texts::MeasDlg.Resolution, s.switchA <= 8 ? ResolutionText(s.switchA) : L"???", ROW_RESOLUTION,
                s.switchA);
    AddValueRow(texts::MeasDlg.Sampling,
                s.optionF == 0 ? texts::MeasDlg.SamplingStandard : s.optionF == 1 ? texts::MeasDlg.SamplingFast : L"???",
                ROW_SAMPLING, s.optionF);
}

// The values carry explicit types because a choice is kept as raw bytes; OnChoiceSelChanged
// accepts only keys of exactly four bytes.
void BalBasicDialog::FillChoices(int rowId)
{
    const auto& t = texts::BalancerBasicDlg;
    switch (rowId) {
    case ROW_PLANES:
        AddChoiceItem(L"1", 0, std::int32_t{1});
        AddChoiceItem(L"2", 0, std::int32_t{2});
        break;
    case ROW_IMAGE:
        // Only modes that fit the current plane count are offered, with the undefined one first,
        // so a choice made here passes Reconcile unchanged.
        if (m_planeCount == 1) {
            for (const std::uint32_t image : {4u, 0u, 1u}) {
                AddChoiceItem(ImageText(image), 0, image);
            }
        } else {
            AddChoiceItem(ImageText(5), 0, std::uint32_t{5});
            AddChoiceItem(ImageText(2), 0, std::uint32_t{2});
            AddChoiceItem(t.ImageOutsideRotors, 0, std::uint32_t{3});
            AddChoiceItem(ImageText(6), 0, std::uint32_t{6});
        }
        break;
    case ROW_LOOK:
        AddChoiceItem(t.LookRight, 0, std::uint32_t{0});
        AddChoiceItem(t.LookLeft, 0, std::uint32_t{1});
        break;
    case ROW_ROTATION:
        for (const std::uint32_t rotation : {2u, 0u, 1u}) {
            AddChoiceItem(RotationText(rotation), 0, rotation);
        }
        break;
    case ROW_POINT_A:
    case ROW_POINT_B:
        appdlg::AddChannelChoices(*this);
        break;
    // Sliding blocks are not among these choices, although the row can show them when the settings
    // hold that kind.
    case ROW_CORRECTION:
        AddChoiceItem(t.add, 0, WEIGHTS_ADDED);
        AddChoiceItem(t.remove, 0, WEIGHTS_REMOVED);
        break;
    case ROW_REMOVE_1:
    case ROW_REMOVE_2:
        appdlg::AddYesNoChoices(*this);
        break;
    case ROW_COMPONENTS_1:
        AddChoiceItem(t.ComponentsNone, 0, std::uint8_t{0});
        AddChoiceItemWithoutValue(t.ComponentsEnterNumber, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_COMPONENTS_2:
        AddChoiceItem(t.ComponentsAsPlane1, 0, std::uint8_t{0});
        AddChoiceItem(t.ComponentsNone, 0, std::uint8_t{1});
        AddChoiceItemWithoutValue(t.ComponentsEnterNumber, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_SLIDING:
        for (const std::uint32_t blocks : {2u, 3u, 4u}) {
            AddChoiceItem(platform::FormatWide(L"%d", blocks), 0, blocks);
        }
        break;
    case ROW_MEASMODE:
        AddChoiceItem(t.MeasmodeSingle, 0, std::uint32_t{1});
        AddChoiceItem(t.MeasmodeOnlineMeter, 0, std::uint32_t{0});
        break;
    case ROW_AVERAGES:
        // "Off" is stored as 1, in line with BuildRows, which shows any count up to 1 as off.
        AddChoiceItem(texts::Common.off, 0, std::uint32_t{1});
        for (const std::uint32_t n : AVERAGES) {
            AddChoiceItem(platform::FormatWide(L"%d", n), 0, n);
        }
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_RESOLUTION:
        for (std::uint8_t n = 0; n <= 8; ++n) {
            AddChoiceItem(ResolutionText(n), 0, n);
        }
        break;
    case ROW_SAMPLING:
        AddChoiceItem(texts::MeasDlg.SamplingStandard, 0, std::uint32_t{0});
        AddChoiceItem(texts::MeasDlg.SamplingFast, 0, std::uint32_t{1});
        break;
    default:
        break;
    }
}

void BalBasicDialog::ApplyText(const std::wstring& text, int rowId)
{
    const std::int32_t typed = appdlg::LeadingInteger(text);
    switch (rowId) {
    case ROW_AVERAGES:
        // Text without a number reads as 0 and is raised to 1, which means no averaging.
        m_settings.count = static_cast<std::uint32_t>(std::max(typed, 1));
        break;
    case ROW_COMPONENTS_1: {
        const auto low = static_cast<std::uint8_t>(typed & 0xFF);
        // Keeps the low byte of the typed number and turns 1 and 2 into 0, the "none" value, so
        // plane 1 holds either 0 or at least 3.
        m_settings.bladesPlane1 = low < 3 ? std::uint8_t{0} : low;
        break;
    }
    case ROW_COMPONENTS_2:
        // 0 is "as plane 1", 1 and 2 "not used": stored as typed.
        m_settings.bladesPlane2 = static_cast<std::uint8_t>(typed & 0xFF);
        break;
    default:
        break;
    }
}

// Supplies a usable starting number where the row shows a word such as "off" or "none": 1 for
// averages, and 3, the smallest real count, for components. In other cases the base class decides.
std::wstring BalBasicDialog::GetInitialEditText()
{
    switch (GetRowId(GetEditedRowIndex())) {
    case ROW_AVERAGES:
        if (m_settings.count <= 1) {
            return L"1";
        }
        break;
    case ROW_COMPONENTS_1:
        if (m_settings.bladesPlane1 <= 3) {
            return L"3";
        }
        break;
    case ROW_COMPONENTS_2:
        // Tests the resolved count: with plane 2 set to follow a plane 1 count of 6, the base
        // class text is used and not "3".
        if (EffectiveComponents2() <= 3) {
            return L"3";
        }
        break;
    default:
        break;
    }
    return ModalParamDlg::GetInitialEditText();
}

void BalBasicDialog::OnChoiceSelChanged()
{
    const ModalParamSubmenu* list = GetChoiceList();
    const int rowId = GetRowId(GetEditedRowIndex());
    // Only these three rows change what the picture shows.
    if (list == nullptr || (rowId != ROW_IMAGE && rowId != ROW_LOOK && rowId != ROW_ROTATION)) {
        return;
    }
    const std::vector<std::uint8_t>* key = list->GetRowKey(list->GetSelectedIndex());
    // Entries without a value of the expected width leave the picture as it is; the test also
    // guards the four-byte copy below.
    if (key == nullptr || key->size() != sizeof(std::uint32_t)) {
        return;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, key->data(), sizeof value);
    // The highlighted value goes into a copy, so m_settings stays unchanged, and the next
    // BuildRows draws the picture from the stored settings again.
    k6120::BalancerSettings preview = m_settings;
    (rowId == ROW_IMAGE ? preview.balancingMode : rowId == ROW_LOOK ? preview.optionC : preview.optionB) = value;
    UpdatePicture(preview);
}
