/*
 * Gives the operations of an expression tree their numeric value and their symbolic derivative.
 * Evaluate receives the already computed child values as an array, and the variable map matters
 * only to Variable. Differentiate receives the child nodes and their finished derivatives, and
 * builds a new tree by the chain rule without computing numbers beyond a constant's own value.
 * Operations that carry a value, name or function also define operator!=, which compares that
 * state after a type check. Out-of-domain arguments are not trapped: they come out as NaN or
 * infinity, while an unknown variable or an operation without a derivative throws.
 */
#include "expr/Operation.hpp"

#include "expr/Exception.hpp"
#include "expr/ExprNode.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Lepton {

using Op = Operation;

namespace {

// Degrees and grads to radians, and back.
constexpr double kDegToRad = 0.017453292519943295;   // pi/180
constexpr double kGradToRad = 0.015707963267948967;  // pi/200
constexpr double kRadToDeg = 57.29577951308232;      // 180/pi
constexpr double kRadToGrad = 63.66197723675813;     // 200/pi
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;  // d/dx erf(x) = 2/sqrt(pi) * exp(-x^2)

// The zero rule of the angle-unit functions: |v| < 1e-12 becomes exactly 0, so that sin_o(180)
// shows 0 and not 1.2e-16. NaN stays NaN.
inline double Z(double v)
{
    // Genuine small results go to zero as well: sin_r(1e-13) is 0.
    return std::fabs(v) < 1e-12 ? 0.0 : v;
}

// An odd whole number (of either sign): its root of a negative number is real.
inline bool IsOddInteger(double a)
{
    // fmod keeps the sign of its first argument, so -3 gives -1 and needs fabs. 2.5 gives 0.5, and
    // an infinity gives NaN, so neither counts as odd.
    return std::fabs(std::fmod(a, 2.0)) == 1.0;
}

}  // namespace

std::string ConstantText(double value)
{
    char buffer[32];
    // Six significant digits in the shorter of fixed and exponent form, whatever the locale:
    // 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06. to_chars writes no terminating
    // zero, hence the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// An operation that inherits this can still be evaluated; only an attempt to differentiate it
// fails.
ExprNode OperationWithoutDerivative::Differentiate(const std::vector<ExprNode>&, const std::vector<ExprNode>&,
                                                   const std::string&) const
{
    throw Exception("differentiate not implemented");
}

// ---- operations with state ----

double Op::Constant::Evaluate(const double*, const VariableMap&) const
{
    return m_value;
}

ExprNode Op::Constant::Differentiate(const std::vector<ExprNode>&, const std::vector<ExprNode>&,
                                     const std::string&) const
{
    return MakeValueNode<Constant>(0.0);
}

// Another operation type makes the cast null and so counts as different. NaN never equals itself,
// so two NaN constants differ, while 0.0 and -0.0 are the same.
bool Op::Constant::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const Constant*>(&other);
    return !o || !(o->m_value == m_value);
}

// The name is looked up at each evaluation, and a missing one throws instead of counting as 0.
double Op::Variable::Evaluate(const double*, const VariableMap& variables) const
{
    const auto it = variables.find(m_name);
    if (it == variables.end()) {
        throw Exception("No value specified for variable " + m_name);
    }
    return it->second;
}

// Here the name of the variable of differentiation takes effect: by x, the leaf x gives 1 and any
// other variable gives 0, and the chain rule carries these upwards.
ExprNode Op::Variable::Differentiate(const std::vector<ExprNode>&, const std::vector<ExprNode>&,
                                     const std::string& variable) const
{
    return MakeValueNode<Constant>(variable == m_name ? 1.0 : 0.0);
}

bool Op::Variable::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const Variable*>(&other);
    return !o || o->m_name != m_name;
}

Op::Custom::Custom(std::string name, std::unique_ptr<ExternalFunction> function)
    : m_name(std::move(name)), m_function(std::move(function))
{
    // This test must precede the call to GetArgumentCount below, which goes through the pointer.
    if (!m_function) {
        throw Exception("Custom function " + m_name + " has no function object");
    }
    // One derivative order per argument, all 0 at first. A negative count is raised to 0, since
    // the cast to an unsigned size would make it enormous.
    m_derivOrders.assign(static_cast<std::size_t>(std::max(0, m_function->GetArgumentCount())), 0);
}

