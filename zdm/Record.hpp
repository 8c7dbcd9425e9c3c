#pragma once

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBuffer.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/SensorSettings.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// One measured direction of a machine model: a block header, the measurement's settings, the
// sensors of its channels and a few arrays of values (amplitude and phase of one frequency or of
// eleven orders; or the real part, imaginary part and coherence of a frequency response).
// A Record keeps it in plain memory; a Binder wraps the live measurement buffer of the kind. The
// project's record store copies between the two through IRecord.
namespace zdm {

class IRecord {
public:
    virtual ~IRecord();

    virtual int ChannelCount() const = 0;
    virtual int ArrayCount() const = 0;
    virtual k6120::BlockHeader& Header() = 0;
    virtual const k6120::BlockHeader& Header() const = 0;
    virtual k6120::DataCellTypeParam& Definition() = 0;
    virtual const k6120::DataCellTypeParam& Definition() const = 0;
    virtual k6120::SensorSettings& Sensor(int index) = 0;
    virtual const k6120::SensorSettings& Sensor(int index) const = 0;
    // Values in each array.
    virtual int ValueCount() const = 0;
    virtual const double* Values(int index) const = 0;
    // Array `index` for writing, ValueCount values long.
    virtual double* MutableValues(int index) = 0;
    // After a stored record was read in; `highPrecision` is bit 0 of header byte 103.
    virtual void PrepareSignals(bool highPrecision) = 0;

protected:
    IRecord() = default;
    IRecord(const IRecord&) = default;
    IRecord& operator=(const IRecord&) = default;
};

// A record in memory. Sensor and array indexes past the end raise std::out_of_range.
class Record : public IRecord {
public:
    // A cleared header, `channels` zero sensors (source sensitivity 1) and `arrays` arrays of
    // `values` zeros; the owner sets the definition.
    Record(int channels, int arrays, int values);

    int ChannelCount() const override { return static_cast<int>(sensors.size()); }
    int ArrayCount() const override { return static_cast<int>(arrays.size()); }
    k6120::BlockHeader& Header() override { return header; }
    const k6120::BlockHeader& Header() const override { return header; }
    k6120::DataCellTypeParam& Definition() override { return definition; }
    const k6120::DataCellTypeParam& Definition() const override { return definition; }
    k6120::SensorSettings& Sensor(int index) override;
    const k6120::SensorSettings& Sensor(int index) const override;
    int ValueCount() const override;
    const double* Values(int index) const override;
    double* MutableValues(int index) override;
    void PrepareSignals(bool) override {}

    k6120::BlockHeader header;
    k6120::DataCellTypeParam definition;
    std::vector<k6120::SensorSettings> sensors;
    std::vector<std::vector<double>> arrays;
};

// Orders (kind 9) and amplitude and phase (kind 10): amplitude, phase in degrees.
class RecordOrda final : public Record {
public:
    explicit RecordOrda(int values) : Record(1, 2, values) {}
};

// Frequency response (kind 11): real part, imaginary part, coherence. As the reference of a
// project: the averaged input amplitude spectrum, unused, the averaged coherence.
class RecordFresp final : public Record {
public:
    explicit RecordFresp(int values) : Record(2, 3, values) {}
};

// A live measurement buffer of the kind behind IRecord. Never fails: an index out of range gives
// null values or a substitute sensor.
class Binder : public IRecord {
public:
    ~Binder() override;

    int ChannelCount() const override { return channels; }
    int ArrayCount() const override { return arrays; }
    k6120::BlockHeader& Header() override { return buffer->GetLiveHeader(); }
    const k6120::BlockHeader& Header() const override { return buffer->GetLiveHeader(); }
    k6120::DataCellTypeParam& Definition() override { return buffer->GetLiveSettings(); }
    const k6120::DataCellTypeParam& Definition() const override { return buffer->GetLiveSettings(); }
    // Sensor `index` of the buffer's channel list (grown when needed); sensor 0 past the channels.
    k6120::SensorSettings& Sensor(int index) override;
    // The buffer's sensor (the default sensor out of range).
    const k6120::SensorSettings& Sensor(int index) const override;
    void PrepareSignals(bool highPrecision) override;

    // Every value of every array becomes 0.
    virtual void Clear() = 0;
    // The unit of the values: the kind's own unit, else the sensors' common unit (the empty unit
    // when the channels differ).
    virtual k6120::Unit Unit() const;
    // The unit system the record is shown in (the graph settings', else the user's).
    virtual std::int32_t UnitsType() const;
    // Into the record of the opposite direction.
    virtual void Invert() = 0;
    // The input amplitude spectrum of a frequency response; null for the other kinds.
    virtual const double* InputSpectrum() const { return nullptr; }
    virtual double* MutableInputSpectrum() { return nullptr; }

    k6120::DataBuffer& Buffer() { return *buffer; }
    const k6120::DataBuffer& Buffer() const { return *buffer; }

protected:
    // A buffer of the definition's kind sized to its value count. Raises std::invalid_argument
    // when the definition is not of the binder's kind.
    Binder(const k6120::MeasDefinition& definition, std::int32_t kind, int channelCount, int arrayCount);

    std::int32_t channels = 0;
    std::int32_t arrays = 0;
    std::unique_ptr<k6120::DataBuffer> buffer;
};

// Amplitude and phase (kind 10): one amplitude and one phase (degrees).
class BinderAps final : public Binder {
public:
    explicit BinderAps(const k6120::MeasDefinition& definition);
    int ValueCount() const override { return 1; }
    const double* Values(int index) const override;
    double* MutableValues(int index) override;
    void Clear() override;
    void Invert() override;
};

// Orders (kind 9): eleven order amplitudes and phases (degrees).
class BinderOrda final : public Binder {
public:
    explicit BinderOrda(const k6120::MeasDefinition& definition);
    int ValueCount() const override { return 11; }
    const double* Values(int index) const override;
    double* MutableValues(int index) override;
    void Clear() override;
    void Invert() override;
};

// Frequency response (kind 11): the buffer's "Re", "Im" and "Coh"; the input spectrum is "Ain".
class BinderFresp final : public Binder {
public:
    explicit BinderFresp(const k6120::MeasDefinition& definition);
    int ValueCount() const override;
    const double* Values(int index) const override;
    double* MutableValues(int index) override;
    void PrepareSignals(bool highPrecision) override;
    void Clear() override;
    void Invert() override;
    const double* InputSpectrum() const override;
    double* MutableInputSpectrum() override;
};

// The binder of the definition's kind (9, 10 or 11); null for any other kind.
std::unique_ptr<Binder> MakeBinder(const k6120::MeasDefinition& definition);

// The number of values per array a record of these settings holds.
int RecordValueCount(const k6120::DataCellTypeParam& definition);

}  // namespace zdm
