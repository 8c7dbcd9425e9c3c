/*
 * Edits a working copy of the global settings, one row for each setting, and leaves the real
 * settings untouched. SetGlobals fills the copy and the language list and has to run before the
 * rows are built. BuildRows binds rows to fields of the copy and fetches the frequency unit's text
 * and factor, which FillChoices and ApplyText then use for the power frequency. Most rows are
 * changed by taking the chosen item's value in ApplyChoiceItem; the power frequency can also be
 * typed and goes through ApplyText. The language row is bound to an index, from which the stored
 * name is derived.
 */
#include "dialogs/CGlobalSettingsDialog.hpp"

#include "platform/Format.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "units/DateText.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cmath>
#include <cwctype>

using namespace k6120;

namespace {

// The frequency and speed units offered, in offering order.
constexpr int FREQUENCY_UNIT_IDS[] = {UNIT_ID_HZ, UNIT_ID_RPM, UNIT_ID_CPS, UNIT_ID_CPM};
// Serves both as the list offered and as the test for a known value: a stored count of 100 is
// shown with the unknown-code text.
constexpr int CASCADE_COUNTS[] = {32, 64, 128, 512, 1024};
// In hertz, whatever unit is shown. The 0.0 is the same value ApplyText stores when the text holds
// no number.
constexpr double POWER_FREQUENCIES[] = {0.0, 50.0, 60.0};

// The length test has to come first, since stepping back from the end of a shorter name would
// leave the string. Characters are compared one by one through towlower, so "DARK.COL" ends with
// ".col".
bool EndsWithIgnoringCase(std::wstring_view name, std::wstring_view ending)
{
    if (name.size() < ending.size()) {
        return false;
    }
    return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

std::wstring OnOffText(bool on) { return on ? texts::Common.on : texts::Common.off; }
std::wstring YesNoText(bool yes) { return yes ? texts::Common.yes : texts::Common.no; }

std::wstring FrequencyUnitText(int id)
{
    // A unit id outside the offered four is shown as an unknown code, even when Unit could print
    // it.
    if (std::find(std::begin(FREQUENCY_UNIT_IDS), std::end(FREQUENCY_UNIT_IDS), id) == std::end(FREQUENCY_UNIT_IDS)) {
        return std::wstring(UnknownCodeText);
    }
    const Unit unit(id, PREFIX_NONE);
    return UnitToText(&unit);
}

std::wstring CascadeText(int count)
{
    const bool offered = std::find(std::begin(CASCADE_COUNTS), std::end(CASCADE_COUNTS), count) != std::end(CASCADE_COUNTS);
    return offered ? IntToText(count) : std::wstring(UnknownCodeText);
}

}  // namespace

void ListFileNames(std::vector<std::wstring>& names, const std::wstring& folder, std::wstring_view extension,
                   bool skipUnderscore)
{
    // Cleared before the folder is read, so a failure leaves an empty list and not the names of an
    // earlier call.
    names.clear();
    std::vector<k6120::FindData> entries;
    if (ListDir(entries, folder, L"*") != 0) {
        return;
    }
    for (const k6120::FindData& entry : entries) {
        // Only the expected extension, and only it removed: "dark.v2.col" is the scheme "dark.v2".
        if (entry.isDir || !EndsWithIgnoringCase(entry.name, extension) || entry.name.size() == extension.size()) {
            continue;
        }
        std::wstring name = entry.name.substr(0, entry.name.size() - extension.size());
        // The test looks at the name without its extension, so an underscore in the extension
        // would not count.
        if (skipUnderscore && name.find(L'_') != std::wstring::npos) {
            continue;
        }
        names.push_back(std::move(name));
    }
    // The sorted order also fixes the language numbers: m_languageIndex and the item values of the
    // language row are positions in this list.
    std::sort(names.begin(), names.end());
}

std::wstring GetWavEncodingText(const int* encoding)
{
    // A null pointer means there is no value at all and has its own text, apart from a value that
    // is not known.
    if (encoding == nullptr) {
        return std::wstring(AbsentValueText);
    }
    switch (*encoding) {
    case 0: return texts::GlobalDlg.PCM24b;
    case 1: return texts::GlobalDlg.PCM16b;
    default: return std::wstring(UnknownCodeText);
    }
}

// ---- set-up --------------------------------------------------------------------------------------

void CGlobalSettingsDialog::SetGlobals(const InstrumentGlobals& settings)
{
    SetGlobals(settings, GetPaths().languageFolder);
}

void CGlobalSettingsDialog::SetGlobals(const InstrumentGlobals& settings, const std::wstring& languageFolder)
{
    m_globals = settings;
    ListFileNames(m_languageNames, languageFolder, LANGUAGE_FILE_EXTENSION, true);
    const auto it = std::find(m_languageNames.begin(), m_languageNames.end(), m_globals.language);
    // With -1 no item of the language row matches, and the stored language name stays as it is
    // until one is chosen.
    m_languageIndex = it == m_languageNames.end() ? -1 : static_cast<std::int32_t>(it - m_languageNames.begin());
}

bool CGlobalSettingsDialog::NewStyle() const { return layoutGlobals.IsNewStyle(); }

// ---- rows ----------------------------------------------------------------------------------------

void CGlobalSettingsDialog::BuildRows()
{
    const auto& t = texts::GlobalDlg;
    InstrumentGlobals& g = m_globals;
    // Has to precede the power-frequency row, whose label and value use the text and factor. Both
    // are kept in members for FillChoices and ApplyText, so the rows must be built again after the
    // frequency unit changes.
    GetFrequencyUnitInfo(g.frequencyUnit, m_frequencyUnitText, m_frequencyUnitFactor);

    AddValueRow(t.DisplayRouteValues, OnOffText(g.routeGraphVisibility), ROW_ROUTE_VALUES, g.routeGraphVisibility);
    AddValueRow(t.RouteAutosave, OnOffText(g.routeSave), ROW_ROUTE_SAVE, g.routeSave);
    AddValueRow(t.RouteAutoforward, OnOffText(g.routeForward), ROW_ROUTE_FORWARD, g.routeForward);
    AddValueRow(t.CheckRouteSensors, YesNoText(g.checkRouteSettings), ROW_CHECK_ROUTE, g.checkRouteSettings);
    AddValueRow(t.DisplaySmallValues, OnOffText(g.smallNumVisible), ROW_SMALL_VALUES, g.smallNumVisible);
    AddValueRow(t.StopIfIcpError, OnOffText(g.stopIfIcpError), ROW_STOP_ICP, g.stopIfIcpError);
    AddValueRow(t.Units, GetUnitSystemText(&g.unitsType), ROW_UNITS, g.unitsType);
    AddValueRow(t.FreqUnit, FrequencyUnitText(g.frequencyUnit), ROW_FREQUENCY_UNIT, g.frequencyUnit);
    AddValueRow(t.SpeedUnit, FrequencyUnitText(g.speedUnit), ROW_SPEED_UNIT, g.speedUnit);
    AddValueRow(FormatPowerFrequencyLabel(m_frequencyUnitText), FormatPowerFrequency(&g.utilityFreq, m_frequencyUnitFactor),
                ROW_POWER_FREQUENCY, g.utilityFreq);
    AddValueRow(t.PhaseRange, GetPhaseRangeText(&g.phaseRange), ROW_PHASE_RANGE, g.phaseRange);
    AddValueRow(t.SpectraInCascade, CascadeText(g.cascadeSpectra), ROW_CASCADE, g.cascadeSpectra);
    if (!NewStyle()) {
        AddValueRow(t.DateFormat, GetDateFormatText(&g.dateFormat), ROW_DATE_FORMAT, g.dateFormat);
        // With fewer than two languages there is nothing to choose, so the row is left out. It is
        // bound to the index while its text comes from the stored name, which is therefore shown
        // even when its file is missing.
        if (m_languageNames.size() >= 2) {
            AddValueRow(t.Language, g.language, ROW_LANGUAGE, m_languageIndex);
        }
    }
    AddValueRow(t.AlignGraphs, OnOffText(g.alignGraphs), ROW_ALIGN, g.alignGraphs);
    AddValueRow(t.Grid, OnOffText(g.graphGrid), ROW_GRID, g.graphGrid);
    AddValueRow(t.CursorType, GetGlobalCursorTypeText(&g.cursorType), ROW_CURSOR_TYPE, g.cursorType);
    AddValueRow(t.RecPlaySpeed, GetRecPlaySpeedText(&g.recPlaySpeed), ROW_REC_SPEED, g.recPlaySpeed);
    AddValueRow(t.RecAnalysisStart, GetRecAnalysisStartText(&g.recPlayStart), ROW_REC_START, g.recPlayStart);
    AddValueRow(t.WavEncoding, GetWavEncodingText(&g.wavEncoding), ROW_WAV_ENCODING, g.wavEncoding);
    // The text function takes a pointer to a byte, so it gets a local copy; the row itself stays
    // bound to the setting.
    const std::uint8_t against = g.anglesCounting ? 1 : 0;
    AddValueRow(t.AnglesCounting, GetAngleCountingText(&against), ROW_ANGLES, g.anglesCounting);
}

void CGlobalSettingsDialog::FillChoices(int rowId)
{
    const auto& t = texts::GlobalDlg;
    // Items carry bool values, codes std::int32_t and the power frequency double, because the
    // chosen value is what goes back into the bound setting. A new item has to keep to the type
    // its row uses.
    const auto onOff = [this](bool offOffered = true) {
        AddChoiceItem(texts::Common.on, 0, true);
        if (offOffered) {
            AddChoiceItem(texts::Common.off, 0, false);
        }
    };
    // Numbers the items from 0 in the order given, so that order is the stored code: for the
    // units, metric is 0, imperial 1 and both 2. Reordering the texts would change what gets
    // stored.
    const auto ints = [this](std::initializer_list<std::wstring> items) {
        std::int32_t v = 0;
        for (const std::wstring& text : items) {
            AddChoiceItem(text, 0, v++);
        }
    };
    // The text functions take pointers, so the codes need addresses.
    const int codes[] = {0, 1, 2, 3};
    switch (rowId) {
    case ROW_ROUTE_VALUES: case ROW_SMALL_VALUES: case ROW_STOP_ICP: case ROW_ALIGN: case ROW_GRID:
        onOff();
        break;
    case ROW_ROUTE_SAVE: case ROW_ROUTE_FORWARD:
        // Without the route values shown the route must save by itself.
        onOff(m_globals.routeGraphVisibility);
        break;
    case ROW_CHECK_ROUTE:
        AddChoiceItem(texts::Common.yes, 0, true);
        AddChoiceItem(texts::Common.no, 0, false);
        break;
    case ROW_UNITS:
        ints({t.UnitsMetric, t.UnitsImperial, t.UnitsBoth});
        break;
    case ROW_FREQUENCY_UNIT: case ROW_SPEED_UNIT:
        for (const int id : FREQUENCY_UNIT_IDS) {
            AddChoiceItem(FrequencyUnitText(id), 0, std::int32_t{id});
        }
        break;
    case ROW_POWER_FREQUENCY:
        // The item value stays in hertz while its text is in the chosen unit: with a factor of 60,
        // the 50.0 item is shown as 3000.
        for (const double hz : POWER_FREQUENCIES) {
            AddChoiceItem(FormatPowerFrequency(&hz, m_frequencyUnitFactor), 0, hz);
        }
        // Has to stay the last item, since PreselectCurrent finds it by position.
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_PHASE_RANGE:
        ints({GetPhaseRangeText(&codes[0]), GetPhaseRangeText(&codes[1])});
        break;
    case ROW_CASCADE:
        for (const int count : CASCADE_COUNTS) {
            AddChoiceItem(IntToText(count), 0, std::int32_t{count});
        }
        break;
    case ROW_DATE_FORMAT:
        ints({GetDateFormatText(&codes[0]), GetDateFormatText(&codes[1]), GetDateFormatText(&codes[2])});
        break;
    case ROW_LANGUAGE:
        for (std::size_t i = 0; i < m_languageNames.size(); ++i) {
            AddChoiceItem(m_languageNames[i], 0, static_cast<std::int32_t>(i));
        }
        break;
    case ROW_CURSOR_TYPE:
        ints({t.CursorTypeLinear, t.CursorTypeMaxs});
        break;
    case ROW_REC_SPEED:
        ints({t.RecPlaySpeedFast, t.RecPlaySpeedRealTime});
        break;
    case ROW_REC_START:
        ints({t.RecAnalysisStartContinue, t.RecAnalysisStartBegin, t.RecAnalysisStartAgain, t.RecAnalysisStartAsk});
        break;
    case ROW_WAV_ENCODING:
        ints({t.PCM24b, t.PCM16b});
        break;
    case ROW_ANGLES: {
        const std::uint8_t against = 1, with = 0;
        AddChoiceItem(GetAngleCountingText(&against), 0, true);
        AddChoiceItem(GetAngleCountingText(&with), 0, false);
        break;
    }
    default:
        break;
    }
}

void CGlobalSettingsDialog::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId != ROW_POWER_FREQUENCY) {
        return;
    }
    double value = 0.0;
    try {
        value = ParseNumberText(text);
    } catch (const std::exception&) {
        value = 0.0;  // no number: "undef"
    }
    // The typed number is in the shown unit and is divided back to hertz: 3000 with a factor of 60
    // gives 50. A zero factor gives 0 instead of a division.
    const double hz = m_frequencyUnitFactor != 0.0 ? value / m_frequencyUnitFactor : 0.0;
    // The sign is dropped, so -50 is stored as 50, and a result that is not finite is stored as 0.
    m_globals.utilityFreq = std::isfinite(hz) ? std::fabs(hz) : 0.0;
}