// Makes the partial derivative of base by one more argument: orders {1, 0} with index 1 become {1,
// 1}, so repeated differentiation accumulates. The function object is cloned because each Custom
// owns its own, and at() throws for an index outside the arguments.
Op::Custom::Custom(const Custom& base, int derivIndex)
    : m_name(base.m_name), m_function(base.m_function->Clone()), m_isDerivative(true),
      m_derivOrders(base.m_derivOrders)
{
    m_derivOrders.at(static_cast<std::size_t>(derivIndex))++;
}

// The owning pointer cannot be copied, so a copy clones the function and keeps the derivative
// orders.
Op::Custom::Custom(const Custom& other)
    : m_name(other.m_name), m_function(other.m_function->Clone()), m_isDerivative(other.m_isDerivative),
      m_derivOrders(other.m_derivOrders)
{
}

// The undifferentiated function and its partial derivatives share this class; the flag chooses the
// call, and the orders tell the function which derivative is wanted.
double Op::Custom::Evaluate(const double* args, const VariableMap&) const
{
    return m_isDerivative ? m_function->DerivativeValue(args, m_derivOrders) : m_function->Evaluate(args);
}

ExprNode Op::Custom::Differentiate(const std::vector<ExprNode>& children,
                                   const std::vector<ExprNode>& childDerivs, const std::string&) const
{
    // A function without arguments is constant; returning here also keeps childDerivs[0] below
    // from reading an empty vector.
    if (m_derivOrders.empty()) {
        return MakeValueNode<Constant>(0.0);
    }
    // Chain rule over the arguments: for f(u, v) the result is f_u(u, v) * du + f_v(u, v) * dv,
    // each partial applied to the unchanged children. The first term is built alone so that the
    // sum needs no starting zero.
    ExprNode result = MakeNode<Multiply>(ExprNode(std::make_unique<Custom>(*this, 0), children), childDerivs[0]);
    for (std::size_t i = 1; i < m_derivOrders.size(); ++i) {
        result = MakeNode<Add>(std::move(result),
                               MakeNode<Multiply>(ExprNode(std::make_unique<Custom>(*this, static_cast<int>(i)),
                                                           children),
                                                  childDerivs[i]));
    }
    return result;
}

// The function objects are not compared: equality rests on the name, the derivative flag and the
// orders, so f by x and f by y differ.
bool Op::Custom::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const Custom*>(&other);
    return !o || o->m_name != m_name || o->m_isDerivative != m_isDerivative || o->m_derivOrders != m_derivOrders;
}

double Op::AddConstant::Evaluate(const double* args, const VariableMap&) const
{
    return m_value + args[0];
}

ExprNode Op::AddConstant::Differentiate(const std::vector<ExprNode>&, const std::vector<ExprNode>& childDerivs,
                                        const std::string&) const
{
    // The added constant drops out: d(c + A) = dA.
    return childDerivs[0];
}

bool Op::AddConstant::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const AddConstant*>(&other);
    return !o || !(o->m_value == m_value);
}

double Op::MultiplyConstant::Evaluate(const double* args, const VariableMap&) const
{
    return m_value * args[0];
}

ExprNode Op::MultiplyConstant::Differentiate(const std::vector<ExprNode>&,
                                             const std::vector<ExprNode>& childDerivs, const std::string&) const
{
    // The factor stays outside, so d(c * A) is c * dA and no product rule is needed.
    return MakeValueNode<MultiplyConstant>(m_value, childDerivs[0]);
}

bool Op::MultiplyConstant::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const MultiplyConstant*>(&other);
    return !o || !(o->m_value == m_value);
}

Op::PowerConstant::PowerConstant(double value) : m_value(value)
{
    // NaN fails both range comparisons, infinities fail one.
    if (value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX)) {
        // Truncating and comparing finds whole exponents: 3.0 gives 3 and matches, 2.5 gives 2 and
        // does not. The range test has to come first, since casting a double that does not fit an
        // int is undefined.
        m_intValue = static_cast<int>(value);
        m_isIntPower = (m_intValue == value);
    }
}

