// The sensors menu of every screen, the channel settings dialogs it opens and the helpers by
// which measuring apps put their own sensors into the instrument.
#include "dialogs/AcPointDialog.hpp"
#include "dialogs/CSensorDCDialog.hpp"
#include "instrument/FieldIdSet.hpp"
#include "instrument/FieldStates.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "shell/Screen.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/CommDev.hpp"
#include "sources/SignalSourceHw.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/CNotifyWnd.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Row kinds of the sensors menu (row id = index * 256 + kind).
enum SensorRowKind : int {
    // Kinds must stay between 0 and 255, because the menu handler gets them back as the remainder
    // of a division by 256. The ROW_ALL_AC, ROW_ALL_BEARINGS and ROW_ALL_ISO values also select
    // the branch in RunAcDialogOverAll.
    ROW_AC = 1,
    ROW_ALL_AC = 2,
    ROW_ALL_BEARINGS = 3,
    ROW_ALL_ISO = 4,
    ROW_DC = 5,
    ROW_ALL_DC = 6,
    ROW_TACHO = 7,
    ROW_ALL_TACHO = 8,
    ROW_SETTLING = 9,
};
// Packs a channel or module index and a row kind into one number. Index 2 with ROW_DC gives 2 *
// 256 + 5 = 517, and 517 / 256 = 2 and 517 % 256 = 5 give both back.
constexpr int RowId(int index, int kind) { return index * 256 + kind; }

// Every field a multi-channel dialog knows, for the marks.
constexpr std::size_t FIELD_MARK_COUNT = FieldIdSet::MAX_ID;

// The AC sensor rows of the measuring-point dialog and the instrument's fields they edit.
constexpr std::pair<int, std::size_t> AC_ROW_FIELDS[] = {
    {AcPointDialog::ROW_TYPE, FIELD_SOURCE_TYPE},
    {AcPointDialog::ROW_SERIAL, FIELD_SOURCE_SN},
    {AcPointDialog::ROW_AXIS, FIELD_SOURCE_CHANNEL},
    {AcPointDialog::ROW_SCALE, FIELD_SOURCE_SENSITIVITY},
    {AcPointDialog::ROW_NAME, FIELD_NAME},
    {AcPointDialog::ROW_NAME, FIELD_SENSOR_KIND},
    {AcPointDialog::ROW_SENSITIVITY, FIELD_SENSITIVITY},
    {AcPointDialog::ROW_UNIT, FIELD_UNIT},
};

// The module count the DC and tacho rows use: the configured count, or every slot with several
// boards.
int DcModuleCount(const Instrument& instrument) { return instrument.GetDcGroupCount(); }

// One slot playing a record or a WAV is enough to answer true for the whole instrument. The
// dialogs then keep an edit in memory and show a message, even if the edited channel belongs to
// another slot.
bool HasRecordSource(const Instrument& instrument)
{
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        const ModuleSlot* slot = instrument.GetModule(i);
        if (slot && (slot->kind == SourceKind::Record || slot->kind == SourceKind::Wav)) {
            return true;
        }
    }
    return false;
}

bool HasHardwareModule(const Instrument& instrument)
{
    // FindHwModule wants a variable for the position it finds; here only its yes or no matters.
    std::size_t index = 0;
    return instrument.FindHwModule(index);
}

// "Record Analysis Start": F5 again, F4 begin, F6 continue; the pressed button's flag.
unsigned AskRecordStart()
{
    constexpr unsigned flags = widgets::MB_CUSTOM_F5 | widgets::MB_CUSTOM_F4 | widgets::MB_CUSTOM_F6;
    // An installed hook answers in place of the dialog. Its result is taken as a button flag, so
    // it has to return one of the three MB_CUSTOM values; ConfirmRecordStart reads anything but F5
    // and F4 as "continue".
    if (const auto hook = ShellMessageBoxHook().Get()) {
        return static_cast<unsigned>(hook(texts::GlobalDlg.RecAnalysisStart, {}, static_cast<int>(flags)));
    }
    widgets::CMsgDlg box(texts::GlobalDlg.RecAnalysisStart, flags, 0, {});
    box.SetCustomLabelF5(&texts::GlobalDlg.RecAnalysisStartAgain);
    box.SetCustomLabelF4(&texts::GlobalDlg.RecAnalysisStartBegin);
    box.SetCustomLabelF6(&texts::GlobalDlg.RecAnalysisStartContinue);
    return static_cast<unsigned>(box.DoModal());
}

// Tests the quantity rather than one particular unit, so every length unit counts.
// CheckAndApplyChannels recognises displacement probes by it.
bool IsLengthUnit(const k6120::Unit& unit) { return unit.GetQuantity() == k6120::QUANTITY_LENGTH; }

void ShowVirtualSensorMessage() { ShowOkBox({}, texts::Messages.VirtualSensorEditing); }

std::wstring SensorNameOf(const k6120::SensorName& name) { return platform::Utf8ToWide(name.Get()); }

