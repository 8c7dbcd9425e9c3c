/*
 * Runs measuring pages for four input channels: AC gain calibration, DC offset and gain
 * calibration, and a check of the ICP supplies. A run goes through Prepare, Start, repeated Ticks
 * and Finished, and a false from Prepare cancels it. TestScreenMeas owns the channel buffers and
 * the engine; the engine works on raw pointers to the buffers, so these must outlive it, and
 * values are read under the buffer's lock. The calibration pages carry a copy of the calibration
 * block from Prepare to Finished, and `mode` decides what both do with it.
 */
#include "calibration/TestScreen.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/MeasureDelay.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Config.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/Screen.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using k6120::DataBuffer;

namespace {

// The current file is looked up on each call, so a change of configuration takes effect at the
// next read of a "TESTS" value.
std::wstring ConfigFile()
{
    const auto file = instrumentConfig.GetCurrentFile();
    return file ? file->GetPath() : std::wstring();
}

// A box through the shell's hook when one is registered (tests, unattended runs).
int AskBox(const std::wstring& heading, const std::wstring& message, unsigned flags)
{
    // A hook has to answer with the button's flag, such as MB_OK or MB_YES, because the callers
    // compare the result with that flag and take anything else as a refusal.
    if (auto hook = ShellMessageBoxHook().Get()) {
        return hook(heading, message, static_cast<int>(flags));
    }
    widgets::CMsgDlg box(heading, flags, 0, message);
    return box.DoModal();
}

}  // namespace

void PrepareTestChannels()
{
    Instrument& instrument = GetInstrument();
    instrument.RefreshChannelFlags();
    instrumentConfig.LoadAcChannels(true);
    instrumentConfig.LoadDcChannels(true);
    // Comes after both loads, so that the hardware gets the AC and the DC settings together.
    SetHwChannels();
    instrument.ClearModuleBuffers();
}

// ---- TestScreen -----------------------------------------------------------------------------------

TestScreen::TestScreen(ScreenModul& owner) : m_owner(owner) {}
TestScreen::~TestScreen() = default;

bool TestScreen::CreatePage()
{
    return Create(&m_owner, m_owner.GetWorkRect(), gui::WS_CHILD | gui::WS_CLIPSIBLINGS, 1);
}

double TestScreen::TestsReal(const wchar_t* key, double def) { return ReadProfileDouble(L"TESTS", key, def, ConfigFile()); }

int TestScreen::TestsInt(const wchar_t* key, int def) { return ReadProfileInt(L"TESTS", key, def, ConfigFile()); }

// The reference is overwritten before the question is asked, so it keeps the value read even after
// Cancel and then serves as the default of the next call. With 100.0 and a unit text of "mV" the
// box reads "SET 100 mV !!!".
bool TestScreen::ConfirmReference(double& reference, const std::wstring& unitText, const wchar_t* key)
{
    reference = TestsReal(key, reference);
    wchar_t text[128];
    std::swprintf(text, 128, L"SET %g %ls !!!", reference, unitText.c_str());
    return ConfirmText(text);
}

// The text goes into the heading and the message stays empty. Closing the box with any result
// other than OK counts as a refusal.
bool TestScreen::ConfirmText(const std::wstring& text)
{
    return AskBox(text, L"", widgets::MB_OK | widgets::MB_CANCEL) == static_cast<int>(widgets::MB_OK);
}

bool TestScreen::AskQuestion(const std::wstring& question, const std::wstring& lines)
{
    return AskBox(question, lines, widgets::MB_YES | widgets::MB_NO) == static_cast<int>(widgets::MB_YES);
}

void TestScreen::SetPageKey(int key, const std::wstring& label, bool enabled, bool selected)
{
    // Keeps the index within the five entries of `actions` below.
    if (key < 0 || key > 4) {
        return;
    }
    // The brackets are the sole mark of a selected key in both styles: "Cals" becomes "[Cals]".
    const std::wstring shown = selected ? L"[" + label + L"]" : label;
    if (widgets::keylook::IsNewStyle()) {
        // The new style's faces F2 to F6 carry the page's keys 0-4 in their order; each does what
        // the instrument key of its soft key does (F10, Tab, Esc, F2, F3).
        Screen::KeyHandlers& handlers = m_owner.Handlers();
        widgets::Ftion* const actions[5] = {&handlers.f10, &handlers.tab, &handlers.escape, &handlers.f2, &handlers.f3};
        // A disabled key is given no handler, so the action goes away together with the enabled
        // look.
        widgets::FnKeyBar::SetKeyText(key, shown, enabled, nullptr, enabled ? actions[key] : nullptr);
    } else {
        widgets::BtnKeyboard::Main().SetKeyLabel(key, nullptr, shown, enabled, 0);
    }
}

