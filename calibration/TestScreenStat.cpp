/*
 * Runs three pages that show instrument status as text: temperatures with battery, a strobe
 * frequency, and the battery calibration. Start makes an engine and hands it the request; Tick
 * takes the engine's values over into the page and calls Draw, so drawing works from the page's
 * own values. The strobo page also passes each changed request to the engine straight away. For a
 * calibration, Finished relies on Prepare having read the block, because it changes and writes
 * that same block.
 */
#include "calibration/TestScreenStat.hpp"

#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphValues.hpp"
#include "units/NumberText.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cstdio>

namespace {

std::wstring FormatValue(double value) { return k6120::FormatNumber(value, 3, true); }

// A number typed into the entry box; false when cancelled or not a number.
bool EnterNumber(const std::wstring& heading, double initial, double& entered)
{
    widgets::CTextEditDlg entry(heading, FormatValue(initial), 7, std::nullopt, 1, L"");
    if (entry.DoModal() != 1) {
        return false;
    }
    try {
        std::size_t used = 0;
        // std::stod throws when the text does not begin with a number or the number is out of
        // range; the catch turns both into false and leaves `entered` as it was. Text behind the
        // number is ignored, so "12 Hz" gives 12.
        entered = std::stod(entry.GetText(), &used);
        return used > 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- TestScreenStat ---------------------------------------------------------------------------------

TestScreenStat::TestScreenStat(ScreenModul& owner) : TestScreen(owner), m_engine(std::make_unique<StatEngine>()) {}

TestScreenStat::~TestScreenStat()
{
    // Releases the engine ahead of the displays; by member order alone it would outlive them.
    m_engine.reset();
}

void TestScreenStat::Start()
{
    // Drops the values of the last run, so a Draw before the first Tick cannot show them as new
    // ones.
    values = {};
    // A finished thread object cannot run again: each run has an engine of its own.
    m_engine = std::make_unique<StatEngine>();
    // Set before the thread starts, so the run begins with this page's request.
    m_engine->SetRequest(request);
    m_engine->Start();
}

void TestScreenStat::Stop()
{
    if (m_engine) {
        // The engine object stays in place after the signal, so Tick can still fetch its last
        // values.
        m_engine->SignalStop();
    }
}

void TestScreenStat::Tick()
{
    if (m_engine) {
        values = m_engine->GetValues();
    }
    Draw();
}

bool TestScreenStat::CreateDisplays()
{
    m_back = std::make_unique<k6120::CGraphDisplay>();
    m_back->SetFramed(false);
    if (!m_back->Create(this, ClientRect(), 2)) {
        return false;
    }
    m_text = std::make_unique<k6120::CGraphDisplay>();
    m_text->SetFramed(false);
    m_text->SetFont(widgets::GetFontClamped(widgets::GetGdiResourceSet().guiFontSet, 29));
    m_text->SetTextColour(widgets::GetGuiMetrics().colours.white);
    m_text->SetFormat(gui::DT_CENTER | gui::DT_WORDBREAK);
    const gui::Rect client = ClientRect();
    const int height = m_text->HeightForLines(3);
    // Centres the block of three lines: with a client height of 300 and a text height of 120 it
    // starts 90 below the top. The font is set first because the line height depends on it.
    const int top = client.top + (client.Height() - height) / 2;
    if (!m_text->Create(this, {client.left + 6, top, client.right - 6, top + height}, 3)) {
        return false;
    }
    // The text lies in front of the plain display that fills the page.
    m_text->BringToTop();
    return true;
}

void TestScreenStat::ShowText(const std::wstring& text)
{
    // Kept even when there is no text display, so ShownText still answers.
    m_shownText = text;
    if (m_text) {
        m_text->SetTextIfChanged(text);
    }
}

// ---- temperatures and battery ---------------------------------------------------------------------

TestScreenTmprAndBat::TestScreenTmprAndBat(ScreenModul& owner) : TestScreenStat(owner)
{
    if (CreatePage()) {
        CreateDisplays();
    }
}

void TestScreenTmprAndBat::SetKeys() { SwitchOffKeys({0, 1, 2, 3, 4, 10, 11, 13, 14}); }

std::wstring TestScreenTmprAndBat::Text(const StatValues& values)
{
    return L"Tin: " + StatTemperatureText(values.tempIn) + L"\nTout: " + StatTemperatureText(values.tempOut) +
           L"\nVbat: " + StatBatteryText(values.battery);
}

void TestScreenTmprAndBat::Draw() { ShowText(Text(values)); }

// ---- strobo -----------------------------------------------------------------------------------------

TestScreenStrobo::TestScreenStrobo(ScreenModul& owner) : TestScreenStat(owner)
{
    request.tacho = 0;
    request.frequency = 1.0f;
    if (CreatePage()) {
        CreateDisplays();
    }
}

void TestScreenStrobo::SetKeys()
{
    SetPageKey(0, L"RPM", true, false);
    SetPageKey(1, L"Hz", true, false);
    SetPageKey(2, L"TACHO", true, request.tacho != 0);
    SwitchOffKeys({3, 4});
    // In tacho mode the frequency comes from the measured period, so there is nothing to step: the
    // arrows go off and their labels are hidden.
    if (request.tacho != 0) {
        SwitchOffKeys({10, 11, 13, 14});
        widgets::ShowSharedDisplaysText(false);
        return;
    }
    // Up and Down step the RPM, Left and Right the Hz: the labels between the arrows say which.
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // All four arrows carry up or down pictures because OnLeft raises the frequency by 1 Hz and
    // OnRight lowers it.
    SetArrowKey(14, &images.up);
    SetArrowKey(11, &images.up);
    SetArrowKey(13, &images.down);
    SetArrowKey(10, &images.down);
    widgets::ShowStaticDisplay4Text(L"RPM");
    widgets::ShowStaticDisplay1Text(L"Hz");
    widgets::ShowSharedDisplaysText(true);
}

void TestScreenStrobo::SetFrequency(float hz, bool userMode)
{
    if (userMode) {
        request.tacho = 0;
    }
    // An entry of 9000 RPM arrives as 150 Hz and becomes 111 Hz. An RPM step from 1 Hz goes from
    // 60 to 61 RPM, about 1.017 Hz.
    request.frequency = std::clamp(hz, MIN_HZ, MAX_HZ);
    if (m_engine) {
        // Takes effect during a run; Start passes the same request again to the engine it makes,
        // so a change between runs is not lost.
        m_engine->SetRequest(request);
    }
    Draw();
}

void TestScreenStrobo::OnKeyF10()
{
    double rpm = 0.0;
    if (EnterNumber(L"RPM", request.frequency * 60.0, rpm)) {
        SetFrequency(static_cast<float>(rpm / 60.0), true);
    }
}

void TestScreenStrobo::OnKeyTab()
{
    double hz = 0.0;
    if (EnterNumber(L"Hz", request.frequency, hz)) {
        SetFrequency(static_cast<float>(hz), true);
    }
}

void TestScreenStrobo::OnKeyEsc()
{
    // The frequency is left alone, so the next RPM or Hz entry still offers the last user value.
    request.tacho = 1;
    if (m_engine) {
        m_engine->SetRequest(request);
    }
    Draw();
}

void TestScreenStrobo::Draw()
{
    const bool tacho = request.tacho != 0;
    const double hz = tacho ? StatTachoFrequency(values.period) : request.frequency;
    ShowText(std::wstring(tacho ? L"TACHO" : L"USER") + L"\n" + FormatValue(hz) + L" Hz\n" + FormatValue(hz * 60.0) +
             L" RPM");
}

// ---- battery calibration --------------------------------------------------------------------------

TestScreenCalibBat::TestScreenCalibBat(ScreenModul& owner) : TestScreenStat(owner)
{
    k6120::Unit unit{k6120::UNIT_ID_VOLT, k6120::PREFIX_NONE};
    k6120::PrintUnitText(unitText, &unit);
    if (CreatePage()) {
        m_canvas = std::make_unique<k6120::CGraphPlain>();
        m_canvas->SetFramed(false);
        m_canvas->Create(this, ClientRect(), 2);
    }
}

TestScreenCalibBat::~TestScreenCalibBat() = default;

void TestScreenCalibBat::SetKeys()
{
    const bool running = IsRunning();
    SetPageKey(0, L"Cals", !running, mode == 0);
    SetPageKey(1, L"Meas", !running, mode == 1);
    SwitchOffKeys({2, 3, 4, 10, 11, 13, 14});
}

void TestScreenCalibBat::SetMode(int value)
{
    // Draw and Finished both decide by the mode, so it must not change in the middle of a run.
    if (IsRunning()) {
        return;
    }
    mode = value;
    values = {};
    Draw();
}

bool TestScreenCalibBat::Prepare()
{
    if (mode != 0) {
        return true;
    }
    if (!ReadCalibrationBlock(block)) {
        return false;
    }
    blockRead = true;
    const float constant = calibblock::GetBatteryConstant(block);
    if (constant != 1.0f) {
        // A calibration starts from a constant of 1. The write is tried only after a yes; a
        // refusal or a failed write makes Prepare return false.
        calibblock::SetBatteryConstant(block, 1.0f);
        wchar_t line[64];
        std::swprintf(line, 64, L"battery: cal = %g\n", static_cast<double>(constant));
        if (!(AskQuestion(L"Battery calibration constants is not default!!!\nWrite default?", line) &&
              WriteCalibrationBlock(block))) {
            return false;
        }
    }
    return ConfirmReference(reference, unitText, L"battery ref");
}

void TestScreenCalibBat::Draw()
{
    // In calibration mode the first reading is enough and ends the run, while mode 1 goes on
    // measuring. This comes before the canvas test, so the run ends even without a canvas.
    if (mode == 0 && values.count > 0 && IsRunning()) {
        Stop();
    }
    if (!m_canvas) {
        return;
    }
    gui::MemoryDc& dc = m_canvas->PaintBackground();
    const gui::Rect area = m_canvas->GetInnerRect();
    const gui::Font old = dc.Select(widgets::GetFontClamped(widgets::GetGdiResourceSet().guiFontSet, 29));
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(widgets::GetGuiMetrics().colours.white);
    gui::Rect r = area;
    m_shownText = L"Vbat: " + StatBatteryText(values.battery);
    dc.DrawText(m_shownText, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    dc.Select(old);
    m_canvas->Invalidate();
}

void TestScreenCalibBat::Finished()
{
    // Without a block read by Prepare or without a reading there is nothing valid to compute or
    // write.
    if (mode != 0 || !blockRead || values.count == 0) {
        return;
    }
    const double low = TestsReal(L"battery cal min", 0.5);
    const double high = TestsReal(L"battery cal max", 1.5);
    const std::optional<float> constant = calibblock::GainConstant(reference, StatBatteryVolts(values.battery));
    if (!constant) {
        appLog.WriteFormatted(0, L"Calibration battery: no constant from raw %d", static_cast<int>(values.battery));
        return;
    }
    calibblock::SetBatteryConstant(block, *constant);
    wchar_t line[64];
    std::swprintf(line, 64, L"battery: %g ", static_cast<double>(*constant));
    std::wstring lines = line;
    // The limits only warn and the operator may still write. With limits of 0.5 and 1.5, a
    // constant of 1.6 gets the warning and 1.5 does not.
    if (*constant < low || *constant > high) {
        lines += L"WARNING";
    }
    lines += L"\n";
    if (AskQuestion(L"Write battery calibration constant?", lines) && WriteCalibrationBlock(block)) {
        // The next run then measures instead of calibrating again. After a no or a failed write
        // the mode stays 0, and the next Prepare reads the block afresh.
        mode = 1;
    }
}
