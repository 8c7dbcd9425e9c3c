/*
 * Fills an information dialog with label and value rows, then serves keys that act on the
 * instrument disc and on the dialog itself. OnInitDialog looks for the marker file, labels the
 * keys, creates every control and starts the battery timer; from then on the timer refreshes one
 * row and key messages pass through PreTranslateMessage. There the hidden sequence sees each key
 * before the service keys do, and what neither consumes goes on to MyDialog. The rows and the
 * extra lines occupy the same area, so m_extraLines decides which set is visible.
 */
#include "shell/AboutDlg.hpp"

#include "calibration/TestRunner.hpp"
#include "instrument/CalibrationChecker.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Ui.hpp"
#include "shell/CKM7App.hpp"
#include "shell/WindowPosDlg.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/DateText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/TextHelpers.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int MARGIN = 10;
constexpr std::array<int, 4> SEQUENCE_NEW_STYLE{236, 825, 966, 805};
// These are virtual key codes: 112 is VK_F1, so 115 is F4 and 123 is F12.
constexpr std::array<int, 4> SEQUENCE_OLD_STYLE{123, 112, 115, 123};
constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
constexpr wchar_t SERVICE_MARKER[] = L"kontrola.flg";
constexpr wchar_t LOG_EXPORT_FOLDER[] = L"Log";

bool NewStyle() { return widgets::GetGuiMetrics().IsNewStyle(); }

