#include "instrument/GlobalGraphPropertiesParams.hpp"

#include "instrument/InstrumentConfig.hpp"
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

// One [SPEC SETTINGS] entry: the parameter at `index` of a list made anew over the record for
// every question (the peak-list row keeps its own copy of the switch, so a list made once would
// go stale when the record is replaced).
class SpecSettingParam final : public ConfigParam {
public:
    // Makes no parameter yet: the configuration object holding this list is made before the
    // program's texts are.
    SpecSettingParam(InstrumentGlobalGraphProperties& record, std::size_t index) : m_record(&record), m_index(index) {}

    std::wstring GetName() const override
    {
        return VInstrumentGlobalGraphProperties(*m_record)[m_index]->GetStorageKey();
    }
    std::wstring GetValueText() const override
    {
        return VInstrumentGlobalGraphProperties(*m_record)[m_index]->GetStorageText();
    }
    void SetFromText(const std::wstring& text) override
    {
        // The list writes into a copy first: a refused text leaves the record as it was.
        InstrumentGlobalGraphProperties copy = *m_record;
        VInstrumentGlobalGraphProperties(copy)[m_index]->SetFromStorageText(text);
        *m_record = copy;
    }
    void ResetToDefault() override
    {
        InstrumentGlobalGraphProperties defaults;
        SetFromText(VInstrumentGlobalGraphProperties(defaults)[m_index]->GetStorageText());
    }

private:
    InstrumentGlobalGraphProperties* m_record;
    std::size_t m_index;
};

}  // namespace

std::vector<std::shared_ptr<ConfigParam>> SpecSettingsConfigParams(InstrumentGlobalGraphProperties& record)
{
    // Field order is value type, axes, peak list, graph lines, harmonic, sideband, periodic; the
    // file keeps periodic before sideband.
    std::vector<std::shared_ptr<ConfigParam>> list;
    for (const std::size_t index : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 6u}) {
        list.push_back(std::make_shared<SpecSettingParam>(record, index));
    }
    return list;
}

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
