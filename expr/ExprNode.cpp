/*
 * Builds, copies, compares and prints expression trees. The constructors that take an operation
 * move it and the children in and then check the count, so a node with an operation has as many
 * children as the operation asks for. Copying, comparing and printing recurse through the
 * children, so their stack use grows with the depth of the tree.
 */
#include "expr/ExprNode.hpp"

#include "expr/Exception.hpp"

#include <ostream>

namespace Lepton {

ExprNode::ExprNode(std::unique_ptr<Operation> operation) : m_operation(std::move(operation))
{
    // The check runs after the members are filled; if it throws, the operation and children
    // already moved in are destroyed with them. A null operation passes and leaves an empty node.
    CheckArgumentCount();
}

ExprNode::ExprNode(std::unique_ptr<Operation> operation, ExprNode child) : m_operation(std::move(operation))
{
    m_children.push_back(std::move(child));
    CheckArgumentCount();
}

ExprNode::ExprNode(std::unique_ptr<Operation> operation, ExprNode child1, ExprNode child2)
    : m_operation(std::move(operation))
{
    m_children.reserve(2);
    m_children.push_back(std::move(child1));
    m_children.push_back(std::move(child2));
    CheckArgumentCount();
}

ExprNode::ExprNode(std::unique_ptr<Operation> operation, std::vector<ExprNode> children)
    : m_operation(std::move(operation)), m_children(std::move(children))
{
    CheckArgumentCount();
}

// Operations are polymorphic and need Clone; copying the vector calls this constructor for each
// child and so copies the subtree.
ExprNode::ExprNode(const ExprNode& other)
    : m_operation(other.m_operation ? other.m_operation->Clone() : nullptr), m_children(other.m_children)
{
}

ExprNode& ExprNode::operator=(const ExprNode& other)
{
    if (this != &other) {
        // The full copy comes first: `other` may be a descendant of this node and would vanish
        // once the children are replaced. A throwing copy also leaves this node unchanged.
        ExprNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void ExprNode::CheckArgumentCount() const
{
    if (m_operation && static_cast<int>(m_children.size()) != m_operation->GetArgumentCount()) {
        throw Exception("Parse error: wrong number of arguments to function: " + m_operation->GetName());
    }
}

bool ExprNode::operator!=(const ExprNode& other) const
{
    if (!m_operation || !other.m_operation) {
        return m_operation.get() != other.m_operation.get();  // equal only when both are empty
    }
    if (*other.m_operation != *m_operation) {
        return true;
    }
    if (m_children.size() != other.m_children.size()) {
        return true;  // cannot happen for equal operations; guards the pairwise walk below
    }
    // The swap is tried at each node by itself. With a commutative "+", (a+b)+c equals c+(b+a),
    // but not a+(b+c), as nothing is regrouped.
    if (m_operation->IsCommutative() && m_children.size() == 2) {
        if (m_children[0] == other.m_children[0] && m_children[1] == other.m_children[1]) {
            return false;
        }
        return !(m_children[0] == other.m_children[1] && m_children[1] == other.m_children[0]);
    }
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] != other.m_children[i]) {
            return true;
        }
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const ExprNode& node)
{
    const Operation* op = node.GetOperation();
    if (!op) {
        return out;
    }
    const auto& children = node.GetChildren();
    if (op->IsInfix() && children.size() == 2) {
        // Operands get parentheses whatever their precedence, so a+b*c prints as (a)+((b)*(c)).
        return out << '(' << children[0] << ')' << op->GetName() << '(' << children[1] << ')';
    }
    if (op->IsInfix() && children.size() == 1) {
        // The name brings the constant along: "^2" gives "(x)^2".
        return out << '(' << children[0] << ')' << op->GetName();
    }
    // A node without children, such as a variable, prints as its bare name.
    out << op->GetName();
    if (!children.empty()) {
        out << '(';
        for (std::size_t i = 0; i < children.size(); ++i) {
            out << (i == 0 ? "" : ", ") << children[i];
        }
        out << ')';
    }
    return out;
}

}  // namespace Lepton
