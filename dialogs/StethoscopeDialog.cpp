/*
 * Offers a fixed list of playback speeds plus a typed one, and a stereo switch, on a private copy
 * of the settings. A speed is shown through SpeedText in the row and in the list, so both read
 * alike.
 */
#include "dialogs/StethoscopeDialog.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"

#include <algorithm>

namespace {

constexpr double SPEEDS[] = {0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0};

}  // namespace

void StethoscopeDialog::SetSettings(const Tools::StethoscopeSettings& settings, bool showPlaybackSpeed)
{
    m_settings = settings;
    m_showPlaybackSpeed = showPlaybackSpeed;
}

std::wstring StethoscopeDialog::SpeedText(double speed)
{
    std::wstring text = platform::FormatWide(L"%.3f", speed);
    // The loop stops at the point, so zeros before it stay: 10 gives "10.000", then "10.", and at
    // last "10x".
    while (text.find(L'.') != std::wstring::npos && !text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    return text + L"x";
}

void StethoscopeDialog::BuildRows()
{
    if (m_showPlaybackSpeed) {
        AddValueRow(texts::StethoscopeDialog.PlaybackSpeed, SpeedText(m_settings.playbackSpeed), ROW_PLAYBACK_SPEED,
                    m_settings.playbackSpeed);
    }
    AddValueRow(texts::StethoscopeDialog.Stereo, appdlg::YesNo(m_settings.stereo), ROW_STEREO, m_settings.stereo);
}

void StethoscopeDialog::FillChoices(int rowId)
{
    if (rowId == ROW_PLAYBACK_SPEED) {
        for (const double speed : SPEEDS) {
            AddChoiceItem(SpeedText(speed), 0, speed);
        }
        // This item has no speed of its own; a typed one arrives through ApplyText.
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
    } else if (rowId == ROW_STEREO) {
        appdlg::AddYesNoChoices(*this);
    }
}

void StethoscopeDialog::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId != ROW_PLAYBACK_SPEED) {
        return;
    }
    // 0, a negative value or no number keeps the speed; faster than 10 is held at 10.
    const double speed = appdlg::LeadingNumber(text);
    if (speed > 0.0) {
        // A typed 25 is stored as 10, while 0.05 is kept although the list starts at 0.1.
        m_settings.playbackSpeed = std::min(speed, MAX_PLAYBACK_SPEED);
    }
}
