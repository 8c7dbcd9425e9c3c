#pragma once

#include <cstdint>
#include <map>
#include <vector>

// The bands a spectrum buffer evaluates after every spectrum: lists of frequency bands (Hz, edges
// included), each band with its energy (Σ amplitude² over its lines / the window's power factor)
// and each list with its totals. The table is kept by number; whoever shows the bands fills the
// edges, the spectrum's processor fills the values under the buffer's lock.
namespace k6120 {

struct SpecBand {
    double lower = 0.0;
    double upper = 0.0;
    double value = 0.0;
};

struct SpecBandList {
    std::vector<SpecBand> bands;
    // Σ of the band energies of the list, and its root (the list's RMS in the spectrum's unit).
    double totalEnergy = 0.0;
    double totalRms = 0.0;
};

using SpecBandTable = std::map<std::int32_t, SpecBandList>;

}  // namespace k6120
