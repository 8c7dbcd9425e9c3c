/*
 * Models every kind of tree node as a polymorphic object that can evaluate, copy, compare and
 * differentiate itself. An operation holds no link to its children: a walk over the tree handles
 * the children first and passes their values to Evaluate, or their trees and derivatives to
 * Differentiate. OperationBase supplies id, argument count and copying from its template
 * arguments, so a concrete class mainly adds its text and arithmetic. Operations without a
 * derivative take OperationWithoutDerivative as the base under that template. The simplifier
 * relies on the ids to pick its rules and to justify its downcasts, so an id must belong to
 * exactly one class.
 */
#pragma once

#include "expr/ExternalFunction.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The operations of an expression tree: one abstract class and one small class per operation,
// each knowing its id, text, argument count, value and derivative. A tree node owns its operation.
namespace Lepton {

// A declaration is enough here, because the header uses the type just in return types and in
// references to vectors of it.
class ExprNode;

// Variable name to value.
using VariableMap = std::map<std::string, double>;

// Interface through which the tree walks reach an operation without knowing its class. The methods
// are const, so an evaluation leaves the tree as it was.
class Operation {
public:
    // The numbering is fixed: the parser's operator table and the function table refer to it.
    enum Id {
        // Values count up from 0 in this order. Inserting or reordering a name shifts the ones
        // after it, so a new id belongs at the end.
        CONSTANT, VARIABLE, CUSTOM, ADD, SUBTRACT, MULTIPLY, DIVIDE, POWER, PRIOR_POWER, ROOT,
        NEGATE, SQRT, EXP, LOG, SIN, COS, SEC, CSC, TAN, COT, ASIN, ACOS, ATAN, SINH, COSH, TANH,
        ERF, ERFC, STEP, DELTA, SQUARE, CUBE, RECIPROCAL, ADD_CONSTANT, MULTIPLY_CONSTANT,
        POWER_CONSTANT, MIN, MAX, ABS,
        SIN_R, COS_R, TAN_R, COT_R, ASIN_R, ACOS_R, ATAN_R, ACOT_R,
        SIN_O, COS_O, TAN_O, COT_O, ASIN_O, ACOS_O, ATAN_O, ACOT_O,
        SIN_G, COS_G, TAN_G, COT_G, ASIN_G, ACOS_G, ATAN_G, ACOT_G,
        LOG10, LN, CBRT
    };

    // Operations are owned and deleted through pointers to this base, which needs a virtual
    // destructor.
    virtual ~Operation() = default;
    // For an operation that carries a value the text includes it, as in "2+" or "^4"; for a
    // variable it is the name used in map lookups.
    virtual std::string GetName() const = 0;
    virtual Id GetId() const = 0;
    // Says how many children a node of this operation has, and so how many values Evaluate reads.
    virtual int GetArgumentCount() const = 0;
    // Gives an independent copy that keeps any value or name. Code that rebuilds a node around new
    // children needs it, since an operation has one owner.
    virtual std::unique_ptr<Operation> Clone() const = 0;
    // `args` holds GetArgumentCount() values in child order (at least one readable slot).
    virtual double Evaluate(const double* args, const VariableMap& variables) const = 0;
    // The derivative tree of a node of this operation with the given children by `variable`.
    virtual ExprNode Differentiate(const std::vector<ExprNode>& children,
                                   const std::vector<ExprNode>& childDerivs,
                                   const std::string& variable) const = 0;
    // True for an operator written between or after its operands.
    virtual bool IsInfix() const { return false; }
    // In this header Add and Multiply are the ones that answer true; Min and Max keep the default.
    virtual bool IsCommutative() const { return false; }
    // Comparing ids is enough for an operation without state. A class that carries a value, a name
    // or a function overrides this, or else 2 and 3 would count as the same constant.
    virtual bool operator!=(const Operation& other) const { return other.GetId() != GetId(); }
    // Not virtual: it calls the virtual operator!=, so overriding that one operator keeps both in
    // step.
    bool operator==(const Operation& other) const { return !(*this != other); }