int TestScreen::ArrowKeyIndex(int key)
{
    switch (key) {
    case 10: return widgets::FnKeyBar::RIGHT;
    case 11: return widgets::FnKeyBar::LEFT;
    case 13: return widgets::FnKeyBar::DOWN;
    case 14: return widgets::FnKeyBar::UP;
    default: return -1;
    }
}

void TestScreen::SetArrowKey(int key, const widgets::BitmapDC* icon)
{
    if (widgets::keylook::IsNewStyle()) {
        if (const int index = ArrowKeyIndex(key); index >= 0) {
            // The handler already at this index is passed back in, so changing the icon leaves the
            // arrow's action as it was.
            widgets::FnKeyBar::SetKey(index, nullptr, true, icon, widgets::FnKeyBar::GetHandlerAt(index));
        }
    } else {
        widgets::BtnKeyboard::Main().SetKeyLabel(key, icon, L"", true, 0);
    }
}

void TestScreen::SwitchOffKeys(std::initializer_list<int> keys)
{
    for (int key : keys) {
        if (widgets::keylook::IsNewStyle()) {
            // In the new style keys 0-4 are page keys and the rest must map to an arrow; a number
            // without one, such as 12, is skipped. The old style takes the soft key number as it
            // is.
            if (key <= 4) {
                SetPageKey(key, L"", false, false);
            } else if (const int index = ArrowKeyIndex(key); index >= 0) {
                widgets::FnKeyBar::SetKey(index, nullptr, false, nullptr, widgets::FnKeyBar::GetHandlerAt(index));
            }
        } else {
            widgets::BtnKeyboard::Main().SetKeyState(key, false, 0);
        }
    }
}

// ---- TestScreenMeas -------------------------------------------------------------------------------

TestScreenMeas::TestScreenMeas(ScreenModul& owner) : TestScreen(owner) {}

// The engine must go here and not with the members: members are destroyed in reverse order of
// declaration, which would free m_buffers before m_engine while the engine still holds pointers to
// them.
TestScreenMeas::~TestScreenMeas()
{
    if (m_engine) {
        m_engine->StopModules(false, true);
        m_engine.reset();
    }
}

// Builds one buffer per channel, replacing what m_buffers held. `kind` selects which part of the
// definition is filled: `rate` is used for wideband and ignored for DC. No engine may be using the
// old buffers at this point.
void TestScreenMeas::MakeBuffers(std::int32_t kind, std::int32_t unitPrefix, std::int32_t rate, std::uint32_t averages)
{
    m_averages = averages;
    for (std::size_t c = 0; c < m_buffers.size(); ++c) {
        k6120::DataCellTypeParam definition;
        definition.dataType = static_cast<k6120::DataType>(kind);
        definition.baseDataType = static_cast<k6120::DataType>(kind);
        // Needs the data types set above, and comes before the channel, unit and averages so that
        // the defaults cannot overwrite them.
        definition.LoadKindDefaults();
        const k6120::Unit unit{k6120::UNIT_ID_VOLT, unitPrefix};
        if (kind == k6120::DATA_TYPE_DC) {
            definition.block.dc.channel = static_cast<std::uint8_t>(c);
            definition.block.dc.unit = unit;
            definition.block.dc.numAvg = averages;
        } else {
            definition.block.wideband.channel = static_cast<std::uint8_t>(c);
            definition.block.wideband.unit = unit;
            definition.block.wideband.numAvg = averages;
            definition.block.wideband.fs = static_cast<float>(rate);
        }
        k6120::ResetDataBuffer(m_buffers[c], definition, 0);
        if (m_buffers[c]) {
            m_buffers[c]->GetLiveSettings() = definition;
            // Ids count from 1 while the channel fields count from 0: the first channel has
            // channel 0 and id 1.
            m_buffers[c]->GetDefinition().id = static_cast<std::uint32_t>(c + 1);
        }
    }
}

