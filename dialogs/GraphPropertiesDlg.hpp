#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "graphs/Axe.hpp"
#include "graphs/CGraph.hpp"
#include "instrument/GraphSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/Unit.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The graph properties dialog: the rows of one measurement's graph settings (views, scales, axis
// kinds, cursors, tables, marks, graph unit), chosen by the measurement kind, the trend view and
// the current values. It edits a working copy of the buffer's GraphSettings and a few cursor
// values; the graph that opened it applies the result after a save. User-interface thread.
namespace k6120 {
class DataBuffer;
}

// The index of the value nearest to `value` in ascending `values`: an exact match its own, the
// lower of two equally near, the first or last outside; -1 for an empty list.
int FindNearestIndex(double value, std::span<const double> values);
// A frequency-response sensor pair: one unit of force (N), the other convertible to g.
bool IsForceResponsePair(const k6120::Unit& a, const k6120::Unit& b);
// Half away from zero, limited to the 32-bit range (a huge typed number must not overflow).
std::int32_t RoundToLine(double value);

class GraphPropertiesDlg : public ModalParamDlg {
public:
    // Row identifiers; table entry n is ROW_TABLE + n, order element n is ROW_ORDER + n.
    enum RowId : int {
        ROW_CURSOR = 100, ROW_SECOND_CURSOR, ROW_DELTA_X, ROW_SCALE, ROW_SPECTRUM_SCALE, ROW_X_MIN, ROW_X_MAX,
        ROW_FRF_VIEW, ROW_ORBIT_VIEW, ROW_APS_VIEW, ROW_ORBIT_ORDERS_VIEW, ROW_PHASE_SHIFT_VIEW,
        ROW_SPECTRUM_TREND_VIEW, ROW_SPECTRUM_VIEW, ROW_TIME_VIEW, ROW_AXIS_X, ROW_AXIS_Y, ROW_AXIS_Z, ROW_ORDER_Z,
        ROW_DB_RANGE, ROW_ORDERS_TABLE, ROW_PRIMARY_CURSOR, ROW_SPECTRUM_CURSOR, ROW_TIME_CURSOR, ROW_BEARING_FAULTS,
        ROW_DETECT, ROW_PEAK_LIST, ROW_SYNCH_TABLE, ROW_STATISTICS_TABLE, ROW_PERIOD /* +0..4 */,
        ROW_DISPLAY = ROW_PERIOD + 5, ROW_GRAPH_LINES, ROW_FRF_GRAPH_LINES, ROW_FFT_OUTPUT, ROW_GRAPH_UNIT,
        ROW_FRF_FORMAT, ROW_TIME_AXIS_UNIT, ROW_ORDER = 200, ROW_TABLE = 300, ROW_TABLE_LAST = 100000
    };

    // Copies the graph's context and the buffer's settings; reads the buffer's definition under
    // its lock. Called once before DoModal.
    void Setup(const k6120::GraphPropertiesInput& input);

    std::int32_t GetCursorLine() const { return m_cursorLine; }
    bool IsCursorChanged() const { return m_cursorChanged; }
    std::int32_t GetSpanLines() const { return m_spanLines; }
    std::int32_t GetSecondCursorLine() const { return m_secondCursorLine; }
    const k6120::GraphSettings& GetSettings() const { return m_settings; }
    // The working copy, for a test that prepares a case.
    k6120::GraphSettings& Settings() { return m_settings; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    bool IsTextRow(int rowId) override
    {
        (void)rowId;
        return true;
    }
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    std::wstring GetRowLabel() override;
    std::wstring GetInitialEditText() override;

    // The user scale value as the scale row shows it (dB, detection, or plain).
    std::wstring ScaleValueText(double value) const;
    // A typed scale value back to the stored unit.
    double ParseScaleValue(const std::wstring& text, bool negativeAllowed) const;

private:
    // Rows.
    void AddScaleRow(bool trendOnly, std::int32_t* detectField, std::int32_t* axisKindField, bool xRows);
    void AddSpectrumScaleRow();
    void AddCursorRows(bool spectrumCursor);
    void AddCursorPositionRow();
    void AddSecondCursorRow();
    void AddTimeRows(bool withTimeView);
    void AddPeriodRows(bool speed, bool bearing);
    void AddDisplayRows(std::int32_t* detectField, std::int32_t* axisKindField);
    void AddApsRows();
    void AddAxisYRow();
    void AddDbRangeRow();
    void AddDetectRow();
    void AddOnOffRow(const std::wstring& label, int id, std::uint8_t& field, bool enabled = true);
    void AddSpectrumRows();
    void AddFrfRows();
    void AddTableRows();
    void AddGraphUnitRow();
    void AddFilteredOrbitRows();
    void AddOverallRows();
    void AddSoundLevelRows();
    void AddTrendValueRows();

    // Texts.
    std::wstring ScaleUnitText(const k6120::Unit* unit) const;
    std::wstring ScaleLabel(int rowId) const;
    std::wstring ModeText(std::int32_t mode, double value) const;
    std::wstring XText(const k6120::Axe* axis, std::int32_t line) const;
    std::wstring FrfFormatText(std::int32_t format) const;
    std::wstring PrimaryCursorText(std::int32_t value) const;
    bool HasBearing() const;
    bool IsSpectrumKind() const;
    bool ShowsAmplitudes() const;
    bool IsFrfPair() const;
    void PrepareLevelAxis();
    double LineStep(const k6120::Axe& axis) const;
    double DbReferenceOfValueUnit() const;
    int ResolvedDetect(std::int32_t detect) const;

    k6120::GraphSettings m_settings;
    k6120::DataBuffer* m_buffer = nullptr;
    k6120::DataCellTypeParam m_definition{};
    std::int32_t m_kind = 0;
    std::int32_t m_effectiveKind = 0;
    k6120::Unit m_densityXUnit{};
    k6120::Unit m_valueUnit{};
    std::uint8_t m_channel = 0;
    bool m_trendView = false;
    bool m_maxScaleAllowed = true;
    bool m_trendAvailable = false;
    bool m_statisticsAvailable = false;
    bool m_fullSpectrum = false;
    bool m_frfBuffer = false;
    std::int32_t m_defaultLineCount = 0;
    std::int32_t m_lineCountOfMeas = 0;

    std::int32_t m_cursorLine = 0;
    std::int32_t m_firstLine = 0;
    std::int32_t m_lastLine = 0;
    std::int32_t m_spanLines = 0;
    std::int32_t m_lineCount = 0;
    std::wstring m_xUnitText;
    const k6120::Axe* m_xAxis = nullptr;
    std::vector<double> m_bandFrequencies;
    std::vector<std::wstring> m_bandNames;
    std::int32_t m_secondCursorLine = 0;
    std::int32_t m_secondFirstLine = 0;
    std::int32_t m_secondLastLine = 0;
    std::wstring m_secondUnitText;
    const k6120::Axe* m_secondAxis = nullptr;
    bool m_cursorChanged = false;

    std::int32_t* m_scaleDetectField = nullptr;
    std::int32_t* m_scaleAxisKindField = nullptr;
    k6120::Axe m_levelAxis;
    // Bound to the new table entry row (no field of the record).
    std::int32_t m_newTableEntry = -1;
};

// Runs the dialog for the graph's properties hook; true when the user saved.
bool RunGraphPropertiesDialog(const k6120::GraphPropertiesInput& input, k6120::GraphPropertiesResult& result);
[[nodiscard]] utils::HookRegistration RegisterGraphPropertiesDialog();