// The channel settings of each slot when an update began: a slot whose AC sensors or enabled
// flags differ at the end sends its set-up again.
struct ChannelSnapshot {
    // One entry per slot in slot order, held by value, so that later writes to the instrument do
    // not alter the noted state.
    std::vector<std::array<k6120::SensorSettings, k6120::ChannelGroupSettings::AC_CHANNELS>> sensors;
    // True only while an InstrumentUpdate lives. When it is false, the noted sensors are stale and
    // SlotChannelsChanged does not look at them.
    bool active = false;
};
// The one snapshot shared by InstrumentUpdate and SlotChannelsChanged. Because there is just one,
// updates must not be nested: an inner one would overwrite the outer one's notes and switch them
// off when it ends.
ChannelSnapshot& Snapshot()
{
    static ChannelSnapshot snapshot;
    return snapshot;
}

// An instrument update: the channel flags and the sensors are noted at the start; at the end the
// modules' work buffers are freed.
class InstrumentUpdate {
public:
    // Has to be constructed before the first setter is called. If the sensors were written
    // earlier, the snapshot would already hold the new values and SetHwChannels would find no
    // sensor difference to send.
    InstrumentUpdate()
    {
        Instrument& instrument = GetInstrument();
        instrument.RefreshChannelFlags();
        ChannelSnapshot& snapshot = Snapshot();
        snapshot.sensors.clear();
        for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
            snapshot.sensors.push_back(instrument.GetModule(i)->channels.acSensors);
        }
        snapshot.active = true;
    }
    // Runs on every way out of the scope. SetHwChannels must be called before this point, while
    // the snapshot is still active; afterwards each hardware slot counts as changed.
    ~InstrumentUpdate()
    {
        Snapshot().active = false;
        GetInstrument().ClearModuleBuffers();
    }
    // A copy would end the update a second time, and the first of the two destructors would switch
    // the snapshot off too early.
    InstrumentUpdate(const InstrumentUpdate&) = delete;
    InstrumentUpdate& operator=(const InstrumentUpdate&) = delete;
};

// Decides for SetHwChannels whether a slot needs its set-up sent. Changed flags alone are enough;
// otherwise the slot's AC sensors are compared one by one with the snapshot.
bool SlotChannelsChanged(const Instrument& instrument, std::size_t i)
{
    if (instrument.ChannelFlagsChanged(static_cast<std::uint32_t>(i))) {
        return true;
    }
    const ChannelSnapshot& snapshot = Snapshot();
    // With no running update, or for a slot that was not there when the update began, there is
    // nothing to compare with. The slot is then reported as changed, so a needed transfer is not
    // missed.
    if (!snapshot.active || i >= snapshot.sensors.size()) {
        return true;
    }
    const ModuleSlot* slot = instrument.GetModule(i);
    for (std::size_t c = 0; c < k6120::ChannelGroupSettings::AC_CHANNELS; ++c) {
        if (!slot->channels.acSensors[c].Equals(snapshot.sensors[i][c])) {
            return true;
        }
    }
    return false;
}

// Runs the screen's dialog with the row's text as its title; the second header bar goes after.
class DialogTitle {
public:
    // The screen is kept by reference for the destructor, so it must outlive this object. The
    // second bar is optional and is skipped when the screen has none.
    DialogTitle(Screen& screen, const std::wstring& text) : m_screen(screen)
    {
        screen.SetScreenTitle(text);
        if (widgets::CMyStatusBar* bar = screen.GetSecondBar()) {
            bar->SetBarTitle(text);
        }
    }
    ~DialogTitle()
    {
        m_screen.SetScreenTitle({});
        widgets::CMyStatusBar::HideSubBar();
    }
    DialogTitle(const DialogTitle&) = delete;
    DialogTitle& operator=(const DialogTitle&) = delete;

private:
    Screen& m_screen;
};

void SaveBearingParts()
{
    // Both lists are written together, since a new selection can also have altered the recent list
    // through NoteRecentBearing. Call that one first, or the new entry is not in what gets saved.
    instrumentConfig.SaveBearings();
    instrumentConfig.SaveRecentBearings();
}

void NoteRecentBearing(const k6120::BearingSelection& bearing)
{
    // Only selections of kind 0 enter the recent list; for other kinds the call does nothing.
    if (bearing.kind == 0) {
        GetInstrument().AddRecentBearing(bearing.bearing);
    }
}

}  // namespace

// ---- the menu ------------------------------------------------------------------------------------

