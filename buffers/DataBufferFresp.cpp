/*
 * Builds the chain from measured arrays to displayed frequency-response signals, and moves the
 * measured arrays to and from storage. The base constructor makes the root sets and the
 * amplitude/phase transform; each derived constructor then hangs its view, display and
 * real/imaginary transforms on them, so the base methods that use those transforms work only on a
 * finished object. SetupUnits must run before SetupDisplay, which reads the measured units back
 * from the sets. Load sizes the root sets and then resets the time signals and spectra to matching
 * lengths.
 */
#include "buffers/DataBufferFresp.hpp"

#include "buffers/BufferHelpers.hpp"
#include "buffers/SignalUnitObjects.hpp"
#include "settings/Spans.hpp"
#include "storage/FileErrorCode.hpp"

#include <algorithm>
#include <cstring>

namespace k6120 {

namespace {

constexpr std::int32_t VIEW_TIME = 6;
constexpr std::int32_t VIEW_AMPLITUDES = 7;

std::shared_ptr<SignalCharacteristics> Common() { return std::make_shared<SignalCharacteristicsCommon>(); }
std::shared_ptr<SignalCharacteristics> Time() { return std::make_shared<SignalCharacteristicsTime>(); }
std::shared_ptr<SignalCharacteristics> Ampl() { return std::make_shared<SignalCharacteristicsAmpl>(); }

// The set's signal 0 as n doubles: shorter signals are padded with zeros.
bool WriteSignal(Stream& stream, const SignalSet& set, std::size_t n)
{
    std::vector<double> values(n, 0.0);
    const std::vector<double>& signal = set.GetSignal(0);
    std::copy_n(signal.begin(), std::min(n, signal.size()), values.begin());
    // With n of 0 nothing is written and the result is still true, so an empty block counts as
    // saved.
    return values.empty() || stream.Write(values.data(), static_cast<std::uint32_t>(n * sizeof(double)));
}

double ValueAt(const SignalSet* set, std::size_t i)
{
    // A null set and an index past the end both give 0.0, which lets CopyTo run over the length of
    // "Re" even where "Im" or "Coh" is shorter.
    if (set == nullptr) {
        return 0.0;
    }
    const std::vector<double>& signal = set->GetSignal(0);
    return i < signal.size() ? signal[i] : 0.0;
}

// Dereferences the set's unit, so a unit must have been set or linked first.
const Unit& UnitOf(const SignalSet& set) { return set.GetUnit()->GetUnit(); }

}  // namespace

std::pair<Unit, Unit> GetUnitPairForConversion(std::int32_t format, const Unit& input, const Unit& output,
                                               const GraphPropertiesGlobals& globals)
{
    const Unit force = globals.GetForceUnit();
    // Cases 4 to 6 are cases 1 to 3 with the members swapped. Any value outside 1 to 6 returns the
    // measured pair unchanged; the Frf display set-up passes 0 to get exactly that.
    switch (format) {
    case 1: return {force, globals.GetAccelerationUnit()};
    case 2: return {force, globals.GetVelocityUnit()};
    case 3: return {force, globals.GetDisplacementUnit()};
    case 4: return {globals.GetAccelerationUnit(), force};
    case 5: return {globals.GetVelocityUnit(), force};
    case 6: return {globals.GetDisplacementUnit(), force};
    default: return {input, output};
    }
}

FrespDisplaySetup MakeFrespDisplaySetup(const GraphSettings& graph, const GraphPropertiesGlobals& globals)
{
    FrespDisplaySetup display;
    display.frfFormat = graph.frfFormat;
    display.axisY = graph.axisY;
    display.unitsType = GetUnitsTypeOrDefault(graph, globals.GetSpectrumValueType());
    return display;
}

// ---- the family ----

FrespSignals::FrespSignals(bool withOutputSpectrum)
    : m_re(std::make_unique<SignalSet>(L"Re", Common())), m_im(std::make_unique<SignalSet>(L"Im", Common())),
      m_coh(std::make_unique<SignalSet>(L"Coh", Common())), m_tin(std::make_unique<SignalSet>(L"Tin", Time())),
      m_tout(std::make_unique<SignalSet>(L"Tout", Time())), m_ain(std::make_unique<SignalSet>(L"Ain", Ampl()))
{
    // The links are why SetCommonUnits and SetupUnits give units and axes only to the leading
    // sets: "Im" follows "Re", "Tout" takes the time axis of "Tin", and the spectra combine a time
    // signal's unit with the frequency axis of "Re".
    m_im->LinkUnit(m_re.get());
    m_im->LinkAxis(m_re.get());
    m_tout->LinkAxis(m_tin.get());
    m_ain->LinkUnit(m_tin.get());
    m_ain->LinkAxis(m_re.get());
    if (withOutputSpectrum) {
        m_aout = std::make_unique<SignalSet>(L"Aout", Ampl());
        m_aout->LinkUnit(m_tout.get());
        m_aout->LinkAxis(m_re.get());
    }
    m_amplitudePhase = std::make_unique<TransformAmplPhase>(*m_re, *m_im);
}

FrespSignals::~FrespSignals()
{
    // Transforms first: their outputs are dependents of the sets above them.
    m_realImag.reset();
    // Consumers go before their sources: the real/imaginary transform was built on the amplitude
    // and phase view outputs, and the phase view on the amplitude view. Keep this the reverse of
    // the construction chain when adding a transform. Resetting a pointer the Pas kind never
    // filled does nothing.
    m_outputDisplay.reset();
    m_inputDisplay.reset();
    m_amplitudeDisplay.reset();
    m_phaseView.reset();
    m_outputView.reset();
    m_inputView.reset();
    m_amplitudeView.reset();
    m_amplitudePhase.reset();
}

// Sizes signal 0 to n values and returns its storage for the caller to fill. Sizing the same set
// again may move that storage, so don't keep the pointer across such a call, and don't dereference
// it when n is 0.
double* FrespSignals::Data(SignalSet& set, std::size_t n) { return set.SetSignal(n, 0).data(); }

SignalSet* FrespSignals::RefreshAmplitudeDisplay() { return &m_amplitudeDisplay->GetOutput()->Request(0); }

std::vector<SignalSet*> FrespSignals::GetComponents()
{
    return {GetReal(), GetImag(), GetAmplitude(), GetPhase(), GetCoherence()};
}

std::vector<SignalSet*> FrespSignals::GetTransforms(std::int32_t frespView)
{
    if (frespView == VIEW_TIME) {
        return {GetDisplayInputTime(), GetDisplayOutputTime()};
    }
    if (frespView == VIEW_AMPLITUDES) {
        return {GetDisplayInputSpectrum(), GetDisplayOutputSpectrum()};
    }
    return {GetDisplayReal(), GetDisplayImag(), GetDisplayAmplitude(), GetDisplayPhase(), GetDisplayCoherence()};
}

// Shared tail of both SetupUnits overrides. It uses the phase view, which only the derived
// constructors create, so it can't be called from the base constructor.
void FrespSignals::SetCommonUnits(const FrespUnitSetup& setup)
{
    m_tin->SetUnit(MakeSignalUnitCommon(setup.input));
    m_tout->SetUnit(MakeSignalUnitCommon(setup.output));
    m_re->SetAxis(MakeAxis(setup.lineOrigin, setup.lineStep, L"f", UNIT_HZ));
    // The axis is in milliseconds while the period arrives in seconds: 0.0005 s gives a step of
    // 0.5 ms.
    m_tin->SetAxis(MakeAxis(0.0, setup.samplePeriodSeconds * 1000.0, L"t", UNIT_MS));
    m_phaseView->SetPhaseLead(setup.highPrecision);
}

bool FrespSignals::Save(Stream& stream, std::int32_t lines)
{
    // A negative line count is treated as 0. The chained writes below stop at the first failure,
    // so a false result can leave part of the block in the stream.
    const std::size_t n = lines > 0 ? static_cast<std::size_t>(lines) : 0;
    return WriteSignal(stream, *m_re, n) && WriteSignal(stream, *m_im, n) && WriteSignal(stream, *m_coh, n);
}

bool FrespSignals::Load(Stream& stream, std::int32_t lines)
{
    // The line count comes from the stored header: the three arrays must fit in what the file
    // still holds before they are sized.
    const std::int64_t size = stream.Size();
    const std::int64_t position = stream.Position();
    // The product is formed in 64 bits because a large stored count would overflow 32: 100,000,000
    // lines need 2,400,000,000 bytes. For 100 lines, 2400 bytes must remain; with 2399 the check
    // fails, n becomes 0 and the three sets end up empty.
    bool ok = lines >= 0 && size >= 0 && position >= 0 && std::int64_t{lines} * 24 <= size - position;
    if (!ok) {
        stream.error = FileErrorCode::StructSizeError;
    }
    const std::size_t n = ok ? static_cast<std::size_t>(lines) : 0;
    // After a failed read the loop goes on sizing the remaining sets without reading, so all three
    // keep the same length n.
    for (SignalSet* set : {m_re.get(), m_im.get(), m_coh.get()}) {
        double* values = Data(*set, n);
        ok = ok && (n == 0 || stream.Read(values, static_cast<std::uint32_t>(n * sizeof(double))));
    }
    if (!ok) {
        // A block that cannot be read whole shows no data rather than the previous block's.
        for (SignalSet* set : {m_re.get(), m_im.get(), m_coh.get()}) {
            set->SetSignalZero(n, 0);
        }
    }
    // Runs on success and failure alike, and must follow the sizing above because it takes its
    // lengths from "Re".
    ResetSignals();
    return ok;
}

void FrespSignals::ResetSignals()
{
    const std::size_t m = m_re->GetSignal(0).size();
    std::int32_t span = 0;
    std::int32_t samples = 0;
    // The line count is one less than the number of values: 801 values in "Re" ask for 800 lines.
    // Only the sample count is used afterwards, as the length of both time signals.
    SpanForFrequency(static_cast<std::int32_t>(m) - 1, &span, &samples);
    m_tin->SetSignalZero(static_cast<std::size_t>(samples), 0);
    m_tout->SetSignalZero(static_cast<std::size_t>(samples), 0);
    m_ain->SetSignalZero(m, 0);
    // The Pas kind has no "Aout" set, so this pointer can be null.
    if (m_aout != nullptr) {
        m_aout->SetSignalZero(m, 0);
    }
}

void FrespSignals::CopyTo(DataBufferOld& legacy)
{
    const std::size_t n = m_re->GetSignal(0).size();
    // Resize comes before Data() so that the pointer refers to the resized storage.
    legacy.Resize(static_cast<std::uint32_t>(n));
    std::uint8_t* out = legacy.Data();
    for (std::size_t i = 0; i < n; ++i) {
        const double triple[3] = {ValueAt(m_re.get(), i), ValueAt(m_im.get(), i), ValueAt(m_coh.get(), i)};
        // Storage here is interleaved, unlike the stream layout of three consecutive arrays:
        // triple i starts at byte 24i, so i = 2 starts at 48.
        std::memcpy(out + i * sizeof triple, triple, sizeof triple);
    }
}

void FrespSignals::CopyFrom(const DataBufferOld& legacy)
{
    const std::size_t n = legacy.GetCount() > 0 ? static_cast<std::size_t>(legacy.GetCount()) : 0;
    const std::uint8_t* in = legacy.Data();
    // Checked before any set is sized, so a null or too short source leaves the current values
    // untouched.
    if (in == nullptr || static_cast<std::size_t>(legacy.ByteSize()) < n * 24) {
        return;
    }
    double* parts[3] = {Data(*m_re, n), Data(*m_im, n), Data(*m_coh, n)};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Undoes the interleaving: for i = 2 and k = 1 the "Im" value is read from byte (2 * 3
            // + 1) * 8 = 56.
            std::memcpy(parts[k] + i, in + (i * 3 + k) * sizeof(double), sizeof(double));
        }
    }
}

