#pragma once

#include "graphs/CGraph.hpp"

// The state of a binary input: "1" or "0" as one large value beside the graph's legend. No
// curves, cursor, axes, zoom or properties. User-interface thread.
namespace k6120 {

class CGraphBinary : public CGraph {
public:
    bool HasProperties() override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void BuildCurves() override;
    void DrawCurves() override;
    // The state text of the shown block in the default curve colour.
    virtual void UpdateStateText();
};

}  // namespace k6120
