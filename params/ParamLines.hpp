#pragma once

#include "params/Param.hpp"
#include "params/ParamFrequency.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Counts and switches of a measurement's settings: spectrum line counts, sample and trigger
// counts, the resolution of order measurements, cursor line counts, bands per interval and the
// zoom and full-spectrum switches. Constructors register the links: a sample count returns to
// its mode's default when the trigger switch changes; a resolution follows its order partner.
namespace k6120 {

// Which count lists a line or sample count uses and how long a measurement lasts.
struct LineCountContext {
    // 0: up to 25600 lines / 65536 samples; 1: up to 3276800 lines / 8388608 samples.
    std::int32_t listSet = 0;
    // The measurement time in seconds of the current settings (may be empty: no remark).
    std::function<double()> duration;
    // Samples: any count up to 32 times the largest listed one, typed by the user.
    bool extended = false;
};

// The smallest multiplier from 4 up to 1000 that makes `base` × multiplier a whole number above 3
// (within 1/1000); 4 when none does (a base of 0 included), so a resolution built from it is
// always valid and its list always ends.
std::uint32_t FindResolutionMultiplier(float base);

// "Lines": the line-count list of the context's set, largest first. `rangeParam` (may be empty)
// gives the line spacing of the remark.
class ParamDstLines : public ParamDstInt32Common {
public:
    ParamDstLines(int* dst, LineCountContext context, std::shared_ptr<ParamDstTemplate<float>> rangeParam = nullptr);
    int GetDefault() const override { return 1600; }
    // UnknownConstrain for a list set that does not exist.
    void Validate(const int& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

private:
    const std::vector<int>& List() const;

    LineCountContext m_context;
    std::shared_ptr<ParamDstTemplate<float>> m_rangeParam;
};

// "Lines" of the order spectrum: 25 … 25600, doubling.
class ParamDstLinesOrdSpec : public ParamDstInt32Common {
public:
    explicit ParamDstLinesOrdSpec(int* dst);
    int GetDefault() const override { return 400; }
    void Validate(const int& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetShortLabel() const override;
};

// "Samples", or "Number of Triggers" while `triggerSwitch` (may be empty) is on.
class ParamDstNumSamples : public ParamDstInt32Common {
public:
    ParamDstNumSamples(int* dst, LineCountContext context, std::shared_ptr<ParamDstTemplate<bool>> triggerSwitch = nullptr);
    int GetDefault() const override;
    void Validate(const int& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;
    bool IsTriggerMode() const;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    const std::vector<int>& List() const;

    LineCountContext m_context;
    std::shared_ptr<ParamDstTemplate<bool>> m_triggerSwitch;
    ParamLifetime m_lifetime;
};

// "Resolution": the measurement covers this many revolutions (4 … 100000). `findMultiplier`
// (empty: FindResolutionMultiplier) gives the first entry of the resolution list.
class ParamDstResolution : public ParamDstUInt32Common {
public:
    using Finder = std::function<std::uint32_t(float)>;

    // The quantity whose whole multiples the list is built from.
    virtual float GetBase() const = 0;
    // "speed" or "frequency": what the value text divides.
    virtual std::wstring GetBaseText() const = 0;

    unsigned int GetDefault() const override { return 4; }
    void Validate(const unsigned int& v) const override;
    std::wstring GetText(const unsigned int& v) const override;
    std::wstring GetRemark() const override;
    VariableList GetValidValues() const override;
    // The multiplier for the current base, valid whatever the finder answers.
    unsigned int GetBaseMultiplier() const;

protected:
    ParamDstResolution(unsigned int* dst, Finder findMultiplier);
    // The after-change listener of the partner: the resolution takes the new base's multiplier.
    void FollowBase();