// ---- Frf ----

FrespSignalsFrf::FrespSignalsFrf() : FrespSignals(true)
{
    SignalSet& amplitude = *m_amplitudePhase->GetOutput();
    auto amplitudeView = std::make_unique<TransformFrfViewUnit>(amplitude);
    m_inputView = std::make_unique<TransformAmplViewUnit>(*m_ain);
    m_outputView = std::make_unique<TransformAmplViewUnit>(*m_aout);
    m_phaseView = std::make_unique<TransformPhaseViewUnit>(*m_amplitudePhase->GetSecondOutput(), *amplitudeView);
    m_amplitudeDisplay = std::make_unique<TransformAmplDisplayUnit>(*amplitudeView->GetOutput());
    m_inputDisplay = std::make_unique<TransformAmplDisplayUnit>(*m_inputView->GetOutput());
    m_outputDisplay = std::make_unique<TransformAmplDisplayUnit>(*m_outputView->GetOutput());
    m_realImag = std::make_unique<TransformRealImag>(*amplitudeView->GetOutput(), *m_phaseView->GetOutput());
    // Moving the pointer into the member leaves the transform object where it is, so what the
    // phase view, display and real/imaginary transforms were given above stays valid.
    m_amplitudeView = std::move(amplitudeView);
}

void FrespSignalsFrf::SetupUnits(const FrespUnitSetup& setup)
{
    // This unit also carries the measured pair: SetupDisplay reads the input and output units back
    // from it.
    m_re->SetUnit(MakeFrfUnit(setup.input, setup.output, 0));
    SetCommonUnits(setup);
}

