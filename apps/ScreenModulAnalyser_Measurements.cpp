// The analyser screen's measurement editing: the measurement dialog as the screen opens it, new
// measurements (once or one per channel), measurements from the basic templates and the list of
// those templates, the copy of a shown measurement, the information view and the alarm limits.
#include "apps/OverallValueDefs.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/DataBuffer.hpp"
#include "dialogs/ParamsDlg.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "expr/LimitsChecker.hpp"
#include "graphs/CGraphWnd.hpp"
#include "jobs/MeasurementSet.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "params/AlarmLimitsSetup.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAlarms.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UserUnits.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <exception>

using k6120::DataBuffer;
using k6120::MeasDefinition;
using k6120::MeasSettings;
using k6120::ProjectAnalyser;

namespace {

// The longest template name the user can type.
constexpr int TEMPLATE_NAME_CHARS = 49;

// Items made in the PC database carry its identifiers; their settings are not ours to change.
bool IsCreatedInVondra(const MeasDefinition& item) { return item.cellId != 0 || item.linkWord != 0; }

// The screen title for the time an operation runs; the previous title afterwards.
class ScreenTitleScope {
public:
    ScreenTitleScope(Screen& screen, const std::wstring& title) : m_screen(screen), m_saved(screen.GetScreenTitle())
    {
        m_screen.SetScreenTitle(title);
        m_screen.UpdateHeader();
    }
    ~ScreenTitleScope()
    {
        m_screen.SetScreenTitle(m_saved);
        m_screen.UpdateHeader();
    }
    ScreenTitleScope(const ScreenTitleScope&) = delete;
    ScreenTitleScope& operator=(const ScreenTitleScope&) = delete;

private:
    Screen& m_screen;
    std::wstring m_saved;
};

// The instrument's ISO machine class of a global AC channel; none when the channel does not
// exist.
std::optional<bool> MachineGroupOfChannel(int channel)
{
    const Instrument& instrument = GetInstrument();
    int first = 0;
    for (std::uint32_t m = 0; m < instrument.GetModuleCount(); ++m) {
        const ModuleSlot* slot = instrument.GetModule(m);
        if (slot == nullptr) {
            continue;
        }
        if (channel >= first && channel < first + slot->acCount) {
            const auto index = static_cast<std::size_t>(channel - first);
            if (index >= slot->channels.machineClasses.size()) {
                return std::nullopt;
            }
            return slot->channels.machineClasses[index].IsValid();
        }
        first += slot->acCount;
    }
    return std::nullopt;
}

// What the limits editor needs of a measurement definition.
k6120::Ex::LimitsMeasurement LimitsMeasurementOf(const k6120::DataCellTypeParam& definition)
{
    k6120::Ex::LimitsMeasurement m;
    if (const k6120::Unit* unit = definition.GetUnitConst()) {
        m.unit = *unit;
    }
    if (definition.GetEffectiveKind() == k6120::DATA_TYPE_WIDEBAND && m.unit) {
        const auto& w = definition.block.wideband;
        // Detectors: 0 RMS, 1 true 0-P, 2 true P-P; the checkers count peak as 6, peak-to-peak 7.
        const int detection = w.detectType == 0 ? 0 : w.detectType == 1 ? 6 : w.detectType == 2 ? 7 : -1;
        const LimitsMeasurement fit = LimitsMeasurement::ForOverallValue(*m.unit, detection, w.highpass, w.lowpass);
        m.fitsIsoLimits = fit.suitsIsoLimits;
        m.fitsKelvoLimits = fit.suitsMakerLimits;
    }
    return m;
}

// A project's alarm list, or the default list when it has no readable level.
Json::Value UsableAlarms(const Json::Value& alarms)
{
    if (alarms.isArray() && !k6120::Ex::ParamAlarm(alarms).GetSorted().empty()) {
        return alarms;
    }
    return k6120::DefaultAlarms();
}

MeasDefinition MeasurementRecord(const MeasSettings& settings, const std::wstring& name)
{
    MeasDefinition record(MeasDefinition::Default());
    MeasDefinition::MakeMeasurement(record);
    record.content.itemKind = ProjectAnalyser::LEVEL_MEASUREMENT;
    record.content.settings = settings;
    record.SetName(platform::WideToUtf8(name), 65001);
    return record;
}

}  // namespace

