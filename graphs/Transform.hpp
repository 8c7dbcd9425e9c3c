#pragma once

// One step of the mapping from a measured value to what a graph shows (unit gain and offset,
// phase wrapping, squaring, decibels, pixels). Steps chain through an inner step applied first;
// the inner step is not owned: the axis owns every step of its chains in one list.
// DBL_MAX is "no value" and passes every step unchanged.
namespace k6120 {

class Transform {
public:
    explicit Transform(const Transform* inner = nullptr, double a = 0.0, double b = 0.0)
        : m_inner(inner), m_a(a), m_b(b)
    {
    }
    virtual ~Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    virtual bool IsInvertible() const = 0;
    // This step alone.
    virtual double Apply(double x) const = 0;
    virtual double Unapply(double y) const = 0;

    // The whole chain, innermost step first.
    double Forward(double x) const;
    // The whole chain undone, outermost step first.
    double Inverse(double y) const;
    // Forward rounded to a pixel, clamped to -10000..10000.
    int ForwardRounded(double x) const;

    const Transform* Inner() const { return m_inner; }
    double A() const { return m_a; }
    double B() const { return m_b; }

protected:
    const Transform* m_inner;
    double m_a;
    double m_b;
};

class TransformIdentity final : public Transform {
public:
    explicit TransformIdentity(const Transform* inner = nullptr) : Transform(inner) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override { return x; }
    double Unapply(double y) const override { return y; }
};

// a·x + b (normalisation factors).
class TransformLin1 final : public Transform {
public:
    TransformLin1(const Transform* inner, double a, double b) : Transform(inner, a, b) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

// (x + b)·a: the offset comes first, as for temperatures.
class TransformLin2 final : public Transform {
public:
    TransformLin2(const Transform* inner, double a, double b) : Transform(inner, a, b) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

// a·x + b: the final mapping of scale values onto pixels.
class TransformLin3 final : public Transform {
public:
    TransformLin3(const Transform* inner, double a, double b) : Transform(inner, a, b) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

// a·log10(x / b): decibels with a = 20 (amplitudes) or 10 (powers) over the reference b.
// Non-positive values have no decibels and give DBL_MAX.
class TransformLog1 final : public Transform {
public:
    TransformLog1(const Transform* inner, double a, double b) : Transform(inner, a, b) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

// Negative angles wrapped into 0..360 degrees; the wrap cannot be undone.
class TransformPhase final : public Transform {
public:
    explicit TransformPhase(const Transform* inner = nullptr) : Transform(inner) {}
    bool IsInvertible() const override { return false; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

// x²: power quantities.
class TransformSqr final : public Transform {
public:
    explicit TransformSqr(const Transform* inner = nullptr) : Transform(inner) {}
    bool IsInvertible() const override { return true; }
    double Apply(double x) const override;
    double Unapply(double y) const override;
};

}  // namespace k6120