void FrespSignalsFrf::SetupDisplay(const GraphPropertiesGlobals& globals, const FrespDisplaySetup& display)
{
    const SignalUnit& measured = *m_re->GetUnit();
    const Unit input = measured.GetInputUnit();
    const Unit output = measured.GetOutputUnit();
    // The formats apply only to a force/acceleration pair, in either order.
    const std::int32_t format = IsForceAccelerationUnits(input, output) ? display.frfFormat : 0;
    // The same pair drives the response and both spectra. With force in, acceleration out and
    // format 2, the pair is force and velocity, so the response shows velocity over force and the
    // output spectrum shows velocity.
    const auto [shownInput, shownOutput] = GetUnitPairForConversion(format, input, output, globals);

    // The view stage always gets axis type 0; the chosen axisY goes in only at the display stage.
    // The real and imaginary parts are derived from the view output, so a log or dB choice doesn't
    // reach them.
    m_amplitudeView->SetOutputUnit(MakeFrfUnit(shownInput, shownOutput, 0));
    m_inputView->SetOutputUnit(MakeViewAmplUnit(shownInput));
    m_outputView->SetOutputUnit(MakeViewAmplUnit(shownOutput));
    m_phaseView->SetWrap360(globals.IsPhaseRange360());
    m_amplitudeDisplay->SetOutputUnit(MakeFrfUnit(shownInput, shownOutput, display.axisY));
    m_inputDisplay->SetOutputUnit(
        MakeDisplayAmplUnit(shownInput, display.unitsType, display.axisY, GetDbReference(shownInput)));
    m_outputDisplay->SetOutputUnit(
        MakeDisplayAmplUnit(shownOutput, display.unitsType, display.axisY, GetDbReference(shownOutput)));
}

