#pragma once

#include "platform/gui/Dc.hpp"

#include <functional>
#include <string>
#include <vector>

// Maps polar coordinates (radius in pixels, angle) around a centre to device points and draws the
// parts of round diagrams: grids, scales, labels, numbered positions, value dots, arrows. Holds
// only its geometry; laid out again each time its window draws. Angles in degrees unless named
// radians; with clockwise false 0 points right and 90 up.
class PolarPainter {
public:
    // Plays a picture into the square; false when it cannot.
    using PlayPicture = std::function<bool(gui::Dc& dc, const gui::Rect& square)>;

    void Layout(const gui::Rect& rect, double fullScale, int margin, int left, int right, int top, int bottom, bool reduce);
    void SetPositionCount(int count);
    void SetClockwise(bool clockwise) { m_clockwise = clockwise; }
    void SetRotation(double degrees);
    gui::Point PointAt(double radius, double radians) const;
    gui::Point PointAtDegrees(double radius, double degrees) const;
    gui::Point PointOfValue(double re, double im) const;
    int RingCount() const { return m_dataRadius < m_radius ? 5 : 4; }
    int LabelClearance(gui::Dc& dc) const;

    void DrawPolarFrame(gui::Dc& dc, const gui::Rect& rect, double fullScale, const std::wstring& caption, bool range0to360);
    void DrawGrid(gui::Dc& dc) const;
    void DrawDialTicks(gui::Dc& dc) const;
    void DrawRingLabels(gui::Dc& dc) const;
    void DrawDegreeLabels(gui::Dc& dc, int radius, int step, const std::vector<gui::Rect>& occupied) const;
    void DrawPositionNumbers(gui::Dc& dc, int radius, int step, const std::vector<gui::Rect>& occupied) const;
    void DrawPositions(gui::Dc& dc, int radius, int count);
    void DrawCaption(gui::Dc& dc, const std::wstring& text) const;
    void DrawCircleGdi(gui::Dc& dc, int radius) const;
    void DrawCircle(gui::Dc& dc, int radius, float width) const;
    void DrawArc(gui::Dc& dc, int radius, double startDegrees, double endDegrees) const;
    void DrawPie(gui::Dc& dc, int radius, double startDegrees, double endDegrees) const;
    void DrawDirectionArc(gui::Dc& dc, int radius, float middleDegrees, float spanDegrees, bool headAtEnd) const;
    void DrawRotationMark(gui::Dc& dc, int radius, int kind) const;
    void DrawTopDirectionArrow(gui::Dc& dc, bool headAtEnd) const;
    void DrawRadialArrow(gui::Dc& dc, int radius, int length, double degrees, gui::Rect& out) const;
    void DrawRadialTick(gui::Dc& dc, int centreRadius, int halfLength, double degrees) const;
    void DrawCross(gui::Dc& dc, int radius, double degrees, int halfSize) const;
    void DrawPictureAt(gui::Dc& dc, int radius, double degrees, const PlayPicture& picture, int halfSize);
    void DrawPictureAtPosition(gui::Dc& dc, int radius, int position, const PlayPicture& picture, int halfSize);
    void DrawValueDot(gui::Dc& dc, double amplitude, double phaseDegrees) const;
    void DrawHistoryDots(gui::Dc& dc, const std::vector<double>& amplitudes, const std::vector<double>& phases) const;
    void FillDotAtValue(gui::Dc& dc, double re, double im, gui::COLORREF colour, std::uint8_t alpha, int halfSize) const;
    gui::Rect LabelRectInside(gui::Dc& dc, int radius, double degrees, const std::wstring& text) const;
    gui::Rect LabelRectAt(gui::Dc& dc, int radius, double degrees, const std::wstring& text) const;
    void DrawLabelInside(gui::Dc& dc, int radius, double degrees, const std::wstring& text);
    void DrawLabelAt(gui::Dc& dc, int radius, double degrees, const std::wstring& text);
    void DrawLabelOutside(gui::Dc& dc, int radius, double degrees, const std::wstring& text);

    // "%d°" of the angle, shown as angle - 360 above 180 unless the phase range is 0..360.
    static std::wstring DegreeLabel(int degrees, bool range0to360);
    // The value texts of the rings, from the centre out.
    std::vector<std::wstring> RingLabelTexts() const;

    const gui::Rect& OuterRect() const { return m_outerRect; }
    const gui::Rect& InnerRect() const { return m_innerRect; }
    int CenterX() const { return m_centerX; }
    int CenterY() const { return m_centerY; }
    int LabelMargin() const { return m_labelMargin; }
    int DataRadius() const { return m_dataRadius; }
    int Radius() const { return m_radius; }
    double FullScale() const { return m_fullScale; }
    double PixelsPerUnit() const { return m_pixelsPerUnit; }
    bool Clockwise() const { return m_clockwise; }
    double PositionAngle() const { return m_positionAngle; }
    const gui::Rect& LastRect() const { return m_lastRect; }

private:
    void CentreFromInner();
    gui::Rect CircleRect(int radius) const;
    // The text centred at the radius offset by the sign times half the text's diagonal.
    gui::Rect LabelRect(gui::Dc& dc, int radius, double degrees, const std::wstring& text, int side) const;
    void DrawLabel(gui::Dc& dc, int radius, double degrees, const std::wstring& text, int side);
    void DrawAroundLabels(gui::Dc& dc, int radius, const std::vector<std::pair<double, std::wstring>>& labels,
                          const std::vector<gui::Rect>& occupied) const;

    gui::Rect m_outerRect;
    gui::Rect m_innerRect;
    int m_centerX = 0;
    int m_centerY = 0;
    int m_labelMargin = 0;
    int m_dataRadius = 0;
    int m_radius = 0;
    double m_fullScale = 0;
    double m_pixelsPerUnit = 0;
    bool m_clockwise = false;
    double m_rotation = 0;
    double m_positionAngle = 0;
    gui::Rect m_lastRect;
};