    // The nested classes are only declared here, because they derive from Operation and a base
    // class must be complete before anything can derive from it. Their definitions follow below.
    class Constant;
    class Variable;
    class Custom;
    class Add;
    class Subtract;
    class Multiply;
    class Divide;
    class Power;
    class PriorPower;
    class Root;
    class Negate;
    class Sqrt;
    class Exp;
    class Log;
    class Sin;
    class Cos;
    class Sec;
    class Csc;
    class Tan;
    class Cot;
    class Asin;
    class Acos;
    class Atan;
    class Sinh;
    class Cosh;
    class Tanh;
    class Erf;
    class Erfc;
    class Step;
    class Delta;
    class Square;
    class Cube;
    class Reciprocal;
    class AddConstant;
    class MultiplyConstant;
    class PowerConstant;
    class Min;
    class Max;
    class Abs;
    class Sin_r;
    class Cos_r;
    class Tan_r;
    class Cot_r;
    class ASin_r;
    class ACos_r;
    class ATan_r;
    class ACot_r;
    class Sin_o;
    class Cos_o;
    class Tan_o;
    class Cot_o;
    class ASin_o;
    class ACos_o;
    class ATan_o;
    class ACot_o;
    class Sin_g;
    class Cos_g;
    class Tan_g;
    class Cot_g;
    class ASin_g;
    class ACos_g;
    class ATan_g;
    class ACot_g;
    class Log10;
    class Ln;
    class Cbrt;
};

// Base of the operations that have no derivative: Differentiate throws.
class OperationWithoutDerivative : public Operation {
public:
    // Shared by the operations that take this class as their base. A derivative walk visits the
    // whole tree, so one such node makes it throw even where its subtree does not contain the
    // variable.
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
};

// Gives a concrete operation its id, argument count, copy and (for stateless classes) its text
// from `Derived::kName`.
template <class Derived, Operation::Id kId, int kArgs, class Base = Operation>
class OperationBase : public Base {
public:
    // Final, so that a concrete class cannot report an id or a count other than its template
    // arguments.
    Operation::Id GetId() const final { return kId; }
    int GetArgumentCount() const final { return kArgs; }
    // The cast is valid because Derived passes itself as the first template argument and inherits
    // from this instance. Copying through Derived's copy constructor brings along members such as
    // m_value, which this base does not know.
    std::unique_ptr<Operation> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string GetName() const override
    {
        // Derived is still incomplete when this base is instantiated, so the test for kName sits
        // inside a member body, where the complete class can be examined.
        if constexpr (requires { Derived::kName; }) {
            return Derived::kName;
        } else {
            return {};  // every class with state writes its own text
        }
    }
};

// The text of a constant's value as a default text stream writes it: up to 6 significant digits,
// fixed or exponential form, whichever is shorter (0.5, 1.12838, 1e-07).
std::string ConstantText(double value);

// ---- operations with state ----

class Operation::Constant final : public OperationBase<Constant, CONSTANT, 0> {
public:
    // Also the result of folding: a subtree such as 2*3 is evaluated once and replaced by a single
    // Constant of 6.
    explicit Constant(double value) : m_value(value) {}
    // The text is rounded to 6 digits, so it can differ from m_value and is unfit for comparing
    // two constants.
    std::string GetName() const override { return ConstantText(m_value); }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    // Needed because the inherited test looks at the id alone.
    bool operator!=(const Operation& other) const override;
    double GetValue() const { return m_value; }

private:
    double m_value;
};

// A leaf that stands for a named value. Replacing it by a Constant or by a Variable of another
// name is done by building a new node, as the name has no setter.
class Operation::Variable final : public OperationBase<Variable, VARIABLE, 0> {
public:
    // Takes the string by value and moves it, so a temporary is not copied.
    explicit Variable(std::string name) : m_name(std::move(name)) {}
    std::string GetName() const override { return m_name; }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    // Without this override x and y would compare equal, and the simplifier would turn x-y into 0.
    bool operator!=(const Operation& other) const override;

private:
    std::string m_name;
};

// Wraps an external function, or one of its partial derivatives when the derivative flag is set.
class Operation::Custom final : public Operation {
public:
    // Takes over ownership of the function object.
    Custom(std::string name, std::unique_ptr<ExternalFunction> function);
    // The derivative of `base` with respect to its argument `derivIndex`.
    Custom(const Custom& base, int derivIndex);
    // Written out because the unique_ptr member rules out a default copy, and Clone depends on
    // this constructor.
    Custom(const Custom& other);
    Custom& operator=(const Custom&) = delete;