double Op::PowerConstant::Evaluate(const double* args, const VariableMap&) const
{
    if (!m_isIntPower) {
        return std::pow(args[0], m_value);
    }
    // A negative exponent inverts the base first and then raises it to the magnitude: 2^-3 is
    // computed as 0.5^3 = 0.125. A zero base becomes infinite here.
    double base = m_intValue < 0 ? 1.0 / args[0] : args[0];
    // The magnitude as unsigned, so that INT_MIN does not overflow.
    std::uint32_t count = m_intValue < 0 ? 0u - static_cast<std::uint32_t>(m_intValue)
                                         : static_cast<std::uint32_t>(m_intValue);
    double result = 1.0;
    // Raising by repeated squaring takes one pass per bit of the exponent. For 5, binary 101, the
    // result takes base, skips base^2 and takes base^4, giving base^5. Exponent 0 skips the loop
    // and gives 1 for any base. The squaring in the last pass is not used, so its overflow does no
    // harm: 1e200^1 stays 1e200.
    while (count != 0) {
        if (count & 1u) {
            result *= base;
        }
        count >>= 1;
        base *= base;
    }
    return result;
}

ExprNode Op::PowerConstant::Differentiate(const std::vector<ExprNode>& children,
                                          const std::vector<ExprNode>& childDerivs, const std::string&) const
{
    // d(A^c) = c * A^(c-1) * dA; c = 3 gives 3 * A^2 * dA. For c = 1 the power has exponent 0 and
    // evaluates to 1, even at A = 0.
    return MakeNode<Multiply>(
        MakeValueNode<MultiplyConstant>(m_value, MakeValueNode<PowerConstant>(m_value - 1, children[0])),
        childDerivs[0]);
}

bool Op::PowerConstant::operator!=(const Operation& other) const
{
    const auto* o = dynamic_cast<const PowerConstant*>(&other);
    return !o || !(o->m_value == m_value);
}

// ---- arithmetic ----

double Op::Add::Evaluate(const double* a, const VariableMap&) const { return a[0] + a[1]; }
double Op::Subtract::Evaluate(const double* a, const VariableMap&) const { return a[0] - a[1]; }
double Op::Multiply::Evaluate(const double* a, const VariableMap&) const { return a[0] * a[1]; }
// A zero divisor raises no error: 1/0 is infinite and 0/0 is NaN.
double Op::Divide::Evaluate(const double* a, const VariableMap&) const { return a[0] / a[1]; }
double Op::Power::Evaluate(const double* a, const VariableMap&) const { return std::pow(a[0], a[1]); }
double Op::PriorPower::Evaluate(const double* a, const VariableMap&) const { return std::pow(a[0], a[1]); }
double Op::Negate::Evaluate(const double* a, const VariableMap&) const { return -a[0]; }

// a@b is the a-th root of b. An odd whole root of a negative number is real and negative
// (3@-8 = -2); pow alone would give NaN there. Even and fractional roots of negatives stay NaN.
double Op::Root::Evaluate(const double* a, const VariableMap&) const
{
    if (a[1] < 0 && IsOddInteger(a[0])) {
        // A negative odd degree works the same way: -3@-8 is -(8^(-1/3)) = -0.5.
        return -std::pow(-a[1], 1.0 / a[0]);
    }
    // Degree 0 makes the exponent infinite, so 0@4 is infinite and 0@1 is 1.
    return std::pow(a[1], 1.0 / a[0]);
}

// ---- common functions ----

