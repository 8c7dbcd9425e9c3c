/*
 * Brings the three zone boundaries from mm/s into the unit and detection of a measurement and
 * sorts values against them. The first Setup checks that the parts of a definition are present and
 * hands them to the second, which converts the boundaries. Both clear the valid flag first and
 * only the final step sets it, so a refused set-up cannot leave older boundaries in force.
 */
#include "processors/IsoZoneScale.hpp"

#include "expr/LimitsChecker.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/ValueConversion.hpp"

#include <cmath>

void IsoZoneScale::Setup(const k6120::DataCellTypeParam* definition, const k6120::MachineClass* machine)
{
    valid = 0;
    if (definition == nullptr || machine == nullptr) {
        return;
    }
    const k6120::DetectTypes* detection = definition->GetDetectTypeConst();
    const float* fmin = definition->GetFminConst();
    const float* fmax = definition->GetFmaxConst();
    const k6120::Unit* unit = definition->GetUnitConst();
    if (detection == nullptr || fmin == nullptr || fmax == nullptr || unit == nullptr) {
        return;
    }
    Setup(definition->GetEffectiveKind(), *detection, *fmin, *fmax, *unit, machine->machineGroup, machine->foundation);
}

void IsoZoneScale::Setup(std::int32_t kind, std::int32_t detection, double fminHz, double fmaxHz,
                         const k6120::Unit& unit, int machineGroup, int foundation)
{
    valid = 0;
    const auto mmS = IsoZoneBoundariesMmS(machineGroup, foundation == 1 ? 1 : 0);
    if (!mmS) {
        return;
    }
    // RMS, scaled 0-P and scaled P-P of an overall velocity over the standard's band.
    const bool detectionFits = detection == 0 || detection == 6 || detection == 7;
    // The exact comparison works for limits that come from float fields, since 10 and 1000 are
    // represented exactly in both float and double.
    if (kind != k6120::DATA_TYPE_WIDEBAND || !detectionFits || fminHz != 10.0 || fmaxHz != 1000.0 ||
        unit.GetQuantity() != k6120::QUANTITY_VELOCITY) {
        return;
    }
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    if (!k6120::GetConversionEx(k6120::UNIT_MM_S, unit, scale, offset, order) || order != 0) {
        return;
    }
    const double factor = k6120::AmplitudeTypeFactor2(0, detection) * scale;
    boundaryAB = (*mmS)[0] * factor + offset;
    boundaryBC = (*mmS)[1] * factor + offset;
    boundaryCD = (*mmS)[2] * factor + offset;
    valid = 1;
}

void IsoZoneScale::Convert(double value, std::uint32_t& zone, double& boundary) const
{
    if (valid == 0) {
        boundary = 0.0;
        return;
    }
    const double magnitude = std::fabs(value);
    // Tested from the top down, so the first hit is the highest boundary exceeded. With boundaries
    // 1, 2 and 4 a value of -3 has magnitude 3 and gives zone 3, boundary 2.
    if (magnitude > boundaryCD) {
        zone = 4;
        boundary = boundaryCD;
    } else if (magnitude > boundaryBC) {
        zone = 3;
        boundary = boundaryBC;
    } else if (magnitude > boundaryAB) {
        zone = 2;
        boundary = boundaryAB;
    } else {
        zone = 1;
        boundary = 0.0;
    }
}

std::vector<double> IsoZoneScale::GetLimits() const
{
    if (valid == 0) {
        return {};
    }
    return {boundaryAB, boundaryBC, boundaryCD};
}
