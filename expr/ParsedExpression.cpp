/*
 * Carries out the operations of a parsed formula as recursive walks over its tree. Evaluation,
 * simplification, differentiation and renaming fetch the root through GetRoot, which refuses an
 * empty expression, and pass it to a function on bare nodes. Those functions use each node's
 * operation without a null test, relying on the constructor having refused inner empty nodes.
 * Walks that yield a tree build a new one and leave the source unchanged.
 */
#include "expr/ParsedExpression.hpp"

#include "expr/Exception.hpp"

#include <array>
#include <ostream>

namespace Lepton {

namespace {

[[noreturn]] void ThrowEmpty()
{
    throw Exception("Illegal call to an initialized ParsedExpression");
}

// Depth-first search that stops at the first node without an operation.
bool HasEmptyNode(const ExprNode& node)
{
    if (!node.GetOperation()) {
        return true;
    }
    for (const ExprNode& child : node.GetChildren()) {
        if (HasEmptyNode(child)) {
            return true;
        }
    }
    return false;
}

// Works from the leaves up, since an operation needs the derivatives of its children for the chain
// rule.
ExprNode DifferentiateNode(const ExprNode& node, const std::string& variable)
{
    std::vector<ExprNode> childDerivs;
    childDerivs.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        childDerivs.push_back(DifferentiateNode(child, variable));
    }
    return node.GetOperation()->Differentiate(node.GetChildren(), childDerivs, variable);
}

ExprNode RenameVariables(const ExprNode& node, const std::map<std::string, std::string>& replacements)
{
    const Operation* op = node.GetOperation();
    if (op->GetId() == Operation::VARIABLE) {
        const auto it = replacements.find(op->GetName());
        if (it != replacements.end()) {
            // The new name is not looked up again, so the map {x to y, y to x} swaps the two
            // variables.
            return ExprNode(std::make_unique<Operation::Variable>(it->second));
        }
    }
    std::vector<ExprNode> children;
    children.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        children.push_back(RenameVariables(child, replacements));
    }
    return ExprNode(op->Clone(), std::move(children));
}

}  // namespace

double EvaluateNode(const ExprNode& node, const VariableMap& variables)
{
    const auto& children = node.GetChildren();
    // Most operations take one or two arguments: keep them on the stack.
    std::array<double, 4> small{};
    std::vector<double> large;
    // Points at real storage even for a node without children, which gives Evaluate the readable
    // slot it asks for.
    double* args = small.data();
    // Five or more arguments go to the heap; four still fit in the array.
    if (children.size() > small.size()) {
        large.assign(children.size(), 0.0);
        args = large.data();
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        args[i] = EvaluateNode(children[i], variables);
    }
    return node.GetOperation()->Evaluate(args, variables);
}

ParsedExpression::ParsedExpression(ExprNode rootNode) : m_rootNode(std::move(rootNode))
{
    // An empty root by itself is accepted here and reported by GetRoot on use; the constructor
    // throws just for a gap deeper in the tree.
    if (m_rootNode.GetOperation() && HasEmptyNode(m_rootNode)) {
        ThrowEmpty();
    }
}

const ExprNode& ParsedExpression::GetRoot() const
{
    if (!m_rootNode.GetOperation()) {
        ThrowEmpty();
    }
    return m_rootNode;
}

double ParsedExpression::Evaluate() const
{
    // With no values supplied, this suits formulas without variables.
    return Evaluate(VariableMap{});
}

double ParsedExpression::Evaluate(const VariableMap& variables) const
{
    return EvaluateNode(GetRoot(), variables);
}

ParsedExpression ParsedExpression::Simplify() const
{
    return ParsedExpression(SimplifyTree(GetRoot()));
}

ParsedExpression ParsedExpression::Simplify(const VariableMap& variables) const
{
    // Values go in before simplification, so that subtrees which become constant can be folded.
    return ParsedExpression(SimplifyTree(SubstituteVariables(GetRoot(), variables)));
}

ParsedExpression ParsedExpression::Differentiate(const std::string& variable) const
{
    return ParsedExpression(DifferentiateNode(GetRoot(), variable));
}

ParsedExpression ParsedExpression::ReplaceVariableNames(const std::map<std::string, std::string>& replacements) const
{
    return ParsedExpression(RenameVariables(GetRoot(), replacements));
}

StackProgram ParsedExpression::CreateStackProgram() const
{
    return StackProgram(*this);
}

WorkspaceProgram ParsedExpression::CreateWorkspaceProgram() const
{
    return WorkspaceProgram(*this);
}

std::ostream& operator<<(std::ostream& out, const ParsedExpression& expression)
{
    return out << expression.GetRoot();
}

}  // namespace Lepton
