#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class SensorHelperWindow;
}
namespace widgets {
class HelperWindow;
}

// The named sensors of the sensors folder ("sensors.json"): a library of sensors whose parameters
// are loaded by choosing or typing a name. The AC forms; the DC forms live beside the DC sensor
// dialog. Reading and writing failures are logged by the error object and otherwise ignored.

// The entry that a save stores for the sensor (offset 0).
k6120::SensorDescription MakeNamedSensorEntry(const k6120::SensorSettings& sensor);
// When the sensor's name is stored: with `ask`, a question when the stored parameters differ
// (No: nothing changes); with marks every row is marked changed; then the stored parameters are
// taken (position, gap channel and channel mark stay).
void LoadNamedSensor(k6120::SensorSettings& sensor, const k6120::SensorList& list, bool ask, FieldStates* marks);
// Stores the sensor under its name (a question before replacing different parameters) and writes
// the file; an empty name stores nothing.
void SaveNamedSensor(const k6120::SensorSettings& sensor, k6120::SensorList& list);
// Removes the name from the list and writes the file; an empty name removes nothing.
void DeleteNamedSensor(const k6120::SensorName& name, k6120::SensorList& list);
// Reads the list; false (and an empty list) when the file cannot be read.
bool LoadSensorListQuietly(k6120::SensorList& list);
void SaveSensorListQuietly(const k6120::SensorList& list);
// Stores or replaces the entry under its name and writes the file, after the rewrite question
// when a different entry is stored under it.
void StoreNamedSensorEntry(const k6120::SensorDescription& entry, k6120::SensorList& list);
// Applies the loading rules shared by the AC and DC forms: the question (when `differs`), the
// marks; false when the user declined.
bool ConfirmNamedSensorLoad(const std::string& name, bool ask, bool differs, FieldStates* marks);
// The choices of a name row: "undef", the stored names, "user", then "save" (when the current
// entry is not stored as it is) and "delete" (when the name is stored).
void FillNameChoices(ModalParamDlg& dialog, const k6120::SensorDescription& current, const k6120::SensorList& list);
// The name row's text: the name with the channel mark (" A", " B", " triax X"...), "undef" for
// none.
std::wstring SensorNameText(const k6120::SensorName& name, std::uint32_t channelMark);

// Item ids of the name choices.
inline constexpr int NAME_ITEM_SAVE = -2, NAME_ITEM_DELETE = -1;

// The settings dialog of a measuring point (one AC input): its sensor, its ISO machine class and
// the bearing watched there. One point shows all three parts; the all-channels forms one part,
// with the opener's change marks attached. The opener reads the results after a true DoModal.
class AcPointDialog : public ModalParamDlg {
public:
    // Row ids; the openers read their change marks by them.
    enum RowId : int {
        ROW_TYPE = 64,
        ROW_SERIAL = 65,
        ROW_AXIS = 66,
        ROW_SCALE = 67,
        ROW_NAME = 68,
        ROW_ICP = 71,
        ROW_SENSITIVITY = 72,
        ROW_UNIT = 28,
        ROW_POSITION = 74,
        ROW_GAP_CHANNEL = 78,
        ROW_ISO_GROUP = 93,
        ROW_ISO_FOUNDATION = 94,
        ROW_BEARING = 95,
        ROW_ROTATING_RACE = 96,
        ROW_BALLS = 97,
        ROW_BALL_DIAMETER = 98,
        ROW_PITCH_DIAMETER = 99,
        ROW_CONTACT_ANGLE = 100,
    };
    // Keys of the bearing choices; recent bearing i has BEARING_RECENT + i.
    static constexpr std::int32_t BEARING_DATABASE = 0, BEARING_GEOMETRY = 1, BEARING_NONE = 2, BEARING_RECENT = 3;

    AcPointDialog();
    ~AcPointDialog() override;

    void SetSensor(const k6120::SensorSettings& settings);
    void SetPoint(const k6120::SensorSettings& settings, const k6120::BearingSelection& bearingSelection,
                  const k6120::MachineClass& machineClass);
    void SetBearing(const k6120::BearingSelection& bearingSelection);
    void SetIsoClass(const k6120::MachineClass& machineClass);

    const k6120::SensorSettings& GetSensor() const { return m_sensor; }
    const k6120::BearingSelection& GetBearing() const { return m_bearing; }
    const k6120::MachineClass& GetIsoClass() const { return m_isoClass; }

    // For the tests and the pictures.
    const k6120::SensorList& GetSensorList() const { return m_sensorList; }
    const std::vector<std::uint32_t>& GetKnownSerials() const { return m_knownSerials; }
    const k6120::SensorHelperWindow* GetPositionHelp() const { return m_positionHelp.get(); }
    const widgets::HelperWindow* GetIsoGroupHelp() const { return m_isoGroupHelp.get(); }
    double GetLengthFactor() const { return m_lengthFactor; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    bool CanClose() override;
    int GetChoiceListBottom(int rowId) override;
    std::wstring GetInitialEditText() override;
    int GetKeypadKind() override;
    int GetMaxTextLength(int rowId) override;
    bool IsTextRow(int rowId) override;
    void OnChoicesShown() override;
    void OnChoicesClosed() override;
    void OnChoiceSelChanged() override;
    void PreselectCurrent(int rowId) override;
    void OnChoiceDelete() override;

private:
    void Prepare();
    void BuildSensorRows();
    void BuildIsoRows();
    void BuildBearingRows();
    void LoadKnownSerials();
    void SaveKnownSerials();
    void ApplyBearingChoice(std::int32_t key);
    int SelectedRowId() const;

    k6120::SensorSettings m_sensor;
    k6120::MachineClass m_isoClass;
    k6120::BearingSelection m_bearing;
    k6120::SensorList m_sensorList;
    bool m_knownSerialsLoaded = false;
    // The file could not be read: it is never written over by this dialog.
    bool m_knownSerialsReadFailed = false;
    bool m_knownSerialsChanged = false;
    std::vector<std::uint32_t> m_knownSerials;
    bool m_singlePart = false;
    bool m_showSensor = false;
    bool m_showBearing = false;
    bool m_showIso = false;
    std::unique_ptr<k6120::SensorHelperWindow> m_positionHelp;
    std::unique_ptr<widgets::HelperWindow> m_isoGroupHelp;
    double m_lengthFactor = 1.0;
    double m_lengthToDisplay = 1.0;
    std::int32_t m_bearingKind = 2;
};