// Changes the count in the existing buffers, so they need not be rebuilt. m_averages has to
// follow, since the calibration pages hand it to TakeValue as the count to reach and DrawChannels
// shows it as the total. The pages call this from Prepare, before Start gives the buffers to an
// engine.
void TestScreenMeas::SetAverages(std::uint32_t averages)
{
    m_averages = averages;
    for (auto& buffer : m_buffers) {
        if (!buffer) {
            continue;
        }
        k6120::DataCellTypeParam& definition = buffer->GetLiveSettings();
        if (definition.dataType == k6120::DATA_TYPE_DC) {
            definition.block.dc.numAvg = averages;
        } else {
            definition.block.wideband.numAvg = averages;
        }
    }
}

// Takes the results of an earlier run out of the buffers, so that TakeValue refuses them and the
// page shows no stale numbers. SetMode calls it after making sure that nothing is running.
void TestScreenMeas::ClearBuffers()
{
    for (auto& buffer : m_buffers) {
        if (!buffer) {
            continue;
        }
        // Value and header change under one lock, so a reader that takes the lock never sees an
        // old value with a new header.
        buffer->Lock();
        if (auto* value = dynamic_cast<k6120::DataBufferStatic*>(buffer.get())) {
            value->Value() = k6120::NoValue();
        }
        k6120::BlockHeader header;
        buffer->SetBlockHeader(header, false, false);
        buffer->Unlock();
    }
    // Redraws after the last lock is released, since drawing locks the buffers again.
    Tick();
}

bool TestScreenMeas::CreateCanvas()
{
    m_canvas = std::make_unique<k6120::CGraphPlain>();
    m_canvas->SetFramed(false);
    return m_canvas->Create(this, ClientRect(), 2);
}

// Reads value and averages count under one lock so that they belong together. `value` is written
// even when the result is false, so callers must check the result first. With 8 averages wanted, a
// count of 7 gives false and 8 gives true.
bool TestScreenMeas::TakeValue(DataBuffer& buffer, std::uint32_t averages, double& value)
{
    buffer.Lock();
    const auto* held = dynamic_cast<k6120::DataBufferStatic*>(&buffer);
    value = held != nullptr ? const_cast<k6120::DataBufferStatic*>(held)->Value() : k6120::NoValue();
    const std::int32_t done = buffer.GetCurrentHeader().averages;
    buffer.Unlock();
    // The test for done > 0 comes before the cast, because a negative count turned into an
    // unsigned number would be huge and pass as complete.
    return !k6120::IsNoValue(value) && std::isfinite(value) && done > 0 && static_cast<std::uint32_t>(done) >= averages;
}

// Called by Start between the engine's Init and the adding of the buffers. StartMode is virtual:
// the calibrating modes of the AC and DC pages give 0, their "Meas" modes and the ICP page give 1.
void TestScreenMeas::BeforeStart()
{
    Instrument& instrument = GetInstrument();
    instrument.SetModulesSpeedMode(0);
    instrument.SetModulesStartMode(StartMode());
}

// Builds the engine in a local pointer and moves it to m_engine as the last step. Each failure
// returns before that, which destroys the engine and leaves IsRunning false, so the keys stay
// usable and a new start is possible.
void TestScreenMeas::Start()
{
    AcqCore::ErrorList errors;
    auto engine = std::make_unique<AcqCore>();
    const bool initialised = engine->Init(errors, L"", nullptr);
    BeforeStart();
    bool added = initialised;
    if (initialised) {
        std::vector<DataBuffer*> list;
        // The list holds plain pointers in channel order; ownership stays with the page.
        CollectBuffers(list);
        for (DataBuffer* buffer : list) {
            int code = 0;
            AcqCore::ErrorList extra;
            if (!engine->AddMeas(buffer, nullptr, code, errors, extra)) {
                added = false;
                break;
            }
        }
    }
    // EndInitialisation is not called once Init or a buffer has failed.
    if (!added || !engine->EndInitialisation(errors, false)) {
        // A step can fail without leaving a message; the box then still has a line to show.
        if (errors.empty()) {
            errors.push_back(L"The measurement could not be prepared.");
        }
        widgets::ShowMessageLines(texts::Messages.Error, errors);
        return;
    }
    std::vector<std::shared_ptr<ModuleProgressSource>> states;
    for (const auto& status : engine->GetProcessorStates()) {
        states.push_back(MakeStatusProgressSource(status));
    }
    // The progress display opens before the modules start, so a failed start has to close it again
    // before the errors are shown.
    AcqCoreGuiUtils::Open(std::move(states), false, false);
    if (!engine->Start(errors)) {
        AcqCoreGuiUtils::Close();
        widgets::ShowMessageLines(texts::Messages.Error, errors);
        return;
    }
    m_engine = std::move(engine);
}

