/*
 * Lets the user edit one block of trigger settings row by row and hands the result to the
 * instrument. Setup copies the block into a working copy and has to run before the rows are used,
 * because typed values are checked against the limits it stores. BuildRows turns the working copy
 * into labelled rows and decides which are enabled, FillChoices supplies the lists, and ApplyText
 * converts typed text back into the stored units. RunTriggerSettingsDialog drives the sequence and
 * touches the instrument and the configuration file only after the dialog is accepted.
 */
#include "dialogs/CMeasSettingsDialog.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

namespace {

std::wstring MeasSettingsFmt(const wchar_t* format, auto&&... args) { return platform::FormatWide(format, args...); }

std::wstring Number(double value)
{
    std::wstring text;
    k6120::PrintNumber(text, value, globals.precisionParams, true);
    return text;
}

// Text that is not a number reads as 0, so each row's own rule for 0 decides what happens: the
// time row rises to its minimum, the hysteresis row refuses it.
double MeasSettingsTypedNumber(const std::wstring& text)
{
    try {
        return ModalParamDlg::ParseNumberText(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// A speed typed in the user's speed unit, in Hz; a text without a number reads as 0.
double TypedSpeed(const std::wstring& text)
{
    try {
        return k6120::ParseSpeed(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// The exact float comparison works because "undefined" is stored as the very constant passed in
// here: 0 for the minimum speed, NO_MAX_SPEED for the maximum.
std::wstring SpeedOrUndef(float hz, float undef)
{
    return hz == undef ? texts::MeasDlg.undef : k6120::FormatSpeed(hz, 3, false);
}

std::wstring SourceText(std::uint32_t source)
{
    switch (source) {
    case CMeasSettingsDialog::FREERUN: return texts::TrigDlg.TriggerFreerun;
    case CMeasSettingsDialog::EXTERNAL: return texts::TrigDlg.TriggerExternal;
    case CMeasSettingsDialog::MANUAL: return texts::TrigDlg.TriggerManual;
    case CMeasSettingsDialog::AMPLITUDE: return texts::TrigDlg.TriggerAmplitude;
    case CMeasSettingsDialog::TACHO: return texts::TrigDlg.TriggerTacho;
    case CMeasSettingsDialog::MANUAL_SEQUENTIAL: return texts::TrigDlg.TriggerManualSequential;
    // A stored code outside the known sources still gets a visible text, so the row can be shown
    // and corrected.
    default: return std::wstring(k6120::UnknownCodeText);
    }
}

std::wstring RunupModeText(std::uint32_t mode)
{
    switch (mode) {
    case CMeasSettingsDialog::ASAP: return texts::TrigDlg.RunupModeAsap;
    case CMeasSettingsDialog::RUNUP_MANUAL: return texts::TrigDlg.RunupModeManual;
    case CMeasSettingsDialog::SPEED: return texts::TrigDlg.RunupModeSpeed;
    case CMeasSettingsDialog::TIME: return texts::TrigDlg.RunupModeTime;
    case CMeasSettingsDialog::TIME_OR_SPEED: return texts::TrigDlg.RunupModeTimeOrSpeed;
    case CMeasSettingsDialog::ASAP_ALL: return texts::TrigDlg.RunupModeAsapAll;
    default: return std::wstring(k6120::UnknownCodeText);
    }
}

std::wstring ModeText(std::uint32_t mode)
{
    return mode == 0 ? texts::TrigDlg.TrigmodeSingle
                     : mode == 1 ? texts::TrigDlg.TrigmodeRetrig : std::wstring(k6120::UnknownCodeText);
}

// The largest float as a typed double: the value rounds to it up to half a step above.
constexpr double FLOAT_LIMIT = static_cast<double>(FLT_MAX) + 0x1p103;

}  // namespace

// The trigger block is copied, but limits and module slot are kept as pointers and must outlive
// the dialog. A null slot is allowed; the level labels then show "[-]" in place of a unit.
void CMeasSettingsDialog::Setup(const k6120::TriggerParam& trigger, const k6120::MeasLimits& limits,
                                const ModuleSlot* moduleSlot)
{
    m_trigger = trigger;
    m_limits = &limits;
    m_moduleSlot = moduleSlot;
}

std::wstring CMeasSettingsDialog::LevelLabel(const std::wstring& caption) const
{
    const std::size_t channel = m_trigger.tresholdChanel;
    // The channel is a zero-based index into the sensor array, so it is checked against the array
    // size before use; an index equal to AC_CHANNELS already falls through to "[-]".
    if (m_moduleSlot && channel < k6120::ChannelGroupSettings::AC_CHANNELS) {
        std::wstring unit;
        k6120::PrintUnitText(unit, &m_moduleSlot->channels.acSensors[channel].unit);
        return MeasSettingsFmt(L"%s [%s]", caption, unit);
    }
    return MeasSettingsFmt(L"%s [-]", caption);
}

void CMeasSettingsDialog::BuildRows()
{
    const bool oneModule = GetInstrument().GetModuleCount() <= 1;
    // This changes the working copy and not just the display, so accepting the dialog stores free
    // run even if the source row was never opened.
    if (!oneModule && m_trigger.trig == AMPLITUDE) {
        // The amplitude trigger exists only with a single module.
        m_trigger.trig = FREERUN;
    }
    const std::wstring speedUnit = k6120::GetSpeedUnitText();
    AddValueRow(texts::TrigDlg.AnalyzerTriggerMode, ModeText(m_trigger.trigMode), ROW_TRIGGER_MODE, m_trigger.trigMode);
    AddValueRow(texts::TrigDlg.RunupTriggerMode, RunupModeText(m_trigger.runupMode), ROW_RUNUP_MODE,
                m_trigger.runupMode);
    const std::uint32_t runup = m_trigger.runupMode;
    // The field holds Hz while the row shows the user's unit. With a factor of 60, a stored 2.5
    // appears as 150, and ApplyText divides by the same factor on the way back.
    AddValueRow(platform::FormatWide(texts::TrigDlg.RunupSpeed, speedUnit),
                Number(m_trigger.runupSpeed * k6120::GetSpeedUnitFactor()), ROW_SPEED_CHANGE, m_trigger.runupSpeed,
                runup == SPEED || runup == TIME_OR_SPEED);
    AddValueRow(texts::TrigDlg.RunupTime, Number(m_trigger.runupTime), ROW_TIME_CHANGE, m_trigger.runupTime,
                runup == TIME || runup == TIME_OR_SPEED);
    AddValueRow(texts::TrigDlg.RunupMinimumSpeed + L" [" + speedUnit + L"]", SpeedOrUndef(m_trigger.runupMinSpeed, 0.0f),
                ROW_RUNUP_MIN_SPEED, m_trigger.runupMinSpeed);
    AddValueRow(texts::TrigDlg.RunupMaximumSpeed + L" [" + speedUnit + L"]",
                SpeedOrUndef(m_trigger.runupMaxSpeed, NO_MAX_SPEED), ROW_RUNUP_MAX_SPEED, m_trigger.runupMaxSpeed);
    AddValueRow(texts::TrigDlg.Trigger, SourceText(m_trigger.trig), ROW_SOURCE, m_trigger.trig);
    const bool amplitude = m_trigger.trig == AMPLITUDE;
    if (oneModule) {
        const auto useTacho = static_cast<std::uint8_t>(m_trigger.useAmplTacho ? 1 : 0);
        AddValueRow(texts::TrigDlg.UseAmplTacho, k6120::GetYesNoText(&useTacho), ROW_USE_AMPL_TACHO,
                    m_trigger.useAmplTacho);
        // Channel and level serve both the amplitude trigger and the amplitude tacho, so either
        // one enables them. With free run and the tacho on, channel, level and hysteresis are
        // enabled but negative averaging is not.
        const bool levelRows = amplitude || m_trigger.useAmplTacho;
        AddValueRow(texts::TrigDlg.TresholdChannel, k6120::FormatChannelNumber(&m_trigger.tresholdChanel, 1),
                    ROW_CHANNEL, m_trigger.tresholdChanel, levelRows);
        AddValueRow(LevelLabel(texts::TrigDlg.TresholdLevel), Number(m_trigger.tresholdLevel), ROW_LEVEL,
                    m_trigger.tresholdLevel, levelRows);
        AddValueRow(LevelLabel(texts::TrigDlg.AmplTachoHysteresis), Number(m_trigger.amplTachoHysteresis),
                    ROW_HYSTERESIS, m_trigger.amplTachoHysteresis, m_trigger.useAmplTacho);
        const auto negative = static_cast<std::uint8_t>(m_trigger.negAveraging ? 1 : 0);
        AddValueRow(texts::TrigDlg.NegativeAveraging, k6120::GetYesNoText(&negative), ROW_NEG_AVERAGING,
                    m_trigger.negAveraging, amplitude);
    }
    // The field is unsigned but carries a signed number; without the cast a pretrigger of -25
    // would not print as a negative value.
    AddValueRow(texts::TrigDlg.Pretrig, MeasSettingsFmt(L"%d", static_cast<std::int32_t>(m_trigger.pretrig)), ROW_PRETRIGGER,
                m_trigger.pretrig, m_trigger.trig != FREERUN);
}

void CMeasSettingsDialog::FillChoices(int rowId)
{
    switch (rowId) {
    case ROW_TRIGGER_MODE:
        AddChoiceItem(texts::TrigDlg.TrigmodeRetrig, 0, std::uint32_t{1});
        AddChoiceItem(texts::TrigDlg.TrigmodeSingle, 0, std::uint32_t{0});
        break;
    case ROW_RUNUP_MODE:
        // The loop relies on the mode codes being consecutive from ASAP to ASAP_ALL; a new mode in
        // that range also needs a case in RunupModeText, or it is listed with the unknown-code
        // text.
        for (std::uint32_t mode = ASAP; mode <= ASAP_ALL; ++mode) {
            AddChoiceItem(RunupModeText(mode), 0, mode);
        }
        break;
    case ROW_SOURCE:
        for (const std::uint32_t source : {FREERUN, EXTERNAL, MANUAL, MANUAL_SEQUENTIAL, AMPLITUDE, TACHO}) {
            // This must stay the opposite of the single-module test in BuildRows, otherwise a
            // source could be chosen here and reset to free run at the next build.
            if (source == AMPLITUDE && GetInstrument().GetModuleCount() >= 2) {
                continue;
            }
            AddChoiceItem(SourceText(source), 0, source);
        }
        break;
    case ROW_PRETRIGGER:
        for (const std::int32_t value : {100, 50, 25, 10, 0, -10, -25, -50, -100}) {
            // The cast keeps the bit pattern, so -25 is held the same way ApplyText stores a typed
            // -25.
            AddChoiceItem(MeasSettingsFmt(L"%d", value), 0, static_cast<std::uint32_t>(value));
        }
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_CHANNEL: {
        const std::uint32_t count = GetInstrument().GetAcPerModule();
        // The bound of 255 keeps the index within the 8-bit channel number; the highest one
        // offered is 254.
        for (std::uint32_t n = 0; n < count && n < 255; ++n) {
            const auto channel = static_cast<std::uint8_t>(n);
            AddChoiceItem(k6120::FormatChannelNumber(&channel, 1), 0, channel);
        }
        break;
    }
    case ROW_RUNUP_MIN_SPEED:
        AddChoiceItem(texts::MeasDlg.undef, 0, 0.0f);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_RUNUP_MAX_SPEED:
        AddChoiceItem(texts::MeasDlg.undef, 0, NO_MAX_SPEED);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_USE_AMPL_TACHO:
    case ROW_NEG_AVERAGING:
        AddChoiceItem(texts::Common.yes, 0, true);
        AddChoiceItem(texts::Common.no, 0, false);
        break;
    default:
        break;
    }
}

// Only these rows are typed into directly. Pretrigger and the two speed bounds open a list first,
// whose user item carries no value, yet ApplyText handles their typed text too.
bool CMeasSettingsDialog::IsTextRow(int rowId)
{
    return rowId == ROW_LEVEL || rowId == ROW_SPEED_CHANGE || rowId == ROW_TIME_CHANGE || rowId == ROW_HYSTERESIS;
}

// A refused entry shows a message and leaves the working copy as it was. The speed-change and
// time-change rows never refuse: they drop the sign and raise small values to the device minimum.
void CMeasSettingsDialog::ApplyText(const std::wstring& text, int rowId)
{
    const double x = MeasSettingsTypedNumber(text);
    switch (rowId) {
    case ROW_PRETRIGGER: {
        // Fractions are cut toward zero before the range check, so 12.9 becomes 12 and -0.5
        // becomes 0. Comparing as double refuses a huge number before it reaches the integer cast.
        const double whole = std::trunc(x);
        if (whole < Limits().minPretrigger) {
            widgets::ShowMustBeGreaterOrEqMessage(texts::TrigDlg.Pretrig, text, MeasSettingsFmt(L"%d", Limits().minPretrigger));
        } else if (whole > Limits().maxPretrigger) {
            widgets::ShowMustBeLessOrEqMessage(texts::TrigDlg.Pretrig, text, MeasSettingsFmt(L"%d", Limits().maxPretrigger));
        } else {
            m_trigger.pretrig = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));
        }
        break;
    }
    case ROW_LEVEL:
        m_trigger.tresholdLevel = static_cast<float>(x);
        break;
    case ROW_SPEED_CHANGE: {
        const double factor = k6120::GetSpeedUnitFactor();
        // The fallback factor of 1 prevents a division by zero. With a factor of 60, both 150 and
        // -150 give 2.5 Hz, which is then capped at FLT_MAX before narrowing and raised to the
        // minimum if it lies below.
        const double hz = std::fabs(x) / (factor > 0.0 ? factor : 1.0);
        m_trigger.runupSpeed = std::max(static_cast<float>(std::min(hz, static_cast<double>(FLT_MAX))),
                                        Limits().minRunupSpeedChange);
        break;
    }
    case ROW_TIME_CHANGE:
        m_trigger.runupTime = std::max(static_cast<float>(std::min(std::fabs(x), static_cast<double>(FLT_MAX))),
                                       Limits().minRunupTimeChange);
        break;
    case ROW_RUNUP_MIN_SPEED:
    case ROW_RUNUP_MAX_SPEED: {
        // The speed parser already returns Hz, so no unit factor is applied here. Typing 0 in the
        // minimum row equals choosing "undefined".
        const double hz = TypedSpeed(text);
        const std::wstring label = GetSelectedTextCopy();
        // Written as a negated "less than" so that a NaN is refused as well.
        if (!(hz < FLOAT_LIMIT)) {
            widgets::ShowMustBeLessOrEqMessage(label, text, k6120::FormatSpeed(NO_MAX_SPEED, 3, false));
        } else if (hz < 0.0) {
            widgets::ShowMustBeGreaterOrEqMessage(label, text, k6120::FormatSpeed(0.0, 3, false));
        } else {
            // Values from FLT_MAX up to the half step above it passed the check and are stored as
            // FLT_MAX.
            const float value = hz >= FLT_MAX ? FLT_MAX : static_cast<float>(hz);
            (rowId == ROW_RUNUP_MIN_SPEED ? m_trigger.runupMinSpeed : m_trigger.runupMaxSpeed) = value;
        }
        break;
    }
    case ROW_HYSTERESIS:
        // Zero is refused, and with it unreadable text, which was parsed as 0.
        if (x > 0.0) {
            m_trigger.amplTachoHysteresis = static_cast<float>(std::min(x, static_cast<double>(FLT_MAX)));
        } else {
            widgets::ShowMustBeGreaterMessage(texts::TrigDlg.AmplTachoHysteresis, text, L"0");
        }
        break;
    default:
        break;
    }
}

// Returns false when there is no first trigger block or the user cancels. True means the settings
// were handed to the instrument, even if saving them failed.
bool RunTriggerSettingsDialog()
{
    Instrument& instrument = GetInstrument();
    const k6120::TriggerParam* first = instrument.GetTriggerBlock(0);
    if (!first) {
        return false;
    }
    CMeasSettingsDialog dialog;
    dialog.Setup(*first, k6120::GetMeasLimits(), instrument.GetModule(0));
    if (!dialog.DoModal()) {
        return false;
    }
    // The instrument gets the new settings before the save, so a failed write does not undo them.
    instrument.SetTriggerBlocks(dialog.GetTrigger());
    if (!instrumentConfig.SaveModuleSettings()) {
        // The settings stay in use for this run; the user learns they will not survive a restart.
        appLog.WriteFormatted(0, L"trigger settings: the configuration file was not written");
        widgets::ShowMessageBox(texts::Messages.Error, texts::Profiles.SettingsNotSaved);
    }
    return true;
}
