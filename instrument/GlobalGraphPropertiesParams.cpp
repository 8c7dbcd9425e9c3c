#include "instrument/GlobalGraphPropertiesParams.hpp"

#include "params/ParamEnumKinds.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "params/ParamLines.hpp"

#include <memory>

namespace {

// The peak-list switch is a 32-bit field of the record while its kind edits a bool: the row
// works on its own bool and writes 0 or 1 into the field after each change.
class PeaksListParam final : public k6120::ParamDstUsePeaksList {
public:
    explicit PeaksListParam(std::int32_t* field) : ParamDstUsePeaksList(&m_value), m_value(*field != 0)
    {
        AddAfterChange([field](const bool& value, const bool&) {
            *field = value ? 1 : 0;
            return true;
        });
    }

private:
    bool m_value;
};

// The line counts are signed fields shown by unsigned kinds (same size, same bytes for 0..1000).
unsigned int* AsCount(std::int32_t& field)
{
    static_assert(sizeof(unsigned int) == sizeof(std::int32_t));
    return reinterpret_cast<unsigned int*>(&field);
}

}  // namespace

k6120::ParamList VInstrumentGlobalGraphProperties(InstrumentGlobalGraphProperties& record)
{
    return {
        std::make_shared<k6120::ParamDstValueType>(&record.valueType, false),
        std::make_shared<k6120::ParamDstAxeX>(&record.axeX),
        std::make_shared<k6120::ParamDstAxeY>(&record.axeY),
        std::make_shared<PeaksListParam>(&record.usePeaksList),
        std::make_shared<k6120::ParamDstGraphLines>(&record.graphLines),
        std::make_shared<k6120::ParamDstHarmonicLines>(AsCount(record.harmonicLines)),
        std::make_shared<k6120::ParamDstSidebandLines>(AsCount(record.sidebandLines)),
        std::make_shared<k6120::ParamDstPeriodicLines>(AsCount(record.periodicLines)),
    };
}
