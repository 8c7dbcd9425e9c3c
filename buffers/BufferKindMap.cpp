/*
 * Chooses the kind of buffer for a numeric data type. BufferKindForType sends ordinary types
 * straight to the switch in DirectKind and resolves a min/max type through its second type u.
 * FrespModeOf supplies the mode that the switch needs for type 11.
 */
#include "buffers/BufferFactory.hpp"

namespace k6120 {

namespace {

BufferKind DirectKind(std::int32_t t, std::int32_t frespMode)
{
    // Several types share one kind, for example 2, 14 and 47 all give Time. A type without a case,
    // such as 5 or 8, gives None.
    switch (t) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 26: case 50: case 51: case 53:
        return BufferKind::Static;
    case 2: case 14: case 47: return BufferKind::Time;
    case 3: return BufferKind::Orbit;
    case 4: case 13: case 29: case 48: case 49: case 54: return BufferKind::Spec;
    case 7: return BufferKind::TolvekNew;
    case 9: return BufferKind::Orda;
    case 10: return BufferKind::Aps;
    // The only case that looks at frespMode: 3 gives Pas, any other value, 0 included, gives Frf.
    case 11: return frespMode == 3 ? BufferKind::Pas : BufferKind::Frf;
    case 16: return BufferKind::Gaps;
    case 18: return BufferKind::Binary;
    case 19: return BufferKind::Octave;
    case 22: return BufferKind::Ceps;
    case 23: return BufferKind::Verdix;
    case 24: return BufferKind::PhaseShift;
    case 25: return BufferKind::Record;
    case 27: return BufferKind::Ultrasound;
    case 28: return BufferKind::FOrbit;
    case 30: case 31: return BufferKind::Image;
    case 32: return BufferKind::Mca;
    case 33: return BufferKind::Smax;
    case 34: return BufferKind::Density;
    case 52: return BufferKind::Tarvel;
    default: return BufferKind::None;
    }
}

}  // namespace

BufferKind BufferKindForType(std::int32_t t, std::int32_t u, std::int32_t frespMode)
{
    // u is ignored unless t is the min/max type; then u = 2, for example, gives Time.
    if (t != DATA_TYPE_MIN_MAX)
        return DirectKind(t, frespMode);
    // Min/max takes the kind of the measurement it follows, once: a min/max of a min/max has no
    // buffer (looking it up again would never end).
    return u == DATA_TYPE_MIN_MAX ? BufferKind::None : DirectKind(u, frespMode);
}

std::int32_t FrespModeOf(const DataCellTypeParam& settings)
{
    // The fresp block is read only when the effective kind matches. Otherwise the result is 0,
    // which DirectKind does not tell apart from other modes that are not 3.
    return settings.GetEffectiveKind() == DATA_TYPE_FRESP ? settings.block.fresp.frespResult : 0;
}

}  // namespace k6120
