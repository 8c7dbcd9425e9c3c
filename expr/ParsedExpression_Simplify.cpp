/*
 * Rewrites an expression tree into a smaller or cheaper one of the same meaning. SimplifyTree
 * first folds constant subtrees, then runs SimplifyPass until a pass leaves the tree unchanged. A
 * pass simplifies the children of a node and hands them to the rule function for its id, which
 * returns either a replacement or the same operation over the new children. Rules may leave work
 * for the next pass: 2-(-y) becomes 2+y, then an AddConstant of 2 over y. Source trees are left
 * unmodified.
 */
#include "expr/ParsedExpression.hpp"

#include <cmath>
#include <limits>

namespace Lepton {

using Op = Operation;

namespace {

// NaN compares false with every number, so the rules can test for 0 or 1 without first asking
// whether the child is a constant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fuse for the pass loop; every rule shrinks or settles the tree, so real trees need a few.
constexpr int kMaxSimplifyPasses = 1000;

Op::Id IdOf(const ExprNode& node)
{
    return node.GetOperation()->GetId();
}

bool Is(const ExprNode& node, Op::Id id)
{
    return IdOf(node) == id;
}

// The value of a Constant node, NaN for any other node (so "c == 0" fails for non-constants).
double ValueOf(const ExprNode& node)
{
    // A Constant that itself holds NaN gives the same answer as a non-constant, so a rule that
    // must tell them apart checks the id.
    const auto* constant = dynamic_cast<const Op::Constant*>(node.GetOperation());
    return constant ? constant->GetValue() : kNaN;
}

// The value carried by a Constant, AddConstant, MultiplyConstant or PowerConstant operation.
bool CarriedValue(const Operation& op, double& value)
{
    if (const auto* c = dynamic_cast<const Op::Constant*>(&op)) {
        value = c->GetValue();
    } else if (const auto* a = dynamic_cast<const Op::AddConstant*>(&op)) {
        value = a->GetValue();
    } else if (const auto* m = dynamic_cast<const Op::MultiplyConstant*>(&op)) {
        value = m->GetValue();
    } else if (const auto* p = dynamic_cast<const Op::PowerConstant*>(&op)) {
        value = p->GetValue();
    } else {
        return false;
    }
    return true;
}

// Precondition: the node's id is MULTIPLY_CONSTANT. The static_cast makes no check of its own.
double MultiplierOf(const ExprNode& node)
{
    return static_cast<const Op::MultiplyConstant*>(node.GetOperation())->GetValue();
}

// The node must have a child. The reference points into the node and lives no longer than it does.
const ExprNode& Only(const ExprNode& node)
{
    return node.GetChildren()[0];
}

// Clones the operation, because the old node keeps owning its own.
ExprNode Rebuilt(const ExprNode& node, std::vector<ExprNode> children)
{
    return ExprNode(node.GetOperation()->Clone(), std::move(children));
}

// The same tree, NaN constants included. The tree comparison treats two NaN values as different,
// so a tree holding a NaN constant would never compare equal to its unchanged copy and the pass
// loop would not end.
bool Unchanged(const ExprNode& a, const ExprNode& b)
{
    const Operation& opA = *a.GetOperation();
    const Operation& opB = *b.GetOperation();
    // Operations that differ still pass if they have the same id and both carry NaN. A Constant of
    // 2 against a Constant of NaN fails, as does x against y, which carry no value.
    if (opA != opB) {
        double va = 0;
        double vb = 0;
        if (opA.GetId() != opB.GetId() || !CarriedValue(opA, va) || !CarriedValue(opB, vb) || !std::isnan(va) ||
            !std::isnan(vb)) {
            return false;
        }
    }
    const auto& ca = a.GetChildren();
    const auto& cb = b.GetChildren();
    if (ca.size() != cb.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (!Unchanged(ca[i], cb[i])) {
            return false;
        }
    }
    return true;
}

ExprNode SimplifyAdd(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double c0 = ValueOf(c[0]);
    const double c1 = ValueOf(c[1]);
    if (c0 == 0) {
        return c[1];
    }
    if (c1 == 0) {
        return c[0];
    }
    // Neither child has a usable value, so the only change left is to absorb a minus sign: x+(-y)
    // becomes x-y, and (-x)+y becomes y-x.
    if (std::isnan(c0) && std::isnan(c1)) {
        if (Is(c[1], Op::NEGATE)) {
            return MakeNode<Op::Subtract>(c[0], Only(c[1]));
        }
        if (Is(c[0], Op::NEGATE)) {
            return MakeNode<Op::Subtract>(c[1], Only(c[0]));
        }
        return Rebuilt(node, std::move(c));
    }
    if (std::isnan(c0)) {
        return MakeValueNode<Op::AddConstant>(c1, c[0]);
    }
    return MakeValueNode<Op::AddConstant>(c0, c[1]);
}

ExprNode SimplifySubtract(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double c0 = ValueOf(c[0]);
    const double c1 = ValueOf(c[1]);
    // Compares the structure of the two trees, not their values, so it catches x-x but not x-(x+0)
    // until the inner sum has been reduced; children are reduced first.
    if (c[0] == c[1]) {
        return MakeValueNode<Op::Constant>(0.0);
    }
    if (c0 == 0) {
        return MakeNode<Op::Negate>(c[1]);
    }
    if (c1 == 0) {
        return c[0];
    }
    // Covers a variable right side, such as 2-y, which has no constant form and stays a Subtract.
    if (std::isnan(c1)) {
        if (Is(c[1], Op::NEGATE)) {
            return MakeNode<Op::Add>(c[0], Only(c[1]));
        }
        return Rebuilt(node, std::move(c));
    }
    // Subtracting a constant is adding its opposite: x-3 becomes an AddConstant of -3 over x.
    return MakeValueNode<Op::AddConstant>(-c1, c[0]);
}

// Multiply when neither child is a Constant node.
ExprNode SimplifyProduct(const ExprNode& node, std::vector<ExprNode>& c)
{
    const bool neg0 = Is(c[0], Op::NEGATE);
    const bool neg1 = Is(c[1], Op::NEGATE);
    // The cases with two signs come before those with one; otherwise (-x)*(-y) would need further
    // passes to lose its nested Negate nodes.
    if (neg0 && neg1) {
        return MakeNode<Op::Multiply>(Only(c[0]), Only(c[1]));
    }
    // The sign moves into the existing factor: (-x)*(3*y) becomes x*(-3*y), with no Negate left.
    if (neg0 && Is(c[1], Op::MULTIPLY_CONSTANT)) {
        return MakeNode<Op::Multiply>(Only(c[0]), MakeValueNode<Op::MultiplyConstant>(-MultiplierOf(c[1]), Only(c[1])));
    }
    if (Is(c[0], Op::MULTIPLY_CONSTANT) && neg1) {
        return MakeNode<Op::Multiply>(MakeValueNode<Op::MultiplyConstant>(-MultiplierOf(c[0]), Only(c[0])), Only(c[1]));
    }
    // A single minus sign is moved outward, where the rule of the parent can absorb it.
    if (neg0) {
        return MakeNode<Op::Negate>(MakeNode<Op::Multiply>(Only(c[0]), c[1]));
    }
    if (neg1) {
        return MakeNode<Op::Negate>(MakeNode<Op::Multiply>(c[0], Only(c[1])));
    }
    if (Is(c[1], Op::RECIPROCAL)) {
        return MakeNode<Op::Divide>(c[0], Only(c[1]));
    }
    if (Is(c[0], Op::RECIPROCAL)) {
        return MakeNode<Op::Divide>(c[1], Only(c[0]));
    }
    if (c[0] == c[1]) {
        return MakeNode<Op::Square>(c[0]);
    }
    // Completes a product built up from the left: x*x*x arrives here as Square(x) times x and
    // becomes Cube(x) in the same pass.
    if (Is(c[0], Op::SQUARE) && Only(c[0]) == c[1]) {
        return MakeNode<Op::Cube>(c[1]);
    }
    if (Is(c[1], Op::SQUARE) && Only(c[1]) == c[0]) {
        return MakeNode<Op::Cube>(c[0]);
    }
    return Rebuilt(node, std::move(c));
}

ExprNode SimplifyMultiply(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double c0 = ValueOf(c[0]);
    const double c1 = ValueOf(c[1]);
    if (c0 == 0 || c1 == 0) {
        return MakeValueNode<Op::Constant>(0.0);
    }
    if (c0 == 1) {
        return c[1];
    }
    if (c1 == 1) {
        return c[0];
    }
    // Asks for the id instead of testing the value for NaN, so a constant that is NaN is still
    // treated as a constant.
    const bool const0 = Is(c[0], Op::CONSTANT);
    const bool const1 = Is(c[1], Op::CONSTANT);
    if (!const0 && !const1) {
        return SimplifyProduct(node, c);
    }
    // One factor is a constant: fold it into a MultiplyConstant.
    const ExprNode& constant = const0 ? c[0] : c[1];
    // If both children are constants, the second one becomes the operand, and
    // SimplifyMultiplyConstant merges the two in the next pass.
    const ExprNode& other = const0 ? c[1] : c[0];
    const double value = ValueOf(constant);
    if (Is(other, Op::MULTIPLY_CONSTANT)) {
        return MakeValueNode<Op::MultiplyConstant>(value * MultiplierOf(other), Only(other));
    }
    return MakeValueNode<Op::MultiplyConstant>(value, other);
}

ExprNode SimplifyDivide(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double c0 = ValueOf(c[0]);
    const double c1 = ValueOf(c[1]);
    if (c[0] == c[1]) {
        return MakeValueNode<Op::Constant>(1.0);
    }
    if (c0 == 0) {
        return MakeValueNode<Op::Constant>(0.0);
    }
    if (c0 == 1) {
        return MakeNode<Op::Reciprocal>(c[1]);
    }
    if (c1 == 1) {
        return c[0];
    }
    // Division by a constant turns into a multiplication: (6*x)/2 becomes 3*x, and x/4 becomes
    // 0.25*x.
    if (Is(c[1], Op::CONSTANT)) {
        if (Is(c[0], Op::MULTIPLY_CONSTANT)) {
            return MakeValueNode<Op::MultiplyConstant>(MultiplierOf(c[0]) / c1, Only(c[0]));
        }
        return MakeValueNode<Op::MultiplyConstant>(1.0 / c1, c[0]);
    }
    const bool neg0 = Is(c[0], Op::NEGATE);
    const bool neg1 = Is(c[1], Op::NEGATE);
    if (neg0 && neg1) {
        return MakeNode<Op::Divide>(Only(c[0]), Only(c[1]));
    }
    // Keeps the sign in the factor: (3*x)/(-y) becomes (-3*x)/y. It must precede the neg1 case,
    // which would wrap the quotient in a Negate.
    if (Is(c[0], Op::MULTIPLY_CONSTANT) && neg1) {
        return MakeNode<Op::Divide>(MakeValueNode<Op::MultiplyConstant>(-MultiplierOf(c[0]), Only(c[0])), Only(c[1]));
    }
    if (neg0) {
        return MakeNode<Op::Negate>(MakeNode<Op::Divide>(Only(c[0]), c[1]));
    }
    if (neg1) {
        return MakeNode<Op::Negate>(MakeNode<Op::Divide>(c[0], Only(c[1])));
    }
    if (Is(c[1], Op::RECIPROCAL)) {
        return MakeNode<Op::Multiply>(c[0], Only(c[1]));
    }
    return Rebuilt(node, std::move(c));
}

// Power and PriorPower.
ExprNode SimplifyPower(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double c0 = ValueOf(c[0]);
    const double c1 = ValueOf(c[1]);
    if (c0 == 0) {
        return MakeValueNode<Op::Constant>(0.0);
    }
    if (c0 == 1 || c1 == 0) {
        return MakeValueNode<Op::Constant>(1.0);
    }
    if (c1 == 1) {
        return c[0];
    }
    // Common exponents get an operation of their own, for example x^0.5 becomes Sqrt(x). The rest,
    // such as 4 or 2.5, end in a PowerConstant below.
    if (c1 == -1) {
        return MakeNode<Op::Reciprocal>(c[0]);
    }
    if (c1 == 2) {
        return MakeNode<Op::Square>(c[0]);
    }
    if (c1 == 3) {
        return MakeNode<Op::Cube>(c[0]);
    }
    if (c1 == 0.5) {
        return MakeNode<Op::Sqrt>(c[0]);
    }
    // The exponent is not a known number, so the node keeps both children.
    if (std::isnan(c1)) {
        return Rebuilt(node, std::move(c));
    }
    return MakeValueNode<Op::PowerConstant>(c1, c[0]);
}

ExprNode SimplifyRoot(const ExprNode& node, std::vector<ExprNode>& c)
{
    // The second child is the radicand. Roots of 0 and 1 are replaced by the same number, whatever
    // the degree is.
    const double radicand = ValueOf(c[1]);
    if (radicand == 0 || radicand == 1) {
        return MakeValueNode<Op::Constant>(radicand);
    }
    return Rebuilt(node, std::move(c));
}

ExprNode SimplifyNegate(const ExprNode& node, std::vector<ExprNode>& c)
{
    if (Is(c[0], Op::MULTIPLY_CONSTANT)) {
        return MakeValueNode<Op::MultiplyConstant>(-MultiplierOf(c[0]), Only(c[0]));
    }
    // Folding ran before the passes, so a constant turns up here when a rule has just produced it
    // below, as in -(x-x).
    if (Is(c[0], Op::CONSTANT)) {
        return MakeValueNode<Op::Constant>(-ValueOf(c[0]));
    }
    if (Is(c[0], Op::NEGATE)) {
        return Only(c[0]);
    }
    return Rebuilt(node, std::move(c));
}

ExprNode SimplifyMultiplyConstant(const ExprNode& node, std::vector<ExprNode>& c)
{
    const double m = MultiplierOf(node);
    // Nested factors collapse into one: 2*(3*x) becomes 6*x, while 2*(-x) becomes -2*x through the
    // Negate case below.
    if (Is(c[0], Op::MULTIPLY_CONSTANT)) {
        return MakeValueNode<Op::MultiplyConstant>(m * MultiplierOf(c[0]), Only(c[0]));
    }
    if (Is(c[0], Op::CONSTANT)) {
        return MakeValueNode<Op::Constant>(ValueOf(c[0]) * m);
    }
    if (Is(c[0], Op::NEGATE)) {
        return MakeValueNode<Op::MultiplyConstant>(-m, Only(c[0]));
    }
    return Rebuilt(node, std::move(c));
}

}  // namespace

// Folds from the leaves up, so (1+2)*3 first becomes 3*3 and then 9. In 2*3+x only the product
// folds, because x is not a constant.
ExprNode FoldConstants(const ExprNode& node)
{
    std::vector<ExprNode> children;
    children.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        children.push_back(FoldConstants(child));
    }
    ExprNode result = Rebuilt(node, std::move(children));
    // A variable has no children, so it would pass the loop below as if all of them were constant
    // and then be evaluated without a value.
    if (Is(result, Op::VARIABLE)) {
        return result;
    }
    for (const ExprNode& child : result.GetChildren()) {
        if (!Is(child, Op::CONSTANT)) {
            return result;
        }
    }
    // The children are constants by now, so an empty variable map is enough.
    return MakeValueNode<Op::Constant>(EvaluateNode(result, VariableMap{}));
}

