/*
 * Supplies the built-in side of the graph factory: one switch constructs the graph object for a
 * kind, the other tells whether such a class exists without constructing it. GraphFactory::Create
 * and GraphFactory::IsAvailable come here only when the kind has no registered creator. The two
 * switches hold the same kinds and must stay in step, or the factory would announce a graph that
 * it cannot make, or deny one that it can.
 */
#include "graphs/GraphFactory.hpp"

#include "graphs/CGraph.hpp"
#include "graphs/CGraphBinary.hpp"
#include "graphs/CGraphCepstrum.hpp"
#include "graphs/CGraphDensity.hpp"
#include "graphs/CGraphFresp.hpp"
#include "graphs/CGraphMca.hpp"
#include "graphs/CGraphOctave.hpp"
#include "graphs/CGraphOrbit.hpp"
#include "graphs/CGraphRecord.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphSpectrumViews.hpp"
#include "graphs/CGraphStaticFOrbit.hpp"
#include "graphs/CGraphStaticGaps.hpp"
#include "graphs/CGraphStaticOrda.hpp"
#include "graphs/CGraphStaticPhaseShift.hpp"
#include "graphs/CGraphStaticUltrasound.hpp"
#include "graphs/CGraphStaticWideband.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/CGraphVerdix.hpp"

// The graph classes compiled into the graph layer. A class joins by a case in both functions.
namespace k6120 {

// Hands a new object to the caller, who owns it. Init has not been called on it yet;
// GraphFactory::Create does that, so code that calls this function directly gets a graph without
// that step.
std::unique_ptr<CGraph> CreateBuiltInGraph(GraphKind kind)
{
    switch (kind) {
    case GraphKind::Spectrum:
        return std::make_unique<CGraphSpectrum>();
    case GraphKind::SpectrumViews:
        return std::make_unique<CGraphSpectrumViews>();
    case GraphKind::Time:
        return std::make_unique<CGraphTime>();
    case GraphKind::Orbit:
        return std::make_unique<CGraphOrbit>();
    case GraphKind::Cepstrum:
        return std::make_unique<CGraphCepstrum>();
    case GraphKind::StaticWideband:
        return std::make_unique<CGraphStaticWideband>();
    case GraphKind::Mca:
        return std::make_unique<CGraphMca>();
    case GraphKind::Verdix:
        return std::make_unique<CGraphVerdix>();
    case GraphKind::Binary:
        return std::make_unique<CGraphBinary>();
    case GraphKind::Record:
        return std::make_unique<CGraphRecord>();
    case GraphKind::Octave:
        return std::make_unique<CGraphOctave>();
    case GraphKind::Fresp:
        return std::make_unique<CGraphFresp>();
    case GraphKind::StaticOrda:
        return std::make_unique<CGraphStaticOrda>();
    case GraphKind::StaticFOrbit:
        return std::make_unique<CGraphStaticFOrbit>();
    case GraphKind::StaticGaps:
        return std::make_unique<CGraphStaticGaps>();
    case GraphKind::StaticPhaseShift:
        return std::make_unique<CGraphStaticPhaseShift>();
    case GraphKind::StaticUltrasound:
        return std::make_unique<CGraphStaticUltrasound>();
    case GraphKind::Density:
        return std::make_unique<CGraphDensity>();
    // Reached by a kind without a case above. The default also keeps compilers from warning about
    // a forgotten enumerator, so a new kind without a case shows up only at run time, as the
    // factory's "not available" log line.
    default:
        return nullptr;
    }
}

// Answers from the kind alone, which keeps an availability query free of the cost and side effects
// of constructing a graph.
bool HasBuiltInGraph(GraphKind kind)
{
    switch (kind) {
    case GraphKind::Spectrum:
    case GraphKind::SpectrumViews:
    case GraphKind::Time:
    case GraphKind::Orbit:
    case GraphKind::Cepstrum:
    case GraphKind::StaticWideband:
    case GraphKind::Mca:
    case GraphKind::Fresp:
    case GraphKind::StaticOrda:
    case GraphKind::StaticFOrbit:
    case GraphKind::StaticGaps:
    case GraphKind::StaticPhaseShift:
    case GraphKind::StaticUltrasound:
    case GraphKind::Density:
    case GraphKind::Verdix:
    case GraphKind::Binary:
    case GraphKind::Record:
    case GraphKind::Octave:
        return true;
    default:
        return false;
    }
}

}  // namespace k6120