// ---- the measurement dialog ------------------------------------------------------------------------

bool ScreenModulAnalyser::EditMeasurement(MeasSettings& settings, std::uint8_t* outAllChannels)
{
    return RunMeasurementDialog(settings, texts::MeasDlg.EditMeasurement, false, outAllChannels);
}

bool ScreenModulAnalyser::RunMeasurementDialog(MeasSettings& settings, const std::wstring& title, bool viewMode,
                                               std::uint8_t* outAllChannels)
{
    ScreenTitleScope titleScope(*this, title);
    MeasParamsDlg dialog;
    PrepareModuleModes();
    // The instrument was just put into the app's mode: its module state stays as it is.
    SettingsSnapshot::Store(dialog, settings, viewMode, outAllChannels != nullptr, m_mode.octave, true);
    if (!dialog.DoModal()) {
        return false;
    }
    if (!viewMode) {
        SettingsSnapshot::Get(dialog, settings, outAllChannels);
    }
    return true;
}

bool ScreenModulAnalyser::GetTargetMeasurement(MeasurementTarget& target)
{
    target = {};
    if (HasGraphWnd()) {
        DataBuffer* buffer = m_graphWnd->GetActiveBuffer();
        if (buffer == nullptr) {
            return false;
        }
        target.buffer = buffer;
        target.id = static_cast<std::int32_t>(buffer->GetDefinition().id);
        target.record = &buffer->GetDefinition();
        return true;
    }
    const MeasDefinition* node = m_data.GetActualNode();
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_TREE || node == nullptr || list == nullptr || list->RowCount() == 0 ||
        node->content.itemKind != ProjectAnalyser::LEVEL_POINT || list->GetSelectedIndex() < 0) {
        return false;
    }
    const MeasDefinition* child = m_data.GetChild(list->GetSelectedId());
    if (child == nullptr || child->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
        return false;
    }
    target.id = static_cast<std::int32_t>(child->id);
    target.record = child;
    return true;
}

void ScreenModulAnalyser::EditTargetMeasurement()
{
    MeasurementTarget target;
    if (!GetTargetMeasurement(target)) {
        return;
    }
    if (IsCreatedInVondra(*target.record)) {
        AnalyserBox(texts::Messages.CannotEditItem, texts::Messages.CannotEditVondraItems, BOX_OK);
        return;
    }
    MeasSettings settings = target.record->content.settings;
    const MeasDefinition record(*target.record);
    if (!EditMeasurement(settings, nullptr)) {
        return;
    }
    if (HasGraphWnd()) {
        MeasDefinition changed(record);
        changed.content.settings = settings;
        m_graphWnd->ReplaceMeasurement(static_cast<std::uint32_t>(target.id), changed, 0);
        RedrawGraphs();
        return;
    }
    if (m_data.SetChildMeasurementSettings(target.id, settings)) {
        ShowTree();
        SelectMainRowById(target.id);
    }
}

void ScreenModulAnalyser::ShowMeasurementInfo()
{
    MeasSettings settings = MeasSettings::Default();
    if (HasGraphWnd()) {
        const DataBuffer* buffer = m_graphWnd->GetActiveBuffer();
        if (buffer == nullptr) {
            return;
        }
        settings.definition = buffer->GetDefinition().content.settings.definition;
    } else {
        MeasurementTarget target;
        if (!GetTargetMeasurement(target)) {
            return;
        }
        settings = target.record->content.settings;
    }
    RunMeasurementDialog(settings, texts::MenuMeas.Info, true, nullptr);
}

// ---- alarm limits -----------------------------------------------------------------------------------

