#pragma once

#include "buffers/DataBuffer.hpp"
#include "buffers/KindBlockStore.hpp"
#include "buffers/McaEvaluation.hpp"
#include "buffers/SpecBandTable.hpp"
#include "buffers/TarvelValueRecord.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IRecorderProject;

// Every kind of data buffer except the frequency-response family. Each kind owns one block store
// (its arrays and their stored form) and keeps the base's array lists in step with it; the kinds
// with sub-buffers own them and clear them with themselves.
namespace k6120 {

class DataBufferMca;

// Runs the motor-current evaluation of a loaded block with the stored speed (header field 41)
// and line frequency (field 91). Unset: the record is shown without evaluation.
extern utils::Hook<void(DataBufferMca& buffer, double speed, float lineFrequency)> EvaluateMotorCurrentBlock;

// The common part of the kinds: forwards the storage operations to the kind's store, reads
// stored blocks through the buffer's data file and rebuilds the array lists after every change.
class DataBufferKind : public DataBuffer {
public:
    ~DataBufferKind() override;

    void Resize(std::int32_t n) override;
    std::int32_t DataSize(std::int32_t n) const override;
    void CopyTo(DataBufferOld& legacy) override;
    void CopyFrom(const DataBufferOld& legacy) override;
    double* GetPrimaryArray() override;
    void Recompute() override;
    void ResetKind() override;
    bool Save(Stream& stream, std::uint32_t& written) override;
    bool LoadBlock(std::size_t index) override;
    void FillSummaryFrom(ReadingSummary& summary, const BlockEntry& entry) const override;
    void FillSummary(ReadingSummary& summary) const override;

    KindBlockStore& Store() { return *m_store; }
    const KindBlockStore& Store() const { return *m_store; }

protected:
    DataBufferKind(std::int32_t abscissaKind, std::vector<std::uint32_t> valueIds, std::unique_ptr<KindBlockStore> store);
    // Copies the store's array lists into the base; kinds add what depends on them.
    virtual void RefreshArrays();
    KindBlockSource CurrentSource() const;
    // The store's image folder for a block with this time stamp (kinds that keep files).
    void PrepareFolder(std::uint64_t timeStamp);

private:
    // A spectrum into the flag-record layout that old files keep for spectra; false when the
    // kind or the object is another.
    bool CopyToFlagRecords(DataBufferOld& legacy, std::int32_t n);

    std::unique_ptr<KindBlockStore> m_store;
    BlockReader m_reader;
};

// Kinds that accept a condition on their first value.
class DataBufferValueKind : public DataBufferKind {
public:
    bool SetCondition(const ConditionRecord& condition) override;
    bool CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) override;
    bool IsValueKind() const override { return true; }

protected:
    using DataBufferKind::DataBufferKind;
    ValueKindStore& Values() { return static_cast<ValueKindStore&>(Store()); }
};

class DataBufferStatic : public DataBufferValueKind {
public:
    DataBufferStatic();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    double& Value() { return Values().values[0]; }
};

class DataBufferAps : public DataBufferValueKind {
public:
    DataBufferAps();
    bool HasExtraSeries() const override { return true; }
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    // Aps: a cos p, a sin p; Smax: a sin p, a cos p (p in degrees); no value without a or p.
    virtual void PolarToCartesian(double amplitude, double phase, double& first, double& second) const;
    double& Amplitude() { return Values().values[0]; }
    double& Phase() { return Values().values[1]; }
};

class DataBufferSmax : public DataBufferAps {
public:
    DataBufferSmax() = default;
    void PolarToCartesian(double amplitude, double phase, double& first, double& second) const override;
};

class DataBufferGaps : public DataBufferKind {
public:
    DataBufferGaps();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    bool IsValueKind() const override { return true; }
    std::array<double, 4>& Values() { return static_cast<ValueKindStore&>(Store()).values; }
};

class DataBufferPhaseShift : public DataBufferKind {
public:
    DataBufferPhaseShift();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    bool IsValueKind() const override { return true; }
    std::array<double, 4>& Values() { return static_cast<ValueKindStore&>(Store()).values; }
};