double Op::Sqrt::Evaluate(const double* a, const VariableMap&) const { return std::sqrt(a[0]); }
double Op::Exp::Evaluate(const double* a, const VariableMap&) const { return std::exp(a[0]); }
double Op::Log::Evaluate(const double* a, const VariableMap&) const { return std::log(a[0]); }
double Op::Sin::Evaluate(const double* a, const VariableMap&) const { return std::sin(a[0]); }
double Op::Cos::Evaluate(const double* a, const VariableMap&) const { return std::cos(a[0]); }
double Op::Sec::Evaluate(const double* a, const VariableMap&) const { return 1.0 / std::cos(a[0]); }
double Op::Csc::Evaluate(const double* a, const VariableMap&) const { return 1.0 / std::sin(a[0]); }
double Op::Tan::Evaluate(const double* a, const VariableMap&) const { return std::tan(a[0]); }
double Op::Cot::Evaluate(const double* a, const VariableMap&) const { return 1.0 / std::tan(a[0]); }
double Op::Asin::Evaluate(const double* a, const VariableMap&) const { return std::asin(a[0]); }
double Op::Acos::Evaluate(const double* a, const VariableMap&) const { return std::acos(a[0]); }
double Op::Atan::Evaluate(const double* a, const VariableMap&) const { return std::atan(a[0]); }
double Op::Sinh::Evaluate(const double* a, const VariableMap&) const { return std::sinh(a[0]); }
double Op::Cosh::Evaluate(const double* a, const VariableMap&) const { return std::cosh(a[0]); }
double Op::Tanh::Evaluate(const double* a, const VariableMap&) const { return std::tanh(a[0]); }
double Op::Erf::Evaluate(const double* a, const VariableMap&) const { return std::erf(a[0]); }
double Op::Erfc::Evaluate(const double* a, const VariableMap&) const { return std::erfc(a[0]); }
// Zero belongs to the upper side, step(0) = 1, and NaN gives 0. The derivatives of Min, Max and
// Abs rely on this at their switching point.
double Op::Step::Evaluate(const double* a, const VariableMap&) const { return a[0] >= 0 ? 1.0 : 0.0; }
// The comparison is exact: only 0 itself gives 1, and there is no tolerance as in the zero rule.
double Op::Delta::Evaluate(const double* a, const VariableMap&) const { return a[0] == 0 ? 1.0 : 0.0; }
double Op::Square::Evaluate(const double* a, const VariableMap&) const { return a[0] * a[0]; }
double Op::Cube::Evaluate(const double* a, const VariableMap&) const { return a[0] * (a[0] * a[0]); }
double Op::Reciprocal::Evaluate(const double* a, const VariableMap&) const { return 1.0 / a[0]; }
// A comparison with NaN is false, so Min and Max then return the first argument: min(NaN, 1) is
// NaN but min(1, NaN) is 1.
double Op::Min::Evaluate(const double* a, const VariableMap&) const { return a[0] > a[1] ? a[1] : a[0]; }
double Op::Max::Evaluate(const double* a, const VariableMap&) const { return a[1] > a[0] ? a[1] : a[0]; }
double Op::Abs::Evaluate(const double* a, const VariableMap&) const { return std::fabs(a[0]); }
double Op::Log10::Evaluate(const double* a, const VariableMap&) const { return std::log10(a[0]); }
double Op::Ln::Evaluate(const double* a, const VariableMap&) const { return std::log(a[0]); }
// The real cube root: cbrt(-8) = -2 (pow(x, 1/3) would give NaN for every negative x).
double Op::Cbrt::Evaluate(const double* a, const VariableMap&) const { return std::cbrt(a[0]); }

// ---- angle units with the zero rule ----

double Op::Sin_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::sin(a[0])); }
double Op::Cos_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::cos(a[0])); }
double Op::Tan_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::tan(a[0])); }
// The zero rule acts on the quotient: at pi/2 the tangent is huge but finite, and its tiny
// reciprocal becomes exactly 0. At 0 the quotient is infinite and passes through unchanged.
double Op::Cot_r::Evaluate(const double* a, const VariableMap&) const { return Z(1.0 / std::tan(a[0])); }
double Op::ASin_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::asin(a[0])); }
double Op::ACos_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::acos(a[0])); }
double Op::ATan_r::Evaluate(const double* a, const VariableMap&) const { return Z(std::atan(a[0])); }
// Subtracting from pi/2 puts the result between 0 and pi: acot_r(-1) is 3*pi/4, not the -pi/4 that
// atan(1/x) would give.
double Op::ACot_r::Evaluate(const double* a, const VariableMap&) const { return Z(kHalfPi - std::atan(a[0])); }