void ScreenModulAnalyser::EditLimits()
{
    MeasurementTarget target;
    if (!GetTargetMeasurement(target)) {
        return;
    }
    bool readOnly = false;
    if (IsCreatedInVondra(*target.record)) {
        AnalyserBox(texts::Messages.CannotEditItem, texts::Messages.CannotEditVondraItems, BOX_OK);
        readOnly = true;
    }
    const Json::Value alarms = UsableAlarms(m_data.GetAlarms());
    const k6120::DataCellTypeParam& definition = target.record->content.settings.definition;
    std::optional<bool> machineGroup;
    if (const std::uint8_t* channel = definition.GetChannelConst()) {
        machineGroup = MachineGroupOfChannel(*channel);
    }
    std::unique_ptr<k6120::Ex::LimitsSetup> setup;
    try {
        setup = std::make_unique<k6120::Ex::LimitsSetup>(m_data.GetLimits(target.id),
                                                         std::make_shared<k6120::Ex::ParamAlarm>(alarms),
                                                         LimitsMeasurementOf(definition), machineGroup);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::EditLimits: %hs", e.what());
        return;
    }
    if (setup->HasUnconvertibleLimitUnit()) {
        // The stored limits stay in their own unit: reading them in the measurement's unit would
        // change what they mean.
        k6120::Unit stored;
        k6120::Ex::ParamTemplate<k6120::Unit>::FromJson(setup->GetDocument()["lim_unit"], stored);
        const k6120::Unit* unit = definition.GetUnitConst();
        AnalyserBox(texts::Messages.Warning,
                    utils::Format(L"%s [%s] \u2260 [%s]", texts::Limits.Limits, stored.ToText(),
                                  unit != nullptr ? unit->ToText() : std::wstring()),
                    BOX_OK);
    }
    bool confirmed = false;
    {
        ScreenTitleScope titleScope(*this, texts::Limits.Limits);
        ParamsDlg dialog(*setup, readOnly);
        confirmed = dialog.DoModal();
    }
    if (!confirmed || readOnly) {
        return;
    }
    m_data.SetLimits(target.id, setup->GetDocument(), alarms);
    if (HasGraphWnd()) {
        RedrawGraphs();
    }
}

// ---- new measurements -------------------------------------------------------------------------------

void ScreenModulAnalyser::NewMeasurement()
{
    MeasSettings settings = MeasSettings::Default();
    if (m_mode.octave) {
        settings.definition.SetKind(k6120::DATA_TYPE_OCTAVE_SPECTRUM, globals.unitsType, true);
    }
    AddMeasurementToPoint(settings, false, std::wstring(), 0);
}

void ScreenModulAnalyser::CopyShownMeasurement()
{
    if (!HasGraphWnd()) {
        return;
    }
    const DataBuffer* buffer = m_graphWnd->GetActiveBuffer();
    if (buffer == nullptr) {
        return;
    }
    const MeasSettings settings = buffer->GetDefinition().content.settings;
    AddMeasurementToPoint(settings, false, std::wstring(), 0);
}

DataBuffer* ScreenModulAnalyser::AddMeasurementToPoint(const MeasSettings& settings, bool askName,
                                                       const std::wstring& defaultName, int context)
{
    (void)askName, (void)context;
    const MeasDefinition* node = m_data.GetActualNode();
    if (!HasGraphWnd() && (GetMainListId() != ANALYSER_LIST_TREE || node == nullptr ||
                           node->content.itemKind != ProjectAnalyser::LEVEL_POINT)) {
        return nullptr;
    }
    // A new measurement starts without the measured state and values of the one it came from.
    MeasSettings edited = settings;
    edited.ClearResults();
    std::uint8_t allChannels = 0;
    if (!EditMeasurement(edited, &allChannels)) {
        return nullptr;
    }
    if (allChannels == 0) {
        return AddMeasurement(edited, defaultName);
    }
    // One measurement per channel (per channel pair for a two-channel kind), named after it.
    const int channels = GetInstrument().GetChannelCountForKind(edited.definition);
    const bool pairs = edited.definition.GetChannelCount() == 2;
    DataBuffer* last = nullptr;
    for (int ch = 0; ch + (pairs ? 1 : 0) < channels; ch += pairs ? 2 : 1) {
        MeasSettings one = edited;
        const auto first = static_cast<std::uint8_t>(ch);
        one.definition.SetChannel(&first);
        std::wstring name;
        if (pairs) {
            const auto second = static_cast<std::uint8_t>(ch + 1);
            one.definition.SetChannel2(&second);
            name = utils::Format(L"%s_%d_%d", defaultName, ch + 1, ch + 2);
        } else {
            name = utils::Format(L"%s_%d", defaultName, ch + 1);
        }
        if (DataBuffer* added = AddMeasurement(one, name)) {
            last = added;
        }
    }
    return last;
}