class DataBufferUltrasound : public DataBufferKind {
public:
    DataBufferUltrasound();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    ~DataBufferUltrasound() override;
    bool IsValueKind() const override { return true; }
    void ResetKind() override;
    std::array<double, 4>& Values() { return static_cast<ValueKindStore&>(Store()).values; }
    DataBuffer* SubBuffer(std::size_t index) const { return index < 2 ? m_sub[index].get() : nullptr; }

private:
    std::array<std::unique_ptr<DataBuffer>, 2> m_sub;
};

class DataBufferBinary : public DataBufferKind {
public:
    DataBufferBinary();
    bool IsBinary() const override { return true; }
    bool SetCondition(const ConditionRecord& condition) override;
    bool CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) override;
    std::uint8_t& State() { return static_cast<BinaryStore&>(Store()).state; }
};

// Kinds whose arrays run over lines; the line count is the current header's.
class DataBufferLines : public DataBufferKind {
public:
    bool HasLines() const override { return true; }
    // Kinds without references answer at once.
    bool LoadReference(const std::wstring& pointFolder) override;

protected:
    using DataBufferKind::DataBufferKind;
    std::int32_t Lines() const { return GetCurrentHeader().lineCount; }
};

class DataBufferTime : public DataBufferLines {
public:
    DataBufferTime();
    // The minimum and maximum kept by Recompute (BufferKinds_ValueRecords.cpp).
    bool HasValueRange() const override;
    double GetRangeMin() const override;
    double GetRangeMax() const override;
    double* GetMainArray() override;
    std::int32_t GetMainArrayLength() const override { return Lines(); }
    std::int32_t GetLineCount() const override { return Lines(); }
    LineArraysStore& Arrays() { return static_cast<LineArraysStore&>(Store()); }

protected:
    explicit DataBufferTime(LineArraysStore::Kind kind);
};

class DataBufferTolvekNew : public DataBufferTime {
public:
    DataBufferTolvekNew();
    // Stores the samples in plain form and marks the live header so (field 86 = 1): without the
    // mark the block would be read back as the two-array form of old blocks.
    bool Save(Stream& stream, std::uint32_t& written) override;
};

class DataBufferTolvek : public DataBufferLines {
public:
    DataBufferTolvek();
    std::int32_t GetLineCount() const override { return Lines(); }
    LineArraysStore& Arrays() { return static_cast<LineArraysStore&>(Store()); }
};

class DataBufferOrbit : public DataBufferLines {
public:
    DataBufferOrbit();
    // The minimum and maximum kept by Recompute (BufferKinds_ValueRecords.cpp).
    bool HasValueRange() const override;
    double GetRangeMin() const override;
    double GetRangeMax() const override;
    std::int32_t GetLineCount() const override { return Lines(); }
    LineArraysStore& Arrays() { return static_cast<LineArraysStore&>(Store()); }
};

class DataBufferCeps : public DataBufferLines {
public:
    DataBufferCeps();
    double* GetMainArray() override;
    std::int32_t GetMainArrayLength() const override { return Lines(); }
    std::int32_t GetLineCount() const override { return Lines(); }
    LineArraysStore& Arrays() { return static_cast<LineArraysStore&>(Store()); }
};

class DataBufferOctave : public DataBufferLines {
public:
    DataBufferOctave();
    double* GetMainArray() override;
    std::int32_t GetMainArrayLength() const override { return Lines(); }
    double GetLineStep() const override { return 0.0; }
    OctaveStore& Arrays() { return static_cast<OctaveStore&>(Store()); }

    // The octave graph's band cursor, kept for the run only (never stored): the frequency of the
    // band it stands on (Hz) and where it stands, 0 on a band, 1 on the overall bar, 2 on the
    // weighted bar. The line itself is the line window's cursor.
    double cursorFrequency = 1000.0;
    std::int32_t cursorMode = 0;
};

class DataBufferSpec : public DataBufferLines {
public:
    DataBufferSpec();
    void Resize(std::int32_t n) override;
    // Sizes for n lines with an extra array of m values.
    void ResizeWith(std::int32_t n, std::int32_t m);
    double* GetMainArray() override;
    std::int32_t GetMainArrayLength() const override { return Lines(); }
    std::int32_t GetLineCount() const override { return Lines(); }
    double GetXOrigin() const override { return GetCurrentHeader().xOrigin; }
    bool LoadReference(const std::wstring& pointFolder) override { return DataBuffer::LoadReference(pointFolder); }
    // Reads the first n values of stored block `index` into `destination` (graphs walking many
    // stored spectra). False when the block cannot be read.
    bool LoadValues(std::size_t index, double* destination, std::int32_t n);
    void RefreshArrays() override;
    SpecStore& Arrays() { return static_cast<SpecStore&>(Store()); }
    // The evaluated bands; read and written under the buffer's lock.
    SpecBandTable& BandTable() { return m_bandTable; }
    // The line window of the spectrum's time samples (the spectrum graph's time view).
    LineWindow& TimeViewState() { return m_timeView; }

private:
    SpecBandTable m_bandTable;
    LineWindow m_timeView;
};

