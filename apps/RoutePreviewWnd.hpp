#pragma once

// The overall-value preview of the selected tree item beside the tree list. Until the preview
// itself is built nothing makes one.
class RoutePreviewWnd {
public:
    // The list the preview follows has gone.
    void OnListClosed() { m_listGone = true; }
    bool IsListGone() const { return m_listGone; }

private:
    bool m_listGone = false;
};
