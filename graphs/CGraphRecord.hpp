#pragma once

#include "graphs/CGraph.hpp"

#include <cstdint>
#include <string>

// The graph of a record measurement: no curve, only how far the record has got and how long it
// is meant to be, and while the recording waits for its trigger a waiting message. It never
// shows the no-data picture. User-interface thread.
namespace k6120 {

// Ticks of 100 ns as "%02d:%02d:%02d" (hours, minutes, seconds); a negative count reads as 0.
std::wstring RecordTimeText(std::int64_t ticks);
// A record length in minutes in ticks of 100 ns, the product taken in 32-bit float as the
// instrument does; a length that is not above 0 or not finite gives 0.
std::int64_t RecordLengthTicks(float minutes);

class CGraphRecord : public CGraph {
public:
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    bool HasData() override;
    bool DrawsOverMessage() override;

    // The note "position / length" (or the position alone) as the last drawing showed it.
    std::wstring NoteText() const;
    // Whether the last drawing showed the waiting message.
    bool ShowedWaiting() const { return m_showedWaiting; }

    // Empty when the definition sets no length.
    std::wstring recordLengthText;

private:
    std::int64_t m_position = 0;
    bool m_showedWaiting = false;
};

}  // namespace k6120
