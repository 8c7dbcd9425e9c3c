#pragma once

#include "platform/gui/Window.hpp"
#include "zdm/Model.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

// What the 3D model view and the animation window share: the orthographic view of a machine
// model (turn, tilt, zoom, shift), the drawing of vertices, edges, direction arrows and the axes
// indicator in the eight model colours of the colour scheme, double-buffered on every paint,
// the mouse (left-button drag pans, the wheel zooms about the mouse point), and the measuring
// workflow's selection: the selected direction, the current vertex, the measured directions and
// the reference direction. User-interface thread only.
namespace zdm {

using Point3 = std::array<double, 3>;

struct ViewPoint {
    double x = 0.0;
    double y = 0.0;
};

// The bound of the box of a text placed beyond the point in the direction of the angle
// (degrees, y up): 0 puts the text left of the point, 90 below, 180 right and 270 above it.
gui::Rect LabelBoxAtAngle(gui::Size extent, gui::Point at, float degrees);

class ModelView : public gui::Window {
public:
    ~ModelView() override;

    // ---- selection and navigation --------------------------------------------------------------
    void SetMeasuredDirections(const std::set<std::int32_t>& ids);
    std::set<std::int32_t> GetMeasuredDirections() const { return measured; }
    bool IsMeasured(std::int32_t id) const { return measured.count(id) != 0; }
    bool IsSelectable(std::int32_t id) const;
    bool SelectDirection(std::int32_t id);
    std::set<std::int32_t> SelectableDirectionsAt(const std::string& vertex) const;
    bool SelectNextDirection();
    bool SelectPreviousDirection();
    std::set<std::string> CandidateVertices(const std::string& vertex) const;
    bool NextVertex();
    bool PreviousVertex();
    bool SelectDirectionAtVertex();
    bool SelectNextUnmeasured();
    bool IsVertexChanged() const { return currentVertex != GetSelectedVertex(); }
    bool SetCurrentVertex(const std::string& vertex);
    const std::string& GetCurrentVertex() const { return currentVertex; }
    std::string GetDirectionVertex(std::int32_t id) const;
    std::string GetSelectedVertex() const { return GetDirectionVertex(selectedDir); }
    std::int32_t GetSelectedDirection() const { return selectedDir; }
    void SetReferenceDirection(std::int32_t id);
    std::int32_t GetReferenceDirection() const { return referenceDir; }

    // ---- display switches ------------------------------------------------------------------------
    void ShowDirectionLabels(bool on);
    void ShowDirections(bool on);
    void ShowVertexNames(bool on);
    void SetHideMeasured(bool on);
    // No repaint: the next blink tick shows it.
    void SetBlinkUnmeasured(bool on) { blinkUnmeasured = on; }
    bool AreDirectionLabelsShown() const { return showDirLabels; }
    bool AreDirectionsShown() const { return showDirs; }
    bool AreVertexNamesShown() const { return showVertexNames; }
    bool IsHideMeasured() const { return hideMeasured; }
    bool IsBlinkUnmeasured() const { return blinkUnmeasured; }
    void SetVertexRadius(int r);
    void SetSelectedVertexRadius(int r);
    int GetVertexRadius() const { return vertexRadius; }
    int GetSelectedVertexRadius() const { return selectedVertexRadius; }

    // ---- the view ---------------------------------------------------------------------------------
    // T(−c) · S(s) · Rz(A) · Rx(E) · T(W/2 + shiftX, H/2 + shiftY, 0) for the stored size.
    Matrix4 GetViewMatrix() const;
    ViewPoint ProjectPoint(const Point3& p) const;
    // The vector through the rotation and scale part, normalised in 3D; its 2D part.
    static ViewPoint ProjectDirection(const Matrix4& m, const Point3& v);
    // The mean of the vertex positions that are finite; the origin without any.
    Point3 GetCentroid() const;
    // The largest distance of a finite vertex from the point; 0 without any.
    double GetModelRadius(const Point3& point) const;
    // scale, shiftX and shiftY times the factor: the point at the window centre stays.
    void Zoom(double factor);
    void Redraw();

    double GetAzimuth() const { return azimuth; }
    double GetElevation() const { return elevation; }
    double GetScale() const { return scale; }
    double GetShiftX() const { return shiftX; }
    double GetShiftY() const { return shiftY; }
    void SetView(double a, double e, double s, double x, double y);
    double GetTime() const { return time; }
    gui::Size GetStoredSize() const { return {width, height}; }
    bool GetBlinkOn() const { return blinkOn; }

    // The window points of the vertices drawn by the last paint (their ids).
    const std::map<std::string, ViewPoint>& LastVertexPoints() const { return lastPoints; }

protected:
    ModelView(double initialAzimuth, double initialElevation, bool labels);

    // The model drawn.
    virtual const Model& Geometry() const = 0;
    virtual double DrawingAmplitudeScale() = 0;
    virtual Point3 DisplacementOf(const Vertex& vertex) = 0;
    virtual bool IsPlayingNow() const = 0;
    virtual gui::Point AxesOrigin(gui::Dc& dc, const gui::Rect& client) const;
    virtual const gui::Font* SceneFont() const;
    // After the scene (with the bold font selected).
    virtual void DrawOverlay(gui::Dc& dc, const gui::Rect& client) { (void)dc, (void)client; }

    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnMouseMove(gui::Point p) override;
    bool OnMouseWheel(int delta, gui::Point screen) override;

    // Moves the shift so that the centroid lies at the centre of a client of the size.
    void CentreCentroid(int cw, int ch);
    void DrawScene(gui::Dc& dc, const gui::Rect& client);

    std::int32_t selectedDir = 0;
    std::int32_t referenceDir = 0;
    std::string currentVertex;
    int width = 0;
    int height = 0;
    double time = 0.0;
    bool blinkOn = true;
    double azimuth;
    double elevation;
    double scale = 1.0;
    double shiftX = 0.0;
    double shiftY = 0.0;
    bool showVertexNames = false;
    bool showDirLabels;
    bool showDirs = true;
    bool hideMeasured = false;
    bool blinkUnmeasured = false;
    int vertexRadius = 2;
    int selectedVertexRadius = 4;
    std::set<std::int32_t> measured;
    int mouseX = 0;
    int mouseY = 0;

private:
    void DrawVertex(gui::Dc& dc, const Vertex& vertex, ViewPoint p, int radius, gui::COLORREF colour);
    void DrawDirection(gui::Dc& dc, const Matrix4& m, const Direction& d, ViewPoint p);
    void DrawAxes(gui::Dc& dc, const Matrix4& m, const gui::Rect& client);

    std::map<std::string, ViewPoint> lastPoints;
    bool dragging = false;
};

}  // namespace zdm
