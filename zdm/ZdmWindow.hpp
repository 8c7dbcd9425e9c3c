#pragma once

#include "zdm/ModelView.hpp"
#include "zdm/ZdmProject.hpp"

#include <map>
#include <vector>

// The 3D view of the ZDM app: the project's machine model with the measuring workflow's
// selection (see ModelView), a blink of the current vertex and of unmeasured directions every
// 250 ms (timer 2), and the animation of the measured operating shape (timer 1, 50 ms model
// steps): every vertex moves along its directions by the sum of the components of their shapes.
namespace zdm {

class ZdmWindow : public ModelView {
public:
    static constexpr gui::UINT ANIMATION_TIMER = 1;
    static constexpr gui::UINT BLINK_TIMER = 2;
    static constexpr gui::UINT ANIMATION_PERIOD_MS = 50;
    static constexpr gui::UINT BLINK_PERIOD_MS = 250;

    // A visible child of the parent over the rectangle; the blink timer starts.
    ZdmWindow(gui::Window* parent, const gui::Rect& rect);
    ~ZdmWindow() override;
    std::wstring ClassName() const override { return L"ZdmWindow"; }

    // Loads the model file (a file that cannot be read gives the empty model); the selection
    // starts at the first direction; a model with a camera sets the view from it.
    void SetModel(const std::wstring& path);
    // The model itself (tests and the app's own loading).
    void SetModelData(const Model& model);
    const Model& GetModel() const { return model; }
    void FitToWindow();
    void Rotate(double dA, double dE);
    void Pan(double dx, double dy);
    // Clamped to 0..1; the largest swing is a fifth of it times the model radius.
    void SetVibrationScale(double x);
    double GetVibrationScale() const { return vibrationScale; }
    void SetShapes(const ZdmProject::ShapeTable& table);
    void StartAnimation();
    void StopAnimation();
    void StopTimer();
    bool IsAnimating() const { return animTimer != 0; }
    double GetAnimationPeriod() const;
    double GetAmplitudeScale() const;
    Point3 GetDisplacement(const Vertex& vertex) const;
    // One animation step as timer 1 runs it.
    void AnimationStep();

protected:
    const Model& Geometry() const override { return model; }
    double DrawingAmplitudeScale() override { return GetAmplitudeScale(); }
    Point3 DisplacementOf(const Vertex& vertex) override { return GetDisplacement(vertex); }
    bool IsPlayingNow() const override { return IsAnimating(); }
    void OnTimer(gui::UINT id) override;
    void OnSize(int cx, int cy) override;

private:
    // The geometric mean of the positive frequencies of the directions' components; 0 for none.
    double MeanFrequency() const;

    Model model;
    // The directions of each vertex id, in list order (built with the model).
    std::map<std::string, std::vector<std::size_t>> dirsByVertex;
    ZdmProject::ShapeTable shapes;
    gui::UINT animTimer = 0;
    gui::UINT blinkTimer = 0;
    double vibrationScale = 0.5;
};

}  // namespace zdm
