#pragma once

#include "expr/Operation.hpp"

#include <iosfwd>
#include <memory>
#include <vector>

// One node of an expression tree: an owned operation and its children, held by value. Copying a
// node copies the whole subtree; trees never share nodes or operations.
namespace Lepton {

class ExprNode {
public:
    ExprNode() = default;
    // The node takes the operation; a wrong number of children throws "wrong number of arguments".
    explicit ExprNode(std::unique_ptr<Operation> operation);
    ExprNode(std::unique_ptr<Operation> operation, ExprNode child);
    ExprNode(std::unique_ptr<Operation> operation, ExprNode child1, ExprNode child2);
    ExprNode(std::unique_ptr<Operation> operation, std::vector<ExprNode> children);
    ExprNode(const ExprNode& other);
    ExprNode(ExprNode&& other) noexcept = default;
    ExprNode& operator=(const ExprNode& other);
    ExprNode& operator=(ExprNode&& other) noexcept = default;
    ~ExprNode() = default;

    // Deletes the operation and the children: the node becomes empty.
    void Release()
    {
        m_operation.reset();
        m_children.clear();
    }

    const Operation* GetOperation() const { return m_operation.get(); }
    const std::vector<ExprNode>& GetChildren() const { return m_children; }

    // Equal trees: equal operations and equal children; commutative operations also match with
    // their two children swapped.
    bool operator!=(const ExprNode& other) const;
    bool operator==(const ExprNode& other) const { return !(*this != other); }

private:
    void CheckArgumentCount() const;

    std::unique_ptr<Operation> m_operation;
    std::vector<ExprNode> m_children;
};

// A node of a new stateless operation over the children (copied or moved in).
template <class Op, class... Children>
ExprNode MakeNode(Children&&... children)
{
    std::vector<ExprNode> list;
    list.reserve(sizeof...(Children));
    (list.emplace_back(std::forward<Children>(children)), ...);
    return ExprNode(std::make_unique<Op>(), std::move(list));
}

// A node of a new operation that carries a value (Constant, AddConstant, MultiplyConstant,
// PowerConstant) over the children.
template <class Op, class... Children>
ExprNode MakeValueNode(double value, Children&&... children)
{
    std::vector<ExprNode> list;
    list.reserve(sizeof...(Children));
    (list.emplace_back(std::forward<Children>(children)), ...);
    return ExprNode(std::make_unique<Op>(value), std::move(list));
}

// The text form: "(x)+(2)" for infix operators, "(x)^2" for a constant power, "max(a, b)" otherwise.
std::ostream& operator<<(std::ostream& out, const ExprNode& node);

}  // namespace Lepton
