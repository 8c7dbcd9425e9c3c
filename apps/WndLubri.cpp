/*
 * Shows a bearing's acceleration against a reference as a value line, a grease picture with a
 * level, a state line and, if given, a spectrum. CreateChildren must succeed before Layout places
 * anything. SetReading then drives the display: it stores the reading, lets UpdateState choose the
 * greasing state, and writes the text and level. While grease is wanted, a timer steps m_dots,
 * which both the picture and the dots behind the state text follow.
 */
#include "apps/WndLubri.hpp"

#include "buffers/DataBuffer.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr gui::UINT VALUE_ID = 1;
constexpr gui::UINT GREASE_ID = 2;
constexpr gui::UINT STATE_ID = 3;
// Below this acceleration (g) the bearing counts as greased whatever the ratio.
constexpr double LOW_LEVEL = 0.24;
// Both limits are cut slightly short, so a reading of exactly one third (33.33333...) is already
// above the first and asks for grease, and exactly two thirds is above the second.
constexpr double GREASED_PERCENT = 33.3333;
constexpr double HARD_PERCENT = 66.666;
constexpr int DOT_STEPS = 5;

// The value line in the colour of its channel, light on the panels' dark ground.
constexpr gui::COLORREF CHANNEL_COLOURS[4] = {0x00FFB060, 0x006060FF, 0x0060FF60, 0x0000E0E0};
constexpr gui::COLORREF TEXT_COLOUR = 0x00FFFFFF;
constexpr gui::COLORREF BACKGROUND = 0x00FFFFFF;

}  // namespace

WndLubri::WndLubri() = default;
WndLubri::~WndLubri() = default;

double WndLubri::ShownReference(double reference)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(reference > 0.0) || !std::isfinite(reference)) {
        return 0.0;
    }
    // A reference the value line prints as 0 is none: a percentage of it says nothing.
    const std::wstring text = k6120::FormatValue(reference);
    // A printed text without any digit from 1 to 9, such as 0.00, shows nothing but zeros. Testing
    // the text keeps this rule in step with the number format.
    const bool zero = text.find_first_of(L"123456789") == std::wstring::npos;
    return zero ? 0.0 : reference;
}

// Not capped: 0.5 against a reference of 0.4 gives 125. Without a valid reading or a usable
// reference it is 0, which also avoids a division by zero.
double WndLubri::Percent(bool valid, double current, double reference)
{
    reference = ShownReference(reference);
    if (!valid || reference <= 0.0) {
        return 0.0;
    }
    return current / reference * 100.0;
}

int WndLubri::GreasingState(bool valid, double current, double reference)
{
    if (!valid) {
        return STATE_NONE;
    }
    const double percent = Percent(valid, current, reference);
    // With a reference of 2.0, a reading of 0.6 is 30 % and greased, 1.0 is 50 % and wants grease,
    // 1.5 is 75 % and wants it hard. A reading of 0.2 against 0.2 is 100 %, yet greased, as it
    // lies below LOW_LEVEL.
    if (current < LOW_LEVEL || ShownReference(reference) <= 0.0 || percent <= GREASED_PERCENT) {
        return STATE_GREASED;
    }
    return percent <= HARD_PERCENT ? STATE_GREASE : STATE_GREASE_HARD;
}

