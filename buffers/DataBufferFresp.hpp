#pragma once

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBufferOld.hpp"
#include "instrument/GraphSettings.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/GraphPropertiesGlobals.hpp"
#include "storage/Stream.hpp"
#include "units/SignalSet.hpp"
#include "units/SignalTransform.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The data of the frequency-response measurement: named signal sets that the processor fills
// ("Re", "Im", "Coh", the time signals "Tin"/"Tout" and the amplitude spectra "Ain"/"Aout") and
// the chain of unit transforms that derives amplitude, phase and the displayed forms from them.
// Two kinds: Frf (the response of channel 2 over channel 1) and Pas (the response amplitude shown
// as the output spectrum, in the output channel's unit). The buffer of the measurement owns one
// and calls it under its lock; the sets and transforms live and die with it.
//
// Stored data part of a block with n lines (24n bytes), little-endian doubles:
//   offset 0     n values of "Re"
//   offset 8n    n values of "Im"
//   offset 16n   n values of "Coh"
namespace k6120 {

// The measured pair (denominator, numerator) turned into the pair a format shows:
// 0 as measured, 1 accelerance (acceleration/force), 2 mobility (velocity/force), 3 compliance
// (displacement/force), 4 dynamic mass (force/acceleration), 5 mechanical impedance
// (force/velocity), 6 dynamic stiffness (force/displacement). Units from the user's globals.
std::pair<Unit, Unit> GetUnitPairForConversion(std::int32_t format, const Unit& input, const Unit& output,
                                               const GraphPropertiesGlobals& globals);

// The units and axes of a reading: the sensor units of channel 1 and 2 (no unit when the channel
// set-up lacks one), the frequency axis of the lines and the sampling period.
struct FrespUnitSetup {
    Unit input;
    Unit output;
    double lineOrigin = 0.0;
    double lineStep = 1.0;
    double samplePeriodSeconds = 0.0;
    bool highPrecision = false;
};

// What the display set-up takes from the buffer's graph settings.
struct FrespDisplaySetup {
    std::int32_t frfFormat = 0;  // FrfFormat, used only for a force/acceleration pair
    std::int32_t axisY = 0;      // AxisY: 0 lin, 1 log, 2 dB
    std::int32_t unitsType = 3;  // GetUnitsTypeOrDefault of the record and the globals
};
FrespDisplaySetup MakeFrespDisplaySetup(const GraphSettings& graph, const GraphPropertiesGlobals& globals);

class FrespSignals {
public:
    virtual ~FrespSignals();
    FrespSignals(const FrespSignals&) = delete;
    FrespSignals& operator=(const FrespSignals&) = delete;

    // ---- the family's operations, in declaring order ----
    SignalSet* InputTimeSet() { return m_tin.get(); }
    SignalSet* OutputTimeSet() { return m_tout.get(); }
    SignalSet* InputSpectrumSet() { return m_ain.get(); }
    virtual SignalSet* OutputSpectrumSet() = 0;
    double* RealData(std::size_t n) { return Data(*m_re, n); }
    double* ImagData(std::size_t n) { return Data(*m_im, n); }
    double* CoherenceData(std::size_t n) { return Data(*m_coh, n); }
    double* AmplitudeData(std::size_t n) { return Data(*m_amplitudePhase->GetOutput(), n); }
    double* PhaseData(std::size_t n) { return Data(*m_amplitudePhase->GetSecondOutput(), n); }
    double* InputTimeData(std::size_t n) { return Data(*m_tin, n); }
    double* OutputTimeData(std::size_t n) { return Data(*m_tout, n); }
    double* InputSpectrumData(std::size_t n) { return Data(*m_ain, n); }
    // Pas: none.
    virtual double* OutputSpectrumData(std::size_t n) = 0;
    SignalSet* GetReal() { return m_re.get(); }
    SignalSet* GetImag() { return m_im.get(); }
    SignalSet* GetAmplitude() { return m_amplitudePhase->GetOutput(); }
    SignalSet* GetPhase() { return m_amplitudePhase->GetSecondOutput(); }
    SignalSet* GetCoherence() { return m_coh.get(); }
    SignalSet* GetInputSpectrum() { return m_ain.get(); }
    SignalSet* GetDisplayReal() { return m_realImag->GetOutput(); }
    SignalSet* GetDisplayImag() { return m_realImag->GetSecondOutput(); }
    SignalSet* GetDisplayCoherence() { return m_coh.get(); }
    SignalSet* GetDisplayAmplitude() { return m_amplitudeDisplay->GetOutput(); }
    SignalSet* GetDisplayPhase() { return m_phaseView->GetOutput(); }
    SignalSet* GetDisplayInputTime() { return m_tin.get(); }
    SignalSet* GetDisplayOutputTime() { return m_tout.get(); }
    SignalSet* GetDisplayInputSpectrum() { return m_inputDisplay->GetOutput(); }
    virtual SignalSet* GetDisplayOutputSpectrum() = 0;
    // Lets the amplitude display bring itself up to date and returns its output.
    SignalSet* RefreshAmplitudeDisplay();