DataBuffer* ScreenModulAnalyser::AddMeasurement(const MeasSettings& settings, const std::wstring& name)
{
    if (HasGraphWnd()) {
        std::vector<const DataBuffer*> before;
        if (const k6120::MeasurementSet* set = m_data.GetActualSet()) {
            for (const auto& buffer : set->GetBuffers()) {
                before.push_back(buffer.get());
            }
        }
        if (!m_graphWnd->AddMeasurement(MeasurementRecord(settings, name), 0, 0)) {
            return nullptr;
        }
        if (const k6120::MeasurementSet* set = m_data.GetActualSet()) {
            for (const auto& buffer : set->GetBuffers()) {
                if (std::find(before.begin(), before.end(), buffer.get()) == before.end()) {
                    return buffer.get();
                }
            }
        }
        return nullptr;
    }
    const widgets::MySelectDlg* list = GetMainList();
    const std::int32_t position = list != nullptr && list->GetSelectedIndex() >= 0 ? list->GetSelectedId() : -1;
    std::vector<std::wstring> errors;
    const MeasDefinition* created = m_data.InsertItem(position, platform::WideToUtf8(name), &settings, errors);
    if (created == nullptr) {
        if (errors.empty()) {
            errors.push_back(k6120::FileErrorText(k6120::FileErrorCode::Unknown));
        }
        std::wstring lines;
        for (const std::wstring& line : errors) {
            lines += (lines.empty() ? L"" : L"\n") + line;
        }
        AnalyserBox(texts::Messages.CannotAddItem, lines, BOX_OK);
        return nullptr;
    }
    const auto id = static_cast<std::int32_t>(created->id);
    ShowTree();
    SelectMainRowById(id);
    return nullptr;
}

void ScreenModulAnalyser::AddOverallValueMeasurement(int index)
{
    const MeasDefinition* node = m_data.GetActualNode();
    if (!HasGraphWnd() && (GetMainListId() != ANALYSER_LIST_TREE || node == nullptr ||
                           node->content.itemKind != ProjectAnalyser::LEVEL_POINT)) {
        return;
    }
    try {
        EnsureBasicMeasurementsLoaded();
        OverallValueDefs& defs = GetOverallValueDefs();
        if (index < 0 || static_cast<std::size_t>(index) >= defs.Count()) {
            return;
        }
        MeasSettings settings = MeasSettings::Default();
        settings.definition =
            defs.At(static_cast<std::size_t>(index)).MakeDefinition(k6120::GetSpeedUnitDescriptor(), globals.unitsType == 1);
        AddMeasurementToPoint(settings, false, std::wstring(), 0);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::AddOverallValueMeasurement: %hs", e.what());
    }
}

// ---- the basic measurement list ---------------------------------------------------------------------

void ScreenModulAnalyser::ShowBasicMeasurementList(int selection)
{
    EnsureBasicMeasurementsLoaded();
    const OverallValueDefs& defs = GetOverallValueDefs();
    if (defs.Count() == 0) {
        return;
    }
    if (!ShowOverlayList(ANALYSER_LIST_BASIC_MEASUREMENTS) || GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS) {
        return;
    }
    widgets::MySelectDlg* list = GetOverlayList();
    list->BringToTop();
    list->title = texts::Subtypes.SelectRequiredMeasurement;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    list->rightAllowed = true;
    list->SetMultiSelect(false);
    if (globals.virtualUseWindow) {
        // Insert on F2 and Delete on F3: the old style's two custom keys; the new style's key bar
        // has the list's own F2 and the first custom key on F3.
        if (widgets::keylook::IsNewStyle()) {
            list->f2Label = texts::Common.Insert;
            list->customKey1Label = texts::NotesDlg.Delete;
        } else {
            list->customKey1Label = texts::Common.Insert;
            list->customKey2Label = texts::NotesDlg.Delete;
        }
    }
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        list->AddRow(GetSourceNameText(defs.At(i)), {}, static_cast<int>(i));
    }
    if (selection >= 0 && static_cast<std::size_t>(selection) < defs.Count()) {
        list->SelectById(selection);
    }
    RefreshTopList();
    UpdateKeyBar();
}

