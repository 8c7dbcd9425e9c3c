#include "instrument/FieldIdSet.hpp"
#include "instrument/Instrument.hpp"

#include <algorithm>
#include <functional>
#include <utility>

// Editing one setting on all channels of a kind at once: which fields are equal everywhere, and
// copying chosen fields into every channel.

namespace {

template <class T>
using FieldEqual = std::function<bool(const T&, const T&)>;

template <class T>
void CompareAll(const std::vector<const T*>& channels, const std::vector<std::pair<std::size_t, FieldEqual<T>>>& fields,
                FieldIdSet& equal)
{
    for (const auto& field : fields) {
        equal.Mark(field.first);
    }
    const T* first = nullptr;
    for (const T* channel : channels) {
        if (channel == nullptr) {
            continue;
        }
        if (first == nullptr) {
            first = channel;
            continue;
        }
        for (const auto& [id, same] : fields) {
            if (!same(*first, *channel)) {
                equal.Set(id, false);
            }
        }
    }
}

std::vector<std::pair<std::size_t, FieldEqual<k6120::SensorSettings>>> AcFields()
{
    using S = k6120::SensorSettings;
    return {
        {FIELD_NAME, [](const S& a, const S& b) { return a.name == b.name; }},
        {FIELD_SENSOR_KIND, [](const S& a, const S& b) { return a.output == b.output; }},
        {FIELD_SENSITIVITY, [](const S& a, const S& b) { return a.sensitivity == b.sensitivity; }},
        {FIELD_UNIT, [](const S& a, const S& b) { return a.unit == b.unit; }},
        {FIELD_SOURCE_TYPE, [](const S& a, const S& b) { return a.sourceType == b.sourceType; }},
        {FIELD_SOURCE_SN, [](const S& a, const S& b) { return a.sourceSn == b.sourceSn; }},
        {FIELD_SOURCE_CHANNEL, [](const S& a, const S& b) { return a.sourceChannel == b.sourceChannel; }},
        {FIELD_SOURCE_SENSITIVITY, [](const S& a, const S& b) { return a.sourceSensitivity == b.sourceSensitivity; }},
    };
}

std::vector<std::pair<std::size_t, FieldEqual<k6120::DcSensorSettings>>> DcFields()
{
    using D = k6120::DcSensorSettings;
    return {
        {FIELD_NAME, [](const D& a, const D& b) { return a.name == b.name; }},
        {FIELD_SENSITIVITY, [](const D& a, const D& b) { return a.sensitivity == b.sensitivity; }},
        {FIELD_OFFSET, [](const D& a, const D& b) { return a.offset == b.offset; }},
        {FIELD_UNIT, [](const D& a, const D& b) { return a.unit == b.unit; }},
    };
}

std::vector<std::pair<std::size_t, FieldEqual<k6120::TachoSettings>>> TachoFields()
{
    using T = k6120::TachoSettings;
    return {
        {FIELD_TACHO_TRIGGER_LEVEL, [](const T& a, const T& b) { return a.trigTh == b.trigTh; }},
        {FIELD_TACHO_TRIGGER_EDGE, [](const T& a, const T& b) { return a.trigEdge == b.trigEdge; }},
        {FIELD_TACHO_PULSES, [](const T& a, const T& b) { return a.ppr == b.ppr; }},
        {FIELD_TACHO_MIN_SPEED, [](const T& a, const T& b) { return a.minSpeedHz == b.minSpeedHz; }},
    };
}

}  // namespace

void Instrument::CompareAcChannels(FieldIdSet& equal) const
{
    CompareAll(GetAcChannelPtrs(), AcFields(), equal);
    // The enabled flags are the slots' own.
    equal.Mark(FIELD_ENABLED);
    for (int n = 1; n < GetAcTotal(); ++n) {
        if (IsAcChannelEnabled(static_cast<std::uint32_t>(n)) != IsAcChannelEnabled(0)) {
            equal.Set(FIELD_ENABLED, false);
        }
    }
}

void Instrument::CompareDcChannels(FieldIdSet& equal) const { CompareAll(GetDcChannelPtrs(), DcFields(), equal); }

void Instrument::CompareTachos(FieldIdSet& equal) const { CompareAll(GetTachoPtrs(), TachoFields(), equal); }

