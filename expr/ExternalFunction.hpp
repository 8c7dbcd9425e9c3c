#pragma once

#include <memory>
#include <vector>

// A function supplied from outside the library; a `Custom` operation owns one and calls it.
namespace Lepton {

class ExternalFunction {
public:
    virtual ~ExternalFunction() = default;
    virtual int GetArgumentCount() const = 0;
    // `args` holds GetArgumentCount() values.
    virtual double Evaluate(const double* args) const = 0;
    // `derivOrders` counts, per argument, how often the function is differentiated by it.
    virtual double DerivativeValue(const double* args, const std::vector<int>& derivOrders) const = 0;
    virtual std::unique_ptr<ExternalFunction> Clone() const = 0;
};

}  // namespace Lepton