bool WndLubri::CreateChildren(const std::wstring& unitText, unsigned channel, k6120::DataBuffer* spectrum)
{
    m_unitText = unitText;
    const gui::Font& valueFont = widgets::GetGuiMetrics().Font(widgets::GUI_FONT_LARGE_VALUE);
    m_valuePanel.SetFramed(true);
    // The remainder keeps any channel number inside the four-entry table.
    m_valuePanel.SetTextColour(CHANNEL_COLOURS[channel % 4]);
    m_valuePanel.SetFont(valueFont);
    m_valuePanel.SetFitFont(true);
    m_valuePanel.SetFormat(gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    m_greaseGraph.LoadPictures();
    m_statePanel.SetFramed(true);
    m_statePanel.SetTextColour(TEXT_COLOUR);
    m_statePanel.SetFont(valueFont);
    m_statePanel.SetFormat(gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);
    const gui::Rect none{};
    // Created with empty rectangles; Layout gives them their places. The chain stops at the first
    // failure, and m_children then stays false, which keeps the other methods off the panels and
    // timers.
    m_children = m_valuePanel.Create(this, none, VALUE_ID) && m_greaseGraph.Create(this, none, GREASE_ID) &&
                 m_statePanel.Create(this, none, STATE_ID);
    if (m_children && spectrum != nullptr) {
        // The spectrum alone: no cursor, no graph number, no count of a single average.
        m_spectrumGraph.cursorShown = false;
        m_spectrumGraph.titlePrefixShown = false;
        m_spectrumGraph.averagingShown = false;
        // A spectrum that cannot be created does not fail the window: Layout then arranges it as
        // if none had been given.
        m_spectrumCreated = m_spectrumGraph.Create(this, spectrum);
        if (m_spectrumCreated) {
            m_spectrumGraph.Init();
        }
    }
    SetReading(false, 0.0, 0.0, true);
    return m_children;
}

void WndLubri::Layout(int width, int height)
{
    k6120::CWndDoubleBuffer::Layout(width, height);
    if (!m_children || width <= 0 || height <= 0) {
        return;
    }
    const int c = m_valuePanel.HeightForLines(1);
    const int d = m_statePanel.HeightForLines(1);
    m_valuePanel.Move(gui::Rect{1, 1, width - 1, 1 + c});
    if (!m_spectrumCreated) {
        // Without a spectrum the oiler takes what the state line leaves; at least two value lines.
        const int greaseBottom = std::max(c + 3 + 2 * c, height - d - 3);
        m_greaseGraph.Move(gui::Rect{1, c + 3, width - 1, greaseBottom});
        m_statePanel.Move(gui::Rect{1, greaseBottom + 2, width - 1, greaseBottom + 2 + d});
        m_greaseGraph.Redraw();
        return;
    }
    m_greaseGraph.Move(gui::Rect{1, c + 3, width - 1, 3 * c + 3});
    m_statePanel.Move(gui::Rect{1, 3 * c + 5, width - 1, 3 * c + 5 + d});
    m_spectrumGraph.ShowAt(gui::Rect{1, 3 * c + d + 7, width - 1, std::max(3 * c + d + 8, height - 1)}, 0);
    m_greaseGraph.Redraw();
    // Forced, because the size has changed even if no new block has arrived.
    RefreshSpectrum(true);
}

void WndLubri::Draw(gui::Dc& dc) { dc.FillSolid(ClientRectangle(), BACKGROUND); }

void WndLubri::SetReading(bool valid, double current, double reference, bool frozen)
{
    m_valid = valid;
    m_current = valid ? current : 0.0;
    m_reference = reference;
    // Must follow the three assignments above, since UpdateState works from the stored reading.
    UpdateState(frozen);
    if (m_valid && ShownReference(m_reference) <= 0.0) {
        // No reference to compare with: the reading alone.
        m_valueText = platform::FormatWide(L"%s %s", k6120::FormatValue(m_current).c_str(), m_unitText.c_str());
    } else if (m_valid) {
        const double percent = Percent(true, m_current, m_reference);
        // Adding 0.5 before the cast rounds to the nearest whole percent: 1.0 of 1.5 is 66.67 and
        // prints as 67%.
        m_valueText = platform::FormatWide(L"%s %s / %d%% %s %s %s", k6120::FormatValue(m_current).c_str(),
                                           m_unitText.c_str(), static_cast<int>(percent + 0.5), texts::Lubri.Of.c_str(),
                                           k6120::FormatValue(m_reference).c_str(), m_unitText.c_str());
    } else {
        m_valueText = platform::FormatWide(L"- %s", m_unitText.c_str());
    }
    // The text is kept in m_valueText even when there are no panels to show it.
    if (!m_children) {
        return;
    }
    m_valuePanel.SetTextIfChanged(m_valueText);
    m_greaseGraph.SetLevel(Percent(m_valid, m_current, m_reference));
    // A frozen reading redraws the whole picture and the spectrum; a running one only moves the
    // level.
    if (frozen) {
        m_greaseGraph.Redraw();
        RefreshSpectrum(true);
    } else {
        m_greaseGraph.DrawLevel();
    }
}

void WndLubri::RefreshSpectrum(bool force)
{
    if (!m_spectrumCreated) {
        return;
    }
    k6120::DataBuffer* buffer = m_spectrumGraph.GetBuffer();
    std::uint64_t time = m_spectrumTime;
    const bool newer = buffer != nullptr && buffer->GetNewBlockTime(time);
    if (newer) {
        // Stored on a forced refresh too, so the next unforced call does not draw the same block
        // again.
        m_spectrumTime = time;
    }
    if (force || newer) {
        m_spectrumGraph.Refresh();
    }
}

void WndLubri::UpdateState(bool frozen)
{
    // Set before the early return below, because it can change while the state does not: 0.3 and
    // 0.2 against 1.0 are both greased, but only 0.2 is under LOW_LEVEL.
    m_greaseGraph.SetSingleColour(m_current < LOW_LEVEL);
    const int state = frozen ? STATE_FROZEN : GreasingState(m_valid, m_current, m_reference);
    // Leaving here keeps a running animation undisturbed; otherwise every reading would restart
    // its timer.
    if (state == m_state) {
        return;
    }
    m_state = state;
    // This comparison relies on the numeric order of the state constants; a new state must be
    // placed with that in mind.
    if (state <= STATE_GREASED) {
        if (m_children) {
            KillTimer(ANIMATION_TIMER);
        }
        m_dots = 0;
    }
    switch (state) {
    case STATE_NONE:
        m_stateText.clear();
        m_greaseGraph.ClearPictures();
        break;
    case STATE_GREASED:
        m_stateText = texts::Lubri.Greased;
        m_greaseGraph.ShowGreen();
        break;
    case STATE_GREASE:
    case STATE_GREASE_HARD:
        m_stateText = texts::Lubri.Grease;
        if (state == STATE_GREASE) {
            m_greaseGraph.ShowYellow();
        } else {
            m_greaseGraph.ShowRed();
        }
        if (m_children) {
            // Yellow and red run at different periods, so a change between them restarts the
            // timer. The dots carry on from where they were.
            KillTimer(ANIMATION_TIMER);
            SetTimer(ANIMATION_TIMER, state == STATE_GREASE ? YELLOW_PERIOD_MS : RED_PERIOD_MS);
        }
        break;
    // A frozen display keeps its last state text and picture colour.
    default: break;
    }
    ShowStateText();
    if (m_children) {
        m_greaseGraph.DrawPicture(m_dots);
    }
}

void WndLubri::ShowStateText()
{
    if (m_children) {
        m_statePanel.SetText(m_stateText + std::wstring(static_cast<std::size_t>(m_dots), L'.'));
    }
}

void WndLubri::OnTimer(gui::UINT id)
{
    if (id != ANIMATION_TIMER) {
        k6120::CWndDoubleBuffer::OnTimer(id);
        return;
    }
    // Runs 0, 1, 2, 3, 4 and back to 0, so the state text has at most four dots.
    m_dots = (m_dots + 1) % DOT_STEPS;
    m_greaseGraph.DrawPicture(m_dots);
    ShowStateText();
}