double Op::Sin_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::sin(a[0] * kDegToRad)); }
double Op::Cos_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::cos(a[0] * kDegToRad)); }
// 90 degrees has no exact value in radians, so tan_o(90) is a huge finite number and not infinity.
double Op::Tan_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::tan(a[0] * kDegToRad)); }
double Op::Cot_o::Evaluate(const double* a, const VariableMap&) const
{
    return Z(1.0 / std::tan(a[0] * kDegToRad));
}
// In the inverse functions the zero rule acts on the angle in radians, before scaling, so its
// 1e-12 bound is not in degrees. asin_o(1) is pi/2 scaled to 90.
double Op::ASin_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::asin(a[0])) * kRadToDeg; }
double Op::ACos_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::acos(a[0])) * kRadToDeg; }
double Op::ATan_o::Evaluate(const double* a, const VariableMap&) const { return Z(std::atan(a[0])) * kRadToDeg; }
double Op::ACot_o::Evaluate(const double* a, const VariableMap&) const
{
    // The subtraction is done in degrees: acot_o(1) = 90 - 45 = 45 and acot_o(-1) = 90 + 45 = 135.
    // The zero rule acts on the arc tangent, not on the difference.
    return 90.0 - Z(std::atan(a[0])) * kRadToDeg;
}

// A half turn is 200 grads, so sin_g(100) is 1 and the zero rule makes sin_g(200) exactly 0.
double Op::Sin_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::sin(a[0] * kGradToRad)); }
double Op::Cos_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::cos(a[0] * kGradToRad)); }
double Op::Tan_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::tan(a[0] * kGradToRad)); }
// Here the zero rule acts on the tangent before the reciprocal: cot_g(0) and cot_g(200) are +inf.
double Op::Cot_g::Evaluate(const double* a, const VariableMap&) const
{
    return 1.0 / Z(std::tan(a[0] * kGradToRad));
}
double Op::ASin_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::asin(a[0])) * kRadToGrad; }
double Op::ACos_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::acos(a[0])) * kRadToGrad; }
double Op::ATan_g::Evaluate(const double* a, const VariableMap&) const { return Z(std::atan(a[0])) * kRadToGrad; }
double Op::ACot_g::Evaluate(const double* a, const VariableMap&) const
{
    // A right angle is 100 grads: acot_g(1) = 100 - 50 = 50, and acot_g(-1) = 150.
    return 100.0 - Z(std::atan(a[0])) * kRadToGrad;
}

// ---- derivatives (A, B the children, dA, dB their derivatives) ----

#define LEPTON_DERIVATIVE(Class)                                                                      \
    ExprNode Op::Class::Differentiate(const std::vector<ExprNode>& children,                       \
                                      const std::vector<ExprNode>& childDerivs, const std::string&) const

namespace {

ExprNode ConstantNode(double value)
{
    return MakeValueNode<Op::Constant>(value);
}

}  // namespace

LEPTON_DERIVATIVE(Add)
{
    return MakeNode<Add>(childDerivs[0], childDerivs[1]);
}

LEPTON_DERIVATIVE(Subtract)
{
    return MakeNode<Subtract>(childDerivs[0], childDerivs[1]);
}

LEPTON_DERIVATIVE(Multiply)
{
    // Product rule, A*dB + B*dA. Both terms are built even when one derivative is the constant 0.
    return MakeNode<Add>(MakeNode<Multiply>(children[0], childDerivs[1]),
                         MakeNode<Multiply>(children[1], childDerivs[0]));
}

LEPTON_DERIVATIVE(Divide)
{
    // Quotient rule, (B*dA - A*dB) / B^2. The order in the subtraction matters: for 1/x it gives
    // (x*0 - 1*1) / x^2 = -1/x^2.
    return MakeNode<Divide>(MakeNode<Subtract>(MakeNode<Multiply>(children[1], childDerivs[0]),
                                               MakeNode<Multiply>(children[0], childDerivs[1])),
                            MakeNode<Square>(children[1]));
}

