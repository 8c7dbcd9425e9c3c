#pragma once

#include "units/SignalCharacteristics.hpp"
#include "units/SignalPacket.hpp"
#include "units/SignalUnit.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A named set of numbered signals with one unit and one abscissa: the results of a data buffer
// and the views derived from them. A derived set takes its name, signals, unit or axis from
// another set through links until it gets values of its own; a set computed by a transform (its
// owner) asks the owner on Request. Every change travels down to the dependent sets and resets
// what they computed. No locking: the data buffer's lock covers every call.
namespace k6120 {

class SignalTransform;

// The abscissa: line i lies at x0 + i × dx. Sets compare axes by x0 and dx only.
struct SignalAxis {
    double x0 = 0.0;
    double dx = 1.0;
    std::wstring label;
    Unit unit;
    const void* reference = nullptr;
};

std::shared_ptr<const SignalAxis> MakeAxis(double x0, double dx, std::wstring label, const Unit& unit);
// x0 0, dx 1, no label, no unit.
const std::shared_ptr<const SignalAxis>& GetDefaultAxis();

class SignalSet {
public:
    // A root set: default unit and axis, no links, signal 0 made at once with the prototype.
    SignalSet(std::wstring name, std::shared_ptr<SignalCharacteristics> prototype, SignalTransform* owner = nullptr);
    // A derived set: all four links to the parent; a dependent of the parent (and of the second
    // parent, whose changes reach it too).
    SignalSet(SignalSet& parent, SignalTransform* owner);
    SignalSet(SignalSet& parent, SignalSet& secondParent, SignalTransform* owner);
    // Leaves the dependents of its parents and drops every link its dependents hold to it.
    ~SignalSet();
    SignalSet(const SignalSet&) = delete;
    SignalSet& operator=(const SignalSet&) = delete;

    // ---- queries (they follow the links) ----
    const std::wstring& GetName() const;
    const std::shared_ptr<const SignalUnit>& GetUnit() const;
    const std::shared_ptr<const SignalAxis>& GetAxis() const;
    // The samples of a signal; the empty array when there is no such signal.
    const std::vector<double>& GetSignal(int index) const;
    // Null when the signal has no sample.
    const double* GetSignalData(int index) const;
    // Makes the packet when it is missing.
    std::shared_ptr<SignalCharacteristics> GetCharacteristics(int index);
    // Own packets only; the empty packet when absent.
    const SignalPacket& GetPacket(int index) const;
    // Lets the owner set itself up and compute signal index.
    SignalSet& Request(int index);
    const std::vector<double>& RequestSignal(int index);
    // Only the owner's set-up.
    void Prepare();

    SignalTransform* GetOwner() const { return m_owner; }
    // True while the signals come from another set.
    bool HasDataLink() const { return m_dataLink != nullptr; }

    // ---- changes ----
    void SetName(std::wstring name);
    // Equal to the own unit (and no unit link): nothing happens. Null means the default unit.
    void SetUnit(std::shared_ptr<const SignalUnit> unit);
    // Same x0 and dx as the own axis (and no axis link): the new axis is kept but nothing is
    // recomputed. Null means the default axis.
    void SetAxis(std::shared_ptr<const SignalAxis> axis);
    // For a producer: resizes signal index to count samples and returns them for writing. The
    // owner counts the signal as computed, so it does not overwrite it.
    std::vector<double>& SetSignal(std::size_t count, int index);
    std::vector<double>& SetSignalZero(std::size_t count, int index);
    std::vector<double>& GetWritableSignal(int index);
    // For the owner while computing: the own samples, with no notification.
    std::vector<double>& GetOutputSignal(int index);
    // A missing packet gets the default characteristics (index 0, or no signal 0 yet), else a
    // new default object of signal 0's kind.
    SignalPacket& GetOrCreatePacket(int index);
    // Only while the signals come from a data link: the set gets its own signals with the
    // prototype's kind (null: the kind of the linked signal 0).
    void SetCharacteristics(std::shared_ptr<SignalCharacteristics> prototype);
    void LinkAll(SignalSet* set);
    void LinkData(SignalSet* set);
    void LinkUnit(SignalSet* set);
    void LinkAxis(SignalSet* set);
    void SetNameLink(SignalSet* set);

    // ---- invalidation: through the set, then its dependents, depth first ----
    // All sets of the owner are reset together, so a second output's dependents are reached
    // even though the owner's state was already cleared through the first.
    void InvalidateSetup();
    void InvalidateData();
    void InvalidateSignal(int index);
    void InvalidateUnit();

private:
    const SignalSet& NameSet() const;
    const SignalSet& DataSet() const;
    SignalSet& DataSet();
    const SignalSet& UnitSet() const;
    const SignalSet& AxisSet() const;
    SignalSet* Normalised(SignalSet* set) { return set == this ? nullptr : set; }
    void AddParent(SignalSet& parent);
    void ForgetSet(SignalSet* set);
    void InvalidateSetupBelow();
    void InvalidateDataBelow();
    void InvalidateSignalBelow(int index);
    void ProducerWrites(int index);

    std::wstring m_name;
    std::shared_ptr<const SignalUnit> m_unit;
    std::shared_ptr<const SignalAxis> m_axis;
    std::map<std::int32_t, std::shared_ptr<SignalPacket>> m_signals;
    SignalSet* m_nameLink = nullptr;
    SignalSet* m_dataLink = nullptr;
    SignalSet* m_unitLink = nullptr;
    SignalSet* m_axisLink = nullptr;
    SignalTransform* m_owner = nullptr;
    std::vector<SignalSet*> m_dependents;
    std::vector<SignalSet*> m_parents;
};

}  // namespace k6120
