#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/SensorSettings.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace k6120 {
class SensorHelperWindow;
}

// The named-sensor operations of a DC input: the same list and questions as the AC forms (the
// measuring point dialog); the entry carries sensitivity, offset, unit and name.
k6120::SensorDescription MakeNamedSensorEntry(const k6120::DcSensorSettings& sensor);
void LoadNamedSensor(k6120::DcSensorSettings& sensor, const k6120::SensorList& list, bool ask, FieldStates* marks);
void SaveNamedSensor(const k6120::DcSensorSettings& sensor, k6120::SensorList& list);

// The sensor of a DC input channel: sensitivity and offset (mA or mV per unit, after "dc input in
// mA"), unit, name and mounting angle. One channel, or all of them with the opener's change marks
// (then without the position row). The opener reads GetChannel after a true DoModal.
class CSensorDCDialog : public ModalParamDlg {
public:
    enum RowId : int { ROW_SENSITIVITY = 72, ROW_OFFSET = 73, ROW_UNIT = 28, ROW_NAME = 68, ROW_POSITION = 74 };

    CSensorDCDialog();
    ~CSensorDCDialog() override;

    // hidePosition: leave the position row out (all channels); view: a read-only view.
    void SetChannel(const k6120::DcSensorSettings& settings, std::int32_t hidePosition, bool view);
    const k6120::DcSensorSettings& GetChannel() const { return m_dc; }
    const k6120::SensorList& GetSensorList() const { return m_sensorList; }
    const k6120::SensorHelperWindow* GetPositionHelp() const { return m_positionHelp.get(); }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    std::wstring GetInitialEditText() override;
    int GetKeypadKind() override;
    int GetMaxTextLength(int rowId) override;
    bool IsTextRow(int rowId) override;
    void OnChoicesShown() override;
    void OnChoicesClosed() override;
    void PreselectCurrent(int rowId) override;

private:
    int SelectedRowId() const { return GetRowId(GetEditedRowIndex()); }

    std::unique_ptr<k6120::SensorHelperWindow> m_positionHelp;
    std::int32_t m_hidePosition = 0;
    k6120::DcSensorSettings m_dc;
    k6120::SensorList m_sensorList;
};

// The tacho input of a module: trigger level, edge, pulses per rotation and minimum speed.
class CSensorTachoDlg : public ModalParamDlg {
public:
    enum RowId : int { ROW_TRIG_LEVEL = 75, ROW_TRIG_EDGE = 76, ROW_PULSES = 77, ROW_MIN_SPEED = 79 };

    void SetTacho(const k6120::TachoSettings& settings) { m_tacho = settings; }
    const k6120::TachoSettings& GetTacho() const { return m_tacho; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
    bool IsTextRow(int rowId) override { return rowId == ROW_TRIG_LEVEL; }

private:
    std::wstring MinSpeedLabel() const;

    k6120::TachoSettings m_tacho;
};
