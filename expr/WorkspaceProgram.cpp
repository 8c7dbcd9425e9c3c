/*
 * Turns an expression into a flat list of steps over numbered workspace slots and runs them. The
 * constructor simplifies the tree, and Compile walks it depth first, giving a slot to each
 * distinct subtree and a step to those that are not variables. The caller writes variable values
 * through getVariableReference; Evaluate then runs the steps in order and leaves every result in
 * its slot.
 */
#include "expr/WorkspaceProgram.hpp"

#include "expr/Exception.hpp"
#include "expr/ParsedExpression.hpp"

namespace Lepton {

WorkspaceProgram::WorkspaceProgram(const ParsedExpression& expression)
{
    const ParsedExpression simplified = expression.Simplify();
    std::vector<std::pair<const ExprNode*, int>> visited;
    // The list holds pointers into the simplified tree, which must therefore outlive this call.
    Compile(simplified.GetRoot(), visited);
}

int WorkspaceProgram::Compile(const ExprNode& node, std::vector<std::pair<const ExprNode*, int>>& visited)
{
    // A subtree met before shares its slot, so it is computed once per evaluation.
    for (const auto& [seen, index] : visited) {
        if (*seen == node) {
            return index;
        }
    }
    std::vector<int> args;
    args.reserve(node.GetChildren().size());
    for (const ExprNode& child : node.GetChildren()) {
        args.push_back(Compile(child, visited));
    }
    // Taken after the children are compiled, so their slots are lower and their steps run earlier.
    // The root comes last, which is why Evaluate returns the last slot.
    const int target = static_cast<int>(m_workspace.size());
    const Operation& op = *node.GetOperation();
    if (op.GetId() == Operation::VARIABLE) {
        m_variableIndices[op.GetName()] = target;
        m_variableNames.insert(op.GetName());
    } else {
        // Arguments in slots 3 and 4 need only the index 3 and are read in place. A product x*x
        // has slots 0 and 0, which are not consecutive, so both are copied.
        bool adjacent = true;
        for (std::size_t i = 1; i < args.size(); ++i) {
            adjacent = adjacent && args[i] == args[i - 1] + 1;
        }
        Step step;
        if (args.empty()) {
            step.arguments = {0};  // a placeholder that is never read
        } else if (adjacent) {
            step.arguments = {args[0]};
        } else {
            step.arguments = args;
            // Sized here for the widest copied argument list, so Evaluate never has to allocate.
            if (args.size() > m_argBuffer.size()) {
                m_argBuffer.resize(args.size(), 0.0);
            }
        }
        step.target = target;
        step.operation = op.Clone();
        m_steps.push_back(std::move(step));
    }
    visited.emplace_back(&node, target);
    m_workspace.push_back(0.0);
    return target;
}

WorkspaceProgram::WorkspaceProgram(const WorkspaceProgram& other)
    : m_variableIndices(other.m_variableIndices), m_variableNames(other.m_variableNames),
      m_workspace(other.m_workspace.size(), 0.0), m_argBuffer(other.m_argBuffer.size(), 0.0)
{
    m_steps.reserve(other.m_steps.size());
    for (const Step& step : other.m_steps) {
        m_steps.push_back(Step{step.arguments, step.target, step.operation->Clone()});
    }
}

WorkspaceProgram& WorkspaceProgram::operator=(const WorkspaceProgram& other)
{
    if (this != &other) {
        WorkspaceProgram copy(other);
        *this = std::move(copy);
    }
    return *this;
}

double& WorkspaceProgram::getVariableReference(const std::string& name)
{
    const auto it = m_variableIndices.find(name);
    if (it == m_variableIndices.end()) {
        throw Exception("getVariableReference: Unknown variable '" + name + "'");
    }
    return m_workspace[static_cast<std::size_t>(it->second)];
}

double WorkspaceProgram::Evaluate()
{
    double* const workspace = m_workspace.data();
    for (const Step& step : m_steps) {
        const double* args;
        if (step.arguments.size() == 1) {
            args = workspace + step.arguments[0];
        } else {
            for (std::size_t i = 0; i < step.arguments.size(); ++i) {
                m_argBuffer[i] = workspace[step.arguments[i]];
            }
            args = m_argBuffer.data();
        }
        // Variables have slots of their own, so operations get an empty map.
        workspace[step.target] = step.operation->Evaluate(args, m_emptyVariables);
    }
    return m_workspace.back();
}

}  // namespace Lepton