// std::filesystem reads a narrow string in the platform's native encoding, so this relies on that
// encoding being UTF-8. ExportLogs makes the same assumption when it turns file names back into
// wide text.
fs::path PathOf(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

// The font of the resource set, else the window layer's one of the slot (a set not loaded yet).
const gui::Font& FontOr(int setIndex, int metricsSlot)
{
    const gui::Font& font = widgets::GetGdiResourceSet().fonts[static_cast<std::size_t>(setIndex)];
    return font.Height() != 0 ? font : widgets::GetGuiMetrics().Font(metricsSlot);
}
const gui::Font& LabelFont() { return FontOr(4, widgets::GUI_FONT_PANEL); }
const gui::Font& ValueFont() { return FontOr(3, widgets::GUI_FONT_SMALL); }
const gui::Font& InfoFont() { return FontOr(8, widgets::GUI_FONT_SMALL_TEXT); }

// Zero ticks stand for an unknown time and give "-"; other values are converted to local time
// before formatting.
std::wstring FileTimeText(platform::FileTime utc)
{
    return utc.ticks == 0 ? std::wstring(L"-") : k6120::FormatFileTime(platform::FileTimeToLocalFileTime(utc));
}

struct RowText {
    std::wstring label;
    std::wstring value;
};

// A row that stays without a label counts as unused, and CreateRows leaves it out of the layout.
// That covers the processor and calibration rows when their source text is empty, and the array
// elements beyond the last Row value.
std::array<RowText, AboutDlg::ROW_COUNT> CollectRows()
{
    std::array<RowText, AboutDlg::ROW_COUNT> rows;
    const ProgramPaths& paths = GetPaths();
    const std::string program = platform::WideToUtf8(paths.programFile);
    rows[AboutDlg::ROW_VERSION] = {texts::AboutDlg.Version, ProgramVersionText()};
    // The build time is the last write time of the program file and the installation time is its
    // creation time, so copying or touching the file can change what these rows show.
    rows[AboutDlg::ROW_BUILT] = {texts::AboutDlg.Built, FileTimeText(platform::QueryPath(program).lastWrite)};
    rows[AboutDlg::ROW_INSTALLED] = {texts::AboutDlg.Install, FileTimeText(platform::QueryBirthTime(program))};

    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    // The test for a total above zero protects the divisions below. With 64 GiB in total and 16
    // GiB free the rows read "64.0GB", "48.0GB (75.0%)" and "16.0GB (25.0%)".
    if (k6120::GetDiskSpace(paths.workRoot, freeBytes, totalBytes) && totalBytes > 0) {
        const double total = static_cast<double>(totalBytes);
        // Capping the free bytes at the total keeps the unsigned subtraction from wrapping round
        // to a huge number.
        const double used = static_cast<double>(totalBytes - std::min(freeBytes, totalBytes));
        const double free = static_cast<double>(freeBytes);
        rows[AboutDlg::ROW_CAPACITY] = {texts::AboutDlg.Capacity, platform::FormatWide(L"%.1fGB", total / GIB)};
        rows[AboutDlg::ROW_USED] = {texts::AboutDlg.UsedSpace,
                                    platform::FormatWide(L"%.1fGB (%.1f%%)", used / GIB, used / total * 100.0)};
        rows[AboutDlg::ROW_FREE] = {texts::AboutDlg.FreeSpace,
                                    platform::FormatWide(L"%.1fGB (%.1f%%)", free / GIB, free / total * 100.0)};
    } else {
        rows[AboutDlg::ROW_CAPACITY] = {texts::AboutDlg.Capacity, L"-"};
        rows[AboutDlg::ROW_USED] = {texts::AboutDlg.UsedSpace, L"-"};
        rows[AboutDlg::ROW_FREE] = {texts::AboutDlg.FreeSpace, L"-"};
    }

    std::wstring discFree = L"-";
    const std::wstring disc = k6120::FindFlashPath();
    // Both byte counters are reused from the work folder's query, so they may be read only after
    // this call has succeeded for the disc; otherwise the row keeps its "-".
    if (!disc.empty() && k6120::GetDiskSpace(disc, freeBytes, totalBytes) && totalBytes > 0) {
        discFree = platform::FormatWide(L"%.1f%%", static_cast<double>(freeBytes) / static_cast<double>(totalBytes) * 100.0);
    }
    rows[AboutDlg::ROW_DISC_FREE] = {ReplaceModelWord(texts::AboutDlg.FlashFreeSpace), discFree};
    // The value stays empty here because UpdateBattery writes it once the control exists.
    rows[AboutDlg::ROW_BATTERY] = {texts::AboutDlg.Battery, {}};

    const std::wstring cpu = GetInstrument().GetProcessorName();
    if (!cpu.empty()) {
        rows[AboutDlg::ROW_CPU] = {texts::AboutDlg.CPU, cpu};
    }
    const std::wstring calibration = GetCalibrationChecker().GetCalibrationDateText();
    if (!calibration.empty()) {
        rows[AboutDlg::ROW_CALIBRATION_DATE] = {texts::AboutDlg.CalibrationDate, calibration};
    }
    const std::wstring expiry = GetCalibrationChecker().GetExpirationDateText();
    if (!expiry.empty()) {
        rows[AboutDlg::ROW_CALIBRATION_EXPIRY] = {texts::AboutDlg.CalibrationExp, expiry};
    }
    for (RowText& row : rows) {
        // Unused rows pass through here too, and CreateRows tests the label afterwards, so hiding
        // them depends on AppendColon leaving empty text empty.
        row.label = utils::AppendColon(row.label);
    }
    return rows;
}

// Text without a leading number that the parser accepts counts as 0, so the extra line then shows
// 0%.
int LevelOf(const std::wstring& text)
{
    const std::optional<std::int64_t> value = platform::ParseInt64Prefix(text);
    return value ? static_cast<int>(*value) : 0;
}

// Passing an error code makes fs::exists report a failure as false instead of throwing. The answer
// is taken once, in OnInitDialog, so a disc inserted later does not change m_service for the open
// dialog.
bool ServiceMarkerExists()
{
    const std::wstring disc = k6120::FindFlashPath();
    std::error_code error;
    return !disc.empty() && fs::exists(PathOf(JoinFolder(disc, SERVICE_MARKER)), error);
}

}  // namespace

utils::Hook<void()>& KeyboardTestHook()
{
    // A function-local static is constructed on first use, so a hook can be registered from
    // another file's static initialisation without depending on link order.
    static utils::Hook<void()> hook;
    return hook;
}

utils::Hook<widgets::PowerStatus()>& AboutDlg::PowerSource()
{
    static utils::Hook<widgets::PowerStatus()> hook;
    return hook;
}