    // ---- what the buffer's overrides do ----
    // "Re", "Im", "A", "P", "Coh".
    std::vector<SignalSet*> GetComponents();
    // View 6: the time signals; view 7: the amplitude spectra; else the five display sets.
    std::vector<SignalSet*> GetTransforms(std::int32_t frespView);
    SignalSet* GetMainSignalSet() { return GetAmplitude(); }
    virtual void SetupUnits(const FrespUnitSetup& setup) = 0;
    virtual void SetupDisplay(const GraphPropertiesGlobals& globals, const FrespDisplaySetup& display) = 0;

    // Storage of the data part (layout above).
    static std::int32_t DataSize(std::int32_t lines) { return 24 * lines; }
    // Writes n values each of "Re", "Im", "Coh" (missing values as zeros). False on a failed write.
    bool Save(Stream& stream, std::int32_t lines);
    // Reads the data part of a block with n lines from the stream position, after the units were
    // set up for it, then resets the derived signals. False when the part cannot be read whole
    // (the three sets are then zeroed).
    bool Load(Stream& stream, std::int32_t lines);
    // "Tin" and "Tout" to the block length of len("Re") - 1 lines, the spectra to len("Re"),
    // all zeros.
    void ResetSignals();
    // n triples (Re, Im, Coh) into the legacy object (zeros for a missing value) and back.
    void CopyTo(DataBufferOld& legacy);
    void CopyFrom(const DataBufferOld& legacy);

protected:
    explicit FrespSignals(bool withOutputSpectrum);
    static double* Data(SignalSet& set, std::size_t n);
    void SetCommonUnits(const FrespUnitSetup& setup);

    // Root sets, then the transforms in their member order (destroyed first).
    std::unique_ptr<SignalSet> m_re;
    std::unique_ptr<SignalSet> m_im;
    std::unique_ptr<SignalSet> m_coh;
    std::unique_ptr<SignalSet> m_tin;
    std::unique_ptr<SignalSet> m_tout;
    std::unique_ptr<SignalSet> m_ain;
    std::unique_ptr<SignalSet> m_aout;  // Frf only
    std::unique_ptr<TransformAmplPhase> m_amplitudePhase;
    std::unique_ptr<TransformUnit> m_amplitudeView;
    std::unique_ptr<TransformAmplViewUnit> m_inputView;
    std::unique_ptr<TransformAmplViewUnit> m_outputView;  // Frf only
    std::unique_ptr<TransformPhaseViewUnit> m_phaseView;
    std::unique_ptr<TransformAmplDisplayUnit> m_amplitudeDisplay;
    std::unique_ptr<TransformAmplDisplayUnit> m_inputDisplay;
    std::unique_ptr<TransformAmplDisplayUnit> m_outputDisplay;  // Frf only
    std::unique_ptr<TransformRealImag> m_realImag;
};

class FrespSignalsFrf final : public FrespSignals {
public:
    FrespSignalsFrf();