void Screen::FillSensorsMenu(widgets::MyListBox& menu)
{
    // Builds the rows in the order AC, DC, tacho, settling time. Each row id carries its channel
    // or module index, which OnSensorsMenuChosen takes apart again, so no separate table of rows
    // is kept.
    const Instrument& instrument = GetInstrument();
    int acRows = 0;
    for (int n = 0; n < instrument.GetAcTotal(); ++n) {
        std::wstring label = k6120::GetChannelName(n);
        if (const k6120::SensorSettings* sensor = instrument.GetAcChannel(static_cast<std::uint32_t>(n))) {
            const std::wstring name = SensorNameOf(sensor->name);
            // A channel without a sensor name shows its bare channel name, with no trailing dash.
            if (!name.empty()) {
                label += L" - " + name;
            }
        }
        menu.AddTextRow(label, RowId(n, ROW_AC), true);
        ++acRows;
    }
    // The rows for all channels appear from two AC channels on; with a single one they would edit
    // the same channel as its own row.
    if (acRows >= 2) {
        menu.AddTextRow(texts::MenuSensors.AllAc, RowId(0, ROW_ALL_AC), true);
        menu.AddTextRow(texts::MenuSensors.AllBearings, RowId(0, ROW_ALL_BEARINGS), true);
        menu.AddTextRow(texts::MenuSensors.AllIso, RowId(0, ROW_ALL_ISO), true);
    }
    int dcRows = 0;
    for (int n = 0; n < instrument.GetDcTotal(); ++n) {
        std::wstring label = k6120::GetDcChannelName(n);
        if (const k6120::DcSensorSettings* sensor = instrument.GetDcChannel(static_cast<std::uint32_t>(n))) {
            const std::wstring name = SensorNameOf(sensor->name);
            if (!name.empty()) {
                label += L" - " + name;
            }
        }
        menu.AddTextRow(label, RowId(n, ROW_DC), true);
        ++dcRows;
    }
    if (dcRows >= 2) {
        menu.AddTextRow(texts::MenuSensors.AllDc, RowId(0, ROW_ALL_DC), true);
    }
    const int modules = DcModuleCount(instrument);
    for (int m = 0; m < modules; ++m) {
        // A lone module gets the plain external tacho text, as there is nothing to tell apart;
        // with several, each label is made from the module index.
        menu.AddTextRow(modules == 1 ? texts::MenuSensors.TachoExternal : k6120::FormatTachoInputLabel(m), RowId(m, ROW_TACHO),
                        true);
    }
    if (modules >= 2) {
        menu.AddTextRow(texts::MenuSensors.AllTachoExternal, RowId(0, ROW_ALL_TACHO), true);
    }
    menu.AddTextRow(texts::MenuSensors.SettlingProlongation, RowId(0, ROW_SETTLING), true);
}

void Screen::OnSensorsMenuChosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId;
    // Negative ids are turned away before the split: in C++ -1 / 256 is 0 and -1 % 256 is -1, so
    // the index would look like a valid channel 0.
    if (rowId < 0) {
        return;
    }
    // Undoes RowId. For example 263 gives kind 7 (ROW_TACHO) and index 1, which opens the tacho
    // dialog of the second module.
    const int kind = rowId % 256;
    const auto index = static_cast<std::uint32_t>(rowId / 256);
    // Lives until the end of the function, so the title stays up while the chosen dialog runs and
    // is taken down when it returns, whichever way it was closed.
    DialogTitle title(*this, rowText);
    switch (kind) {
    case ROW_AC: OpenAcChannelDialog(index); break;
    case ROW_ALL_AC: OpenAllAcDialog(); break;
    case ROW_ALL_BEARINGS: OpenAllBearingsDialog(); break;
    case ROW_ALL_ISO: OpenAllIsoDialog(); break;
    case ROW_DC: OpenDcChannelDialog(index); break;
    case ROW_ALL_DC: OpenAllDcDialog(); break;
    case ROW_TACHO: OpenTachoDialog(index); break;
    case ROW_ALL_TACHO: OpenAllTachoDialog(); break;
    case ROW_SETTLING: OpenSettlingProlongation(rowText); break;
    default: break;
    }
}

// The value is held per slot but edited as one: the entry starts with the first slot's value, and
// the result is written to all slots, replacing any that differed.
void Screen::OpenSettlingProlongation(const std::wstring& rowText)
{
    (void)rowText;
    Instrument& instrument = GetInstrument();
    const ModuleSlot* first = instrument.GetModule(0);
    const std::uint32_t current = first ? first->channels.settlingProlongation : 0;
    widgets::CTextEditDlg entry(utils::Format(L"%s [%s]", texts::MenuSensors.SettlingProlongation, texts::Common.secondShortcut),
                                utils::Format(L"%d", static_cast<int>(current)), 0, std::nullopt, 9);
    // Six characters match the upper bound of 999999 used below.
    entry.SetLimitText(6);
    if (entry.DoModal() != 1) {
        return;
    }
    const double value = entry.GetValue();
    // Clamping comes before the cast because converting a negative or too large double to an
    // unsigned integer is undefined. The fraction is cut off: 12.7 becomes 12, and -5 becomes 0.
    const auto seconds = static_cast<std::uint32_t>(std::clamp(value, 0.0, 999999.0));
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        instrument.GetModule(i)->channels.settlingProlongation = seconds;
    }
    // When saving fails, the new value stays in the slots in memory; the failure is logged and
    // shown, not rolled back.
    if (!instrumentConfig.SaveModuleSettings()) {
        appLog.WriteFormatted(0, L"Screen::OpenSettlingProlongation: the settings could not be saved");
        ShowOkBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
}

