/*
 * Keeps numbered signals with a name, a unit and an axis, and lets one set show the values of
 * another through links. Queries walk a link chain to its end and read there; setting a value cuts
 * the link concerned. Request runs the owner's Setup and Compute before the samples are read,
 * whereas GetSignal returns what is already there. Changes travel the other way, through
 * m_dependents: owners on the path lose their set-up or computed flags and the packets reached
 * drop their cached maxima. Cleared flags also end the walk, so a branch already reset is not
 * walked again.
 */
#include "units/SignalSet.hpp"

#include "units/SignalTransform.hpp"

#include <algorithm>

namespace k6120 {

namespace {

const std::vector<double>& EmptySamples()
{
    static const std::vector<double> empty;
    return empty;
}

void Erase(std::vector<SignalSet*>& sets, const SignalSet* set)
{
    sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
}

// Runs `step` on every output of the owner (the set itself when it has none).
template <class F>
void ForEachOutput(SignalTransform& owner, F&& step)
{
    // A null output is skipped, so a transform may have one output, two or none.
    if (SignalSet* first = owner.GetOutput()) {
        step(*first);
    }
    if (SignalSet* second = owner.GetSecondOutput()) {
        step(*second);
    }
}

}  // namespace

std::shared_ptr<const SignalAxis> MakeAxis(double x0, double dx, std::wstring label, const Unit& unit)
{
    auto axis = std::make_shared<SignalAxis>();
    axis->x0 = x0;
    axis->dx = dx;
    axis->label = std::move(label);
    axis->unit = unit;
    return axis;
}

const std::shared_ptr<const SignalAxis>& GetDefaultAxis()
{
    static const std::shared_ptr<const SignalAxis> axis = std::make_shared<const SignalAxis>();
    return axis;
}

// ---- construction ----

SignalSet::SignalSet(std::wstring name, std::shared_ptr<SignalCharacteristics> prototype, SignalTransform* owner)
    : m_name(std::move(name)), m_unit(GetDefaultSignalUnit()), m_axis(GetDefaultAxis()), m_owner(owner)
{
    // Signal 0 exists from the start because GetOrCreatePacket takes the kind of later signals
    // from it.
    m_signals.emplace(0, std::make_shared<SignalPacket>(0, std::move(prototype)));
}

SignalSet::SignalSet(SignalSet& parent, SignalTransform* owner)
    : m_unit(GetDefaultSignalUnit()), m_axis(GetDefaultAxis()), m_nameLink(&parent), m_dataLink(&parent),
      m_unitLink(&parent), m_axisLink(&parent), m_owner(owner)
{
    // No packets are made here: until the set gets signals of its own, the data link answers for
    // them.
    AddParent(parent);
}

SignalSet::SignalSet(SignalSet& parent, SignalSet& secondParent, SignalTransform* owner) : SignalSet(parent, owner)
{
    // The second parent gets no link; it is registered only so that its changes invalidate this
    // set. If both parents are the same set, AddParent registers it once.
    AddParent(secondParent);
}

SignalSet::~SignalSet()
{
    // Parents and dependents hold raw pointers to this set, so both directions are undone. Neither
    // loop alters the vector it walks: Erase works on the parent's list and ForgetSet on the
    // dependent's.
    for (SignalSet* parent : m_parents) {
        Erase(parent->m_dependents, this);
    }
    for (SignalSet* dependent : m_dependents) {
        dependent->ForgetSet(this);
    }
}

void SignalSet::AddParent(SignalSet& parent)
{
    if (&parent == this || std::find(m_parents.begin(), m_parents.end(), &parent) != m_parents.end()) {
        return;
    }
    m_parents.push_back(&parent);
    parent.m_dependents.push_back(this);
}

void SignalSet::ForgetSet(SignalSet* set)
{
    Erase(m_parents, set);
    // A cleared link makes the set fall back on its own name, signals, unit or axis; nothing is
    // invalidated here.
    for (SignalSet** link : {&m_nameLink, &m_dataLink, &m_unitLink, &m_axisLink}) {
        if (*link == set) {
            *link = nullptr;
        }
    }
}

// ---- link chains ----

const SignalSet& SignalSet::NameSet() const
{
    // The walk ends only at a set without a link, so links must not form a ring. Normalised rules
    // out just the shortest one, a set linked to itself. The same holds for the other three
    // chains.
    const SignalSet* set = this;
    while (set->m_nameLink != nullptr) {
        set = set->m_nameLink;
    }
    return *set;
}

const SignalSet& SignalSet::DataSet() const
{
    const SignalSet* set = this;
    while (set->m_dataLink != nullptr) {
        set = set->m_dataLink;
    }
    return *set;
}

SignalSet& SignalSet::DataSet()
{
    SignalSet* set = this;
    while (set->m_dataLink != nullptr) {
        set = set->m_dataLink;
    }
    return *set;
}

const SignalSet& SignalSet::UnitSet() const
{
    const SignalSet* set = this;
    while (set->m_unitLink != nullptr) {
        set = set->m_unitLink;
    }
    return *set;
}

const SignalSet& SignalSet::AxisSet() const
{
    const SignalSet* set = this;
    while (set->m_axisLink != nullptr) {
        set = set->m_axisLink;
    }
    return *set;
}

// ---- queries ----

const std::wstring& SignalSet::GetName() const { return NameSet().m_name; }

const std::shared_ptr<const SignalUnit>& SignalSet::GetUnit() const { return UnitSet().m_unit; }

const std::shared_ptr<const SignalAxis>& SignalSet::GetAxis() const { return AxisSet().m_axis; }

const std::vector<double>& SignalSet::GetSignal(int index) const
{
    const SignalSet& set = DataSet();
    const auto it = set.m_signals.find(index);
    // The result is a reference, so a missing signal needs an array that outlives the call.
    return it != set.m_signals.end() ? it->second->GetSamples() : EmptySamples();
}

const double* SignalSet::GetSignalData(int index) const
{
    const std::vector<double>& samples = GetSignal(index);
    return samples.empty() ? nullptr : samples.data();
}

std::shared_ptr<SignalCharacteristics> SignalSet::GetCharacteristics(int index)
{
    // With a data link the packet is found or made in the set at the end of the chain, so linked
    // views share one cached maximum with their source.
    return DataSet().GetOrCreatePacket(index).GetCharacteristics();
}

const SignalPacket& SignalSet::GetPacket(int index) const
{
    const auto it = m_signals.find(index);
    return it != m_signals.end() ? *it->second : GetEmptyPacket();
}

SignalSet& SignalSet::Request(int index)
{
    if (m_owner != nullptr) {
        // Setup comes first because it may decide whether the output links to its input or holds
        // samples of its own.
        m_owner->Setup();
        m_owner->Compute(index);
    }
    return *this;
}

const std::vector<double>& SignalSet::RequestSignal(int index) { return Request(index).GetSignal(index); }

void SignalSet::Prepare()
{
    if (m_owner != nullptr) {
        m_owner->Setup();
    }
}

// ---- changes ----

void SignalSet::SetName(std::wstring name)
{
    m_name = std::move(name);
    m_nameLink = nullptr;
}

void SignalSet::SetUnit(std::shared_ptr<const SignalUnit> unit)
{
    if (unit == nullptr) {
        unit = GetDefaultSignalUnit();
    }
    // With a unit link even an equal unit goes on, since the link must be cut; m_unit is then not
    // the unit shown and proves nothing.
    if (m_unitLink == nullptr && unit->Equals(*m_unit)) {
        return;
    }
    m_unitLink = nullptr;
    m_unit = std::move(unit);
    InvalidateSetup();
    // InvalidateSetup drops the cached maxima but not the peaks, which would stay in the old unit
    // without this call.
    InvalidateUnit();
}

void SignalSet::SetAxis(std::shared_ptr<const SignalAxis> axis)
{
    if (axis == nullptr) {
        axis = GetDefaultAxis();
    }
    // Must be evaluated before the link and m_axis are overwritten. A new label or unit with the
    // same x0 and dx counts as the same axis.
    const bool same = m_axisLink == nullptr && axis->x0 == m_axis->x0 && axis->dx == m_axis->dx;
    m_axisLink = nullptr;
    m_axis = std::move(axis);
    if (!same) {
        InvalidateSetup();
    }
}

void SignalSet::ProducerWrites(int index)
{
    // The Below variant is used because InvalidateSignal would stop if the owner had not computed
    // this index, leaving the cached maximum and the dependents untouched. This happens when the
    // array is handed out, not when it is filled, so a producer must ask for the array again
    // before each later change.
    InvalidateSignalBelow(index);
    if (m_owner != nullptr) {
        // Both marks are needed: without them the next Request would let the owner set up or
        // compute over the producer's samples.
        m_owner->MarkSetUp();
        m_owner->MarkComputed(index);
    }
    m_dataLink = nullptr;
}

std::vector<double>& SignalSet::SetSignal(std::size_t count, int index)
{
    ProducerWrites(index);
    std::vector<double>& samples = GetOrCreatePacket(index).GetSamples();
    // Old values stay: growing from 4 to 6 samples keeps the four and appends two zeros, so the
    // producer must overwrite them all.
    samples.resize(count);
    return samples;
}

std::vector<double>& SignalSet::SetSignalZero(std::size_t count, int index)
{
    ProducerWrites(index);
    std::vector<double>& samples = GetOrCreatePacket(index).GetSamples();
    samples.assign(count, 0.0);
    return samples;
}

std::vector<double>& SignalSet::GetWritableSignal(int index)
{
    ProducerWrites(index);
    return GetOrCreatePacket(index).GetSamples();
}

std::vector<double>& SignalSet::GetOutputSignal(int index)
{
    // The owner marks the signal computed afterwards, and the dependents were told when its flag
    // was cleared, so a notification here would be redundant.
    m_dataLink = nullptr;
    return GetOrCreatePacket(index).GetSamples();
}

SignalPacket& SignalSet::GetOrCreatePacket(int index)
{
    const auto it = m_signals.find(index);
    if (it != m_signals.end()) {
        return *it->second;
    }
    std::shared_ptr<SignalCharacteristics> characteristics;
    const auto first = m_signals.find(0);
    if (index != 0 && first != m_signals.end()) {
        // If signal 0 is a time waveform, a missing signal 3 becomes one too, with empty caches.
        characteristics = first->second->GetCharacteristics()->CreateDefault();
    }
    auto packet = std::make_shared<SignalPacket>(index, std::move(characteristics));
    // Taken before the pointer is moved into the map; the packet itself stays at its address.
    SignalPacket& result = *packet;
    m_signals.emplace(index, std::move(packet));
    return result;
}

void SignalSet::SetCharacteristics(std::shared_ptr<SignalCharacteristics> prototype)
{
    if (m_dataLink == nullptr) {
        return;
    }
    if (prototype == nullptr) {
        // Read while the data link still stands, because DataSet would otherwise end at this set.
        const SignalSet& linked = DataSet();
        const auto first = linked.m_signals.find(0);
        prototype = first != linked.m_signals.end() ? first->second->GetCharacteristics()->CreateDefault()
                                                    : MakeDefaultCharacteristics();
    }
    // Only the kind changes; samples already held stay. The other signals come first because
    // signal 0 takes the prototype itself, which is moved away below.
    for (auto& [index, packet] : m_signals) {
        if (index != 0) {
            packet->SetCharacteristics(prototype->CreateDefault());
        }
    }
    const auto first = m_signals.find(0);
    if (first != m_signals.end()) {
        first->second->SetCharacteristics(std::move(prototype));
    } else {
        m_signals.emplace(0, std::make_shared<SignalPacket>(0, std::move(prototype)));
    }
    m_dataLink = nullptr;
    InvalidateData();
}

void SignalSet::LinkAll(SignalSet* set)
{
    // A name enters no computation, so this link alone changes without invalidating anything. None
    // of the link calls alters m_parents: changes still arrive only from the parents given at
    // construction.
    SetNameLink(set);
    LinkData(set);
    LinkUnit(set);
    LinkAxis(set);
}

void SignalSet::LinkData(SignalSet* set)
{
    set = Normalised(set);
    // Setting the same link again must cost nothing, since TransformUnit::Setup does so on each
    // set-up that needs no conversion.
    if (set != m_dataLink) {
        m_dataLink = set;
        InvalidateData();
    }
}

void SignalSet::LinkUnit(SignalSet* set)
{
    set = Normalised(set);
    if (set != m_unitLink) {
        m_unitLink = set;
        InvalidateSetup();
        InvalidateUnit();
    }
}

void SignalSet::LinkAxis(SignalSet* set)
{
    set = Normalised(set);
    if (set != m_axisLink) {
        m_axisLink = set;
        InvalidateSetup();
    }
}

void SignalSet::SetNameLink(SignalSet* set) { m_nameLink = Normalised(set); }

// ---- invalidation ----

void SignalSet::InvalidateSetup()
{
    if (m_owner == nullptr) {
        InvalidateSetupBelow();
        return;
    }
    // Such an owner was never set up or has already been reset with its outputs, so the walk can
    // stop. This also ends a second visit through another parent.
    if (!m_owner->IsSetUp()) {
        return;
    }
    // Reset comes before the walk down, so that the check above holds if the walk returns to this
    // owner.
    m_owner->Reset();
    ForEachOutput(*m_owner, [](SignalSet& output) { output.InvalidateSetupBelow(); });
}

void SignalSet::InvalidateSetupBelow()
{
    for (SignalSet* dependent : m_dependents) {
        dependent->InvalidateSetup();
    }
    for (auto& [index, packet] : m_signals) {
        packet->Invalidate();
    }
}

void SignalSet::InvalidateData()
{
    if (m_owner == nullptr) {
        InvalidateDataBelow();
        return;
    }
    if (m_owner->NothingComputed()) {
        return;
    }
    // The set-up survives: new samples do not alter units or axis, so the conversion factors
    // remain valid.
    m_owner->ClearAllComputed();
    ForEachOutput(*m_owner, [](SignalSet& output) { output.InvalidateDataBelow(); });
}

void SignalSet::InvalidateDataBelow()
{
    for (SignalSet* dependent : m_dependents) {
        dependent->InvalidateData();
    }
    for (auto& [index, packet] : m_signals) {
        packet->Invalidate();
    }
}

void SignalSet::InvalidateSignal(int index)
{
    if (m_owner == nullptr) {
        InvalidateSignalBelow(index);
        return;
    }
    // Only this index is affected: a change to signal 2 leaves signal 3 computed here and further
    // down.
    if (!m_owner->IsComputed(index)) {
        return;
    }
    m_owner->ClearComputed(index);
    ForEachOutput(*m_owner, [index](SignalSet& output) { output.InvalidateSignalBelow(index); });
}

void SignalSet::InvalidateSignalBelow(int index)
{
    for (SignalSet* dependent : m_dependents) {
        dependent->InvalidateSignal(index);
    }
    const auto it = m_signals.find(index);
    if (it != m_signals.end()) {
        it->second->Invalidate();
    }
}

// No flag stops this walk, because peaks may outlive the owner's computed state. Dependents with a
// unit of their own are included, as their peak may be converted from this one.
void SignalSet::InvalidateUnit()
{
    for (auto& [index, packet] : m_signals) {
        packet->ResetPeak();
    }
    for (SignalSet* dependent : m_dependents) {
        dependent->InvalidateUnit();
    }
}

}  // namespace k6120
