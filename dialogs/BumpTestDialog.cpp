/*
 * Edits the bump test settings on a copy. The number of hits is typed in; channel, range, unit and
 * negative averaging are picked from lists. The units on offer depend on the channel in the copy,
 * its sensor, the user's unit system and the measuring limits. Frequencies stay in hertz in the
 * record and in the list keys, and are converted only for display.
 */
#include "dialogs/BumpTestDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"

#include <algorithm>

namespace {

// The spectrum kind the bump test measures.
constexpr std::int32_t SPECTRUM_KIND = 4;

// The measurement unit list in its order; the Unit row offers those of the user's system that
// a spectrum through the channel's sensor allows.
const k6120::Unit MEASUREMENT_UNITS[] = {
    k6120::UNIT_RPM,   k6120::UNIT_HZ,   k6120::UNIT_CPM, k6120::UNIT_CPS,   k6120::UNIT_G,     k6120::UNIT_M_S2,
    k6120::UNIT_MM_S,  k6120::UNIT_M_S,  k6120::UNIT_IPS, k6120::UNIT_UM,    k6120::UNIT_MM,    k6120::UNIT_MIL,
    k6120::UNIT_DEG_C, k6120::UNIT_DEG_F, k6120::UNIT_K,  k6120::UNIT_N,     k6120::UNIT_PA,    k6120::UNIT_W,
    k6120::UNIT_T,     k6120::UNIT_PERCENT, k6120::UNIT_MA, k6120::UNIT_A,   k6120::UNIT_MV,    k6120::UNIT_V,
};

// In hertz and in the order the list shows them. 0, which RangeText shows as "none", is not
// offered and appears only when the record already holds it.
constexpr float RANGES_HZ[] = {3200.0f, 1600.0f, 800.0f, 400.0f, 200.0f};

}  // namespace

void BumpTestDialog::SetSettings(const Tools::BumpTestSettings& settings)
{
    m_settings = settings;
    // Replaces the copied field with the effective unit, so the row and the preselection have a
    // real unit to work with. The opener gets this unit back with the record.
    m_settings.unit = settings.GetUnit();
}

std::wstring BumpTestDialog::RangeText(float rangeHz)
{
    if (rangeHz == 0.0f) {
        return texts::MeasDlg.FminNone;
    }
    // With a factor of 60, a range of 200 Hz is shown as 12000.
    return appdlg::TrimmedNumber(rangeHz * k6120::GetFrequencyUnitFactor(), L"%.1f");
}

// Filters the fixed list by unit system and by what the limits allow for the channel's sensor,
// then adds the sensor's own unit if it is a user unit. The result may be empty.
std::vector<k6120::Unit> BumpTestDialog::OfferedUnits(std::uint8_t channel)
{
    std::vector<k6120::Unit> offered;
    // A channel number beyond the AC channels gives no sensor. The limits are then asked with an
    // empty list of sensor units.
    const k6120::SensorSettings* sensor =
        static_cast<int>(channel) < appdlg::AcChannelCount() ? GetInstrument().GetAcChannel(channel) : nullptr;
    // Holds the unit itself, because the limits take pointers. The pointers below refer into this
    // vector, so it must not grow once they are taken.
    std::vector<k6120::Unit> sensorUnitStore;
    if (sensor != nullptr) {
        sensorUnitStore.push_back(sensor->GetUnit());
    }
    std::vector<const k6120::Unit*> sensorUnits;
    for (const k6120::Unit& u : sensorUnitStore) {
        sensorUnits.push_back(&u);
    }
    const k6120::MeasLimits& limits = k6120::GetMeasLimits();
    for (const k6120::Unit& unit : MEASUREMENT_UNITS) {
        if (unit.BelongsToSystem(globals.unitsType) &&
            limits.IsUnitAllowed(SPECTRUM_KIND, instrumentConfig.instrument.dcInputInMa, sensorUnits, unit)) {
            offered.push_back(unit);
        }
    }
    // User units are not in the fixed list, so the sensor's one goes last, without passing the two
    // tests above.
    if (!sensorUnitStore.empty() && sensorUnitStore.front().IsUser()) {
        offered.push_back(sensorUnitStore.front());
    }
    return offered;
}

void BumpTestDialog::BuildRows()
{
    Tools::BumpTestSettings& s = m_settings;
    AddValueRow(texts::BumpTestDlg.Channel, appdlg::ChannelText(s.channel), ROW_CHANNEL, s.channel);
    AddValueRow(texts::BumpTestDlg.Hits, platform::FormatWide(L"%d", static_cast<int>(s.hits)), ROW_HITS, s.hits);
    // Caption and value both use the user's frequency unit, so they have to be changed together.
    AddValueRow(platform::FormatWide(L"%s [%s]", texts::MeasDlg.Range, k6120::GetFrequencyUnitText()),
                RangeText(s.rangeHz), ROW_RANGE, s.rangeHz);
    AddValueRow(texts::MeasDlg.Unit, k6120::UnitToText(&s.unit), ROW_UNIT, s.unit);
    AddValueRow(texts::TrigDlg.NegativeAveraging, appdlg::YesNo(s.negAveraging), ROW_NEG_AVERAGING, s.negAveraging);
}

void BumpTestDialog::FillChoices(int rowId)
{
    switch (rowId) {
    case ROW_CHANNEL:
        appdlg::AddChannelChoices(*this);
        break;
    case ROW_RANGE:
        for (const float range : RANGES_HZ) {
            // Only the label is converted; the key stays in hertz and goes into the record as it
            // is.
            AddChoiceItem(RangeText(range), 0, range);
        }
        break;
    case ROW_UNIT:
        // Uses the channel of the working copy, so a channel changed earlier in the same dialog
        // already decides the units.
        for (const k6120::Unit& unit : OfferedUnits(m_settings.channel)) {
            AddChoiceItem(k6120::UnitToText(&unit), 0, unit);
        }
        break;
    case ROW_NEG_AVERAGING:
        appdlg::AddYesNoChoices(*this);
        break;
    default:
        break;
    }
}

void BumpTestDialog::PreselectCurrent(int rowId)
{
    // The row holds a unit, which PreselectUnit matches; the other rows are left to the base
    // class.
    if (rowId == ROW_UNIT) {
        PreselectUnit(m_settings.unit);
        return;
    }
    ModalParamDlg::PreselectCurrent(rowId);
}

void BumpTestDialog::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId != ROW_HITS) {
        return;
    }
    // 0 or less (or no number) keeps the count; more than a byte holds is limited to 255.
    const std::int32_t hits = appdlg::LeadingInteger(text);
    if (hits >= 1) {
        // Limited before the cast, since a byte would wrap: 300 would become 44.
        m_settings.hits = static_cast<std::uint8_t>(std::min(hits, 255));
    }
}
