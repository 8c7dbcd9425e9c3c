#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "platform/SystemInfo.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// The battery indicator in a corner of the main window: one of seven battery pictures of the skin
// by the charge, a blinking picture and a log line when the charge falls to the low-battery
// threshold while not charging, and the answer to the screens' question whether the battery is
// too low to go on measuring. With power diagnostics on it shows the raw power record as text in
// the clock bar's place instead. User-interface thread only.
namespace widgets {

// The power record the indicator works on, in the layout of the system power status: AC line 0
// off, 1 on, 255 unknown; battery flags 1 high, 2 low, 4 critical, 8 charging, 128 no battery;
// charge 0..100 or 255 unknown; life times in seconds, -1 unknown.
struct PowerStatus {
    std::uint8_t acLineStatus = 1;
    std::uint8_t batteryFlag = 128;
    std::uint8_t batteryLifePercent = 255;
    std::uint8_t systemStatusFlag = 0;
    std::int32_t batteryLifeTime = -1;
    std::int32_t batteryFullLifeTime = -1;
    friend bool operator==(const PowerStatus&, const PowerStatus&) = default;
};

// The record from what sysfs tells. A machine without a battery reports mains power even when no
// mains supply is listed (a desktop).
PowerStatus PowerStatusFromBattery(const platform::BatteryStatus& battery);
PowerStatus ReadPowerStatus(const std::filesystem::path& sysRoot = "/sys");

// The four values the indicator follows.
struct BatteryValues {
    int percent = -1;  // limited to 100, so "unknown" (255) reads 100
    bool charging = false;
    bool plugged = false;
    bool present = false;
    friend bool operator==(const BatteryValues&, const BatteryValues&) = default;
};
BatteryValues BatteryValuesOf(const PowerStatus& status);

struct BatteryPicture {
    int lowerBound;
    const wchar_t* file;
    gui::Bitmap bitmap;
};
// The seven pictures: "10!.bmp" (blink phase of the lowest), "10.bmp", "25!.bmp", "25.bmp",
// "50.bmp", "75.bmp", "100.bmp".
inline constexpr int BATTERY_PICTURE_COUNT = 7;
std::array<BatteryPicture, BATTERY_PICTURE_COUNT>& BatteryPictures();
// Loads the pictures from the folder ("battery" of the skin in the old style, "battery2" in the
// new), each one the folder lacks from the fallback folder (the program's own pictures); a
// picture in neither stays empty (draws nothing) and is logged once per load.
void LoadBatteryPictures(const std::wstring& folder, const std::wstring& fallback = {});
// The entry for the charge: the highest of entries 6..1 whose lower bound is at or below it.
int BatteryPictureIndex(int percent);

class BatteryChecker : public k6120::CWndDoubleBuffer {
public:
    using PowerSource = std::function<PowerStatus()>;
    // Runs the low-battery box: heading and button flags in, the chosen button's flag out.
    using MessageBoxRunner = std::function<unsigned(const std::wstring& heading, unsigned flags)>;

    static constexpr gui::UINT BLINK_TIMER = 1;
    static constexpr gui::UINT BLINK_MS = 500;
    static constexpr gui::UINT WM_PRINT_SCREEN = gui::WM_APP + 0x25;
    static constexpr gui::COLORREF PICTURE_KEY = 0x157B96;
    static constexpr int DEFAULT_LOW_THRESHOLD = 6;
    static constexpr int DEFAULT_SECOND_THRESHOLD = 4;

    BatteryChecker();

    // Replace before Create: where the power record comes from (sysfs by default), how the box is
    // run, and the user's print-screen and power-diagnostics settings.
    void SetPowerSource(PowerSource source) { m_source = std::move(source); }
    void SetMessageBoxRunner(MessageBoxRunner runner) { m_runBox = std::move(runner); }
    void SetPrintScreenSetting(int value) { m_printScreen = value; }
    void SetPowerDiagnostics(bool on) { m_powerDiagnostics = on; }
    // In the online server the diagnostic line leaves out the system status flag.
    void SetShortDiagnostics(bool on) { m_shortDiagnostics = on; }

    // Thresholds from [BATTERY LEVELS], the pictures of the skin, the place by the bottom key panel
    // (or the clock bar's rectangle with power diagnostics), the window, the font, a first update.
    // `clockRect` is the clock bar's rectangle in the parent's client coordinates.
    bool Create(gui::Window* parent, const gui::Rect& clockRect = {});

    // Reads the power record and follows it.
    void Update();
    // Update, then whether the low-battery alarm is on.
    bool IsLow();
    // Update; with the alarm on shows "Battery Low": with `ask` Continue / Stop Meas and true only
    // for Stop Meas, without it OK and true. False, and nothing shown, with the alarm off.
    bool CheckLow(bool ask);

    // Follows one power record (what Update does after reading).
    void Apply(const PowerStatus& status);

    bool AlarmOn() const { return m_alarm; }
    bool BlinkPhase() const { return m_blink; }
    int PictureIndex() const { return m_pictureIndex; }
    // The entry the last paint drew (-1 before any, or with power diagnostics).
    int DrawnIndex() const { return m_drawnIndex; }
    int PaintCount() const { return m_paintCount; }
    const BatteryValues& Values() const { return m_values; }
    const std::wstring& ChargeText() const { return m_chargeText; }
    int LowThreshold() const { return m_lowThreshold; }
    int SecondThreshold() const { return m_secondThreshold; }
    const PowerStatus& LastStatus() const { return m_status; }
    // The two diagnostic lines, upper first.
    std::array<std::wstring, 2> DiagnosticLines() const;

    std::wstring ClassName() const override { return L"BatteryChecker"; }

protected:
    void OnTimer(gui::UINT id) override;
    void OnLButtonDblClk(gui::Point p) override;
    void Layout(int, int) override {}
    void Draw(gui::Dc&) override {}

private:
    void Paint();
    gui::Rect PlaceRect(const gui::Rect& clockRect) const;

    PowerSource m_source;
    MessageBoxRunner m_runBox;
    int m_printScreen = 0;
    bool m_powerDiagnostics = false;
    bool m_shortDiagnostics = false;

    gui::Font m_font;
    bool m_blink = false;
    bool m_usePictures = true;
    int m_pictureIndex = -1;
    BatteryValues m_values;
    std::wstring m_chargeText;
    bool m_alarm = false;
    int m_lowThreshold = DEFAULT_LOW_THRESHOLD;
    int m_secondThreshold = DEFAULT_SECOND_THRESHOLD;
    PowerStatus m_status;
    int m_drawnIndex = -1;
    int m_paintCount = 0;
};

}  // namespace widgets
