/*
 * Maps measured values to graph values and back through a chain of steps. Inverse undoes this step
 * before the inner chain, the mirror image of Forward. The linear, logarithmic and square steps
 * test for DBL_MAX before calculating, since arithmetic could turn the marker into a number that
 * later steps no longer recognise.
 */
#include "graphs/Transform.hpp"

#include "utils/NumericHelpers.hpp"

#include <cfloat>
#include <cmath>

namespace k6120 {

double Transform::Forward(double x) const
{
    if (m_inner != nullptr) {
        x = m_inner->Forward(x);
    }
    return Apply(x);
}

double Transform::Inverse(double y) const
{
    y = Unapply(y);
    return m_inner != nullptr ? m_inner->Inverse(y) : y;
}

int Transform::ForwardRounded(double x) const
{
    return utils::RoundClamped(Forward(x));
}

double TransformLin1::Apply(double x) const
{
    return x == DBL_MAX ? x : m_a * x + m_b;
}

double TransformLin1::Unapply(double y) const
{
    return y == DBL_MAX ? y : (y - m_b) / m_a;
}

double TransformLin2::Apply(double x) const
{
    return x == DBL_MAX ? x : (x + m_b) * m_a;
}

double TransformLin2::Unapply(double y) const
{
    return y == DBL_MAX ? y : y / m_a - m_b;
}

double TransformLin3::Apply(double x) const
{
    return x == DBL_MAX ? x : m_a * x + m_b;
}

double TransformLin3::Unapply(double y) const
{
    return y == DBL_MAX ? y : (y - m_b) / m_a;
}

double TransformLog1::Apply(double x) const
{
    if (x == DBL_MAX || x <= 0.0) {
        return DBL_MAX;
    }
    // With a = 20 and b = 1, x = 10 gives 20, and Unapply turns 20 back into 10.
    return m_a * std::log10(x / m_b);
}

double TransformLog1::Unapply(double y) const
{
    return y == DBL_MAX ? y : m_b * std::pow(10.0, y / m_a);
}

double TransformPhase::Apply(double x) const
{
    // -90 becomes 270; DBL_MAX is not negative and so passes without a test of its own.
    return x < 0.0 ? x + 360.0 : x;
}

double TransformPhase::Unapply(double y) const
{
    return y;
}

double TransformSqr::Apply(double x) const
{
    return x == DBL_MAX ? x : x * x;
}

double TransformSqr::Unapply(double y) const
{
    return y == DBL_MAX ? y : std::sqrt(y);
}

}  // namespace k6120
