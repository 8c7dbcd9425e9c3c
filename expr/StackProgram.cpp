#include "expr/StackProgram.hpp"

#include "expr/ParsedExpression.hpp"

#include <algorithm>
#include <array>

namespace Lepton {

namespace {

// Children last to first, then the node: the first argument is pushed last and so lies lowest.
void AppendPostOrder(const ExprNode& node, std::vector<std::unique_ptr<Operation>>& operations)
{
    const auto& children = node.GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        AppendPostOrder(*it, operations);
    }
    operations.push_back(node.GetOperation()->Clone());
}

}  // namespace

StackProgram::StackProgram(const ParsedExpression& expression)
{
    AppendPostOrder(expression.GetRoot(), m_operations);
    int depth = 0;
    for (const auto& op : m_operations) {
        const int args = op->GetArgumentCount();
        m_maxArgs = std::max(m_maxArgs, args);
        depth += 1 - args;
        m_stackSize = std::max(m_stackSize, depth);
    }
}

StackProgram::StackProgram(const StackProgram& other) : m_maxArgs(other.m_maxArgs), m_stackSize(other.m_stackSize)
{
    m_operations.reserve(other.m_operations.size());
    for (const auto& op : other.m_operations) {
        m_operations.push_back(op->Clone());
    }
}

StackProgram& StackProgram::operator=(const StackProgram& other)
{
    if (this != &other) {
        StackProgram copy(other);
        *this = std::move(copy);
    }
    return *this;
}

double StackProgram::Evaluate() const
{
    return Evaluate(VariableMap{});
}

double StackProgram::Evaluate(const VariableMap& variables) const
{
    // One stack per call keeps concurrent evaluations apart; small programs keep it on the stack.
    // The extra entry gives an operation without arguments a valid address at the top.
    std::array<double, 64> small{};
    std::vector<double> large;
    double* stack = small.data();
    const std::size_t size = static_cast<std::size_t>(m_stackSize) + 1;
    if (size > small.size()) {
        large.assign(size, 0.0);
        stack = large.data();
    }
    int position = m_stackSize;
    for (const auto& op : m_operations) {
        const double value = op->Evaluate(stack + position, variables);
        position += op->GetArgumentCount() - 1;
        stack[position] = value;
    }
    return stack[m_stackSize - 1];
}

}  // namespace Lepton
