#pragma once

#include "graphs/GraphHelpers.hpp"
#include "platform/gui/Window.hpp"

#include <string>

// Where the two sensors of an orbit or gap measurement sit around the shaft: each is a labelled
// circle on the edge of the plot at its mounting angle (0 at the top, clockwise positive), and two
// arrows between the sensors show the angle between them. User-interface thread.
namespace k6120 {

class SensorAngleMarker {
public:
    void Set(float angle, const std::wstring& label, gui::COLORREF colour, const gui::Pen* pen);
    // The plot circle; the label geometry follows.
    void Place(int radius, int centreX, int centreY);
    // Places the marker again only when the angle changed.
    void SetAngle(float angle);
    void DrawLabel(gui::Dc& dc) const;
    // The two arrows between this sensor and the other, in the text colour.
    void DrawArrows(gui::Dc& dc, const SensorAngleMarker& other, gui::COLORREF colour) const;

    float Angle() const { return m_angle; }
    const gui::Rect& LabelBox() const { return m_labelBox; }
    gui::Point LabelPoint() const { return m_labelPoint; }
    gui::Point InnerPoint() const { return m_innerPoint; }
    gui::Point ArrowPoint() const { return m_arrowPoint; }
    // How often the label geometry was computed (a test of SetAngle's shortcut).
    int PlaceCount() const { return m_placeCount; }

    // The sweep and start angles of the two arrows between sensors at the angles, in degrees as the
    // arc drawing takes them.
    struct Arrows {
        float sweep = 0.0f;
        float firstStart = 0.0f;
        float secondStart = 0.0f;
    };
    static Arrows ArrowsBetween(float angle, float otherAngle);

private:
    int m_centreX = 0;
    int m_centreY = 0;
    int m_radius = 1;
    float m_angle = 0.0f;
    std::wstring m_label;
    gui::Rect m_labelBox{};
    gui::Point m_labelPoint{};
    gui::Point m_innerPoint{};
    gui::Point m_arrowPoint{};
    gui::COLORREF m_colour = 0;
    const gui::Pen* m_pen = nullptr;
    int m_placeCount = 0;
};

// The picture that explains how sensor angles are counted ("SensorAngles" of the pictures folder,
// found by its base name), shown beside the sensor settings dialogs: 400 × 247 pixels at the bottom right of the
// main window, disabled, hidden until shown. A missing picture leaves a framed white area.
class SensorHelperWindow : public gui::Window {
public:
    SensorHelperWindow();
    ~SensorHelperWindow() override;

    bool Create(gui::Window* mainWindow);
    // The window's own show state (the dialogs toggle it).
    bool GetShowState() const { return (Style() & gui::WS_VISIBLE) != 0; }
    bool HasPicture() const { return m_picture.IsLoaded(); }

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    EnhMetafile m_picture;
};

}  // namespace k6120