// d(a^b) = b*a^(b-1)*da + log(a)*a^b*db. With a constant exponent (db the constant 0) the second
// term is left out: log(a) is NaN for a negative base, and NaN*0 would spoil the derivative of
// x^3 at every x < 0.
LEPTON_DERIVATIVE(Power)
{
    const ExprNode& a = children[0];
    const ExprNode& b = children[1];
    ExprNode baseTerm =
        MakeNode<Multiply>(MakeNode<Multiply>(b, MakeNode<Power>(a, MakeValueNode<AddConstant>(-1.0, b))),
                           childDerivs[0]);
    // The test looks at the top operation of the exponent's derivative. A derivative that is zero
    // in value but built from another operation takes the full form below.
    const auto* exponentDeriv = dynamic_cast<const Constant*>(childDerivs[1].GetOperation());
    if (exponentDeriv && exponentDeriv->GetValue() == 0) {
        return baseTerm;
    }
    return MakeNode<Add>(
        std::move(baseTerm),
        MakeNode<Multiply>(MakeNode<Multiply>(MakeNode<Log>(a), MakeNode<Power>(a, b)), childDerivs[1]));
}

LEPTON_DERIVATIVE(Negate)
{
    return MakeNode<Negate>(childDerivs[0]);
}

LEPTON_DERIVATIVE(Sqrt)
{
    // 0.5 * (1/sqrt(A)) * dA: at A = 4 the factor is 0.25, and at A = 0 it is infinite.
    return MakeNode<Multiply>(MakeValueNode<MultiplyConstant>(0.5, MakeNode<Reciprocal>(MakeNode<Sqrt>(children[0]))),
                              childDerivs[0]);
}

