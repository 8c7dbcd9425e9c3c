/*
 * Turns an advanced balancer project's settings into editable rows, offers the choices for a row
 * and writes a picked or typed value back into the dialog's own copy. BuildRows brings the copy
 * into shape and shows it, FillChoices lists the values for one row, and an edit comes back
 * through ApplyChoiceItem for a picked item or ApplyText for typed text. The row id ties these
 * steps together; for channels and trial removal it is a base plus the zero-based point or plane.
 * Both edit paths keep the points at or above the planes.
 */
#include "balancing/AdvBalancerDlg.hpp"

#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "settings/StepList.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "widgets/CMsgDlg.hpp"

#include <algorithm>
#include <cwctype>
#include <ios>
#include <limits>
#include <sstream>

namespace k6120 {

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

std::wstring MeasModeText(std::uint32_t mode)
{
    return mode == 0 ? texts::BalancerBasicDlg.MeasmodeOnlineMeter
                     : mode == 1 ? texts::BalancerBasicDlg.MeasmodeSingle : std::wstring(L"???");
}

std::wstring SamplingText(std::uint32_t sampling)
{
    return sampling == 0 ? texts::MeasDlg.SamplingStandard
                         : sampling == 1 ? texts::MeasDlg.SamplingFast : std::wstring(L"???");
}

// Four channels per input module. Without a count function, or with a count below one, a single
// module is assumed, so the channel list never has fewer than four entries; two modules give
// eight.
int InputChannelCount()
{
    const auto modules = InputModuleCount.Get();
    return std::max(1, modules ? modules() : 1) * 4;
}

}  // namespace