// The order matters: SetKeys needs m_service for its label, ShowExtraLines needs the controls and
// m_rowEnabled from CreateRows, and UpdateBattery needs m_battery, which CreateRows also sets.
bool AboutDlg::OnInitDialog()
{
    m_extraLines = false;
    m_service = ServiceMarkerExists();
    SetKeys();
    CreateRows();
    ShowExtraLines();

    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    // CreateRows has already given the window its final size, so only the position is worked out
    // here. In an 800 by 480 content area a dialog 300 wide starts 250 from the left edge and 96
    // from the top.
    const gui::Rect placed = NormalRect();
    const int width = placed.Width();
    const int height = placed.Height();
    const int left = area.left + (area.Width() - width) / 2;
    const int top = area.top + area.Height() / 5;
    Move({left, top, left + width, top + height});
    UpdateBattery();
    SetTimer(BATTERY_TIMER, BATTERY_MS);
    return true;
}

// Only the captions are set here; OnServiceKey decides what the keys do, so the two must be
// changed together. Some working keys carry no caption: F6 and F7 in the new style, Tab and F10 in
// the old.
void AboutDlg::SetKeys()
{
    if (NewStyle()) {
        using widgets::FnKeyBar;
        for (int index : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, nullptr);
        }
        // Index n is the key F(n + 2).
        FnKeyBar::SetKey(0, &texts::Buttons.ExportLog, true, nullptr, nullptr);
        // Index 3 is F5, the same key as VK_F1 + 4 in OnServiceKey. Without the marker file the
        // caption is blank.
        FnKeyBar::SetKeyText(3, m_service ? L"Wnd\nPos" : L"", true, nullptr, nullptr);
        FnKeyBar::SetKey(4, nullptr, true, nullptr, nullptr);
        FnKeyBar::SetKey(5, nullptr, true, nullptr, nullptr);
    } else {
        using widgets::BtnKeyboard;
        BtnKeyboard& bar = BtnKeyboard::Dialog();
        bar.SetKeyLabel(BtnKeyboard::OK_KEY, nullptr, texts::Buttons.Ok, true, 0);
        bar.SetKeyLabel(BtnKeyboard::SHIFT_KEY, nullptr, L"", true, 0);
        bar.SetKeyLabel(BtnKeyboard::TAB_KEY, nullptr, L"", true, 0);
        bar.SetKeyLabel(BtnKeyboard::F2_KEY, nullptr, m_service ? L"Wnd\nPos" : L"", true, 0);
        bar.SetKeyLabel(BtnKeyboard::F3_KEY, nullptr, texts::Buttons.ExportLog, true, 0);
    }
}