LEPTON_DERIVATIVE(Exp)
{
    return MakeNode<Multiply>(MakeNode<Exp>(children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Log)
{
    return MakeNode<Multiply>(MakeNode<Reciprocal>(children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Sin)
{
    // The trigonometric derivatives carry no unit factor, because these functions take radians.
    return MakeNode<Multiply>(MakeNode<Cos>(children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Cos)
{
    return MakeNode<Multiply>(MakeNode<Negate>(MakeNode<Sin>(children[0])), childDerivs[0]);
}

LEPTON_DERIVATIVE(Sec)
{
    // d sec(A) = sec(A) * tan(A) * dA; Csc below has the same form with csc, cot and a minus sign.
    return MakeNode<Multiply>(MakeNode<Multiply>(MakeNode<Sec>(children[0]), MakeNode<Tan>(children[0])),
                              childDerivs[0]);
}

LEPTON_DERIVATIVE(Csc)
{
    return MakeNode<Multiply>(
        MakeNode<Negate>(MakeNode<Multiply>(MakeNode<Csc>(children[0]), MakeNode<Cot>(children[0]))),
        childDerivs[0]);
}

LEPTON_DERIVATIVE(Tan)
{
    // Uses sec^2 rather than 1 + tan^2; Cot is the counterpart, with -csc^2.
    return MakeNode<Multiply>(MakeNode<Square>(MakeNode<Sec>(children[0])), childDerivs[0]);
}

LEPTON_DERIVATIVE(Cot)
{
    return MakeNode<Multiply>(MakeNode<Negate>(MakeNode<Square>(MakeNode<Csc>(children[0]))), childDerivs[0]);
}

LEPTON_DERIVATIVE(Asin)
{
    // 1/sqrt(1 - A^2): at A = 0.6 this is 1/0.8 = 1.25. It is infinite at A = 1 or -1 and NaN
    // beyond.
    return MakeNode<Multiply>(
        MakeNode<Reciprocal>(MakeNode<Sqrt>(MakeNode<Subtract>(ConstantNode(1.0), MakeNode<Square>(children[0])))),
        childDerivs[0]);
}

LEPTON_DERIVATIVE(Acos)
{
    // acos(A) is pi/2 - asin(A), so its derivative is that of Asin with the sign turned.
    return MakeNode<Multiply>(MakeNode<Negate>(MakeNode<Reciprocal>(MakeNode<Sqrt>(
                                  MakeNode<Subtract>(ConstantNode(1.0), MakeNode<Square>(children[0]))))),
                              childDerivs[0]);
}

LEPTON_DERIVATIVE(Atan)
{
    // 1/(1 + A^2), which has no pole for real A: at A = 2 it is 0.2.
    return MakeNode<Multiply>(
        MakeNode<Reciprocal>(MakeValueNode<AddConstant>(1.0, MakeNode<Square>(children[0]))), childDerivs[0]);
}

LEPTON_DERIVATIVE(Sinh)
{
    return MakeNode<Multiply>(MakeNode<Cosh>(children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Cosh)
{
    // Unlike Cos, there is no minus sign: the derivative of cosh is +sinh.
    return MakeNode<Multiply>(MakeNode<Sinh>(children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Tanh)
{
    // 1 - tanh^2 equals 1/cosh^2 but stays finite in its steps: for a large A, cosh would overflow
    // while tanh only approaches 1.
    return MakeNode<Multiply>(
        MakeNode<Subtract>(ConstantNode(1.0), MakeNode<Square>(MakeNode<Tanh>(children[0]))), childDerivs[0]);
}

LEPTON_DERIVATIVE(Erf)
{
    // The negation wraps the square, so the exponent is -(A^2) and not (-A)^2. At A = 0 the factor
    // is 2/sqrt(pi), about 1.128.
    return MakeNode<Multiply>(MakeNode<Multiply>(ConstantNode(kTwoOverSqrtPi),
                                                 MakeNode<Exp>(MakeNode<Negate>(MakeNode<Square>(children[0])))),
                              childDerivs[0]);
}

LEPTON_DERIVATIVE(Erfc)
{
    // erfc is 1 - erf, so only the sign of the constant changes.
    return MakeNode<Multiply>(MakeNode<Multiply>(ConstantNode(-kTwoOverSqrtPi),
                                                 MakeNode<Exp>(MakeNode<Negate>(MakeNode<Square>(children[0])))),
                              childDerivs[0]);
}

LEPTON_DERIVATIVE(Step)
{
    // Zero everywhere, the jump at 0 included. Differentiating Min, Max or Abs twice therefore
    // adds nothing for the switch between branches.
    return ConstantNode(0.0);
}

LEPTON_DERIVATIVE(Delta)
{
    // Delta differs from 0 at a single point only, and that point is ignored here as the jump is
    // in Step.
    return ConstantNode(0.0);
}

LEPTON_DERIVATIVE(Square)
{
    return MakeNode<Multiply>(MakeValueNode<MultiplyConstant>(2.0, children[0]), childDerivs[0]);
}

LEPTON_DERIVATIVE(Cube)
{
    return MakeNode<Multiply>(MakeValueNode<MultiplyConstant>(3.0, MakeNode<Square>(children[0])), childDerivs[0]);
}

LEPTON_DERIVATIVE(Reciprocal)
{
    // -(1/A^2) * dA; at A = 2 the factor is -0.25.
    return MakeNode<Multiply>(MakeNode<Negate>(MakeNode<Reciprocal>(MakeNode<Square>(children[0]))),
                              childDerivs[0]);
}

// Min and max switch between the two derivatives by S = step(A - B).
LEPTON_DERIVATIVE(Min)
{
    const ExprNode s = MakeNode<Step>(MakeNode<Subtract>(children[0], children[1]));
    // With A >= B, S is 1 and S - 1 is 0, which leaves dB; otherwise S is 0 and -dA * (-1) leaves
    // dA. For min(x, 5), x = 7 gives 0 and x = 3 gives 1. A tie takes dB.
    return MakeNode<Subtract>(MakeNode<Multiply>(childDerivs[1], s),
                              MakeNode<Multiply>(childDerivs[0], MakeValueNode<AddConstant>(-1.0, s)));
}

LEPTON_DERIVATIVE(Max)
{
    const ExprNode s = MakeNode<Step>(MakeNode<Subtract>(children[0], children[1]));
    // The roles are swapped against Min: S = 1 leaves dA and S = 0 leaves dB, so a tie takes dA.
    return MakeNode<Subtract>(MakeNode<Multiply>(childDerivs[0], s),
                              MakeNode<Multiply>(childDerivs[1], MakeValueNode<AddConstant>(-1.0, s)));
}

LEPTON_DERIVATIVE(Abs)
{
    // 2 * step(A) - 1 is the sign of A, +1 from 0 upwards and -1 below: |x| has derivative -1 at x
    // = -3 and, by the step rule, +1 at x = 0.
    return MakeNode<Multiply>(
        childDerivs[0],
        MakeValueNode<AddConstant>(-1.0, MakeValueNode<MultiplyConstant>(2.0, MakeNode<Step>(children[0]))));
}

#undef LEPTON_DERIVATIVE

}  // namespace Lepton