ExprNode SimplifyPass(const ExprNode& node)
{
    // The simplified children replace those of the node, so the rules must read c and take only
    // the operation from node. The vector is passed without const to let Rebuilt take it over.
    std::vector<ExprNode> c;
    c.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        c.push_back(SimplifyPass(child));
    }
    switch (IdOf(node)) {
    case Op::ADD:
        return SimplifyAdd(node, c);
    case Op::SUBTRACT:
        return SimplifySubtract(node, c);
    case Op::MULTIPLY:
        return SimplifyMultiply(node, c);
    case Op::DIVIDE:
        return SimplifyDivide(node, c);
    case Op::POWER:
    case Op::PRIOR_POWER:
        return SimplifyPower(node, c);
    case Op::ROOT:
        return SimplifyRoot(node, c);
    case Op::NEGATE:
        return SimplifyNegate(node, c);
    case Op::MULTIPLY_CONSTANT:
        return SimplifyMultiplyConstant(node, c);
    // Operations without a rule still receive their simplified children.
    default:
        return Rebuilt(node, std::move(c));
    }
}

ExprNode SimplifyTree(const ExprNode& node)
{
    ExprNode current = FoldConstants(node);
    ExprNode next = SimplifyPass(current);
    // Counting starts at 1 because one pass has already run. The plain comparison comes first, and
    // Unchanged is consulted just when it reports a difference, which may be due to NaN constants
    // alone.
    for (int pass = 1; pass < kMaxSimplifyPasses && next != current && !Unchanged(next, current); ++pass) {
        current = std::move(next);
        next = SimplifyPass(current);
    }
    return next;
}

ExprNode SubstituteVariables(const ExprNode& node, const VariableMap& variables)
{
    const Operation* op = node.GetOperation();
    // A variable missing from the map falls through and is copied, so a partial map gives a
    // formula in the remaining variables.
    if (op->GetId() == Op::VARIABLE) {
        const auto it = variables.find(op->GetName());
        if (it != variables.end()) {
            return MakeValueNode<Op::Constant>(it->second);
        }
    }
    std::vector<ExprNode> children;
    children.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        children.push_back(SubstituteVariables(child, variables));
    }
    return Rebuilt(node, std::move(children));
}

}  // namespace Lepton
