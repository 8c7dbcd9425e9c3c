/*
 * Edits the calibration settings in place: BuildRows shows them as rows, FillChoices offers the
 * fixed values and ApplyText stores typed ones. The CSV path goes another way: asking whether its
 * row is a text row opens a file chooser. If the user agrees to drop the chosen file's old data,
 * the path waits in m_pendingReset until CanClose empties the file.
 */
#include "dialogs/CalibDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/Stream.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FileListDlg.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The hardware's sampling rates, from the highest.
constexpr std::int32_t SAMPLING_RATES[] = {196608, 65536, 32768};

// The absolute value of the leading integer, held within 32 bits.
std::int32_t AbsoluteInteger(const std::wstring& text)
{
    const std::int64_t value = appdlg::LeadingInteger(text);
    // The absolute value is taken in 64 bits because that of -2147483648 does not fit in 32. -5
    // gives 5, and 3000000000 is held at 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(value), std::numeric_limits<std::int32_t>::max()));
}

std::wstring IntText(std::int64_t value) { return platform::FormatWide(L"%d", value); }

// A frequency truncated to whole hertz, as the filter rows show it.
std::wstring WholeHz(double hz)
{
    // Values that a 32-bit integer cannot hold, NaN and infinity included, show a dash, since
    // casting them would be undefined. 999.9 is shown as 999.
    if (!std::isfinite(hz) || std::fabs(hz) >= 2147483647.0) {
        return L"-";
    }
    return IntText(static_cast<std::int32_t>(hz));
}

}  // namespace

std::wstring CalibDialog::SamplingText(std::int32_t rateHz)
{
    const double factor = k6120::GetFrequencyUnitFactor();
    // A factor of exactly 1 means hertz, where the rate is a whole number. With a factor of 60,
    // 32768 is shown as 1966080.
    if (factor == 1.0) {
        return IntText(rateHz);
    }
    return appdlg::TrimmedNumber(rateHz * factor, L"%.1f");
}

// Rows added with AddValueRow carry their current value and have choices in FillChoices; those
// added with AddRow are handled in IsTextRow. A new row has to be entered in the matching place as
// well.
void CalibDialog::BuildRows()
{
    KpDevice& m = settings.meas;
    KpKm7Options& k = settings.km7;
    const auto& t = texts::CalibDlg;
    AddValueRow(L"View", k.view == 0 ? L"amplitude" : k.view == 1 ? L"frequency" : L"???", ROW_VIEW, k.view);
    AddRow(L"Sensor Sensitivity", k6120::FormatNumber(m.sensor.sensitivity, 4), ROW_SENSITIVITY);
    AddRow(L"Sensor Unit", m.sensor.unit, ROW_SENSOR_UNIT);
    AddRow(L"Meas Unit", settings.output.unit, ROW_MEAS_UNIT);
    AddValueRow(t.Channel, appdlg::ChannelText(m.board.channel), ROW_CHANNEL, m.board.channel);
    AddValueRow(platform::FormatWide(L"%s [%s]", texts::MeasDlg.SamplingFreq, k6120::GetFrequencyUnitText()),
                SamplingText(m.board.fsc), ROW_SAMPLING, m.board.fsc);
    AddValueRow(L"ICP", appdlg::OnOff(m.board.icp), ROW_ICP, m.board.icp);
    AddValueRow(L"Turn off hp", appdlg::YesNo(m.board.turnOffHipass), ROW_TURN_OFF_HP, m.board.turnOffHipass);
    AddRow(t.SettlingNS, IntText(m.proc.settlingLen), ROW_SETTLING_NS);
    AddValueRow(L"Use Settling Hann", IntText(m.proc.useSettlingHann), ROW_SETTLING_HANN, m.proc.useSettlingHann);
    AddRow(t.MeasNS, IntText(m.proc.measLen), ROW_MEAS_NS);
    AddRow(t.NumberOfMeasurements, IntText(m.proc.measCnt), ROW_MEASUREMENTS);
    AddValueRow(t.UseDcCanceler, appdlg::YesNo(m.filters.useDcCanceler), ROW_DC_CANCELER, m.filters.useDcCanceler);
    AddValueRow(t.UseFIR, appdlg::YesNo(m.filters.useFir), ROW_FIR, m.filters.useFir);
    // Only the display is truncated; the stored filter frequencies keep their fraction.
    AddRow(t.Highpass, WholeHz(m.filters.hp), ROW_HIGHPASS);
    AddRow(t.Lowpass, WholeHz(m.filters.lp), ROW_LOWPASS);
    AddValueRow(t.Envelope, appdlg::YesNo(m.filters.useEnvelope), ROW_ENVELOPE, m.filters.useEnvelope);
    AddValueRow(t.ExportToCsv, appdlg::OnOff(k.exportCsv), ROW_EXPORT_CSV, k.exportCsv);
    AddRow(t.CsvPath, k.csvPath, ROW_CSV_PATH);
}