class DataBufferOrda : public DataBufferLines {
public:
    DataBufferOrda();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    void RefreshArrays() override;
    OrdaStore& Arrays() { return static_cast<OrdaStore&>(Store()); }
};

class DataBufferFOrbit : public DataBufferLines {
public:
    DataBufferFOrbit();
    // Monitoring value record (BufferKinds_ValueRecords.cpp).
    std::uint32_t HasValueRecord() const override;
    void UpdateValueRecord() override;
    void FillValueRecord() override;
    FOrbitStore& Arrays() { return static_cast<FOrbitStore&>(Store()); }
    LineWindow& SecondViewState() { return m_secondView; }

private:
    LineWindow m_secondView;
};

// Kinds that exist in the family but are never made.
class DataBufferTolvek2 : public DataBufferKind {
public:
    DataBufferTolvek2();
    bool LoadReference(const std::wstring&) override { return true; }
};

class DataBufferSpec2 : public DataBufferKind {
public:
    DataBufferSpec2();
    bool LoadReference(const std::wstring&) override { return true; }
};

// The Verdix value record and the storage of the Verdix and Tarvel kinds.
class DataBufferVerdixVal : public DataBufferKind {
public:
    std::vector<double> ExpandToThresholds(std::span<const double> list) const override;
    VerdixStore& Records() { return static_cast<VerdixStore&>(Store()); }

protected:
    explicit DataBufferVerdixVal(bool tarvel);
};

class DataBufferVerdix : public DataBufferVerdixVal {
public:
    DataBufferVerdix();
    ~DataBufferVerdix() override;
    using DataBuffer::GetUnit;
    // Channel 0: g; the others: mm/s.
    const Unit* GetUnit(std::uint32_t index) const;
    void ResetKind() override;
    DataBuffer* SubBuffer(std::size_t index) const { return index < 4 ? m_sub[index].get() : nullptr; }
    // Passes the Verdix settings on to the sub-buffers: the input channel to all four, the
    // velocity lower frequency to the two mm/s sub-buffers, the acceleration lower frequency to
    // the g sub-buffer; the amplitude-and-phase sub-buffer gets a fresh value record (keep 32,
    // capacity 64) emptied on clear. The Verdix processor calls it when it attaches the buffer.
    void PropagateSettings();

private:
    std::array<std::unique_ptr<DataBuffer>, 4> m_sub;
};

class DataBufferTarvel : public DataBufferVerdixVal {
public:
    DataBufferTarvel();
    // The point's value record, decoded from and encoded into the stored 2244 bytes; the caller
    // holds the buffer's lock.
    TarvelValueRecord GetTarvelRecord() const;
    void SetTarvelRecord(const TarvelValueRecord& record);
};

class DataBufferMca : public DataBufferKind {
public:
    DataBufferMca();
    ~DataBufferMca() override;
    using DataBuffer::GetUnit;
    // 4 to 6: A; 7 to 9: degree; others none.
    const Unit* GetUnit(std::uint32_t index) const;
    bool LoadBlock(std::size_t index) override;
    void ResetKind() override;
    McaStore& Record() { return static_cast<McaStore&>(Store()); }
    // 0 main, 1 to 3 channels, 4 to 6 phase shifts.
    DataBuffer* SubBuffer(std::size_t index) const { return index < 7 ? m_sub[index].get() : nullptr; }