    std::string GetName() const override { return m_name; }
    Id GetId() const override { return CUSTOM; }
    // The count is the length of m_derivOrders, so that vector must have one entry per argument
    // even when the object is no derivative.
    int GetArgumentCount() const override { return static_cast<int>(m_derivOrders.size()); }
    // Derives straight from Operation rather than from OperationBase, because the argument count
    // is known only at run time; hence it has its own Clone and id.
    std::unique_ptr<Operation> Clone() const override { return std::make_unique<Custom>(*this); }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    bool operator!=(const Operation& other) const override;
    bool IsDerivative() const { return m_isDerivative; }
    const std::vector<int>& GetDerivOrders() const { return m_derivOrders; }

private:
    std::string m_name;
    std::unique_ptr<ExternalFunction> m_function;
    // Tells a plain function from one of its partial derivatives, which share the id CUSTOM.
    bool m_isDerivative = false;
    // One entry per argument, in argument order.
    std::vector<int> m_derivOrders;
};

// A constant plus the single child. The simplifier makes it from 2+x and also from x-3, which
// becomes the value -3 with the text "-3+".
class Operation::AddConstant final : public OperationBase<AddConstant, ADD_CONSTANT, 1> {
public:
    explicit AddConstant(double value) : m_value(value) {}
    std::string GetName() const override { return ConstantText(m_value) + "+"; }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    bool operator!=(const Operation& other) const override;
    double GetValue() const { return m_value; }

private:
    double m_value;
};

// A constant times the single child. The simplifier collects factors in it: 2*(3*x) ends as one
// node with value 6 over x, and a minus sign goes into the value.
class Operation::MultiplyConstant final : public OperationBase<MultiplyConstant, MULTIPLY_CONSTANT, 1> {
public:
    explicit MultiplyConstant(double value) : m_value(value) {}
    std::string GetName() const override { return ConstantText(m_value) + "*"; }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    // Compares more than the id, so that 2*x and 3*x stay different.
    bool operator!=(const Operation& other) const override;
    double GetValue() const { return m_value; }

private:
    double m_value;
};

// x to a constant power; whole exponents in the 32-bit range use repeated squaring, decided once.
class Operation::PowerConstant final : public OperationBase<PowerConstant, POWER_CONSTANT, 1> {
public:
    // Fixes the exponent for the life of the object, which is why the choice of method can be made
    // here instead of in each evaluation.
    explicit PowerConstant(double value);
    std::string GetName() const override { return "^" + ConstantText(m_value); }
    double Evaluate(const double* args, const VariableMap& variables) const override;
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs,
                           const std::string& variable) const override;
    bool operator!=(const Operation& other) const override;
    // The text follows the operand, as in x^4, unlike that of AddConstant and MultiplyConstant,
    // which comes before it and leaves this false.
    bool IsInfix() const override { return true; }
    double GetValue() const { return m_value; }

private:
    double m_value;
    // Has a meaning only while m_isIntPower is true; 0 is both the initial value and a possible
    // exponent, so it cannot serve as a marker.
    int m_intValue = 0;
    bool m_isIntPower = false;
};

// ---- stateless operations with a derivative ----

// Declares the members every stateless class with a derivative defines in Operation.cpp.
#define LEPTON_DERIVABLE_MEMBERS                                                                              \
    double Evaluate(const double* args, const VariableMap& variables) const override;                        \
    ExprNode Differentiate(const std::vector<ExprNode>& children, const std::vector<ExprNode>& childDerivs, \
                           const std::string& variable) const override