void CGlobalSettingsDialog::ApplyChoiceItem()
{
    TakeChoiceKey();
    const int rowId = GetRowId(GetEditedRowIndex());
    if (rowId == ROW_LANGUAGE) {
        // The choice wrote only the index, so the name that is kept in the settings is copied
        // here. The range test covers -1, the index of a language that was not found.
        if (m_languageIndex >= 0 && static_cast<std::size_t>(m_languageIndex) < m_languageNames.size()) {
            m_globals.language = m_languageNames[static_cast<std::size_t>(m_languageIndex)];
        }
        return;
    }
    // Keeps the rule that hidden route values imply automatic saving. It runs after a choice in
    // any row but the language, so hiding the values switches saving on at once.
    if (!m_globals.routeGraphVisibility) {
        m_globals.routeSave = true;
    }
}

void CGlobalSettingsDialog::PreselectCurrent(int rowId)
{
    ModalParamDlg::PreselectCurrent(rowId);
    ModalParamSubmenu* list = ChoiceListObject();
    if (rowId != ROW_POWER_FREQUENCY || list == nullptr) {
        return;
    }
    // Exact comparison of doubles works here because a chosen item stores the very value from the
    // table. A typed 16.7 matches none, so the last item is selected.
    const bool offered = std::find(std::begin(POWER_FREQUENCIES), std::end(POWER_FREQUENCIES), m_globals.utilityFreq) !=
                         std::end(POWER_FREQUENCIES);
    if (!offered && list->GetCellCount() > 0) {
        list->Select(list->GetCellCount() - 1, true);
    }
}