void Instrument::SetAcChannelsFrom(const FieldIdSet& fields, const k6120::SensorSettings& from, bool enabled)
{
    for (int i = 0; i < GetAcTotal(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        if (fields.Test(FIELD_ENABLED)) {
            SetAcChannelEnabled(n, enabled);
        }
        const k6120::SensorSettings* present = GetAcChannel(n);
        if (present == nullptr) {
            continue;
        }
        k6120::SensorSettings sensor = *present;
        if (fields.Test(FIELD_NAME)) {
            sensor.name = from.name;
        }
        if (fields.Test(FIELD_SENSITIVITY)) {
            sensor.sensitivity = from.sensitivity;
        }
        if (fields.Test(FIELD_UNIT)) {
            sensor.unit = from.unit;
        }
        if (fields.Test(FIELD_SOURCE_TYPE)) {
            sensor.sourceType = from.sourceType;
        }
        if (fields.Test(FIELD_SOURCE_SN)) {
            sensor.sourceSn = from.sourceSn;
        }
        if (fields.Test(FIELD_SOURCE_CHANNEL)) {
            sensor.sourceChannel = from.sourceChannel;
        }
        if (fields.Test(FIELD_SOURCE_SENSITIVITY)) {
            sensor.sourceSensitivity = from.sourceSensitivity;
        }
        SetAcChannel(n, &sensor);
    }
}

void Instrument::SetDcChannelsFrom(const FieldIdSet& fields, const k6120::DcSensorSettings& from)
{
    for (int i = 0; i < GetDcTotal(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        const k6120::DcSensorSettings* present = GetDcChannel(n);
        if (present == nullptr) {
            continue;
        }
        k6120::DcSensorSettings sensor = *present;
        if (fields.Test(FIELD_NAME)) {
            sensor.name = from.name;
        }
        if (fields.Test(FIELD_SENSITIVITY)) {
            sensor.sensitivity = from.sensitivity;
        }
        if (fields.Test(FIELD_OFFSET)) {
            sensor.offset = from.offset;
        }
        if (fields.Test(FIELD_UNIT)) {
            sensor.unit = from.unit;
        }
        SetDcChannel(n, &sensor);
    }
}

void Instrument::SetTachosFrom(const FieldIdSet& fields, const k6120::TachoSettings& from)
{
    for (int i = 0; i < GetDcGroupCount(); ++i) {
        const auto module = static_cast<std::uint32_t>(i);
        const k6120::TachoSettings* present = GetTacho(module);
        if (present == nullptr) {
            continue;
        }
        k6120::TachoSettings tacho = *present;
        if (fields.Test(FIELD_TACHO_TRIGGER_LEVEL)) {
            tacho.trigTh = from.trigTh;
        }
        if (fields.Test(FIELD_TACHO_TRIGGER_EDGE)) {
            tacho.trigEdge = from.trigEdge;
        }
        if (fields.Test(FIELD_TACHO_PULSES)) {
            tacho.ppr = from.ppr;
        }
        if (fields.Test(FIELD_TACHO_MIN_SPEED)) {
            tacho.minSpeedHz = from.minSpeedHz;
        }
        SetTacho(module, &tacho);
    }
}

void Instrument::CompareChannelExtras(FieldIdSet& equal) const
{
    std::vector<const k6120::BearingSelection*> records;
    for (int n = 0; n < GetAcTotal(); ++n) {
        records.push_back(GetChannelStatusRecord(static_cast<std::uint32_t>(n)));
    }
    using B = k6120::BearingSelection;
    std::vector<std::pair<std::size_t, FieldEqual<B>>> fields{
        {FIELD_EXTRA_KIND, [](const B& a, const B& b) { return a.Equals(b); }},
        {FIELD_EXTRA_OPTION, [](const B& a, const B& b) { return a.option == b.option; }},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        fields.emplace_back(FIELD_EXTRA_VALUE_FIRST + i, [i](const B& a, const B& b) {
            return a.bearing.coefficients[i] == b.bearing.coefficients[i];
        });
    }
    CompareAll(records, fields, equal);
}

void Instrument::CompareChannelOptions(FieldIdSet& equal) const
{
    std::vector<const k6120::MachineClass*> records;
    for (int n = 0; n < GetAcTotal(); ++n) {
        records.push_back(GetChannelOptions(static_cast<std::uint32_t>(n)));
    }
    using M = k6120::MachineClass;
    CompareAll(records,
               {{FIELD_OPTION_FIRST, [](const M& a, const M& b) { return a.machineGroup == b.machineGroup; }},
                {FIELD_OPTION_SECOND, [](const M& a, const M& b) { return a.foundation == b.foundation; }}},
               equal);
}

void Instrument::SetChannelExtrasFrom(const FieldIdSet& fields, const k6120::BearingSelection& from, FieldIdSet* handled)
{
    const bool fromHasData = std::any_of(from.bearing.coefficients.begin(), from.bearing.coefficients.end(),
                                         [](double c) { return c != 0.0; });
    for (int i = 0; i < GetAcTotal(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        const k6120::BearingSelection* present = GetChannelStatusRecord(n);
        if (present == nullptr) {
            continue;
        }
        k6120::BearingSelection record = *present;
        if (fields.Test(FIELD_EXTRA_KIND)) {
            record.kind = from.kind;
            // The bearing itself goes with the kind only when the source holds one.
            if (fromHasData) {
                record.bearing = from.bearing;
            }
        }
        if (fields.Test(FIELD_EXTRA_OPTION)) {
            record.option = from.option;
        }
        for (std::size_t v = 0; v < 4; ++v) {
            if (fields.Test(FIELD_EXTRA_VALUE_FIRST + v)) {
                record.bearing.coefficients[v] = from.bearing.coefficients[v];
            }
        }
        SetChannelExtra(n, &record);
    }
    if (handled != nullptr) {
        for (std::size_t id = FIELD_EXTRA_KIND; id <= FIELD_EXTRA_LAST; ++id) {
            handled->Mark(id);
        }
    }
}

void Instrument::SetChannelOptionsFrom(const FieldIdSet& fields, const k6120::MachineClass& from, FieldIdSet* handled)
{
    for (int i = 0; i < GetAcTotal(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        const k6120::MachineClass* present = GetChannelOptions(n);
        if (present == nullptr) {
            continue;
        }
        k6120::MachineClass record = *present;
        if (fields.Test(FIELD_OPTION_FIRST)) {
            record.machineGroup = from.machineGroup;
        }
        if (fields.Test(FIELD_OPTION_SECOND)) {
            record.foundation = from.foundation;
        }
        SetChannelOptions(n, &record);
    }
    if (handled != nullptr) {
        handled->Mark(FIELD_OPTION_FIRST);
        handled->Mark(FIELD_OPTION_SECOND);
    }
}