bool ScreenModulAnalyser::OnListKey0()
{
    // The route lists carry their START key here: it reads the selected row as Enter does.
    if (GetMainListId() == ANALYSER_LIST_TREE && !GetOverlayList() && !GetMenuList()) {
        return OnStartKey();
    }
    if (GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS) {
        return ScreenModul::OnListKey0();
    }
    InsertBasicMeasurement();
    return true;
}

bool ScreenModulAnalyser::OnOverlayListKey1()
{
    if (GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS) {
        return false;
    }
    if (widgets::keylook::IsNewStyle()) {
        DeleteBasicMeasurement();
    } else {
        InsertBasicMeasurement();
    }
    return true;
}

bool ScreenModulAnalyser::OnOverlayListKey2()
{
    if (GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS) {
        return false;
    }
    DeleteBasicMeasurement();
    return true;
}

void ScreenModulAnalyser::InsertBasicMeasurement()
{
    const widgets::MySelectDlg* list = GetOverlayList();
    if (list == nullptr || GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS) {
        return;
    }
    const int selected = list->GetSelectedIndex();
    ScreenTitleScope titleScope(*this, texts::Messages.InsertBasicMeasurement);
    std::wstring name;
    for (;;) {
        widgets::CTextEditDlg entry(texts::Messages.EnterName, std::wstring());
        entry.SetLimitText(TEMPLATE_NAME_CHARS);
        if (entry.DoModal() != 1) {
            return;
        }
        name = entry.GetText();
        if (!FindBasicMeasurement(name)) {
            break;
        }
        AnalyserBox(texts::Messages.Error, k6120::FileErrorText(k6120::FileErrorCode::ItemExists), BOX_OK);
    }
    MeasSettings settings = MeasSettings::Default();
    if (!EditMeasurement(settings, nullptr)) {
        return;
    }
    OverallValueDef def;
    def.name = platform::WideToUtf8(name);
    def.definition = settings.definition;
    // A user template whatever kind record the dialog gave back.
    def.definition.subtype = 0;
    OverallValueDefs& defs = GetOverallValueDefs();
    const std::size_t at = selected >= 0 ? std::min(static_cast<std::size_t>(selected) + 1, defs.Count()) : defs.Count();
    defs.InsertAt(def, at);
    SaveBasicMeasurements();
    CloseOverlayList(false);
    ShowBasicMeasurementList(static_cast<int>(at));
}

void ScreenModulAnalyser::DeleteBasicMeasurement()
{
    const widgets::MySelectDlg* list = GetOverlayList();
    if (list == nullptr || GetSecondListId() != ANALYSER_LIST_BASIC_MEASUREMENTS || list->GetSelectedIndex() < 0) {
        return;
    }
    const int selected = list->GetSelectedIndex();
    const std::wstring text = list->GetSelectedTextCopy();
    ScreenTitleScope titleScope(*this, texts::Messages.DeleteBasicMeasurement);
    const std::wstring question = utils::Format(texts::Messages.DeleteBasicMeasurementQuestion.c_str(), text);
    if (AnalyserBox(texts::Messages.DeleteBasicMeasurement, question, BOX_YES_NO) != BOX_ANSWER_YES) {
        return;
    }
    OverallValueDefs& defs = GetOverallValueDefs();
    if (static_cast<std::size_t>(selected) >= defs.Count()) {
        return;
    }
    defs.EraseAt(static_cast<std::size_t>(selected));
    SaveBasicMeasurements();
    CloseOverlayList(false);
    ShowBasicMeasurementList(selected);
}

void ScreenModulAnalyser::ViewBasicMeasurement(int index)
{
    try {
        const OverallValueDefs& defs = GetOverallValueDefs();
        if (index < 0 || static_cast<std::size_t>(index) >= defs.Count()) {
            return;
        }
        const OverallValueDef& def = defs.At(static_cast<std::size_t>(index));
        MeasSettings settings = MeasSettings::Default();
        settings.definition = def.MakeDefinition(k6120::GetSpeedUnitDescriptor(), globals.unitsType == 1);
        RunMeasurementDialog(settings, GetSourceNameText(def), true, nullptr);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::ViewBasicMeasurement: %hs", e.what());
    }
}