// ---- one channel ---------------------------------------------------------------------------------

void Screen::OpenAcChannelDialog(std::uint32_t channel)
{
    // Edits sensor, bearing and machine class in one dialog, then compares, stores and saves each
    // of the three on its own, so an unchanged part causes no write to the configuration.
    Instrument& instrument = GetInstrument();
    const k6120::SensorSettings* sensor = instrument.GetAcChannel(channel);
    const k6120::BearingSelection* bearing = instrument.GetBearing(channel);
    const k6120::MachineClass* iso = instrument.GetMachineSettings(channel);
    if (!sensor || !bearing || !iso) {
        return;
    }
    // The results are copied out so that the dialog is destroyed at the end of the inner block,
    // before the instrument is updated and a message box may open.
    k6120::SensorSettings newSensor;
    k6120::BearingSelection newBearing;
    k6120::MachineClass newIso;
    {
        AcPointDialog dialog;
        dialog.SetPoint(*sensor, *bearing, *iso);
        if (!dialog.DoModal()) {
            return;
        }
        newSensor = dialog.GetSensor();
        newBearing = dialog.GetBearing();
        newIso = dialog.GetIsoClass();
    }
    // Opened before the setters below, so that the snapshot holds the old sensors and
    // SetHwChannels can tell which slot differs. It stays open to the end of the function.
    InstrumentUpdate update;
    // The three comparisons must come before the setters; afterwards the instrument would hold the
    // new values and nothing would count as changed.
    const bool sensorChanged = !newSensor.Equals(*instrument.GetAcChannel(channel));
    const bool bearingChanged = !newBearing.Equals(*instrument.GetBearing(channel));
    const bool isoChanged = !newIso.Equals(*instrument.GetMachineSettings(channel));
    instrument.SetAcChannel(channel, &newSensor);
    instrument.SetBearing(channel, newBearing);
    instrument.SetMachineSettings(channel, newIso);
    if (sensorChanged) {
        // With a played record the new sensor applies in memory only: it is neither saved nor sent
        // to a module.
        if (HasRecordSource(instrument)) {
            ShowVirtualSensorMessage();
        } else {
            instrumentConfig.SaveAllAcChannels();
            SetHwChannels();
        }
    }
    if (bearingChanged) {
        NoteRecentBearing(newBearing);
        SaveBearingParts();
    }
    if (isoChanged) {
        instrumentConfig.SaveMachineSettings();
    }
    // Called at most once, however many of the three parts changed, and after all of them are
    // stored.
    if (sensorChanged || bearingChanged || isoChanged) {
        OnSensorsChanged();
    }
}

// Edits one DC channel. No InstrumentUpdate is opened here, because nothing is sent to the
// modules: the change is stored, saved for this channel alone and announced.
void Screen::OpenDcChannelDialog(std::uint32_t channel)
{
    Instrument& instrument = GetInstrument();
    const k6120::DcSensorSettings* present = instrument.GetDcChannel(channel);
    if (!present) {
        return;
    }
    k6120::DcSensorSettings result;
    {
        CSensorDCDialog dialog;
        dialog.SetChannel(*present, 0, false);
        if (!dialog.DoModal()) {
            return;
        }
        result = dialog.GetChannel();
    }
    // Confirming the dialog without an edit ends here, with no save and no call of
    // OnSensorsChanged.
    if (result.Equals(*instrument.GetDcChannel(channel))) {
        return;
    }
    instrument.SetDcChannel(channel, &result);
    if (HasRecordSource(instrument)) {
        ShowVirtualSensorMessage();
    } else {
        instrumentConfig.SaveDcChannel(static_cast<int>(channel));
    }
    OnSensorsChanged();
}

// Follows the same path as the DC channel dialog, with the index being a module and not a channel.
// Saving writes the tacho sensors together, not just this module's.
void Screen::OpenTachoDialog(std::uint32_t module)
{
    Instrument& instrument = GetInstrument();
    const k6120::TachoSettings* present = instrument.GetTacho(module);
    if (!present) {
        return;
    }
    k6120::TachoSettings result;
    {
        CSensorTachoDlg dialog;
        dialog.SetTacho(*present);
        if (!dialog.DoModal()) {
            return;
        }
        result = dialog.GetTacho();
    }
    if (result.Equals(*instrument.GetTacho(module))) {
        return;
    }
    instrument.SetTacho(module, &result);
    if (HasRecordSource(instrument)) {
        ShowVirtualSensorMessage();
    } else {
        instrumentConfig.SaveTachoSensors();
    }
    OnSensorsChanged();
}

// ---- all channels of a kind ----------------------------------------------------------------------