// Measures all texts first, so that both columns are as wide as their widest entry, then stacks
// the used rows and sizes the window around them. With a row height of 20 the used rows start at
// 10, 32, 54 and so on, since each step adds 2 pixels of spacing.
void AboutDlg::CreateRows()
{
    const std::array<RowText, ROW_COUNT> rows = CollectRows();
    const gui::Font& labelFont = LabelFont();
    const gui::Font& valueFont = ValueFont();
    const widgets::GdiResourceSet& set = widgets::GetGdiResourceSet();
    const gui::Brush* background = &set.fillBrushes[1];
    const gui::COLORREF colour = set.textColour;

    const int rowHeight = labelFont.Metrics().tmHeight;
    const int gap = labelFont.Extent(L"   ").cx;
    int labelWidth = 0;
    int valueWidth = 0;
    for (const RowText& row : rows) {
        labelWidth = std::max(labelWidth, static_cast<int>(labelFont.Extent(row.label).cx));
        valueWidth = std::max(valueWidth, static_cast<int>(valueFont.Extent(row.value).cx));
    }
    // The battery value is filled in later: room for "100%".
    valueWidth = std::max(valueWidth, static_cast<int>(valueFont.Extent(L"100%").cx));
    const int valueX = MARGIN + labelWidth + gap;
    int y = MARGIN;
    for (int i = 0; i < ROW_COUNT; ++i) {
        const RowText& row = rows[static_cast<std::size_t>(i)];
        const bool enabled = !row.label.empty();
        m_rowEnabled[static_cast<std::size_t>(i)] = enabled;
        // Unused rows are created as well, hidden and disabled at y 0, so that every array element
        // is a real control; they do not advance y and leave no gap.
        const int rowY = enabled ? y : 0;
        m_labels[static_cast<std::size_t>(i)].Create(row.label, this, &labelFont, colour, background, MARGIN, rowY,
                                                     labelWidth, rowHeight, 0, enabled);
        m_values[static_cast<std::size_t>(i)].Create(row.value, this, &valueFont, colour, background, valueX, rowY,
                                                     valueWidth, rowHeight, 0, enabled);
        m_labels[static_cast<std::size_t>(i)].SetText(row.label);
        m_values[static_cast<std::size_t>(i)].SetText(row.value);
        m_labels[static_cast<std::size_t>(i)].Enable(enabled);
        m_values[static_cast<std::size_t>(i)].Enable(enabled);
        if (enabled) {
            y += rowHeight + 2;
        }
    }
    // This points into m_values, so it stays valid as long as the dialog object does.
    m_battery = &m_values[ROW_BATTERY];
    const int width = valueX + valueWidth + MARGIN;
    const int height = y + MARGIN;

    const gui::Font& infoFont = InfoFont();
    const int lineHeight = infoFont.Metrics().tmHeight;
    // These texts do not take part in the width calculation: they get the width the rows produced,
    // less both margins, so a longer line would not widen the dialog. There may be at most
    // EXTRA_LINE_COUNT of them, as further entries would get no control.
    const std::vector<std::wstring> lines{
        platform::FormatWide(L"Battery critical level: %d%%", LevelOf(instrumentConfig.batteryLevels.critical)),
        platform::FormatWide(L"Battery shutdown level: %d%%", LevelOf(instrumentConfig.batteryLevels.shutdown))};
    m_extraCount = static_cast<int>(lines.size());
    for (int i = 0; i < EXTRA_LINE_COUNT; ++i) {
        const std::wstring text = i < m_extraCount ? lines[static_cast<std::size_t>(i)] : std::wstring();
        widgets::MyStaticDisplay& line = m_extra[static_cast<std::size_t>(i)];
        line.Create(text, this, &infoFont, colour, background, MARGIN, MARGIN + i * lineHeight, width - 2 * MARGIN,
                    lineHeight, 0, false);
        line.SetText(text);
    }
    // Only the size changes here; the top left corner stays until OnInitDialog places the window.
    const gui::Rect placed = NormalRect();
    Move({placed.left, placed.top, placed.left + width, placed.top + height});
}

// Applies m_extraLines to the controls and changes no state itself, so callers set the flag first.
// Unused rows stay hidden in both modes because m_rowEnabled is tested as well.
void AboutDlg::ShowExtraLines()
{
    for (int i = 0; i < EXTRA_LINE_COUNT; ++i) {
        if (m_extra[static_cast<std::size_t>(i)].IsLive()) {
            m_extra[static_cast<std::size_t>(i)].Show(m_extraLines && i < m_extraCount);
        }
    }
    for (int i = 0; i < ROW_COUNT; ++i) {
        const bool shown = !m_extraLines && m_rowEnabled[static_cast<std::size_t>(i)];
        if (m_labels[static_cast<std::size_t>(i)].IsLive()) {
            m_labels[static_cast<std::size_t>(i)].Show(shown);
            m_values[static_cast<std::size_t>(i)].Show(shown);
        }
    }
    Invalidate(true);
}

void AboutDlg::UpdateBattery()
{
    widgets::PowerStatus status;
    // A registered source replaces the system reading completely, and it is looked up again at
    // each update, so it can be set or removed while the dialog is open.
    if (const auto source = PowerSource().Get()) {
        status = source();
    } else {
        status = widgets::ReadPowerStatus();
    }
    const int percent = std::min(static_cast<int>(status.batteryLifePercent), 100);
    // The pointer is null until CreateRows has run, and UpdateBattery is public, so an early call
    // must find nothing to write to.
    if (m_battery && m_battery->IsLive()) {
        m_battery->SetText(platform::FormatWide(L"%d%%", percent));
    }
}