// Only tells the modules to stop. The engine object stays until Tick finds it no longer running,
// so IsRunning can still be true after this returns.
void TestScreenMeas::Stop()
{
    if (m_engine) {
        m_engine->StopModules(false, true);
    }
}

// Ends a run as well as drawing it: the page counts as running as long as m_engine exists, and
// this is where it is dropped after the engine has stopped by itself or through Stop. The results
// survive, because the page owns the buffers.
void TestScreenMeas::Tick()
{
    Draw();
    if (m_engine && !m_engine->IsRunning()) {
        m_engine.reset();
    }
}

void TestScreenMeas::DrawChannels(const std::wstring& word, const std::wstring& suffix, bool showAverages,
                                  const std::array<bool, 4>& warnings)
{
    // Without a canvas, as when the page window could not be created, there is nothing to draw on.
    if (!m_canvas) {
        return;
    }
    gui::MemoryDc& dc = m_canvas->PaintBackground();
    const gui::Rect area = m_canvas->GetInnerRect();
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    // The largest font up to size 29 in which a channel line fits and six lines fit the height.
    const widgets::FontSet& fonts = widgets::GetGdiResourceSet().guiFontSet;
    const gui::Font old = dc.GetFont();
    // The sample text uses a minus sign and six decimals so that a long reading still fits; max
    // keeps the index from going below 0.
    const int size = std::max(0, widgets::FitFontIndex(fonts, dc, area.Width() - 12, area.Height() / 6,
                                                       word + L" 4: -0.000000" + suffix, 29));
    dc.Select(widgets::GetFontClamped(fonts, size));
    dc.SetBkMode(gui::TRANSPARENT);
    const int line = widgets::GetTextHeight(dc);
    // Starts two line heights above the middle, which centres four lines: in an area 240 high with
    // lines of 30 the first begins at 60 and the last ends at 180.
    int y = area.top + area.Height() / 2 - 2 * line;
    for (std::size_t c = 0; c < m_buffers.size(); ++c) {
        // Stays in place when the buffer is missing or holds no single value; the channel's line
        // is drawn all the same, so the others keep their positions.
        double value = k6120::NoValue();
        if (m_buffers[c]) {
            m_buffers[c]->Lock();
            if (auto* held = dynamic_cast<k6120::DataBufferStatic*>(m_buffers[c].get())) {
                value = held->Value();
            }
            m_buffers[c]->Unlock();
        }
        wchar_t head[64];
        std::swprintf(head, 64, L"%ls %d: ", word.c_str(), static_cast<int>(c + 1));
        std::wstring number;
        k6120::PrintNumber(number, value, 6);
        dc.SetTextColor(warnings[c] ? metrics.colours.red : metrics.colours.white);
        gui::Rect r{area.left, y, area.right, y + line};
        dc.DrawText(head + number + suffix, r, gui::DT_CENTER | gui::DT_SINGLELINE);
        y += line;
    }
    // The fourth channel's count stands for all four. It appears as "3 / 8" and is left out while
    // it is 0, such as before the first average.
    if (showAverages && m_buffers[3]) {
        m_buffers[3]->Lock();
        const std::int32_t done = m_buffers[3]->GetCurrentHeader().averages;
        m_buffers[3]->Unlock();
        if (done != 0) {
            wchar_t text[64];
            std::swprintf(text, 64, L"%d / %d", done, static_cast<int>(m_averages));
            dc.SetTextColor(metrics.colours.white);
            gui::Rect r{area.left, area.top, area.right - 6, area.top + line};
            dc.DrawText(text, r, gui::DT_RIGHT | gui::DT_SINGLELINE);
        }
    }
    // The DC belongs to the canvas, so the font found in it is put back.
    dc.Select(old);
    m_canvas->Invalidate();
}

