/*
 * Reads the power state, reduces it to a few values and shows them as a battery picture or as
 * diagnostic text. Create loads the shared picture table, places the window and runs the first
 * Update, which hands a reading to Apply. Apply keeps the alarm state, picks the picture and
 * paints on a change. While the alarm is on, a timer makes the picture blink and takes new
 * readings; otherwise a reading comes only from a call to Update, IsLow or CheckLow.
 */
#include "widgets/BatteryChecker.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "platform/WideText.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>
#include <cwchar>

namespace widgets {

namespace {

// Bits of batteryFlag with the values of the Windows SYSTEM_POWER_STATUS. They combine: a charging
// battery at 3 percent gives 2 | 4 | 8 = 14.
constexpr std::uint8_t FLAG_HIGH = 1, FLAG_LOW = 2, FLAG_CRITICAL = 4, FLAG_CHARGING = 8, FLAG_NO_BATTERY = 128;

// Used when the first picture is missing, so that the indicator still has a place.
constexpr gui::Size FALLBACK_SIZE{48, 24};

// swprintf answers with a negative number when the text and its terminator do not fit into the
// buffer; the result is then empty, not cut off.
std::wstring Printf(const wchar_t* format, auto... args)
{
    wchar_t buffer[96];
    const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format, args...);
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(n));
}

const wchar_t* YesNo(bool on) { return on ? L"yes" : L"no"; }

unsigned RunMessageBox(const std::wstring& heading, unsigned flags)
{
    CMsgDlg box(heading, flags, 0, std::wstring());
    return static_cast<unsigned>(box.DoModal());
}

}  // namespace

// Translates the platform's reading into the Windows form, in which a percentage of 255 means
// unknown.
PowerStatus PowerStatusFromBattery(const platform::BatteryStatus& battery)
{
    PowerStatus status;
    if (!battery.present) {
        // No battery: the machine runs on mains whether or not a supply is listed.
        status.acLineStatus = 1;
        status.batteryFlag = FLAG_NO_BATTERY;
        status.batteryLifePercent = 255;
        return status;
    }
    status.acLineStatus = battery.onMains ? 1 : 0;
    status.batteryLifePercent = battery.percent < 0 ? 255 : static_cast<std::uint8_t>(std::min(battery.percent, 100));
    std::uint8_t flag = 0;
    if (battery.percent >= 0) {
        // The test for below 5 must precede the one for below 33, or the critical bit would never
        // be set. 67 gives high, 33 to 66 give no bit, 5 to 32 give low, and 0 to 4 give low and
        // critical.
        flag = battery.percent > 66 ? FLAG_HIGH : battery.percent < 5 ? FLAG_LOW | FLAG_CRITICAL : battery.percent < 33 ? FLAG_LOW : 0;
    }
    if (battery.charging) {
        flag |= FLAG_CHARGING;
    }
    status.batteryFlag = flag;
    return status;
}

PowerStatus ReadPowerStatus(const std::filesystem::path& sysRoot)
{
    return PowerStatusFromBattery(platform::ReadBatteryStatus(sysRoot));
}

BatteryValues BatteryValuesOf(const PowerStatus& status)
{
    BatteryValues v;
    // An unknown charge (255) becomes 100, so a machine without a battery counts as full instead
    // of raising the alarm at ordinary thresholds.
    v.percent = std::min<int>(status.batteryLifePercent, 100);
    v.charging = (status.batteryFlag & FLAG_CHARGING) != 0;
    v.plugged = status.acLineStatus != 0;
    v.present = (status.batteryFlag & FLAG_NO_BATTERY) == 0;
    return v;
}

std::array<BatteryPicture, BATTERY_PICTURE_COUNT>& BatteryPictures()
{
    // Rows must stay in ascending order of lowerBound, because BatteryPictureIndex searches from
    // the end. The first two rows share bound 0: they are the two phases of the blinking picture,
    // and row 0 also gives the indicator its size.
    static std::array<BatteryPicture, BATTERY_PICTURE_COUNT> pictures = {{
        {0, L"10!.bmp", {}},
        {0, L"10.bmp", {}},
        {7, L"25!.bmp", {}},
        {8, L"25.bmp", {}},
        {20, L"50.bmp", {}},
        {50, L"75.bmp", {}},
        {75, L"100.bmp", {}},
    }};
    return pictures;
}

void LoadBatteryPictures(const std::wstring& folder, const std::wstring& fallback)
{
    // Wide paths go to the file system as UTF-8 (a folder name need not fit the C locale).
    for (BatteryPicture& picture : BatteryPictures()) {
        const std::wstring path = folder + L"/" + picture.file;
        picture.bitmap = gui::Bitmap::LoadBmp24(platform::WideToUtf8(path));
        // The second folder is tried for each picture separately, so a skin may supply only some
        // of them.
        if (picture.bitmap.IsNull() && !fallback.empty() && fallback != folder) {
            picture.bitmap = gui::Bitmap::LoadBmp24(platform::WideToUtf8(fallback + L"/" + picture.file));
        }
        if (picture.bitmap.IsNull()) {
            // Names the path in the first folder, even when the fallback was tried as well.
            appLog.WriteFormatted(0, L"battery picture missing: %s", path);
        }
    }
}