    ParamLifetime m_lifetime;

private:
    Finder m_findMultiplier;
};

// Resolution of amp+phase and phase shift: base = the order; "speed" while the fixed frequency
// is 0, else "frequency".
class ParamDstResolutionAps : public ParamDstResolution {
public:
    ParamDstResolutionAps(unsigned int* dst, std::shared_ptr<ParamDstTemplate<float>> orderParam,
                          std::shared_ptr<ParamDstTemplate<double>> frequencyParam, Finder findMultiplier = nullptr);
    float GetBase() const override;
    std::wstring GetBaseText() const override;

private:
    std::shared_ptr<ParamDstTemplate<float>> m_orderParam;
    std::shared_ptr<ParamDstTemplate<double>> m_frequencyParam;
};

// Resolution of the orders kinds: base 0.5 with half orders, else 1; always "speed". The orders
// parameter's value has a `halfOrder` flag.
class ParamDstResolutionOrders : public ParamDstResolution {
public:
    // OrdersParamT is a ParamDstTemplate over the orders record.
    template <class OrdersParamT>
    ParamDstResolutionOrders(unsigned int* dst, std::shared_ptr<OrdersParamT> ordersParam,
                             Finder findMultiplier = nullptr)
        : ParamDstResolution(dst, std::move(findMultiplier)), m_ordersParam(ordersParam)
    {
        using Orders = typename OrdersParamT::ValueType;
        if (ordersParam == nullptr) {
            return;
        }
        ParamDstTemplate<Orders>* orders = ordersParam.get();
        m_halfOrder = [orders] { return static_cast<bool>(orders->Get().halfOrder); };
        orders->AddAfterChange([this, alive = m_lifetime.Watch()](const Orders&, const Orders&) {
            if (!alive.expired()) {
                FollowBase();
            }
            return true;
        });
    }
    float GetBase() const override { return m_halfOrder && m_halfOrder() ? 0.5f : 1.0f; }
    std::wstring GetBaseText() const override;

private:
    std::shared_ptr<Param> m_ordersParam;
    std::function<bool()> m_halfOrder;
};

// Cursor line counts of the graphs: 1 … 1000, typed only; fixed English storage keys.
class ParamDstCursorLines : public ParamDstUInt32Common {
public:
    unsigned int GetDefault() const override { return 8; }
    void Validate(const unsigned int& v) const override;
    VariableList GetValidValues() const override;

protected:
    ParamDstCursorLines(unsigned int* dst, const ParamText* name) : ParamDstUInt32Common(dst, name) {}
};

class ParamDstHarmonicLines : public ParamDstCursorLines {
public:
    explicit ParamDstHarmonicLines(unsigned int* dst);
    std::wstring GetStorageKey() const override { return L"harmonic lines"; }
};

class ParamDstSidebandLines : public ParamDstCursorLines {
public:
    explicit ParamDstSidebandLines(unsigned int* dst);
    std::wstring GetStorageKey() const override { return L"sideband lines"; }
};

class ParamDstPeriodicLines : public ParamDstCursorLines {
public:
    explicit ParamDstPeriodicLines(unsigned int* dst);
    std::wstring GetStorageKey() const override { return L"periodic lines"; }
};

// Bands per interval of a density measurement: 1 … 10000 (the device's range), typed only; named
// by the interval ratio the caller's int holds (2 octave, 10 decade), which must outlive it.
class ParamDstBandsPerInterval : public ParamDstUInt32Common {
public:
    ParamDstBandsPerInterval(unsigned int* dst, const int* intervalRatio);
    unsigned int GetDefault() const override { return 5; }
    void Validate(const unsigned int& v) const override;
    VariableList GetValidValues() const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    const int* m_intervalRatio;
};

// The spectrum switches: shown when `alwaysShown` or when on.
class ParamDstZoomSpectrum : public ParamDstBoolYesNo {
public:
    ParamDstZoomSpectrum(bool* dst, bool alwaysShown);
    bool GetDefault() const override { return false; }
    bool IsShown() const override { return m_alwaysShown || Get(); }

private:
    bool m_alwaysShown;
};

class ParamDstFullSpectrum : public ParamDstBoolYesNo {
public:
    ParamDstFullSpectrum(bool* dst, bool alwaysShown);
    bool GetDefault() const override { return false; }
    bool IsShown() const override { return m_alwaysShown || Get(); }

private:
    bool m_alwaysShown;
};

}  // namespace k6120