    // The motor-current evaluation (BufferKinds_Mca.cpp): characteristic frequencies from the
    // line frequency and speed, the main spectrum's span and lines, markers and views.
    void Evaluate(double lineFrequency, double speed);
    const McaResults& GetResults() const { return m_results; }
    DataBuffer* GetMainBuffer() const { return m_sub[0].get(); }
    // i from 0 to 2.
    DataBuffer* GetChannelBuffer(std::size_t i) const { return i < 3 ? m_sub[1 + i].get() : nullptr; }
    DataBuffer* GetSubBuffer(std::size_t i) const { return i < 3 ? m_sub[4 + i].get() : nullptr; }
    // The largest of 0.0 and the record's three levels.
    double GetMaxValue() const;

private:
    std::array<std::unique_ptr<DataBuffer>, 7> m_sub;
    McaResults m_results;
};

class DataBufferDensity : public DataBufferKind {
public:
    DataBufferDensity();
    // The density record and its text report (BufferKinds_ValueRecords.cpp).
    std::uint32_t ExtraRecordSize() const override;
    bool WriteExtraRecord(Stream& stream) override;
    void WriteTextReport(std::ostream& out) override;
    ~DataBufferDensity() override;
    bool HasLines() const override { return true; }
    bool HasDistribution() const override { return true; }
    std::uint32_t LegacyByteSize(const DataBufferOld& legacy) const override;
    // Makes the buffer of the measured kind (the settings' second type) that the density
    // processor fills; replaces one made before.
    void CreateInnerBuffer();
    DataBuffer* GetInnerBuffer() const { return m_inner.get(); }
    DensityHistogram& Distribution() { return static_cast<DensityStore&>(Store()).histogram; }

private:
    std::unique_ptr<DataBuffer> m_inner;
};

class DataBufferImage : public DataBufferKind {
public:
    DataBufferImage();
    // Adds a picture; a buffer without an unsaved block takes a fresh block for it.
    void AddPicture(const std::wstring& path);
    const std::vector<std::wstring>& Pictures() const { return static_cast<const ImageStore&>(Store()).pictures; }
};

// The live view of a record being made: what the recording writer copied of the last block,
// per AC place, DC place and the tacho place. AC samples are the record's values (the sensor's
// voltage in mV, as the record stores them); `sensitivity` (mV per unit) turns them into the
// place's unit. Guarded by the buffer's lock.
struct RecordLiveAc {
    bool on = false;
    std::uint32_t channel = 0;
    std::vector<double> samples;
    Unit unit{};
    double sensitivity = 1.0;
    double minimum = 0.0;
    double maximum = 0.0;
    bool icpError = false;
    bool overload = false;
    // Set when the flag was set in any block since the reset; never cleared by a block.
    bool icpLatch = false;
    bool overloadLatch = false;
};
struct RecordLiveDc {
    bool on = false;
    std::uint32_t channel = 0;
    double value = 0.0;
    double scale = 1.0;
    double offset = 0.0;
    Unit unit{};
    bool overload = false;
    bool overloadLatch = false;
};
struct RecordLive {
    std::array<RecordLiveAc, 4> ac;
    std::array<RecordLiveDc, 4> dc;
    bool speedOn = false;
    double speed = 0.0;  // Hz
    // The speed of the last block is too high for the record to follow (set by the processor).
    bool highSpeed = false;
    std::int64_t recordedTime = 0;  // 100-ns ticks
    std::int64_t recordLength = 0;  // 100-ns ticks, 0 = until stopped
    bool waitingForTrigger = false;
    // Set by the writer after each block, cleared by the reader that showed it.
    bool newData = false;
    std::uint64_t blocks = 0;  // blocks copied since the reset
};

class DataBufferRecord : public DataBufferKind {
public:
    DataBufferRecord();
    bool HasBlockData() const override { return false; }
    void ClearChannelFlags();
    RecordStore& Record() { return static_cast<RecordStore&>(Store()); }
    // The open record of the recording screen: when set, the record processor writes into it
    // (without making a record folder of its own). It belongs to the screen and outlives the run.
    IRecorderProject* recorder = nullptr;

    // ---- the live record (under Mutex())
    RecordLive& Live() { return m_live; }
    const RecordLive& Live() const { return m_live; }
    // Clears every place and latch, the times and the flags.
    void ResetLive();
    // After the copiers of a block: counts the block and marks the buffer as holding data.
    void UpdateLive();
    std::uint32_t CountLiveAc() const;
    std::uint32_t CountLiveDc() const;
    bool HasLiveSpeed() const { return m_live.speedOn; }

private:
    RecordLive m_live;
};

}  // namespace k6120