// Operators written between their operands are spelled out instead of using the short macro below,
// because they must also override IsInfix.
class Operation::Add final : public OperationBase<Add, ADD, 2> {
public:
    // Read by OperationBase::GetName, which looks for exactly this member name.
    static constexpr const char* kName = "+";
    LEPTON_DERIVABLE_MEMBERS;
    bool IsInfix() const override { return true; }
    bool IsCommutative() const override { return true; }
};
// Order matters: the first child is the minuend. IsCommutative therefore stays false, as it does
// for Divide and Power.
class Operation::Subtract final : public OperationBase<Subtract, SUBTRACT, 2> {
public:
    static constexpr const char* kName = "-";
    LEPTON_DERIVABLE_MEMBERS;
    bool IsInfix() const override { return true; }
};
class Operation::Multiply final : public OperationBase<Multiply, MULTIPLY, 2> {
public:
    static constexpr const char* kName = "*";
    LEPTON_DERIVABLE_MEMBERS;
    bool IsInfix() const override { return true; }
    bool IsCommutative() const override { return true; }
};
class Operation::Divide final : public OperationBase<Divide, DIVIDE, 2> {
public:
    static constexpr const char* kName = "/";
    LEPTON_DERIVABLE_MEMBERS;
    bool IsInfix() const override { return true; }
};
// The exponent is a child and may be any expression. Once it is a constant, the simplifier
// replaces the node by Square, Cube, PowerConstant or another one-child form.
class Operation::Power final : public OperationBase<Power, POWER, 2> {
public:
    static constexpr const char* kName = "^";
    LEPTON_DERIVABLE_MEMBERS;
    bool IsInfix() const override { return true; }
};

// Generates a whole class for an operation written as a function or prefix. The last semicolon is
// left out, so each use supplies it.
#define LEPTON_DERIVABLE(Class, IdValue, Args, Text)            \
    class Operation::Class final : public OperationBase<Class, IdValue, Args> { \
    public:                                                     \
        static constexpr const char* kName = Text;              \
        LEPTON_DERIVABLE_MEMBERS;                               \
    }

// Shares the text "-" with Subtract; the id and the argument count of 1 tell them apart.
LEPTON_DERIVABLE(Negate, NEGATE, 1, "-");
LEPTON_DERIVABLE(Sqrt, SQRT, 1, "sqrt");
LEPTON_DERIVABLE(Exp, EXP, 1, "exp");
// Log and Ln are separate operations with their own ids, and of the two only Log has a derivative.
LEPTON_DERIVABLE(Log, LOG, 1, "log");
LEPTON_DERIVABLE(Sin, SIN, 1, "sin");
LEPTON_DERIVABLE(Cos, COS, 1, "cos");
LEPTON_DERIVABLE(Sec, SEC, 1, "sec");
LEPTON_DERIVABLE(Csc, CSC, 1, "csc");
LEPTON_DERIVABLE(Tan, TAN, 1, "tan");
LEPTON_DERIVABLE(Cot, COT, 1, "cot");
LEPTON_DERIVABLE(Asin, ASIN, 1, "asin");
LEPTON_DERIVABLE(Acos, ACOS, 1, "acos");
LEPTON_DERIVABLE(Atan, ATAN, 1, "atan");
LEPTON_DERIVABLE(Sinh, SINH, 1, "sinh");
LEPTON_DERIVABLE(Cosh, COSH, 1, "cosh");
LEPTON_DERIVABLE(Tanh, TANH, 1, "tanh");
LEPTON_DERIVABLE(Erf, ERF, 1, "erf");
LEPTON_DERIVABLE(Erfc, ERFC, 1, "erfc");
LEPTON_DERIVABLE(Step, STEP, 1, "step");
LEPTON_DERIVABLE(Delta, DELTA, 1, "delta");
// Square, Cube and Reciprocal are also products of the simplifier, which makes them from x*x, x^3
// and 1/x.
LEPTON_DERIVABLE(Square, SQUARE, 1, "square");
LEPTON_DERIVABLE(Cube, CUBE, 1, "cube");
LEPTON_DERIVABLE(Reciprocal, RECIPROCAL, 1, "recip");
// Min and Max take two arguments but are written as functions, so IsInfix remains false.
LEPTON_DERIVABLE(Min, MIN, 2, "min");
LEPTON_DERIVABLE(Max, MAX, 2, "max");
LEPTON_DERIVABLE(Abs, ABS, 1, "abs");

// ---- stateless operations without a derivative ----

#define LEPTON_UNDERIVABLE(Class, IdValue, Args, Text)                                                \
    class Operation::Class final : public OperationBase<Class, IdValue, Args, OperationWithoutDerivative> { \
    public:                                                                                           \
        static constexpr const char* kName = Text;                                                   \
        double Evaluate(const double* args, const VariableMap& variables) const override;           \
    }