void Screen::RunAcDialogOverAll(int kind)
{
    // The dialog shows the first channel's values, and the marks tell it which fields are equal on
    // all channels. Afterwards only the fields the user changed are copied to the channels, so
    // differing values in untouched fields survive. Any kind other than the AC and bearing rows
    // takes the ISO branch.
    Instrument& instrument = GetInstrument();
    if (instrument.GetAcTotal() <= 0 || !instrument.GetAcChannel(0)) {
        return;
    }
    FieldIdSet equal;
    FieldStates marks;
    // The marks are indexed by dialog row in the AC case and by field id in the other two, so the
    // size has to cover both numberings.
    marks.Resize(FIELD_MARK_COUNT);
    AcPointDialog dialog;
    if (kind == ROW_ALL_AC) {
        instrument.CompareAcChannels(equal);
        for (const auto& [row, field] : AC_ROW_FIELDS) {
            marks.Compare(static_cast<std::size_t>(row), equal.Test(field));
        }
        // The ICP supply is compared here: the instrument's fields do not hold it.
        bool icpEqual = true;
        // Starts at 1 because channel 0 is the reference. A missing channel does not count as a
        // difference.
        for (int n = 1; n < instrument.GetAcTotal(); ++n) {
            const k6120::SensorSettings* s = instrument.GetAcChannel(static_cast<std::uint32_t>(n));
            icpEqual = icpEqual && (!s || s->icp == instrument.GetAcChannel(0)->icp);
        }
        marks.Compare(AcPointDialog::ROW_ICP, icpEqual);
        dialog.SetSensor(*instrument.GetAcChannel(0));
    } else if (kind == ROW_ALL_BEARINGS) {
        const k6120::BearingSelection* first = instrument.GetBearing(0);
        if (!first) {
            return;
        }
        instrument.CompareChannelExtras(equal);
        // The loop includes FIELD_EXTRA_LAST. The same range is walked again after the dialog, and
        // the two must agree, or a changed field would not be carried over.
        for (std::size_t id = FIELD_EXTRA_KIND; id <= FIELD_EXTRA_LAST; ++id) {
            marks.Compare(id, equal.Test(id));
        }
        dialog.SetBearing(*first);
    } else {
        const k6120::MachineClass* first = instrument.GetMachineSettings(0);
        if (!first) {
            return;
        }
        instrument.CompareChannelOptions(equal);
        marks.Compare(FIELD_OPTION_FIRST, equal.Test(FIELD_OPTION_FIRST));
        marks.Compare(FIELD_OPTION_SECOND, equal.Test(FIELD_OPTION_SECOND));
        dialog.SetIsoClass(*first);
    }
    dialog.SetChangeMarks(&marks);
    // Cancelling, or confirming without touching a field, leaves before anything is written.
    if (!dialog.DoModal() || !marks.AnyChanged()) {
        return;
    }
    InstrumentUpdate update;
    FieldIdSet changed;
    if (kind == ROW_ALL_AC) {
        // ROW_NAME stands in the table twice, so changing that one row marks both the name and the
        // sensor kind, and the two reach the other channels together.
        for (const auto& [row, field] : AC_ROW_FIELDS) {
            if (marks.IsChanged(static_cast<std::size_t>(row))) {
                changed.Mark(field);
            }
        }
        instrument.SetAcChannelsFrom(changed, dialog.GetSensor(), false);
        if (marks.IsChanged(AcPointDialog::ROW_ICP)) {
            for (int n = 0; n < instrument.GetAcTotal(); ++n) {
                if (const k6120::SensorSettings* s = instrument.GetAcChannel(static_cast<std::uint32_t>(n))) {
                    // The instrument hands out its sensors as const, so each is copied, given the
                    // new ICP setting and stored again. Its other fields stay as SetAcChannelsFrom
                    // left them.
                    k6120::SensorSettings copy = *s;
                    copy.icp = dialog.GetSensor().icp;
                    instrument.SetAcChannel(static_cast<std::uint32_t>(n), &copy);
                }
            }
        }
        if (HasRecordSource(instrument)) {
            // Saving and sending need a hardware module and no played record. With neither kind of
            // source, the edit stays in memory without a message.
            ShowVirtualSensorMessage();
        } else if (HasHardwareModule(instrument)) {
            instrumentConfig.SaveAllAcChannels();
            SetHwChannels();
        }
    } else if (kind == ROW_ALL_BEARINGS) {
        for (std::size_t id = FIELD_EXTRA_KIND; id <= FIELD_EXTRA_LAST; ++id) {
            if (marks.IsChanged(id)) {
                changed.Mark(id);
            }
        }
        instrument.SetChannelExtrasFrom(changed, dialog.GetBearing());
        // The bearing noted as recent is the dialog's whole selection, even when only some of its
        // fields were changed and copied to the channels.
        NoteRecentBearing(dialog.GetBearing());
        SaveBearingParts();
    } else {
        for (const std::size_t id : {std::size_t{FIELD_OPTION_FIRST}, std::size_t{FIELD_OPTION_SECOND}}) {
            if (marks.IsChanged(id)) {
                changed.Mark(id);
            }
        }
        instrument.SetChannelOptionsFrom(changed, dialog.GetIsoClass());
        instrumentConfig.SaveMachineSettings();
    }
    OnSensorsChanged();
}