void AboutDlg::OnTimer(gui::UINT id)
{
    if (id == BATTERY_TIMER) {
        UpdateBattery();
        return;
    }
    MyDialog::OnTimer(id);
}

namespace {

// One key of a hidden sequence at `position`: a matching key advances it, any other key returns
// it to 0 (that key is not compared with the first one again); true when the sequence is whole.
bool AdvanceSequence(const std::array<int, 4>& sequence, int& position, int vk)
{
    // A negative position marks a finished sequence, and testing it first also keeps it from being
    // used as an index.
    if (position < 0) {
        return false;
    }
    // Because a wrong key is not tried again as a first key, F12 F12 F1 F4 F12 does not complete
    // the old sequence: the second F12 resets it, F1 and F4 leave it at 0, and the last F12 only
    // brings it to 1.
    if (vk != sequence[static_cast<std::size_t>(position)]) {
        position = 0;
        return false;
    }
    // On completion the position equals the sequence's length, which is no valid index, so the
    // caller must replace it before the next key; OnSequenceKey sets it to -1.
    return ++position == static_cast<int>(sequence.size());
}

}  // namespace

// Returns true only for the key that completes a sequence. Earlier keys of the sequence return
// false and keep their normal handling, which is why the caller still offers them to OnServiceKey.
bool AboutDlg::OnSequenceKey(int vk)
{
    if (m_sequencePosition < 0) {
        return false;
    }
    // The new style's codes come from the instrument's own keyboard; a PC keyboard delivers no
    // such codes, so there the keys of the old style's sequence (F12 F1 F4 F12) are taken too.
    bool whole = AdvanceSequence(NewStyle() ? SEQUENCE_NEW_STYLE : SEQUENCE_OLD_STYLE, m_sequencePosition, vk);
    if (NewStyle()) {
        // The call stands to the left of the || so that it runs for every key; on the right it
        // would be skipped whenever the first sequence had just completed.
        whole = AdvanceSequence(SEQUENCE_OLD_STYLE, m_keyboardSequencePosition, vk) || whole;
    }
    if (!whole) {
        return false;
    }
    // Both positions are closed before the box opens, so whichever answer is given, the question
    // comes only once per dialog object; OnInitDialog does not reset them.
    m_sequencePosition = -1;
    m_keyboardSequencePosition = -1;
    widgets::CMsgDlg box(L"Unlock Test function?", widgets::MB_YES | widgets::MB_NO, 0,
                         L"Warning! This function is considered only for development purposes.");
    if (box.DoModal() == static_cast<int>(widgets::MB_YES)) {
        TestFunctionFlag() = true;
        appLog.WriteFormatted(0, L"Test function unlocked");
    }
    return true;
}

// Returns true when the key is consumed. In the new style export, window position, keyboard test
// and extra lines are F2, F5, F6 and F7; in the old style they are F3, F2, Tab and F10.
bool AboutDlg::OnServiceKey(int vk)
{
    const bool newStyle = NewStyle();
    const int exportKey = newStyle ? gui::VK_F1 + 1 : gui::VK_F1 + 2;
    const int windowKey = newStyle ? gui::VK_F1 + 4 : gui::VK_F1 + 1;
    const int keyboardKey = newStyle ? gui::VK_F1 + 5 : gui::VK_TAB;
    const int extraKey = newStyle ? gui::VK_F1 + 6 : gui::VK_F10;
    if (vk == exportKey) {
        ExportLogs();
    } else if (vk == windowKey) {
        // Without the marker file the key is still consumed, so it does not reach MyDialog.
        if (m_service) {
            WindowPosDlg dialog;
            dialog.DoModal();
        }
    } else if (vk == keyboardKey) {
        if (!KeyboardTestHook().Call()) {
            appLog.WriteFormatted(0, L"AboutDlg: no keyboard test");
        }
    } else if (vk == extraKey) {
        m_extraLines = !m_extraLines;
        ShowExtraLines();
    } else {
        return false;
    }
    return true;
}

