#pragma once

#include "expr/Operation.hpp"

#include <memory>
#include <vector>

// A flat form of an expression for repeated evaluation: the operations in the order in which a
// value stack computes them. Evaluations are independent, so one program serves several threads.
namespace Lepton {

class ParsedExpression;

class StackProgram {
public:
    explicit StackProgram(const ParsedExpression& expression);
    StackProgram(const StackProgram& other);
    StackProgram& operator=(const StackProgram& other);
    StackProgram(StackProgram&&) noexcept = default;
    StackProgram& operator=(StackProgram&&) noexcept = default;
    ~StackProgram() = default;

    int GetNumOperations() const { return static_cast<int>(m_operations.size()); }
    const Operation& GetOperation(int index) const { return *m_operations.at(static_cast<std::size_t>(index)); }
    int GetStackSize() const { return m_stackSize; }
    int GetMaxArguments() const { return m_maxArgs; }

    double Evaluate() const;
    double Evaluate(const VariableMap& variables) const;

private:
    std::vector<std::unique_ptr<Operation>> m_operations;
    int m_maxArgs = 0;
    int m_stackSize = 0;
};

}  // namespace Lepton