void Screen::OpenAllAcDialog() { RunAcDialogOverAll(ROW_ALL_AC); }
void Screen::OpenAllBearingsDialog() { RunAcDialogOverAll(ROW_ALL_BEARINGS); }
void Screen::OpenAllIsoDialog() { RunAcDialogOverAll(ROW_ALL_ISO); }

void Screen::OpenAllDcDialog()
{
    Instrument& instrument = GetInstrument();
    // The reference is the first DC channel the instrument finds, which need not be channel 0;
    // with none there is nothing to edit.
    const k6120::DcSensorSettings* first = instrument.FindFirstDcChannel();
    if (!first) {
        return;
    }
    FieldIdSet equal;
    instrument.CompareDcChannels(equal);
    FieldStates marks;
    marks.Resize(FIELD_MARK_COUNT);
    // This list serves both the marks before the dialog and the transfer after it. A field left
    // out would be neither compared nor copied to the other channels.
    constexpr std::size_t DC_FIELDS[] = {FIELD_NAME, FIELD_SENSITIVITY, FIELD_OFFSET, FIELD_UNIT};
    for (const std::size_t id : DC_FIELDS) {
        marks.Compare(id, equal.Test(id));
    }
    CSensorDCDialog dialog;
    dialog.SetChannel(*first, 1, false);
    dialog.SetChangeMarks(&marks);
    if (!dialog.DoModal() || !marks.AnyChanged()) {
        return;
    }
    FieldIdSet changed;
    for (const std::size_t id : DC_FIELDS) {
        if (marks.IsChanged(id)) {
            changed.Mark(id);
        }
    }
    instrument.SetDcChannelsFrom(changed, dialog.GetChannel());
    if (HasRecordSource(instrument)) {
        ShowVirtualSensorMessage();
    } else if (HasHardwareModule(instrument)) {
        instrumentConfig.SaveAllDcChannels();
    }
    OnSensorsChanged();
}

// Works like the dialog for all DC channels, with the first tacho found as reference. Saving
// depends only on there being no played record; a hardware module is not asked for.
void Screen::OpenAllTachoDialog()
{
    Instrument& instrument = GetInstrument();
    const k6120::TachoSettings* first = instrument.FindFirstTacho();
    if (!first) {
        return;
    }
    FieldIdSet equal;
    instrument.CompareTachos(equal);
    FieldStates marks;
    marks.Resize(FIELD_MARK_COUNT);
    constexpr std::size_t TACHO_FIELDS[] = {FIELD_TACHO_TRIGGER_LEVEL, FIELD_TACHO_TRIGGER_EDGE, FIELD_TACHO_PULSES,
                                            FIELD_TACHO_MIN_SPEED};
    for (const std::size_t id : TACHO_FIELDS) {
        marks.Compare(id, equal.Test(id));
    }
    CSensorTachoDlg dialog;
    dialog.SetTacho(*first);
    dialog.SetChangeMarks(&marks);
    if (!dialog.DoModal() || !marks.AnyChanged()) {
        return;
    }
    FieldIdSet changed;
    // Only touched fields are marked: if the user changes just the pulses, each module keeps its
    // own trigger level, edge and lowest speed.
    for (const std::size_t id : TACHO_FIELDS) {
        if (marks.IsChanged(id)) {
            changed.Mark(id);
        }
    }
    instrument.SetTachosFrom(changed, dialog.GetTacho());
    if (HasRecordSource(instrument)) {
        ShowVirtualSensorMessage();
    } else {
        instrumentConfig.SaveTachoSensors();
    }
    OnSensorsChanged();
}

// ---- the hardware --------------------------------------------------------------------------------

bool SetHwChannels()
{
    // Sends the set-up to the hardware slots that changed since the running InstrumentUpdate
    // began, so it belongs inside one, after the setters. The result is false without the driver
    // or when a module refused, and true when nothing had to be sent.
    Instrument& instrument = GetInstrument();
    const bool linkAvailable = IsFtdiDriverLoaded();
    if (!linkAvailable || instrument.GetModuleCount() == 0) {
        return linkAvailable;
    }
    std::vector<std::size_t> changed;
    // The changed slots are collected first, so that the saving notice appears only when there is
    // something to send.
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        const ModuleSlot* slot = instrument.GetModule(i);
        if (slot && slot->kind == SourceKind::Hardware && SlotChannelsChanged(instrument, i)) {
            changed.push_back(i);
        }
    }
    if (changed.empty()) {
        return true;
    }
    widgets::NotifyWndGuard notice(texts::Messages.Saving);
    bool all = true;
    for (const std::size_t i : changed) {
        SignalSourceHw source;
        // A refusal is logged and remembered, but the remaining modules still get their channels.
        if (!source.SetChannels(instrument.GetModule(i))) {
            appLog.WriteFormatted(0, L"SetHwChannels: module %d did not take its channels", static_cast<int>(i));
            all = false;
        }
    }
    return all;
}

// ---- apps with their own sensors -----------------------------------------------------------------

