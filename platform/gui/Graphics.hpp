#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <optional>
#include <span>
#include <vector>

// The anti-aliased drawing path on a device context: float coordinates with pixel centres on whole
// numbers, colours with alpha, dashes in pen widths, arrow caps. Angles are in degrees, clockwise
// on the screen from the positive x axis.
namespace gui {

struct PointF {
    float x = 0;
    float y = 0;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct GPen {
    Argb colour = 0xFF000000;
    float width = 1;
    // Dash and gap lengths in pen widths; empty is solid. (The empty initialiser lets a pen be
    // written with its colour and width only.)
    std::vector<float> dash{};
    // Filled arrow heads (height = width = size, in pen widths); 0 is none.
    float startArrow = 0;
    float endArrow = 0;
};

enum class GStatus { Ok, InvalidParameter };

class Graphics {
public:
    explicit Graphics(Dc& dc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    void DrawLine(const GPen& pen, PointF a, PointF b);
    void DrawLines(const GPen& pen, std::span<const PointF> points);
    void DrawArc(const GPen& pen, const RectF& box, float startDegrees, float sweepDegrees);
    void DrawEllipse(const GPen& pen, const RectF& box);
    void FillEllipse(Argb colour, const RectF& box);
    void FillPolygon(Argb colour, std::span<const PointF> points);
    // A path of segments; closed joins the last point to the first.
    struct PathPart {
        enum class Kind { Line, Arc } kind = Kind::Line;
        PointF to;
        RectF box;
        float start = 0;
        float sweep = 0;
    };
    void DrawPath(const GPen& pen, PointF from, std::span<const PathPart> parts, bool closed);
    // The picture scaled into the rectangle; pixels of the key colour left out; alpha 0..1.
    void DrawImage(const Bitmap& image, const RectF& dst, std::optional<COLORREF> key = std::nullopt, float alpha = 1.0f);
    GStatus LastStatus() const { return m_status; }

private:
    void Stroke(const GPen& pen);
    void ArrowHead(const GPen& pen, PointF tip, PointF from, float size);

    Dc& m_dc;
    GStatus m_status = GStatus::Ok;
};

}  // namespace gui
