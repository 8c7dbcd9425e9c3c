/*
 * Edits a copy of the speed check settings and, after a save, puts it back into the global
 * configuration and its file. Rows show the copy, picked items go back through TakeChoiceKey, and
 * typed text through ApplyText, which turns unusable input into 0 instead of refusing it.
 */
#include "dialogs/SpeedCheckParamDlg.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace {

double TypedNumber(const std::wstring& text)
{
    try {
        return ModalParamDlg::ParseNumberText(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

}  // namespace

void SpeedCheckParamDlg::BuildRows()
{
    const auto use = static_cast<std::uint8_t>(m_settings.use ? 1 : 0);
    AddValueRow(L"Use", use != 0 ? texts::Common.yes : texts::Common.no, ROW_USE, m_settings.use);
    AddValueRow(L"Channel", k6120::FormatChannelNumber(&m_settings.channel, 1), ROW_CHANNEL, m_settings.channel);
    AddValueRow(platform::FormatWide(L"Expected Speed [%s]", k6120::GetSpeedUnitText()),
                k6120::FormatSpeed(m_settings.expectedSpeedHz, 3, false), ROW_EXPECTED_SPEED,
                m_settings.expectedSpeedHz);
    AddValueRow(L"Tolerance [%]", platform::FormatWide(L"%d", m_settings.tolerancePercent), ROW_TOLERANCE,
                m_settings.tolerancePercent);
}

void SpeedCheckParamDlg::FillChoices(int rowId)
{
    if (rowId == ROW_USE) {
        AddChoiceItem(texts::Common.yes, 0, true);
        AddChoiceItem(texts::Common.no, 0, false);
    } else if (rowId == ROW_CHANNEL) {
        const int count = GetInstrument().GetAcTotal();
        // The channel index is held in one byte, so the list ends at 256 channels; a larger n
        // would wrap round to 0.
        for (int n = 0; n < count && n < 256; ++n) {
            const auto channel = static_cast<std::uint8_t>(n);
            AddChoiceItem(k6120::FormatChannelNumber(&channel, 1), 0, channel);
        }
    }
}

void SpeedCheckParamDlg::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId == ROW_EXPECTED_SPEED) {
        double hz = 0.0;
        try {
            hz = k6120::ParseSpeed(text);
        } catch (const std::exception&) {
            hz = 0.0;
        }
        // The sign is dropped, and text that is no speed, or an infinite one, becomes 0.
        m_settings.expectedSpeedHz = std::isfinite(hz) ? std::fabs(hz) : 0.0;
    } else if (rowId == ROW_TOLERANCE) {
        // "-7.9" becomes 7. A number too large for int gives 0, and so does NaN, because its
        // comparison is false; the cast therefore never sees a value that int cannot hold.
        const double x = std::trunc(std::fabs(TypedNumber(text)));
        m_settings.tolerancePercent =
            x <= static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(x) : 0;
    }
}

bool RunSpeedCheckDialog()
{
    SpeedCheckParamDlg dialog;
    dialog.SetSettings(instrumentConfig.speedCheck);
    if (!dialog.DoModal()) {
        return false;
    }
    // From here the new settings are in effect. A failed write is logged and shown but does not
    // take them back, and the result is still true.
    instrumentConfig.speedCheck = dialog.GetSettings();
    if (!instrumentConfig.SaveSpeedCheck()) {
        appLog.WriteFormatted(0, L"speed check: the configuration file was not written");
        widgets::ShowMessageBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
    return true;
}