void Screen::ApplyAppChannels(const k6120::SensorSettings* settings, int count)
{
    // Puts the app's sensors into a copy of the slots' settings and hands that to
    // CheckAndApplyChannels, which can then compare it with what the instrument still holds. The
    // instrument's own sensors are noted for RestoreAppChannels.
    Instrument& instrument = GetInstrument();
    instrument.ClearChannelStates();
    std::vector<k6120::ChannelGroupSettings> setup;
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        setup.push_back(instrument.GetModule(i)->channels);
    }
    const int total = instrument.GetAcTotal();
    std::vector<bool> used(static_cast<std::size_t>(std::max(total, 0)), false);
    // At least 1, because the value is used as a divisor below.
    const std::uint32_t perModule = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    // Settings beyond the instrument's AC channels are ignored.
    for (int i = 0; i < count && i < total; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        // A second apply before the restore keeps the instrument's own settings noted first:
        // noting the app's would lose them.
        if (static_cast<std::size_t>(i) >= m_savedAppChannels.size()) {
            // A missing channel is noted as the default sensor, so that position i in the list
            // still stands for channel i when the list is restored.
            const k6120::SensorSettings* own = instrument.GetAcChannel(n);
            m_savedAppChannels.push_back(own ? *own : k6120::SensorSettings::Default());
        }
        used[static_cast<std::size_t>(i)] = true;
        // With 4 channels per module, channel 5 falls on module 5 / 4 = 1 and there on sensor 5 %
        // 4 = 1.
        const std::size_t module = n / perModule;
        if (module < setup.size()) {
            setup[module].acSensors[n % perModule] = settings[i];
        }
    }
    CheckAndApplyChannels(setup, std::move(used), {});
}

// First hands the present sensors of the leading channels back through the array, then puts the
// noted ones in. The array needs room for count entries; an entry stays untouched when its channel
// is missing, and all do when nothing was noted.
void Screen::RestoreAppChannels(k6120::SensorSettings* out, int count)
{
    if (m_savedAppChannels.empty()) {
        return;
    }
    Instrument& instrument = GetInstrument();
    for (int i = 0; i < count; ++i) {
        if (const k6120::SensorSettings* now = instrument.GetAcChannel(static_cast<std::uint32_t>(i))) {
            out[i] = *now;
        }
    }
    {
        // The block ends the update right after the sending. SetHwChannels has to stand inside it,
        // so that only slots whose sensors or flags really differ are sent.
        InstrumentUpdate update;
        for (std::size_t i = 0; i < m_savedAppChannels.size(); ++i) {
            instrument.SetAcChannel(static_cast<std::uint32_t>(i), &m_savedAppChannels[i]);
        }
        SetHwChannels();
    }
    // An empty list marks that no app sensors are in place, so the next ApplyAppChannels notes the
    // instrument's own settings afresh.
    m_savedAppChannels.clear();
}