// ---- AC ---------------------------------------------------------------------------------------------

TestScreenCalibAc::TestScreenCalibAc(ScreenModul& owner) : TestScreenMeas(owner)
{
    MakeBuffers(k6120::DATA_TYPE_WIDEBAND, k6120::PREFIX_MILLI, 32768, 8);
    // Same unit and prefix as the buffers above, so the readings, the reference and the text shown
    // beside them all count in millivolts.
    k6120::Unit unit{k6120::UNIT_ID_VOLT, k6120::PREFIX_MILLI};
    k6120::PrintUnitText(unitText, &unit);
    // The canvas is a child of the page window and is made only when that exists.
    if (CreatePage()) {
        CreateCanvas();
    }
}

void TestScreenCalibAc::SetKeys()
{
    const bool running = IsRunning();
    SetPageKey(0, L"Cals", !running, mode == 0);
    SetPageKey(1, L"Meas", !running, mode == 1);
    SwitchOffKeys({2, 3, 4, 10, 11, 13, 14});
}

void TestScreenCalibAc::SetMode(int value)
{
    // The mode must not change during a run, since Finished reads it to decide what the results
    // are for.
    if (IsRunning()) {
        return;
    }
    mode = value;
    ClearBuffers();
}

void TestScreenCalibAc::CollectBuffers(std::vector<DataBuffer*>& list)
{
    for (auto& buffer : m_buffers) {
        if (buffer) {
            list.push_back(buffer.get());
        }
    }
}

void TestScreenCalibAc::Draw() { DrawChannels(texts::MenuSensors.Ac, L" " + unitText, true, {}); }

// For a calibration the stored gains are first set back to 1 in the instrument, so that the new
// constants are worked out from readings without an old correction. A failed read or write, No or
// Cancel ends the preparation with false. "Meas" skips all this and sets just the averages.
bool TestScreenCalibAc::Prepare()
{
    if (mode == 0) {
        if (!ReadCalibrationBlock(block)) {
            return false;
        }
        blockRead = true;
        bool changed = false;
        std::wstring lines;
        for (int c = 0; c < 4; ++c) {
            const float constant = calibblock::GetAcConstant(block, c);
            // An exact comparison: even 1.001 counts as not default and leads to the question
            // below.
            if (constant != 1.0f) {
                calibblock::SetAcConstant(block, c, 1.0f);
                changed = true;
            }
            wchar_t line[128];
            std::swprintf(line, 128, L"%ls %d: cal = %g\n", texts::MenuSensors.Ac.c_str(), c + 1, static_cast<double>(constant));
            lines += line;
        }
        // Nothing is asked or written when all four gains are already 1. After No the write is not
        // tried and the start is cancelled.
        if (changed && !(AskQuestion(L"AC calibration constants are not default!!!\nWrite defaults?", lines) &&
                         WriteCalibrationBlock(block))) {
            return false;
        }
        if (!ConfirmReference(reference, unitText, L"ac ref")) {
            return false;
        }
    }
    // Raises zero or a negative setting to 1 before the cast; -1 would otherwise become a count of
    // over four billion.
    SetAverages(static_cast<std::uint32_t>(std::max(1, TestsInt(L"ac cal avgs", 8))));
    if (mode == 0) {
        SetMeasureDelay(TestsInt(L"ac cal meas delay", 0));
    }
    return true;
}