int BatteryPictureIndex(int percent)
{
    const auto& pictures = BatteryPictures();
    // Takes the highest row whose bound is reached: 60 fails 75 and passes 50, giving index 5; 7
    // gives 2 and 6 gives 1. Index 0 is never returned, since only Paint chooses it as a blink
    // phase.
    for (int i = BATTERY_PICTURE_COUNT - 1; i >= 1; --i) {
        if (pictures[static_cast<std::size_t>(i)].lowerBound <= percent) {
            return i;
        }
    }
    return 1;
}

BatteryChecker::BatteryChecker() : m_source([] { return ReadPowerStatus(); }), m_runBox(RunMessageBox) {}

gui::Rect BatteryChecker::PlaceRect(const gui::Rect& clockRect) const
{
    gui::Window* parent = Parent();
    const gui::Rect client = parent ? parent->ClientRect() : gui::Rect{};
    const bool newStyle = keylook::IsNewStyle();
    const int right = (newStyle ? keylook::ContentArea(client).right : client.right) - 1;
    // The diagnostic text takes the top and bottom of the clock and all the width from the keys to
    // the right edge.
    if (m_powerDiagnostics) {
        gui::Rect r = clockRect;
        if (newStyle) {
            gui::Rect panel;
            GetKeyPanelNormalRect(panel);
            r.left = panel.right;
        } else {
            r.left = keylook::OldKeyRect(1, GUI_OLD_KEY_COUNT - 1).left;
        }
        r.right = right;
        return r;
    }
    const gui::Bitmap& first = BatteryPictures()[0].bitmap;
    const gui::Size size = first.IsNull() ? FALLBACK_SIZE : first.GetSize();
    gui::Rect r{right - size.cx, client.bottom - 3 - size.cy, right, client.bottom - 3};
    if (newStyle) {
        gui::Rect panel;
        GetKeyPanelNormalRect(panel);
        // True only when the gap is narrower than the picture, so the offset below is zero or
        // negative. A gap of 40 and a width of 48 give (40 - 48) / 2 = -4, an overhang of 4 pixels
        // on each side.
        if (r.left < panel.right) {
            // Centred between the key panel and the right edge.
            const int left = panel.right + (right - panel.right - size.cx) / 2;
            r.left = left;
            r.right = left + size.cx;
        }
    }
    return r;
}

bool BatteryChecker::Create(gui::Window* parent, const gui::Rect& clockRect)
{
    const Tools::BatteryLevels& levels = instrumentConfig.batteryLevels;
    m_lowThreshold = ParseIntOr(levels.critical, DEFAULT_LOW_THRESHOLD);
    m_secondThreshold = ParseIntOr(levels.shutdown, DEFAULT_SECOND_THRESHOLD);
    m_alarm = false;
    m_values = BatteryValues();
    m_blink = false;
    // No picture has index -1, so the first values that Apply takes over count as a picture change
    // and are painted.
    m_pictureIndex = -1;

    const Skin& skin = GetSkin();
    const std::wstring folder = skin.skinFolder.empty() ? skin.fallbackFolder : skin.skinFolder;
    const std::wstring pictures = keylook::IsNewStyle() ? L"/battery2" : L"/battery";
    // Must come before PlaceRect, which takes the window size from the first bitmap.
    LoadBatteryPictures(folder + pictures, skin.fallbackFolder.empty() ? std::wstring() : skin.fallbackFolder + pictures);

    // The parent is needed for the place; the window is made at the place afterwards.
    if (!k6120::CWndDoubleBuffer::Create(parent, {0, 0, 1, 1}, 0)) {
        return false;
    }
    const gui::Rect rect = PlaceRect(clockRect);
    Move(rect);
    // The font height follows the placed window; the lower limit of 1 covers an empty rectangle.
    m_font = gui::Font::Pixel(GetGdiResourceSet().faceName, std::max(rect.Height(), 1));
    Update();
    return true;
}

void BatteryChecker::Update() { Apply(m_source ? m_source() : PowerStatus()); }

void BatteryChecker::Apply(const PowerStatus& status)
{
    const BatteryValues values = BatteryValuesOf(status);
    // Stored before the comparison, so the next paint of the diagnostic lines shows the latest raw
    // values. A change in the remaining times alone does not cause a paint.
    m_status = status;
    if (values == m_values) {
        return;
    }
    m_values = values;
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"battery: %d%%, charging: %s, plugged: %s, battery: %s", values.percent,
                              YesNo(values.charging), YesNo(values.plugged), YesNo(values.present));
    }
    m_chargeText = std::to_wstring(values.percent);

    // Acts only on the change of state, so the timer is started and the line logged once per
    // alarm. With a threshold of 10, the alarm starts at 10 without charging and ends at 11 or as
    // soon as charging begins.
    if (!m_alarm && values.percent <= m_lowThreshold && !values.charging) {
        m_alarm = true;
        SetTimer(BLINK_TIMER, BLINK_MS);
        appLog.WriteFormatted(0, L"battery low");
    } else if (m_alarm && (values.percent > m_lowThreshold || values.charging)) {
        KillTimer(BLINK_TIMER);
        m_blink = false;
        m_alarm = false;
    }

    const int index = BatteryPictureIndex(values.percent);
    const bool changed = index != m_pictureIndex;
    m_pictureIndex = index;
    // Several percentages share one picture, so a paint is needed only when the index changes; the
    // diagnostic lines show the values themselves and are painted on every change.
    if (changed || m_powerDiagnostics) {
        Paint();
    }
}

