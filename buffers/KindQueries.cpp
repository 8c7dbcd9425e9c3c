/*
 * Answers per-kind questions from a measurement type id alone, by fixed comparisons and switches
 * without any state. An id that is not listed gets false or 0, so a new type has to be entered
 * here before callers see its properties.
 */
#include "buffers/KindQueries.hpp"

#include "buffers/ValueTrend.hpp"
#include "settings/DataType.hpp"

namespace k6120 {

bool IsFrequencyResponseType(std::int32_t typeId) { return typeId == DATA_TYPE_FRESP; }

bool HasValueRangeType(std::int32_t typeId)
{
    switch (typeId) {
    case DATA_TYPE_ORBIT:
    case DATA_TYPE_TIME:
    case DATA_TYPE_DEMOD_TIME:
    case DATA_TYPE_TOLVEK_DEMOD_TIME:
    case DATA_TYPE_TOLVEK_TIME:
        return true;
    default:
        return false;
    }
}

std::int32_t ValueRecordSizeOfType(std::int32_t typeId)
{
    // Ids are grouped by the record they share: eleven of them use the single-value record, while
    // each case after that group has a constant of its own.
    switch (typeId) {
    // The single-value kind.
    case DATA_TYPE_WIDEBAND:
    case DATA_TYPE_SPEED:
    case DATA_TYPE_DEMOD_WIDEBAND:
    case DATA_TYPE_DC:
    case DATA_TYPE_SMAX:
    case DATA_TYPE_SOUND_LEVEL:
    case DATA_TYPE_EQ_SOUND_LEVEL:
    case DATA_TYPE_IR_TEMPERATURE:
    case DATA_TYPE_TOLVEK_WIDEBAND:
    case DATA_TYPE_TOLVEK_DEMOD_WIDEBAND:
    case DATA_TYPE_VFD_BEARING:
        return VALUE_RECORD_STATIC;
    case DATA_TYPE_APS:
        return VALUE_RECORD_APS;
    // The complex variant does not share the record of DATA_TYPE_SMAX, which belongs to the group
    // above.
    case DATA_TYPE_COMPLEX_SMAX:
        return VALUE_RECORD_SMAX;
    case DATA_TYPE_CENTER_LINE:
        return VALUE_RECORD_GAPS;
    case DATA_TYPE_PHASE_SHIFT:
        return VALUE_RECORD_PHASE_SHIFT;
    case DATA_TYPE_ULTRASOUND:
        return VALUE_RECORD_ULTRASOUND;
    case DATA_TYPE_ORDERS:
        return VALUE_RECORD_ORDA;
    case DATA_TYPE_FILTERED_ORBIT:
        return VALUE_RECORD_FORBIT;
    default:
        return 0;
    }
}

bool HasExtraRecordType(std::int32_t typeId) { return typeId == DATA_TYPE_DENSITY; }

}  // namespace k6120