// a>b: a power that binds tighter than "^".
class Operation::PriorPower final : public OperationBase<PriorPower, PRIOR_POWER, 2, OperationWithoutDerivative> {
public:
    // Only the text and the parsing strength set this apart for the simplifier: it applies the
    // rules of Power, so x>2 becomes a Square too.
    static constexpr const char* kName = ">";
    double Evaluate(const double* args, const VariableMap& variables) const override;
    bool IsInfix() const override { return true; }
};
// a@b: the a-th root of b.
class Operation::Root final : public OperationBase<Root, ROOT, 2, OperationWithoutDerivative> {
public:
    // The degree is the first child and the radicand the second, so 3@8 is 2.
    static constexpr const char* kName = "@";
    double Evaluate(const double* args, const VariableMap& variables) const override;
    bool IsInfix() const override { return true; }
};

// Angle-unit functions: _r radians, _o degrees, _g grads; results within 1e-12 of 0 become 0.
LEPTON_UNDERIVABLE(Sin_r, SIN_R, 1, "sin_r");
// The clearing of tiny results matters here: the cosine of the double nearest to pi/2 is about
// 6e-17 and comes out as 0.
LEPTON_UNDERIVABLE(Cos_r, COS_R, 1, "cos_r");
LEPTON_UNDERIVABLE(Tan_r, TAN_R, 1, "tan_r");
LEPTON_UNDERIVABLE(Cot_r, COT_R, 1, "cot_r");
LEPTON_UNDERIVABLE(ASin_r, ASIN_R, 1, "asin_r");
LEPTON_UNDERIVABLE(ACos_r, ACOS_R, 1, "acos_r");
LEPTON_UNDERIVABLE(ATan_r, ATAN_R, 1, "atan_r");
LEPTON_UNDERIVABLE(ACot_r, ACOT_R, 1, "acot_r");
// The unit is part of the operation, not a setting, so one formula can mix them: a right angle is
// 90 for the _o functions and 100 for the _g functions.
LEPTON_UNDERIVABLE(Sin_o, SIN_O, 1, "sin_o");
LEPTON_UNDERIVABLE(Cos_o, COS_O, 1, "cos_o");
LEPTON_UNDERIVABLE(Tan_o, TAN_O, 1, "tan_o");
LEPTON_UNDERIVABLE(Cot_o, COT_O, 1, "cot_o");
LEPTON_UNDERIVABLE(ASin_o, ASIN_O, 1, "asin_o");
LEPTON_UNDERIVABLE(ACos_o, ACOS_O, 1, "acos_o");
LEPTON_UNDERIVABLE(ATan_o, ATAN_O, 1, "atan_o");
LEPTON_UNDERIVABLE(ACot_o, ACOT_O, 1, "acot_o");
LEPTON_UNDERIVABLE(Sin_g, SIN_G, 1, "sin_g");
LEPTON_UNDERIVABLE(Cos_g, COS_G, 1, "cos_g");
LEPTON_UNDERIVABLE(Tan_g, TAN_G, 1, "tan_g");
LEPTON_UNDERIVABLE(Cot_g, COT_G, 1, "cot_g");
LEPTON_UNDERIVABLE(ASin_g, ASIN_G, 1, "asin_g");
LEPTON_UNDERIVABLE(ACos_g, ACOS_G, 1, "acos_g");
LEPTON_UNDERIVABLE(ATan_g, ATAN_G, 1, "atan_g");
LEPTON_UNDERIVABLE(ACot_g, ACOT_G, 1, "acot_g");
// Simplifying first can remove such a node before a derivative is taken: in x+log10(2) the
// logarithm folds to a constant, after which nothing is left that throws.
LEPTON_UNDERIVABLE(Log10, LOG10, 1, "log10");
LEPTON_UNDERIVABLE(Ln, LN, 1, "ln");
LEPTON_UNDERIVABLE(Cbrt, CBRT, 1, "cbrt");

#undef LEPTON_UNDERIVABLE
#undef LEPTON_DERIVABLE
#undef LEPTON_DERIVABLE_MEMBERS

}  // namespace Lepton
