/*
 * Shows a recording as text instead of curves: the recorded time and, if one is set, the full
 * length. ReadBuffer prepares the length text, and DrawCurves reads the position from the buffer
 * and joins the two, so ReadBuffer must run first for the length to appear.
 */
#include "graphs/CGraphRecord.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/Format.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"

#include <cmath>

namespace k6120 {

namespace {

constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

}  // namespace

// Fractions of a second are cut off and negative times give zero: 36,610,000,000 ticks are 3661
// seconds, shown as 01:01:01. Hours do not wrap at 24.
std::wstring RecordTimeText(std::int64_t ticks)
{
    const std::int64_t seconds = ticks > 0 ? ticks / TICKS_PER_SECOND : 0;
    return platform::FormatWide(L"%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

std::int64_t RecordLengthTicks(float minutes)
{
    const float ticks = minutes * 600'000'000.0f;
    // The upper limit keeps the cast within 64 bits; 0 stands for no usable length. For 1.5
    // minutes the result is 900,000,000.
    if (!std::isfinite(ticks) || !(ticks > 0.0f) || ticks >= 9.2e18f) {
        return 0;
    }
    return static_cast<std::int64_t>(ticks);
}

void CGraphRecord::LayoutPlot(int, int, int, int, int) {}

void CGraphRecord::Recompute() { BuildStatusMessage(); }

void CGraphRecord::ReadBuffer()
{
    CGraph::ReadBuffer();
    // Cleared before the early returns, so no earlier length remains.
    recordLengthText.clear();
    if (buffer == nullptr) {
        return;
    }
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    if (settings.dataType != DATA_TYPE_RECORD) {
        return;
    }
    const std::int64_t length = RecordLengthTicks(settings.block.record.recordSettings.recordLength);
    if (length != 0) {
        recordLengthText = RecordTimeText(length);
    }
}

void CGraphRecord::BuildCurves() {}

std::wstring CGraphRecord::NoteText() const
{
    const std::wstring position = RecordTimeText(m_position);
    return recordLengthText.empty() ? position : platform::FormatWide(L"%s / %s", position, recordLengthText);
}

void CGraphRecord::DrawCurves()
{
    // A null buffer or one of another kind gives null, which shows position 0 and no waiting text.
    auto* record = dynamic_cast<DataBufferRecord*>(buffer);
    m_position = record != nullptr ? record->Record().recordedTime : 0;
    m_showedWaiting = record != nullptr && record->Record().flag != 0;
    gui::MemoryDc& dc = MemoryDc();
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::COLORREF oldColour = dc.SetTextColor(headerTextColour);
    textArea.DrawNote(dc, NoteText(), L"");
    if (m_showedWaiting) {
        const gui::Font old = dc.Select(*smallFont);
        textArea.DrawTextLineRight(dc, texts::DeviceMsg.WaitingTrig, 0);
        dc.Select(old);
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    DrawStatusLine(textArea);
}

bool CGraphRecord::HasData() { return true; }

bool CGraphRecord::DrawsOverMessage() { return true; }

}  // namespace k6120
