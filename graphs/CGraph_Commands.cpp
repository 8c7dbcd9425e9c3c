/*
 * Carries out the commands of a single graph: zooming, moving, the cursor, the delta and the band
 * ranges. The Cmd and By methods pass a test and an action to RunCommand, whose form decides how
 * the buffer's lock is held and whether linked graphs are told. RedrawShown then recomputes if the
 * buffer has changed and draws. The band commands end in ChangeRange, which rewrites the buffer's
 * settings, and PlaceCursorAt follows a similar path for a mouse position.
 */
#include "graphs/CGraph.hpp"

#include "expr/BufferAlarmLimits.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "units/TextEncodings.hpp"
#include "utils/Logger.hpp"
#include "widgets/FnKeyBar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace k6120 {

using namespace gui;

namespace {

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The clamp comes before the cast because
// converting a double outside the integer's range is undefined; infinities end at the limits, and
// NaN, which a clamp would let through, is caught first.
std::int32_t TruncLines(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// The shift and length (ms) of band range 0 (the settings' band record) or 1 (the kind's second
// window); none when the record's kind has no range.
float* RangeShift(DataCellTypeParam& s, int range) { return range == 0 ? s.GetWindowShift() : s.GetWindow2Shift(); }
float* RangeLength(DataCellTypeParam& s, int range) { return range == 0 ? s.GetWindowLength() : s.GetWindow2Length(); }
// The const forms serve TestRange, which only reads the live settings; ChangeRange needs the
// writable ones for its own copy.
const float* RangeShift(const DataCellTypeParam& s, int range)
{
    return range == 0 ? s.GetWindowShift() : s.GetWindow2Shift();
}
const float* RangeLength(const DataCellTypeParam& s, int range)
{
    return range == 0 ? s.GetWindowLength() : s.GetWindow2Length();
}

}  // namespace

// ---- redraw after a command -----------------------------------------------------------------------

void CGraph::RedrawShown()
{
    // The callers here hold the buffer's lock. A graph that is not shown returns early and leaves
    // the changed flag set, so the change is not lost.
    if (!shown || !buffer) {
        return;
    }
    // Recomputing is needed only for changed data, and the limits must then be checked again. A
    // mere cursor move goes straight to Redraw.
    if (buffer->IsChanged()) {
        limitsChecked = false;
        Recompute();
    }
    Redraw();
    // Cleared last, once the change has been recomputed and drawn.
    buffer->SetChanged(false);
}

// Runs one command if its test allows it. Test and action are separate so that a refused command
// causes no redraw and no message to linked graphs. Which form fits depends on whether the action
// locks the buffer itself and whether linked graphs have to follow.
template <class Test, class Action>
void CGraph::RunCommand(CommandForm form, Test test, Action action)
{
    if (!buffer) {
        return;
    }
    // Key handlers: a failure is logged here and goes no further.
    try {
        switch (form) {
        case CommandForm::cursor: {
            {
                std::lock_guard lock(buffer->Mutex());
                if (!test()) {
                    return;
                }
            }
            // Called between two spans of the lock, so it runs without the lock that the test
            // needed. A refused move returns before this point and leaves the automatic cursor
            // running.
            StopAutoCursor(true);
            {
                std::lock_guard lock(buffer->Mutex());
                action();
                RedrawShown();
            }
            // Linked graphs are told after this buffer's lock has been released, so that two
            // buffers are not held from here at once.
            NotifyLinkedGraphs();
            break;
        }
        case CommandForm::abscissa: {
            {
                std::lock_guard lock(buffer->Mutex());
                if (!test()) {
                    return;
                }
                // Test and action share one span of the lock, so the state that was tested is the
                // state that is changed.
                action();
                RedrawShown();
            }
            NotifyLinkedGraphs();
            break;
        }
        // Like the abscissa form, but the change stays within this graph and linked graphs are not
        // told.
        case CommandForm::ordinate: {
            std::lock_guard lock(buffer->Mutex());
            if (test()) {
                action();
                RedrawShown();
            }
            break;
        }
        case CommandForm::band: {
            {
                std::lock_guard lock(buffer->Mutex());
                if (!test()) {
                    return;
                }
            }
            // Runs without the lock because ChangeRange takes it itself. The lock is taken again
            // below for the redraw.
            action();
            std::lock_guard lock(buffer->Mutex());
            RedrawShown();
            break;
        }
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CGraph command: %s", Utf8ToCString(e.what()));
    }
}

// ---- command bodies -------------------------------------------------------------------------------

void CGraph::CmdZoomOutX() { RunCommand(CommandForm::abscissa, [this] { return CanZoomOutX(); }, [this] { ZoomOutX(); }); }
void CGraph::CmdZoomInX() { RunCommand(CommandForm::abscissa, [this] { return CanZoomInX(); }, [this] { ZoomInX(); }); }
void CGraph::CmdZoomInY() { RunCommand(CommandForm::ordinate, [this] { return CanZoomInY(); }, [this] { ZoomInY(); }); }
void CGraph::CmdZoomOutY() { RunCommand(CommandForm::ordinate, [this] { return CanZoomOutY(); }, [this] { ZoomOutY(); }); }
// The cursor, move and delta commands take their step from the key's repeat count and pass it on
// unchanged. The zoom commands above have no step.
void CGraph::CmdCursorLeft() { CursorLeftBy(widgets::KeyRepeatCount()); }
void CGraph::CmdCursorRight() { CursorRightBy(widgets::KeyRepeatCount()); }
void CGraph::CmdMoveLeftX() { MoveLeftXBy(widgets::KeyRepeatCount()); }
void CGraph::CmdMoveRightX() { MoveRightXBy(widgets::KeyRepeatCount()); }
void CGraph::CmdMoveUpY() { MoveUpYBy(widgets::KeyRepeatCount()); }
void CGraph::CmdMoveDownY() { MoveDownYBy(widgets::KeyRepeatCount()); }
void CGraph::CmdDecreaseDelta() { DecreaseDeltaBy(widgets::KeyRepeatCount()); }
void CGraph::CmdIncreaseDelta() { IncreaseDeltaBy(widgets::KeyRepeatCount()); }
// The range is a template argument, so the method takes no parameters, like the other Cmd methods.
// Range 2 stands for both ranges. The repeat count is read once, before any lock is taken.
template <int Range>
void CGraph::CmdShiftRangeDown()
{
    const int repeat = widgets::KeyRepeatCount();
    RunCommand(CommandForm::band, [this] { return CanShiftRangeDown(Range); },
               [this, repeat] { ShiftRangeDown(repeat, Range); });
}
template <int Range>
void CGraph::CmdShiftRangeUp()
{
    const int repeat = widgets::KeyRepeatCount();
    RunCommand(CommandForm::band, [this] { return CanShiftRangeUp(Range); },
               [this, repeat] { ShiftRangeUp(repeat, Range); });
}
template <int Range>
void CGraph::CmdShrinkRange()
{
    const int repeat = widgets::KeyRepeatCount();
    RunCommand(CommandForm::band, [this] { return CanShrinkRange(Range); },
               [this, repeat] { ShrinkRange(repeat, Range); });
}
template <int Range>
void CGraph::CmdGrowRange()
{
    const int repeat = widgets::KeyRepeatCount();
    RunCommand(CommandForm::band, [this] { return CanGrowRange(Range); },
               [this, repeat] { GrowRange(repeat, Range); });
}
void CGraph::CmdRunExtraCommand() { RunExtraCommand(); }

void CGraph::CmdReloadLimits()
{
    // A graph without a buffer or without alarm limits has nothing to reload.
    if (!buffer || !buffer->GetAlarmLimits()) {
        return;
    }
    try {
        // A changed file is read again; a damaged one is shown and the last limits stay.
        buffer->GetAlarmLimits()->Reload();
        // Skipped together with the refresh if Reload throws; the failure then ends in the log.
        CheckLimitsFile();
        Refresh();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CGraph::ReloadLimits: %s", Utf8ToCString(e.what()));
    }
}

// Instantiated here for the command table of the constructor.
template void CGraph::CmdShiftRangeDown<0>();
// The template bodies stand in this source file, so other source files can link only the ranges
// instantiated here.
template void CGraph::CmdShiftRangeDown<1>();
template void CGraph::CmdShiftRangeDown<2>();
template void CGraph::CmdShiftRangeUp<0>();
template void CGraph::CmdShiftRangeUp<1>();
template void CGraph::CmdShiftRangeUp<2>();
template void CGraph::CmdShrinkRange<0>();
template void CGraph::CmdShrinkRange<1>();
template void CGraph::CmdShrinkRange<2>();
template void CGraph::CmdGrowRange<0>();
template void CGraph::CmdGrowRange<1>();
template void CGraph::CmdGrowRange<2>();

// ---- forms with an explicit step ------------------------------------------------------------------

void CGraph::CursorLeftBy(int step)
{
    // The two cursor moves are the only commands of the cursor form, the one that stops the
    // automatic cursor.
    RunCommand(CommandForm::cursor, [this] { return CanCursorLeft(); }, [this, step] { CursorLeft(step); });
}
void CGraph::CursorRightBy(int step)
{
    RunCommand(CommandForm::cursor, [this] { return CanCursorRight(); }, [this, step] { CursorRight(step); });
}
// The delta uses the abscissa form, so linked graphs are told of the change.
void CGraph::DecreaseDeltaBy(int step)
{
    RunCommand(CommandForm::abscissa, [this] { return CanDecreaseDelta(); }, [this, step] { DecreaseDelta(step); });
}
void CGraph::IncreaseDeltaBy(int step)
{
    RunCommand(CommandForm::abscissa, [this] { return CanIncreaseDelta(); }, [this, step] { IncreaseDelta(step); });
}
void CGraph::MoveLeftXBy(int step)
{
    RunCommand(CommandForm::abscissa, [this] { return CanMoveLeftX(); }, [this, step] { MoveLeftX(step); });
}
void CGraph::MoveRightXBy(int step)
{
    RunCommand(CommandForm::abscissa, [this] { return CanMoveRightX(); }, [this, step] { MoveRightX(step); });
}
void CGraph::MoveUpYBy(int step)
{
    RunCommand(CommandForm::ordinate, [this] { return CanMoveUpY(); }, [this, step] { MoveUpY(step); });
}
void CGraph::MoveDownYBy(int step)
{
    RunCommand(CommandForm::ordinate, [this] { return CanMoveDownY(); }, [this, step] { MoveDownY(step); });
}
// The Z commands use the ordinate form and leave linked graphs alone; they have no step either.
void CGraph::RunZoomInZ() { RunCommand(CommandForm::ordinate, [this] { return CanZoomInZ(); }, [this] { ZoomInZ(); }); }
void CGraph::RunZoomOutZ() { RunCommand(CommandForm::ordinate, [this] { return CanZoomOutZ(); }, [this] { ZoomOutZ(); }); }
void CGraph::RunMoveDownZ() { RunCommand(CommandForm::ordinate, [this] { return CanMoveDownZ(); }, [this] { MoveDownZ(); }); }
void CGraph::RunMoveUpZ() { RunCommand(CommandForm::ordinate, [this] { return CanMoveUpZ(); }, [this] { MoveUpZ(); }); }

// ---- band ranges ----------------------------------------------------------------------------------

bool CGraph::CanShiftRangeUp(int range) { return TestRange(RangeAction::shiftUp, range); }
bool CGraph::CanShiftRangeDown(int range) { return TestRange(RangeAction::shiftDown, range); }
bool CGraph::CanGrowRange(int range) { return TestRange(RangeAction::grow, range); }
bool CGraph::CanShrinkRange(int range) { return TestRange(RangeAction::shrink, range); }

// Answers whether an action would still have room. Ranges can be changed on live, filled data with
// a band only; in history mode the answer is no.
bool CGraph::TestRange(RangeAction action, int range)
{
    if (!buffer || !buffer->IsFilled() || !HasBand() || GetGraphHistoryState().historyMode) {
        return false;
    }
    const LineWindow* band = GetBandWindow();
    if (!band) {
        return false;
    }
    const DataCellTypeParam& settings = buffer->GetLiveSettings();
    if (range == 2) {
        // For both ranges together the two shifts must exist, but one range with room is enough.
        // The lengths are checked in the calls for the single ranges.
        if (!RangeShift(settings, 0) || !RangeShift(settings, 1)) {
            return false;
        }
        return TestRange(action, 0) || TestRange(action, 1);
    }
    if (range != 0 && range != 1) {
        return false;
    }
    const float* shift = RangeShift(settings, range);
    const float* length = RangeLength(settings, range);
    if (!shift || !length) {
        return false;
    }
    // p is the time of one line in ms and h the band's greatest line count. With p = 0.5 and h =
    // 200 the shift may go up while it is below 200 ms and down while it is above -100 ms; the
    // length may grow while it is below 100 ms and shrink while it is above 0.5 ms.
    const double p = settings.GetSampleIntervalMs();
    const double h = band->max;
    switch (action) {
    case RangeAction::shiftUp: return 2.0 * p * h > *shift;
    case RangeAction::shiftDown: return -p * h < *shift;
    case RangeAction::grow: return p * h > *length;
    case RangeAction::shrink: return p < *length;
    }
    return false;
}

void CGraph::ShiftRangeDown(int step, int range) { ChangeRange(RangeAction::shiftDown, step, range); }
void CGraph::ShiftRangeUp(int step, int range) { ChangeRange(RangeAction::shiftUp, step, range); }
void CGraph::ShrinkRange(int step, int range) { ChangeRange(RangeAction::shrink, step, range); }
void CGraph::GrowRange(int step, int range) { ChangeRange(RangeAction::grow, step, range); }

// Changes a range by whole lines: the stored milliseconds are turned into lines, the step is
// applied, and the result is turned back and stored.
void CGraph::ChangeRange(RangeAction action, int repeatCount, int range)
{
    const SignalWindow* renderer = GetBandRenderer();
    const LineWindow* band = GetBandWindow();
    if (!buffer || !renderer || !band) {
        return;
    }
    // Comes before the lock, so each of the two calls takes it for itself. The second call reads
    // the settings as the first has left them.
    if (range == 2) {
        ChangeRange(action, repeatCount, 0);
        ChangeRange(action, repeatCount, 1);
        return;
    }
    if (range != 0 && range != 1) {
        return;
    }
    std::lock_guard lock(buffer->Mutex());
    // A copy is edited and handed back whole, so the live settings stay as they were if one of the
    // checks below ends the method.
    DataCellTypeParam settings = buffer->GetLiveSettings();
    float* shift = RangeShift(settings, range);
    float* length = RangeLength(settings, range);
    const double period = settings.GetSampleInterval();
    if (!shift || !length) {
        return;
    }
    // Written as a negated comparison so that NaN is refused as well as zero and negative periods;
    // the divisions below need a finite period above 0.
    if (!(period > 0.0) || !std::isfinite(period)) {
        appLog.WriteFormatted(0, L"CGraph::ChangeRange: sample period %g has no lines", period);
        return;
    }
    const std::int32_t trigger = buffer->GetCurrentHeader().triggerOffset;
    // The period is in seconds and the shift in ms. With a period of 0.001, a shift of 2.5 ms
    // gives 2 lines, and a trigger at 100 puts the start at 102; a step of 3 up gives 105 and so a
    // shift of 5 ms. The fraction is dropped, so the new shift falls on a whole line. The sum is
    // made in 64 bits because two 32-bit values could overflow.
    const std::int64_t start = static_cast<std::int64_t>(trigger) + TruncLines(*shift / (1000.0 * period));
    const std::int64_t lines = TruncLines(*length / (1000.0 * period));
    const std::int64_t step = StepLines(repeatCount, renderer, band->last - band->first);
    switch (action) {
    case RangeAction::shiftDown: *shift = float(double(start - step - trigger) * period * 1000.0); break;
    case RangeAction::shiftUp: *shift = float(double(start + step - trigger) * period * 1000.0); break;
    // At least one line remains: 2 lines less a step of 5 give 1.
    case RangeAction::shrink: *length = float(double(std::max<std::int64_t>(lines - step, 1)) * period * 1000.0); break;
    // The length ends at the band's greatest line count, the same bound that TestRange uses for
    // growing.
    case RangeAction::grow: *length = float(double(std::min<std::int64_t>(lines + step, band->max)) * period * 1000.0); break;
    }
    // Stored while the lock is still held, so no other holder of the lock can change the settings
    // between the copy and this call.
    buffer->SetSettings(settings, true);
}

// ---- mouse ----------------------------------------------------------------------------------------

void CGraph::PlaceCursorAt(Point point)
{
    if (buffer && view) {
        bool placed = false;
        {
            std::lock_guard lock(buffer->Mutex());
            // The automatic cursor stops even if the point turns out to match no line.
            StopAutoCursor(true);
            int line = 0;
            if (view->PointToCursor(point, line)) {
                if (std::int32_t* cursor = GetCursorPtr()) {
                    *cursor = line;
                }
                // Clamped before the listeners are told and the graph is drawn, so both see the
                // final cursor.
                ClampCursor();
                placed = true;
                NotifyCursorListeners();
                RedrawShown();
            }
        }
        // Told after the lock has been released, as in RunCommand, and only if the point gave a
        // line.
        if (placed) {
            NotifyLinkedGraphs();
        }
    }
    // Posted in every case, even when no cursor was placed.
    widgets::PostRefreshKeys();
}

}  // namespace k6120
