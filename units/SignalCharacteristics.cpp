/*
 * Computes the largest absolute sample value of a packet on demand and remembers the peak of those
 * values. GetMaxAbs scans the samples only when no value is cached, and Store raises the peak
 * along with it. Invalidate drops the maximum but leaves the peak, so the peak spans several
 * sample changes until ResetPeak. CreateDefault makes an object of the same kind with empty
 * caches, which is how a set equips further packets.
 */
#include "units/SignalCharacteristics.hpp"

#include "units/SignalPacket.hpp"
#include "units/SignalVector.hpp"

#include <algorithm>

namespace k6120 {

std::shared_ptr<SignalCharacteristics> SignalCharacteristics::CreateDefault() const
{
    return MakeDefaultCharacteristics();
}

std::shared_ptr<SignalCharacteristics> MakeDefaultCharacteristics() { return std::make_shared<SignalCharacteristics>(); }

std::shared_ptr<SignalCharacteristics> SignalCharacteristicsCommon::CreateDefault() const
{
    return std::make_shared<SignalCharacteristicsCommon>();
}

void SignalCharacteristicsCommon::Invalidate() { m_maxAbs = -DBL_MAX; }

void SignalCharacteristicsCommon::ResetPeak() { m_peak = -DBL_MAX; }

bool SignalCharacteristicsCommon::HasMaxAbs() const { return m_maxAbs != -DBL_MAX; }

// Maxima of 3, 5 and 2 stored in turn leave m_maxAbs at 2 and m_peak at 5.
void SignalCharacteristicsCommon::Store(double maxAbs)
{
    m_maxAbs = maxAbs;
    if (maxAbs > m_peak) {
        m_peak = maxAbs;
    }
}

double SignalCharacteristicsCommon::GetMaxAbs()
{
    if (!HasMaxAbs()) {
        // A packet-less object has no samples: the empty array's answer.
        Store(m_packet != nullptr ? AbsMax(m_packet->GetSamples()) : AbsMax(nullptr, 0));
    }
    return m_maxAbs;
}

double SignalCharacteristicsCommon::GetPeak()
{
    // After a sample change the new maximum must reach the peak first, or a larger one would be
    // missed.
    if (!HasMaxAbs()) {
        GetMaxAbs();
    }
    // After ResetPeak the cached value is still the largest one shown; without this the graph
    // would scale to −DBL_MAX until the samples change.
    if (m_peak == -DBL_MAX) {
        m_peak = m_maxAbs;
    }
    return m_peak;
}

std::shared_ptr<SignalCharacteristics> SignalCharacteristicsTime::CreateDefault() const
{
    return std::make_shared<SignalCharacteristicsTime>();
}

std::shared_ptr<SignalCharacteristics> SignalCharacteristicsAmpl::CreateDefault() const
{
    return std::make_shared<SignalCharacteristicsAmpl>();
}

SignalCharacteristicsAmpl* AsAmplitude(SignalCharacteristics* characteristics)
{
    return dynamic_cast<SignalCharacteristicsAmpl*>(characteristics);
}

SignalCharacteristicsCommon* AsCommon(SignalCharacteristics* characteristics)
{
    // Matches derived kinds too, so time and amplitude objects both pass; a null argument gives
    // null.
    return dynamic_cast<SignalCharacteristicsCommon*>(characteristics);
}

SignalCharacteristicsTime* AsTime(SignalCharacteristics* characteristics)
{
    return dynamic_cast<SignalCharacteristicsTime*>(characteristics);
}

}  // namespace k6120