bool AboutDlg::PreTranslateMessage(gui::Msg& msg)
{
    // System key messages must be let through as well, because Win32 reports F10, the old style's
    // key for the extra lines, as WM_SYSKEYDOWN.
    if (msg.id != gui::WM_KEYDOWN && msg.id != gui::WM_SYSKEYDOWN) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    // F13 to F24 go straight to the window base class, so they neither disturb a sequence in
    // progress nor reach MyDialog's own key handling.
    if (vk >= gui::VK_F13 && vk <= gui::VK_F24) {
        return gui::Window::PreTranslateMessage(msg);
    }
    // The sequence has to see the key before the service keys consume it, since a service key
    // pressed in between must reset the progress.
    if (OnSequenceKey(vk)) {
        return true;
    }
    if (OnServiceKey(vk)) {
        return true;
    }
    return MyDialog::PreTranslateMessage(msg);
}

void AboutDlg::ExportLogs()
{
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        appLog.WriteFormatted(0, L"AboutDlg: no disc, logs not exported");
        return;
    }
    // The guard lives until the function returns, so the notice covers the copying and the short
    // pause at the end.
    widgets::NotifyWndGuard notice(ReplaceModelWord(texts::Messages.SavingToVondra), false, true, 0, 100);
    const std::wstring target = JoinFolder(disc, LOG_EXPORT_FOLDER);
    std::error_code error;
    // Earlier exports are deleted with everything in the folder, so only the current log files
    // remain. A failure is ignored here; EnsureDirWithMessage then decides whether the export can
    // continue.
    fs::remove_all(PathOf(target), error);
    if (!k6120::EnsureDirWithMessage(target)) {
        return;
    }
    std::vector<fs::path> files;
    // The error-code forms of the constructor and of increment keep an unreadable folder from
    // throwing; the loop simply ends with what it has found. The list is complete before the first
    // copy, subfolders are left out, and files appearing later are not picked up.
    for (fs::directory_iterator it(PathOf(GetPaths().logFolder), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    appLog.WriteFormatted(0, L"Exporting logs...");
    for (const fs::path& file : files) {
        // Each file has its own error code, so one failed copy is logged and the remaining files
        // are still tried.
        std::error_code copyError;
        fs::copy_file(file, PathOf(target) / file.filename(), fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            appLog.WriteFormatted(0, L"Log %s not exported: %s", platform::Utf8ToWide(file.string()),
                                  platform::Utf8ToWide(copyError.message()));
        }
        notice.Step();
    }
    appLog.WriteFormatted(0, L"Logs exported");
    // The pause keeps the notice up for a moment even when there was little to copy; without a
    // user interface it is skipped.
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->SleepUi(500);
    }
}

// A row number outside the table gives empty text instead of reading past the array; the other
// accessors below check their index in the same way.
std::wstring AboutDlg::RowLabel(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_labels[static_cast<std::size_t>(row)].GetStoredText() : std::wstring();
}

std::wstring AboutDlg::RowValue(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_values[static_cast<std::size_t>(row)].GetStoredText() : std::wstring();
}

bool AboutDlg::IsRowShown(int row) const
{
    // IsLive is tested before IsVisible, so a control that has not been created counts as not
    // shown.
    return row >= 0 && row < ROW_COUNT && m_labels[static_cast<std::size_t>(row)].IsLive() &&
           m_labels[static_cast<std::size_t>(row)].IsVisible();
}

std::wstring AboutDlg::ExtraLine(int line) const
{
    return line >= 0 && line < EXTRA_LINE_COUNT ? m_extra[static_cast<std::size_t>(line)].GetStoredText() : std::wstring();
}

bool AboutDlg::IsExtraLineShown(int line) const
{
    return line >= 0 && line < EXTRA_LINE_COUNT && m_extra[static_cast<std::size_t>(line)].IsLive() &&
           m_extra[static_cast<std::size_t>(line)].IsVisible();
}