    SignalSet* OutputSpectrumSet() override { return m_aout.get(); }
    double* OutputSpectrumData(std::size_t n) override { return Data(*m_aout, n); }
    SignalSet* GetDisplayOutputSpectrum() override { return m_outputDisplay->GetOutput(); }
    void SetupUnits(const FrespUnitSetup& setup) override;
    void SetupDisplay(const GraphPropertiesGlobals& globals, const FrespDisplaySetup& display) override;
};

class FrespSignalsPas final : public FrespSignals {
public:
    FrespSignalsPas();

    SignalSet* OutputSpectrumSet() override { return m_ain.get(); }
    double* OutputSpectrumData(std::size_t) override { return nullptr; }
    SignalSet* GetDisplayOutputSpectrum() override { return m_amplitudeDisplay->GetOutput(); }
    void SetupUnits(const FrespUnitSetup& setup) override;
    void SetupDisplay(const GraphPropertiesGlobals& globals, const FrespDisplaySetup& display) override;
};

// The Frf or the Pas form (frequency-response kind 3 of the settings).
std::unique_ptr<FrespSignals> MakeFrespSignals(bool pas);

// The buffer of the frequency-response measurement (type 11): its data are the signal sets of
// one FrespSignals; the family's own operations are reached through Signals().
class DataBufferFresp : public DataBuffer {
public:
    ~DataBufferFresp() override;

    FrespSignals& Signals() { return *m_signals; }
    const FrespSignals& Signals() const { return *m_signals; }

    bool IsFrequencyResponse() const override { return true; }
    // The first array of the three data signals Re, Im and Coh; none for a signal without values.
    std::vector<double*> GetValueArrays() const override;
    // "Re", "Im", "A", "P", "Coh".
    std::vector<SignalSet*> GetComponents() override;
    // The displayed sets of the graph's view: the two time signals, the two amplitude spectra, or
    // Re, Im, A, P and Coh in display units.
    std::vector<SignalSet*> GetTransforms() override;
    void Resize(std::int32_t n) override;
    std::int32_t DataSize(std::int32_t n) const override { return FrespSignals::DataSize(n); }
    void CopyTo(DataBufferOld& legacy) override { m_signals->CopyTo(legacy); }
    void CopyFrom(const DataBufferOld& legacy) override { m_signals->CopyFrom(legacy); }
    bool Save(Stream& stream, std::uint32_t& written) override;
    bool LoadBlock(std::size_t index) override;
    // The units of the current settings and channel records; the flag goes to the phase view.
    void SetupUnits(bool highPrecision) override;
    void SetupDisplay(const GraphPropertiesGlobals& globals) override;
    // The family keeps no reference.
    bool LoadReference(const std::wstring& pointFolder) override;
    SignalSet* GetMainSignalSet() override { return m_signals->GetMainSignalSet(); }
    // The line window of the time signals' samples (the frequency-response graph's time view).
    LineWindow& TimeViewState() { return m_secondViewState; }

protected:
    explicit DataBufferFresp(bool pas);

private:
    std::unique_ptr<FrespSignals> m_signals;
    // The second graph's zoom window: all zero but its spacing, -1.
    LineWindow m_secondViewState;
    std::int32_t m_reserved = 0;
    BlockReader m_reader;
};

class DataBufferFrf final : public DataBufferFresp {
public:
    DataBufferFrf() : DataBufferFresp(false) {}
};

class DataBufferPas final : public DataBufferFresp {
public:
    DataBufferPas() : DataBufferFresp(true) {}
};

// The maker the buffer factory calls for type 11 (register it on MakeFrespBuffer at start).
std::unique_ptr<DataBuffer> MakeDataBufferFresp(bool pas);

}  // namespace k6120
