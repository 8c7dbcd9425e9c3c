/*
 * Keeps one converted curve and repeats the conversion only when its inputs differ. The overloads
 * of Same, Converts and MakeProc let a single Update serve amplitude and phase requests alike.
 * Result points either into the cache's own buffer or at the source array, so read it again after
 * each Update.
 */
#include "graphs/CurveCache.hpp"

namespace k6120 {

namespace {

using SignalAnalysis::Integration::AmplitudeRequest;
using SignalAnalysis::Integration::PhaseRequest;

bool Same(const AmplitudeRequest& a, const AmplitudeRequest& b)
{
    return a.count == b.count && a.f0 == b.f0 && a.df == b.df;
}

bool Same(const PhaseRequest& a, const PhaseRequest& b)
{
    return a.count == b.count && a.wanted == b.wanted && a.signFlag == b.signFlag;
}

// Order 0 (or an order the procedures do not know) leaves the amplitudes as they are.
bool Converts(const AmplitudeRequest& r) { return r.count == 1 || r.count == 2 || r.count == -1 || r.count == -2; }
bool Converts(const PhaseRequest& r) { return r.count != 0 || r.wanted != 0; }

std::unique_ptr<SignalAnalysis::Integration::Proc> MakeProc(const AmplitudeRequest& r)
{
    return SignalAnalysis::Integration::MakeAmplitudeProc(r);
}
std::unique_ptr<SignalAnalysis::Integration::Proc> MakeProc(const PhaseRequest& r)
{
    return SignalAnalysis::Integration::MakePhaseProc(r);
}

}  // namespace

template <class Conversion>
bool CurveCache<Conversion>::Update(const CurveSource& source, const Conversion& conversion)
{
    if (m_valid && source == m_source && Same(conversion, m_conversion)) {
        return false;
    }
    m_valid = true;
    m_source = source;
    m_conversion = conversion;
    // Nothing to convert: the source pointer is passed on, null included, and the buffer is left
    // alone.
    if (source.data == nullptr || source.count <= 0 || !Converts(conversion)) {
        m_result = source.data;
        return true;
    }
    m_buffer.resize(static_cast<std::size_t>(source.count));
    if (auto proc = MakeProc(conversion)) {
        proc->Run(source.data, m_buffer.data(), source.count);
    } else {
        // Without a procedure the values are copied unchanged.
        m_buffer.assign(source.data, source.data + source.count);
    }
    m_result = m_buffer.data();
    return true;
}

template <class Conversion>
void CurveCache<Conversion>::Clear()
{
    m_valid = false;
    m_source = {};
    m_result = nullptr;
    m_buffer.clear();
}

// The member templates are defined in this source file, so a further request type needs its own
// instantiation here.
template class CurveCache<AmplitudeRequest>;
template class CurveCache<PhaseRequest>;

}  // namespace k6120
