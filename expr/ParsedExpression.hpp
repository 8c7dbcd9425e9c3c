#pragma once

#include "expr/ExprNode.hpp"
#include "expr/StackProgram.hpp"
#include "expr/WorkspaceProgram.hpp"

#include <iosfwd>
#include <map>
#include <string>

// A parsed formula: owns the root of its tree and evaluates, simplifies, differentiates and
// compiles it. Every operation that gives an expression returns a new one.
namespace Lepton {

class ParsedExpression {
public:
    // An empty expression; every operation on it but copying throws.
    ParsedExpression() = default;
    // Holds a copy of the tree. A tree with an empty node below its root is refused.
    explicit ParsedExpression(ExprNode rootNode);

    const ExprNode& GetRoot() const;
    double Evaluate() const;
    double Evaluate(const VariableMap& variables) const;
    // Folds constants, then repeats simplification passes until one changes nothing.
    ParsedExpression Simplify() const;
    // The same after replacing the variables of the map by their values.
    ParsedExpression Simplify(const VariableMap& variables) const;
    // The derivative by `variable`, not simplified.
    ParsedExpression Differentiate(const std::string& variable) const;
    ParsedExpression ReplaceVariableNames(const std::map<std::string, std::string>& replacements) const;
    StackProgram CreateStackProgram() const;
    WorkspaceProgram CreateWorkspaceProgram() const;

private:
    ExprNode m_rootNode;
};

// The steps behind the operations above, on bare trees whose nodes all hold an operation.
double EvaluateNode(const ExprNode& node, const VariableMap& variables);
// Replaces every bottom-up subtree whose children are all constants by its value.
ExprNode FoldConstants(const ExprNode& node);
// One bottom-up pass of the simplification rules.
ExprNode SimplifyPass(const ExprNode& node);
// FoldConstants, then SimplifyPass until the tree stops changing.
ExprNode SimplifyTree(const ExprNode& node);
// Replaces the variables named in the map by constants of their values.
ExprNode SubstituteVariables(const ExprNode& node, const VariableMap& variables);

// Writes the text form of the root (see ExprNode); throws for an empty expression.
std::ostream& operator<<(std::ostream& out, const ParsedExpression& expression);

}  // namespace Lepton