// Puts a new constant for each channel into the copy of the block and writes it once, after all
// four have succeeded and the operator has agreed. A return before that leaves the instrument's
// block as Prepare left it, and the next calibration reads it afresh.
void TestScreenCalibAc::Finished()
{
    if (mode != 0 || !blockRead) {
        return;
    }
    const double low = TestsReal(L"ac cal min", 0.5);
    const double high = TestsReal(L"ac cal max", 1.5);
    std::wstring lines;
    for (int c = 0; c < 4; ++c) {
        double value = 0.0;
        if (!m_buffers[static_cast<std::size_t>(c)] || !TakeValue(*m_buffers[static_cast<std::size_t>(c)], m_averages, value)) {
            return;
        }
        // When the instrument has the lock, the fourth channel gets a constant of 1 whatever it
        // measured; it must still deliver a finished value above.
        std::optional<float> constant = GetInstrument().IsLockAvailable() && c == 3 ? std::optional<float>(1.0f)
                                                                                     : calibblock::GainConstant(reference, value);
        if (!constant) {
            appLog.WriteFormatted(0, L"Calibration AC: channel %d measured %g, no constant", c + 1, value);
            return;
        }
        calibblock::SetAcConstant(block, c, *constant);
        wchar_t line[128];
        std::swprintf(line, 128, L"%ls %d: %g ", texts::MenuSensors.Ac.c_str(), c + 1, static_cast<double>(*constant));
        lines += line;
        // A constant outside the limits is marked but not refused; the operator decides with the
        // list in view. With the default limits of 0.5 and 1.5, 1.6 gets the warning and 1.5 does
        // not.
        if (*constant < low || *constant > high) {
            lines += L"WARNING";
        }
        lines += L"\n";
    }
    // Moves on to "Meas" only after a successful write. After No or a failed write the mode stays,
    // so the next run calibrates again.
    if (AskQuestion(L"Write ac calibration constants?", lines) && WriteCalibrationBlock(block)) {
        mode = 1;
    }
}

// ---- DC ---------------------------------------------------------------------------------------------

TestScreenCalibDc::TestScreenCalibDc(ScreenModul& owner) : TestScreenMeas(owner)
{
    // Readings are in volts without a prefix, and the rate of 0 has no effect for DC.
    MakeBuffers(k6120::DATA_TYPE_DC, k6120::PREFIX_NONE, 0, 32);
    k6120::Unit unit{k6120::UNIT_ID_VOLT, k6120::PREFIX_NONE};
    k6120::PrintUnitText(unitText, &unit);
    if (CreatePage()) {
        CreateCanvas();
    }
}

void TestScreenCalibDc::SetKeys()
{
    const bool running = IsRunning();
    SetPageKey(0, L"Offs", !running, mode == 0);
    SetPageKey(1, L"Cals", !running, mode == 1);
    SetPageKey(2, L"Meas", !running, mode == 2);
    SwitchOffKeys({3, 4, 10, 11, 13, 14});
}

void TestScreenCalibDc::SetMode(int value)
{
    // Blocked during a run for the same reason as on the AC page: Prepare and Finished must see
    // the same mode.
    if (IsRunning()) {
        return;
    }
    mode = value;
    ClearBuffers();
}

void TestScreenCalibDc::CollectBuffers(std::vector<DataBuffer*>& list)
{
    for (auto& buffer : m_buffers) {
        if (buffer) {
            list.push_back(buffer.get());
        }
    }
}

void TestScreenCalibDc::Draw() { DrawChannels(texts::MenuSensors.Dc, L" " + unitText, true, {}); }

// "Offs" clears gains and offsets in the instrument and then asks for shorted inputs; "Cals" keeps
// the offsets and asks for the reference voltage; "Meas" needs no block. Any refusal or failed
// access cancels the start.
bool TestScreenCalibDc::Prepare()
{
    if (mode == 0) {
        if (!ReadCalibrationBlock(block)) {
            return false;
        }
        blockRead = true;
        bool changed = false;
        std::wstring lines;
        for (int c = 0; c < 4; ++c) {
            const float constant = calibblock::GetDcConstant(block, c);
            // The offset is read in millivolts for the list but stored in steps, so clearing it
            // below means writing 0 steps.
            const double offset = calibblock::GetDcOffsetMv(block, c);
            if (constant != 1.0f) {
                calibblock::SetDcConstant(block, c, 1.0f);
                changed = true;
            }
            if (offset != 0.0) {
                calibblock::SetDcOffsetSteps(block, c, 0);
                changed = true;
            }
            wchar_t line[160];
            std::swprintf(line, 160, L"%ls %d: cal = %g, off = %g\n", texts::MenuSensors.Dc.c_str(), c + 1,
                          static_cast<double>(constant), offset);
            lines += line;
        }
        if (changed && !(AskQuestion(L"DC calibration constants are not default!!!\nWrite defaults?", lines) &&
                         WriteCalibrationBlock(block))) {
            return false;
        }
        if (!ConfirmText(L"SHORT ALL DC CHANNELS !!!")) {
            return false;
        }
    } else if (mode == 1) {
        // The gains go into the block the instrument holds: read it first when the offset step
        // of this page's life did not.
        if (!blockRead) {
            if (!ReadCalibrationBlock(block)) {
                return false;
            }
            blockRead = true;
        }
        if (!ConfirmReference(reference, unitText, L"dc ref")) {
            return false;
        }
    }
    SetAverages(static_cast<std::uint32_t>(std::max(1, TestsInt(L"dc cal avgs", 32))));
    // "Meas" leaves the measure delay alone; both calibrating steps set it from the configuration.
    if (mode == 0 || mode == 1) {
        SetMeasureDelay(TestsInt(L"dc cal meas delay", 0));
    }
    return true;
}