bool BatteryChecker::IsLow()
{
    Update();
    return m_alarm;
}

// The meaning of true depends on ask. Without it, true reports a low battery after the user has
// closed the box. With it, true means that the user chose to stop, and false covers both a
// sufficient charge and the choice to continue.
bool BatteryChecker::CheckLow(bool ask)
{
    Update();
    if (!m_alarm) {
        return false;
    }
    const std::wstring& heading = texts::Messages.BatteryLow;
    if (!ask) {
        m_runBox(heading, MB_OK);
        return true;
    }
    return m_runBox(heading, MB_CONTINUE | MB_STOP_MEAS) == MB_STOP_MEAS;
}

void BatteryChecker::OnTimer(gui::UINT id)
{
    if (id != BLINK_TIMER) {
        return;
    }
    // The phase is flipped before painting so that each tick shows the other picture. The Update
    // afterwards may find the battery charging, which ends the alarm and this timer.
    m_blink = !m_blink;
    Paint();
    Update();
}

void BatteryChecker::OnLButtonDblClk(gui::Point)
{
    if (m_printScreen > 0 && Parent()) {
        // Posted rather than sent, so the parent handles it after this mouse handler has returned.
        Parent()->Post(WM_PRINT_SCREEN);
    }
}

// The upper line holds the raw bytes in hexadecimal: without a battery it starts with 01, 80, ff.
// The short form leaves out systemStatusFlag.
std::array<std::wstring, 2> BatteryChecker::DiagnosticLines() const
{
    const PowerStatus& s = m_status;
    std::wstring upper = m_shortDiagnostics
                             ? Printf(L"%02x, %02x, %02x", s.acLineStatus, s.batteryFlag, s.batteryLifePercent)
                             : Printf(L"%02x, %02x, %02x, %02x", s.acLineStatus, s.batteryFlag,
                                      s.batteryLifePercent, s.systemStatusFlag);
    return {std::move(upper), Printf(L"%ds, %ds", s.batteryLifeTime, s.batteryFullLifeTime)};
}

void BatteryChecker::Paint()
{
    ++m_paintCount;
    if (Picture().IsNull()) {
        // Not placed yet: only the state is kept.
        m_drawnIndex = m_powerDiagnostics ? -1 : (m_pictureIndex == 1 && m_blink ? 0 : m_pictureIndex);
        return;
    }
    gui::Dc& dc = MemoryDc();
    const gui::Rect client = ClientRect();
    dc.FillRect(client, keylook::PanelBrush());
    if (m_powerDiagnostics) {
        m_drawnIndex = -1;
        const auto lines = DiagnosticLines();
        // The clock bar's font: the key font in the new style, the graph bold font in the old.
        const gui::Font& font = GetGuiMetrics().Font(keylook::IsNewStyle() ? GUI_FONT_KEY : GUI_FONT_GRAPH_BOLD);
        dc.Select(font);
        dc.SetBkMode(gui::TRANSPARENT);
        dc.SetTextColor(keylook::LabelColour());
        const gui::UINT format = gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_RIGHT;
        gui::Rect lower = client;
        dc.DrawText(lines[1], lower, format);
        const int lineHeight = GetFontHeight(font);
        // Both lines are centred vertically in rectangles of equal height, so moving this one up
        // by a line height puts its text directly above the other.
        gui::Rect upper = client.Offset(0, -lineHeight);
        dc.DrawText(lines[0], upper, format);
    } else if (m_pictureIndex >= 0) {
        int index = m_pictureIndex;
        // Only rows 0 and 1 have bound 0, so only the lowest picture blinks; an alarm at a higher
        // charge shows a steady picture.
        if (BatteryPictures()[static_cast<std::size_t>(index)].lowerBound == 0) {
            index = m_blink ? 0 : 1;
        }
        m_drawnIndex = index;
        const gui::Bitmap& bitmap = BatteryPictures()[static_cast<std::size_t>(index)].bitmap;
        // With a missing bitmap only the cleared background is shown.
        if (!bitmap.IsNull()) {
            const int x = (client.Width() - bitmap.Width()) / 2;
            const int y = (client.Height() - bitmap.Height()) / 2;
            // Pixels of the colour PICTURE_KEY are not copied, so the panel background shows
            // through around the battery.
            dc.TransparentBlt({x, y, x + bitmap.Width(), y + bitmap.Height()}, bitmap,
                              {0, 0, bitmap.Width(), bitmap.Height()}, PICTURE_KEY);
        }
    }
    PaintNow();
}

}  // namespace widgets