// Works in two passes: the first finds the used channels whose sensors differ and writes a text
// line for each, the second stores them and sends the set-up. The set-up holds one entry per slot;
// channels beyond it are skipped.
void Screen::CheckAndApplyChannels(const std::vector<k6120::ChannelGroupSettings>& setup, std::vector<bool> usedAc,
                                   std::vector<bool> usedDc)
{
    Instrument& instrument = GetInstrument();
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t dcPer = std::max<std::uint32_t>(instrument.GetDcPerModule(), 1);
    // Brings both lists to the instrument's channel counts: missing entries become unused and
    // surplus ones are dropped. A caller may therefore pass an empty list.
    usedAc.resize(static_cast<std::size_t>(std::max(instrument.GetAcTotal(), 0)), false);
    usedDc.resize(static_cast<std::size_t>(std::max(instrument.GetDcTotal(), 0)), false);
    // A displacement probe brings its gap voltage on the linked DC channel.
    for (std::size_t n = 0; n < usedAc.size(); ++n) {
        const std::size_t module = n / acPer;
        if (!usedAc[n] || module >= setup.size()) {
            continue;
        }
        const k6120::SensorSettings& sensor = setup[module].acSensors[n % acPer];
        // A linked channel number of DC_CHANNELS or more marks no DC channel.
        if (IsLengthUnit(sensor.GetUnit()) && sensor.dcChannel < k6120::ChannelGroupSettings::DC_CHANNELS) {
            // Turns the channel number within the module into the instrument's number: module 1
            // with 2 DC channels each and linked channel 1 gives 1 * 2 + 1 = 3.
            const std::size_t dc = module * dcPer + sensor.dcChannel;
            if (dc < usedDc.size()) {
                usedDc[dc] = true;
            }
        }
    }
    std::vector<std::size_t> changedAc;
    std::vector<std::size_t> changedDc;
    std::vector<std::wstring> lines;
    for (std::size_t n = 0; n < usedAc.size(); ++n) {
        const std::size_t module = n / acPer;
        if (!usedAc[n] || module >= setup.size()) {
            continue;
        }
        const k6120::SensorSettings& sensor = setup[module].acSensors[n % acPer];
        // A sensor without a unit is passed over entirely: its channel is neither enabled here nor
        // compared.
        if (sensor.GetUnit().IsNone()) {
            continue;
        }
        // Stands before the comparison, so a channel that already has the right sensor is enabled
        // as well.
        instrument.SetAcChannelEnabled(static_cast<std::uint32_t>(n), true);
        const k6120::SensorSettings* present = instrument.GetAcChannel(static_cast<std::uint32_t>(n));
        const bool manual = sensor.name.Get().empty();
        // A sensor without a name is compared in full with Equals, a named one by SameSensor. A
        // channel the instrument does not have counts as different.
        const bool differs = !present || (manual ? !sensor.Equals(*present) : !sensor.SameSensor(*present));
        if (!differs) {
            continue;
        }
        changedAc.push_back(n);
        lines.push_back(utils::Format(L"%s %s %s: %s", SensorNameOf(sensor.name), texts::Common.PrepositionOn_OnChannel,
                                      k6120::GetChannelName(static_cast<int>(n)), sensor.GetDescription()));
    }
    // Runs after the AC loop, so the message lists AC sensors before DC ones. It covers the
    // channels the caller asked for and those added for displacement probes.
    for (std::size_t n = 0; n < usedDc.size(); ++n) {
        const std::size_t module = n / dcPer;
        if (!usedDc[n] || module >= setup.size()) {
            continue;
        }
        const k6120::DcSensorSettings& sensor = setup[module].dcSensors[n % dcPer];
        if (sensor.unit.IsNone()) {
            continue;
        }
        const k6120::DcSensorSettings* present = instrument.GetDcChannel(static_cast<std::uint32_t>(n));
        const bool manual = sensor.name.Get().empty();
        const bool differs = !present || (manual ? !sensor.Equals(*present) : !sensor.SameSensor(*present));
        if (!differs) {
            continue;
        }
        changedDc.push_back(n);
        lines.push_back(utils::Format(L"%s %s %s: %s", SensorNameOf(sensor.name), texts::Common.PrepositionOn_OnChannel,
                                      k6120::GetDcChannelName(static_cast<int>(n)), sensor.GetDescription()));
    }
    // When every used channel already has its sensor, the function ends without a message, a write
    // or a transfer.
    if (lines.empty()) {
        return;
    }
    // The message only informs: its answer is not looked at, and the sensors are stored whether or
    // not it was shown.
    if (!SuppressesUsedSensorsMessage()) {
        OnAfterKey();
        std::wstring text;
        for (const std::wstring& line : lines) {
            text += (text.empty() ? L"" : L"\n") + line;
        }
        ShowOkBox(lines.size() < 2 ? texts::Common.UsedSensor : texts::Common.UsedSensors, text);
    }
    // Opened after the message and just before the setters, so that the snapshot holds the sensors
    // that are about to be replaced.
    InstrumentUpdate update;
    for (const std::size_t n : changedAc) {
        instrument.SetAcChannel(static_cast<std::uint32_t>(n), &setup[n / acPer].acSensors[n % acPer]);
    }
    for (const std::size_t n : changedDc) {
        instrument.SetDcChannel(static_cast<std::uint32_t>(n), &setup[n / dcPer].dcSensors[n % dcPer]);
    }
    SetHwChannels();
}

// ---- checks before measuring ---------------------------------------------------------------------

void Screen::ConfirmRecordStart(bool noQuestion)
{
    // Does nothing unless a record is present, at least one is away from its start and at least
    // one lacks the flag; otherwise the choice would have no effect to ask about.
    Instrument& instrument = GetInstrument();
    if (!instrument.FindRecord() || instrument.AllRecordsAtStart() || !instrument.AnyRecordWithoutFlag()) {
        return;
    }
    // Without the question the mode stays 0, and the configured start mode is not read either.
    std::int32_t mode = 0;
    if (!noQuestion) {
        mode = globals.recPlayStart;
    }
    // Mode 3 means that the user is asked each time. F5 gives 2, F4 gives 1, and F6 or any other
    // answer gives 0, so 3 itself is never passed to a record.
    if (mode == 3) {
        const unsigned answer = AskRecordStart();
        mode = answer == widgets::MB_CUSTOM_F5 ? 2 : answer == widgets::MB_CUSTOM_F4 ? 1 : 0;
    }
    // Every played record starts its next playback by the choice (0 continue, 1 from the
    // beginning, 2 the same part again).
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        ModuleSlot* slot = instrument.GetModule(i);
        // Only slots of kind Record that hold a record object get the mode; WAV slots are left
        // out.
        if (slot && slot->kind == SourceKind::Record && slot->record) {
            slot->record->SetPlaybackStart(mode);
        }
    }
}

// Returns 1 when measuring can go on, and 0 after telling the user that a tacho has an invalid
// number of pulses per rotation.
int Screen::CheckTachoPulses()
{
    if (!GetInstrument().HasInvalidTachoPpr()) {
        return 1;
    }
    ShowOkBox({}, texts::Messages.TachoPulsesPerRotationInvalidValue);
    return 0;
}