// Handles two steps with one loop: mode 0 turns the readings into stored offsets, mode 1 into
// gains. As on the AC page, the block is written once at the end, and a channel without a usable
// result ends the method before that.
void TestScreenCalibDc::Finished()
{
    if (mode == 2 || !blockRead) {
        return;
    }
    const bool offsets = mode == 0;
    // The limits apply to what `shown` holds: the measured offset in volts for "Offs", the new
    // constant for "Cals".
    const double low = offsets ? TestsReal(L"dc off min", -1.0) : TestsReal(L"dc cal min", 0.5);
    const double high = offsets ? TestsReal(L"dc off max", 1.0) : TestsReal(L"dc cal max", 1.5);
    const bool variant = GetInstrument().IsLockAvailable();
    std::wstring lines;
    for (int c = 0; c < 4; ++c) {
        double value = 0.0;
        if (!m_buffers[static_cast<std::size_t>(c)] || !TakeValue(*m_buffers[static_cast<std::size_t>(c)], m_averages, value)) {
            return;
        }
        double shown = value;
        if (offsets) {
            // With the lock available the fourth channel is stored with an offset of 0, while the
            // list still shows the offset measured.
            const std::optional<std::int16_t> steps = variant && c == 3 ? std::optional<std::int16_t>(0)
                                                                        : calibblock::OffsetSteps(value);
            if (!steps) {
                appLog.WriteFormatted(0, L"Calibration DC: channel %d offset %g V beyond the stored range", c + 1, value);
                return;
            }
            calibblock::SetDcOffsetSteps(block, c, *steps);
        } else {
            const std::optional<float> constant = variant && c == 3 ? std::optional<float>(1.0f)
                                                                    : calibblock::GainConstant(reference, value);
            if (!constant) {
                appLog.WriteFormatted(0, L"Calibration DC: channel %d measured %g, no constant", c + 1, value);
                return;
            }
            calibblock::SetDcConstant(block, c, *constant);
            shown = *constant;
        }
        wchar_t line[128];
        std::swprintf(line, 128, L"%ls %d: %g ", texts::MenuSensors.Dc.c_str(), c + 1, shown);
        lines += line;
        if (shown < low || shown > high) {
            lines += L"WARNING";
        }
        lines += L"\n";
    }
    const wchar_t* question = offsets ? L"Write dc offsets?" : L"Write dc calibration constants?";
    if (AskQuestion(question, lines) && WriteCalibrationBlock(block)) {
        // A successful write leads from "Offs" to "Cals" and from there to "Meas". The block in
        // memory then already holds the new offsets, so the gains are added beside them without
        // another read.
        mode = offsets ? 1 : 2;
    }
}

// ---- ICP --------------------------------------------------------------------------------------------

TestScreenIcp::TestScreenIcp(ScreenModul& owner) : TestScreenMeas(owner)
{
    // One average is enough here: this page never calls SetAverages, and Draw leaves the count
    // out.
    MakeBuffers(k6120::DATA_TYPE_WIDEBAND, k6120::PREFIX_MILLI, 65536, 1);
    if (CreatePage()) {
        CreateCanvas();
    }
}

