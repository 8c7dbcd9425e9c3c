#pragma once

#include "expr/Operation.hpp"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The fastest form of an expression: simplified, each distinct subexpression computed once into
// its own workspace slot, variables written straight into their slots by the caller. It writes
// into its own workspace, so one object serves one thread at a time.
namespace Lepton {

class ParsedExpression;

class WorkspaceProgram {
public:
    explicit WorkspaceProgram(const ParsedExpression& expression);
    // The copy has the same steps and a fresh, zeroed workspace: write the variables again.
    WorkspaceProgram(const WorkspaceProgram& other);
    WorkspaceProgram& operator=(const WorkspaceProgram& other);
    WorkspaceProgram(WorkspaceProgram&&) noexcept = default;
    WorkspaceProgram& operator=(WorkspaceProgram&&) noexcept = default;
    ~WorkspaceProgram() = default;

    const std::set<std::string>& GetVariables() const { return m_variableNames; }
    // The variable's slot; it stays valid as long as this object lives.
    double& getVariableReference(const std::string& name);
    double Evaluate();

private:
    struct Step {
        // One index: the arguments lie side by side from there. Several: copied via m_argBuffer.
        std::vector<int> arguments;
        int target = 0;
        std::unique_ptr<Operation> operation;
    };

    int Compile(const ExprNode& node, std::vector<std::pair<const ExprNode*, int>>& visited);

    std::vector<Step> m_steps;
    std::map<std::string, int> m_variableIndices;
    std::set<std::string> m_variableNames;
    std::vector<double> m_workspace;
    std::vector<double> m_argBuffer;
    VariableMap m_emptyVariables;
};

}  // namespace Lepton