void CalibDialog::FillChoices(int rowId)
{
    switch (rowId) {
    case ROW_VIEW:
        AddChoiceItem(L"amplitude", 0, std::int32_t{0});
        AddChoiceItem(L"frequency", 0, std::int32_t{1});
        break;
    case ROW_CHANNEL:
        appdlg::AddChannelChoices(*this);
        break;
    case ROW_SAMPLING:
        for (const std::int32_t rate : SAMPLING_RATES) {
            // The label follows the user's frequency unit, but the item's value is the rate in
            // hertz, as the row holds it.
            AddChoiceItem(SamplingText(rate), 0, rate);
        }
        break;
    case ROW_ICP:
    case ROW_EXPORT_CSV:
        appdlg::AddOnOffChoices(*this);
        break;
    case ROW_TURN_OFF_HP:
    case ROW_DC_CANCELER:
    case ROW_FIR:
    case ROW_ENVELOPE:
        appdlg::AddYesNoChoices(*this);
        break;
    case ROW_SETTLING_HANN:
        for (std::int32_t i = 0; i <= 2; ++i) {
            AddChoiceItem(IntText(i), 0, i);
        }
        break;
    default:
        break;
    }
}

// This query has a side effect: for the CSV path row it runs the file chooser and then answers
// false, whether or not a file was chosen, so that no text entry follows. Do not call it just to
// look a row up.
bool CalibDialog::IsTextRow(int rowId)
{
    switch (rowId) {
    case ROW_SENSITIVITY:
    case ROW_SENSOR_UNIT:
    case ROW_MEAS_UNIT:
    case ROW_SETTLING_NS:
    case ROW_MEAS_NS:
    case ROW_MEASUREMENTS:
    case ROW_HIGHPASS:
    case ROW_LOWPASS:
        return true;
    case ROW_CSV_PATH:
        // The file dialog instead of the text entry; the rows are rebuilt afterwards.
        ChooseCsvFile();
        return false;
    default:
        return false;
    }
}

int CalibDialog::GetKeypadKind()
{
    // The unit rows take letters; every other text row a number.
    const int rowId = GetRowId(GetEditedRowIndex());
    return rowId == ROW_SENSOR_UNIT || rowId == ROW_MEAS_UNIT ? 0 : 1;
}

// Stores what was typed without any message. Lengths, counts and filter frequencies lose their
// sign, so -500 becomes 500, while the sensitivity keeps its own.
void CalibDialog::ApplyText(const std::wstring& text, int rowId)
{
    KpDevice& m = settings.meas;
    switch (rowId) {
    case ROW_SENSITIVITY:
        m.sensor.sensitivity = appdlg::LeadingNumber(text);
        break;
    case ROW_SENSOR_UNIT:
        m.sensor.unit = text;
        break;
    case ROW_MEAS_UNIT:
        settings.output.unit = text;
        break;
    case ROW_SETTLING_NS:
        m.proc.settlingLen = AbsoluteInteger(text);
        break;
    case ROW_MEAS_NS:
        // The cast to unsigned loses nothing, because AbsoluteInteger returns 0 to 2147483647.
        m.proc.measLen = static_cast<std::uint32_t>(AbsoluteInteger(text));
        break;
    case ROW_MEASUREMENTS:
        m.proc.measCnt = static_cast<std::uint32_t>(AbsoluteInteger(text));
        break;
    case ROW_HIGHPASS:
        m.filters.hp = std::fabs(appdlg::LeadingNumber(text));
        break;
    case ROW_LOWPASS:
        m.filters.lp = std::fabs(appdlg::LeadingNumber(text));
        break;
    default:
        break;
    }
}

// A chooser set in m_chooser takes the place of the file dialog. With the dialog, chosen is
// written only after it was accepted, which is the result 1.
bool CalibDialog::RunChooser(const std::wstring& initial, std::wstring& chosen)
{
    if (m_chooser) {
        return m_chooser(initial, chosen);
    }
    widgets::FileListDlg dialog(texts::CalibDlg.CsvPath, initial, L".csv",
                                {{L"csv files (*.csv)", L".csv"}, {L"All Files (*.*)", {}}});
    if (dialog.DoModal() != 1) {
        return false;
    }
    chosen = dialog.GetPath();
    return true;
}

void CalibDialog::ChooseCsvFile()
{
    std::wstring chosen;
    // A cancelled chooser or an empty path keeps the old path, and also an earlier request to
    // empty that file.
    if (!RunChooser(settings.km7.csvPath, chosen) || chosen.empty()) {
        return;
    }
    settings.km7.csvPath = chosen;
    // A new choice withdraws the earlier request. Otherwise, after agreeing for one file and then
    // switching to another, the first would still be emptied.
    m_pendingReset.clear();
    const platform::PathInfo info = platform::QueryPath(platform::WideToUtf8(chosen));
    // The question comes up only for an existing file that holds data; a new or empty file has
    // nothing to delete.
    if (info.exists && !info.isDir && info.size > 0 &&
        widgets::AskYesNo(texts::CalibDlg.DeleteOldDataQuestion, {}) == widgets::MB_YES) {
        // Emptied when the dialog is saved, so that a cancelled dialog keeps the old data.
        m_pendingReset = chosen;
    }
}

bool CalibDialog::CanClose()
{
    if (m_pendingReset.empty()) {
        return true;
    }
    k6120::StreamFile file;
    // Opening the file for writing and closing it at once is what empties it. A failure is logged
    // and shown but does not keep the dialog open.
    if (file.OpenWrite(m_pendingReset)) {
        file.Close();
    } else {
        appLog.WriteFormatted(0, L"CalibDialog::CanClose: %s could not be emptied", m_pendingReset);
        widgets::ShowMessageBox(texts::Messages.Error, texts::CalibDlg.DataCouldNotBeDeleted);
    }
    // Cleared after success and failure alike, so a later call cannot empty the file again once
    // new data has been written to it.
    m_pendingReset.clear();
    return true;
}