// Also serves to apply a new choice: Toggle, OnKeyF3 and Finished change `icp` and then call this
// to send it to the hardware. Apart from the supply, each channel gets default sensor settings, so
// earlier settings cannot affect the check.
void TestScreenIcp::OnShow()
{
    Instrument& instrument = GetInstrument();
    instrument.RefreshChannelFlags();
    for (std::uint32_t c = 0; c < 4; ++c) {
        k6120::SensorSettings settings = k6120::SensorSettings::Default();
        settings.icp = icp[c];
        instrument.SetAcChannel(c, &settings);
    }
    SetHwChannels();
    instrument.ClearModuleBuffers();
}

void TestScreenIcp::SetKeys()
{
    for (int c = 0; c < 4; ++c) {
        wchar_t label[64];
        std::swprintf(label, 64, L"%ls %d", texts::MenuSensors.Ac.c_str(), c + 1);
        // These keys stay enabled during a run; Toggle and OnKeyF3 ignore the press themselves.
        SetPageKey(c, label, true, icp[static_cast<std::size_t>(c)]);
    }
    SetPageKey(4, L"ALL", true, icp[0] && icp[1] && icp[2] && icp[3]);
    SwitchOffKeys({10, 11, 13, 14});
}

// `channel` is used as an index without a check and must be 0 to 3, as the key handlers pass it.
void TestScreenIcp::Toggle(int channel)
{
    if (IsRunning()) {
        return;
    }
    icp[static_cast<std::size_t>(channel)] = !icp[static_cast<std::size_t>(channel)];
    OnShow();
}

void TestScreenIcp::OnKeyF3()
{
    if (IsRunning()) {
        return;
    }
    // If at least one supply is off, all are switched on; only when all four are on are they
    // switched off. With channel 2 alone on, the first press gives all on and the second all off.
    const bool anyOff = !(icp[0] && icp[1] && icp[2] && icp[3]);
    icp.fill(anyOff);
    OnShow();
}

// Each limit keeps its current value when its key is missing. Draw uses the limits, so until the
// first run it works with the defaults of the class.
bool TestScreenIcp::Prepare()
{
    onLow = TestsReal(L"icp on low limit", onLow);
    onHigh = TestsReal(L"icp on high limit", onHigh);
    offLow = TestsReal(L"icp off low limit", offLow);
    offHigh = TestsReal(L"icp off high limit", offHigh);
    return true;
}

// With one supply on, the next channel takes over, and after the fourth all are switched on: 0000,
// 1000, 0100, 0010, 0001, 1111. States with two or more on are returned unchanged, so the sequence
// stays at all on until a key changes it.
std::array<bool, 4> TestScreenIcp::NextSequenceState(std::array<bool, 4> state)
{
    int on = 0;
    int last = -1;
    for (int c = 0; c < 4; ++c) {
        if (state[static_cast<std::size_t>(c)]) {
            ++on;
            last = c;
        }
    }
    if (on == 0) {
        state[0] = true;
    } else if (on == 1) {
        state[static_cast<std::size_t>(last)] = false;
        if (last == 3) {
            state.fill(true);
        } else {
            state[static_cast<std::size_t>(last + 1)] = true;
        }
    }
    return state;
}

// Moves the sequence on and sends it to the hardware at once, so the next run measures the new
// state.
void TestScreenIcp::Finished()
{
    icp = NextSequenceState(icp);
    OnShow();
}

void TestScreenIcp::CollectBuffers(std::vector<DataBuffer*>& list)
{
    for (auto& buffer : m_buffers) {
        if (buffer) {
            list.push_back(buffer.get());
        }
    }
}

void TestScreenIcp::Draw()
{
    std::array<bool, 4> warnings{};
    for (std::size_t c = 0; c < 4; ++c) {
        double value = k6120::NoValue();
        if (m_buffers[c]) {
            m_buffers[c]->Lock();
            if (auto* held = dynamic_cast<k6120::DataBufferStatic*>(m_buffers[c].get())) {
                value = held->Value();
            }
            m_buffers[c]->Unlock();
        }
        // The limits follow the channel's own supply. With the defaults a reading of 5 mV is fine
        // with the supply on (1 to 12000) and red with it off (0 to 0.2). The limits themselves
        // still pass, and a channel without a value is not marked.
        const double low = icp[c] ? onLow : offLow;
        const double high = icp[c] ? onHigh : offHigh;
        warnings[c] = !k6120::IsNoValue(value) && (value < low || value > high);
    }
    DrawChannels(texts::MenuSensors.Ac, L" mV", false, warnings);
}