bool ParseUnsigned(std::uint32_t* target, const std::wstring& text)
{
    if (target == nullptr) {
        return false;
    }
    try {
        std::wistringstream stream(text);
        // With this mask a failed read throws instead of leaving a flag to test, so a number too
        // long even for 64 bits ends in the catch below and returns false.
        stream.exceptions(std::ios::failbit | std::ios::badbit);
        // A minus sign would wrap around: only digits (after blanks) make a number.
        stream >> std::ws;
        const std::wistream::int_type next = stream.peek();
        if (next == std::char_traits<wchar_t>::eof() || !std::iswdigit(static_cast<wint_t>(next))) {
            return false;
        }
        unsigned long long value = 0;
        stream >> value;
        // 4294967296 still fits the 64-bit variable and reads without error, so the 32-bit limit
        // needs its own test; the cast alone would cut that value to 0.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        *target = static_cast<std::uint32_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

AdvBalancerDlg::AdvBalancerDlg(AdvBalancerSettings settings) : m_settings(std::move(settings)) {}

AdvBalancerDlg::~AdvBalancerDlg() = default;

std::wstring AdvBalancerDlg::AveragesText(std::uint32_t averages) const
{
    // 0 and 1 both read as off; 2 is the first count shown as a number.
    return averages > 1 ? std::to_wstring(averages) : texts::Common.off;
}

std::wstring AdvBalancerDlg::RevolutionsText(std::uint32_t revolutions) const
{
    return platform::FormatWide(L"%s / %d", Lower(texts::Common.Speed), static_cast<int>(revolutions));
}

void AdvBalancerDlg::BuildRows()
{
    // Must come first: the loops below index channels up to points and removeTrial up to planes
    // without a bounds check, and Normalize gives both lists those lengths.
    m_settings.Normalize();
    AddValueRow(texts::BalancerBasicDlg.Planes, std::to_wstring(m_settings.planes), ROW_PLANES, m_settings.planes);
    AddValueRow(texts::BalancerBasicDlg.Points, std::to_wstring(m_settings.points), ROW_POINTS, m_settings.points);
    AddValueRow(texts::BalancerBasicDlg.Measmode, MeasModeText(m_settings.measMode), ROW_MEAS_MODE, m_settings.measMode);
    AddValueRow(texts::MeasDlg.Avg, AveragesText(m_settings.averages), ROW_AVERAGES, m_settings.averages);
    // A negative stored value is shown as 0, while the row is still handed the stored value
    // itself.
    const auto revolutions = static_cast<std::uint32_t>(std::max(m_settings.revolutions, 0));
    AddValueRow(texts::MeasDlg.Resolution, RevolutionsText(revolutions), ROW_REVOLUTIONS, m_settings.revolutions, true,
                platform::FormatWide(L"t = %d %s", static_cast<int>(revolutions), texts::Common.revs));
    // Points are lettered from A and their row ids count from ROW_CHANNEL, so the third point is C
    // in row 1002.
    for (std::uint32_t i = 0; i < m_settings.points; ++i) {
        const std::wstring label = platform::FormatWide(L"%s %c - %s", texts::Balancer.Point,
                                                        static_cast<wchar_t>(L'A' + i), texts::MeasDlg.Channel);
        AddValueRow(label, FormatChannelOrOff(&m_settings.channels[i]), ROW_CHANNEL + static_cast<int>(i),
                    m_settings.channels[i]);
    }
    // Planes count from 1 in the label but from 0 in the row id: plane 2 is row 2001.
    for (std::uint32_t i = 0; i < m_settings.planes; ++i) {
        const std::wstring label = platform::FormatWide(L"%s %d - %s", texts::Balancer.Plane, static_cast<int>(i + 1),
                                                        texts::BalancerBasicDlg.RemoveTrial);
        AddValueRow(label, m_settings.removeTrial[i] != 0 ? texts::Common.yes : texts::Common.no,
                    ROW_REMOVE_TRIAL + static_cast<int>(i), m_settings.removeTrial[i]);
    }
    AddValueRow(texts::MeasDlg.Sampling, SamplingText(m_settings.sampling), ROW_SAMPLING, m_settings.sampling);
}

void AdvBalancerDlg::FillChoices(int rowId)
{
    switch (rowId) {
    case ROW_PLANES:
        for (std::uint32_t n = 1; n <= MAX_COUNT; ++n) {
            AddChoiceItem(std::to_wstring(n), 0, n);
        }
        return;
    case ROW_POINTS:
        // Offers only counts that leave the planes alone: with 3 planes the list runs from 3 to 8.
        // A smaller count can still be typed, and then lowers the planes.
        for (std::uint32_t n = std::max<std::uint32_t>(m_settings.planes, 1); n <= MAX_COUNT; ++n) {
            AddChoiceItem(std::to_wstring(n), 0, n);
        }
        return;
    case ROW_MEAS_MODE:
        AddChoiceItem(MeasModeText(1), 0, std::uint32_t{1});
        AddChoiceItem(MeasModeText(0), 0, std::uint32_t{0});
        return;
    case ROW_AVERAGES:
        for (const std::uint32_t n : {1u, 2u, 4u, 8u, 16u, 32u}) {
            AddChoiceItem(AveragesText(n), 0, n);
        }
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        return;
    case ROW_REVOLUTIONS:
        for (const std::uint32_t n : BuildStepList(1.0f, GetMeasLimits().maxResolution)) {
            AddChoiceItem(RevolutionsText(n), 0, static_cast<std::int32_t>(n));
        }
        AddChoiceItemWithoutValue(platform::FormatWide(L"%s / %s", Lower(texts::Common.Speed), texts::MeasDlg.user),
                                  TYPE_VALUE_ITEM_ID);
        return;
    case ROW_SAMPLING:
        AddChoiceItem(SamplingText(0), 0, std::uint32_t{0});
        AddChoiceItem(SamplingText(1), 0, std::uint32_t{1});
        return;
    default:
        break;
    }
    // These ids depend on the current counts, so they cannot be case labels. With MAX_COUNT points
    // the channel ids end at 1007, well below the trial rows that start at 2000.
    if (rowId >= ROW_CHANNEL && rowId < ROW_CHANNEL + static_cast<int>(m_settings.points)) {
        const int channels = InputChannelCount();
        for (std::int32_t c = 0; c < channels; ++c) {
            AddChoiceItem(FormatChannelOrOff(&c), 0, c);
        }
        // -1 marks a point without a channel. The model's batch search ignores negative channels,
        // so several points can be off without splitting a batch.
        const std::int32_t off = -1;
        AddChoiceItem(FormatChannelOrOff(&off), 0, off);
    } else if (rowId >= ROW_REMOVE_TRIAL && rowId < ROW_REMOVE_TRIAL + static_cast<int>(m_settings.planes)) {
        AddChoiceItem(texts::Common.yes, 0, std::uint8_t{1});
        AddChoiceItem(texts::Common.no, 0, std::uint8_t{0});
    }
}

// The count just edited wins and the other follows: raising planes to 5 with 3 points gives 5
// points, lowering points to 2 with 4 planes gives 2 planes. Normalize alone would not do, because
// it only ever raises points and would undo the second edit. The lists keep their old lengths
// until Normalize runs again.
void AdvBalancerDlg::KeepPointsAbovePlanes(int editedRow)
{
    if (m_settings.points >= m_settings.planes) {
        return;
    }
    if (editedRow == ROW_PLANES) {
        m_settings.points = m_settings.planes;
    } else if (editedRow == ROW_POINTS) {
        m_settings.planes = m_settings.points;
    }
}

void AdvBalancerDlg::ApplyChoiceItem()
{
    // The new count has to be in the settings before the comparison, which reads both counts from
    // there.
    TakeChoiceKey();
    KeepPointsAbovePlanes(GetRowId(GetEditedRowIndex()));
}

void AdvBalancerDlg::ApplyText(const std::wstring& text, int rowId)
{
    // The text must pass as a number before the row is even looked at; a refusal here or in a
    // range check below shows the text in a message and leaves the settings as they were.
    std::uint32_t value = 0;
    if (!ParseUnsigned(&value, text)) {
        widgets::ShowMessageBox(texts::Messages.InvalidValue, text);
        return;
    }
    switch (rowId) {
    case ROW_PLANES:
    case ROW_POINTS:
        // The lists of a job are sized by these counts: only what the choice lists offer.
        if (value < 1 || value > MAX_COUNT) {
            widgets::ShowMessageBox(texts::Messages.InvalidValue, text);
            return;
        }
        (rowId == ROW_PLANES ? m_settings.planes : m_settings.points) = value;
        KeepPointsAbovePlanes(rowId);
        return;
    case ROW_REVOLUTIONS:
        if (value < GetMeasLimits().minResolution || value > GetMeasLimits().maxResolution) {
            widgets::ShowMessageBox(texts::Messages.InvalidValue, text);
            return;
        }
        m_settings.revolutions = static_cast<std::int32_t>(value);
        return;
    case ROW_AVERAGES:
        m_settings.averages = value;
        return;
    default:
        return;
    }
}

}  // namespace k6120