// ---- Pas ----

FrespSignalsPas::FrespSignalsPas() : FrespSignals(false)
{
    // The output view and output display stay null in this kind, because the amplitude chain takes
    // their place. Shared code must therefore go through the virtual output-spectrum accessors.
    SignalSet& amplitude = *m_amplitudePhase->GetOutput();
    // The response amplitude is shown as the output spectrum, in the output channel's unit.
    amplitude.SetName(L"Aout");
    amplitude.LinkUnit(m_tout.get());
    auto amplitudeView = std::make_unique<TransformAmplViewUnit>(amplitude);
    m_inputView = std::make_unique<TransformAmplViewUnit>(*m_ain);
    m_phaseView = std::make_unique<TransformPhaseViewUnit>(*m_amplitudePhase->GetSecondOutput(), *amplitudeView);
    m_amplitudeDisplay = std::make_unique<TransformAmplDisplayUnit>(*amplitudeView->GetOutput());
    m_inputDisplay = std::make_unique<TransformAmplDisplayUnit>(*m_inputView->GetOutput());
    m_realImag = std::make_unique<TransformRealImag>(*amplitudeView->GetOutput(), *m_phaseView->GetOutput());
    m_amplitudeView = std::move(amplitudeView);
}

void FrespSignalsPas::SetupUnits(const FrespUnitSetup& setup)
{
    // The response here isn't a ratio of two units, so "Re" gets none; the amplitude takes its
    // unit from "Tout" through the link made in the constructor.
    m_re->SetUnit(nullptr);
    SetCommonUnits(setup);
}

void FrespSignalsPas::SetupDisplay(const GraphPropertiesGlobals& globals, const FrespDisplaySetup& display)
{
    // The units come from the time signals because "Re" has none here. The frfFormat field isn't
    // used, so the channels' own units are shown.
    const Unit input = UnitOf(*m_tin);
    const Unit output = UnitOf(*m_tout);
    m_inputView->SetOutputUnit(MakeViewAmplUnit(input));
    m_amplitudeView->SetOutputUnit(MakeViewAmplUnit(output));
    m_phaseView->SetWrap360(globals.IsPhaseRange360());
    m_inputDisplay->SetOutputUnit(
        MakeDisplayAmplUnit(input, display.unitsType, display.axisY, GetDbReference(input)));
    m_amplitudeDisplay->SetOutputUnit(
        MakeDisplayAmplUnit(output, display.unitsType, display.axisY, GetDbReference(output)));
}

std::unique_ptr<FrespSignals> MakeFrespSignals(bool pas)
{
    if (pas) {
        return std::make_unique<FrespSignalsPas>();
    }
    return std::make_unique<FrespSignalsFrf>();
}

}  // namespace k6120
