#pragma once

#include <cstddef>

// The line and sample loops of the spectrum kinds, written over plain arrays. Each is built once
// per vector extension set (AVX-512, AVX2 and the baseline) without fused multiply-adds, and the
// best set the processor has is picked at start, so every variant gives the same bits as the
// plain loop. The phases of packed lines are the exception: on processors with AVX2 and fused
// multiply-adds they come from one hand-written four-line step whose fused polynomial differs
// from the plain loop in the last bits only; powers and amplitudes keep the plain loop's bits
// everywhere.
namespace SpectrumKernels {

// Phase of x + jy in degrees by a branch-free arctangent (error below 2e-8 rad);
// atan2(0, 0) gives 0.
double PhaseDegrees(double y, double x);

// Lines of a packed complex spectrum (re, im per line): each part is multiplied by `scale`
// first (the transform's 1/n), then power = re² + im² and phase in degrees.
void PowerAndPhase(const double* spectrum, double* power, double* phase, std::size_t lines, double scale);

// amplitude = √(re² + im²) × gain and phase in degrees of the packed lines, in one pass. With a
// scale that is a power of two folded into the gain, the bits equal those of PowerAndPhase and
// Amplitudes.
void AmplitudeAndPhase(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain);

// The baseline loop of AmplitudeAndPhase, whatever the processor (the reference of the fast step).
void PlainAmplitudeAndPhase(const double* spectrum, double* amplitude, double* phase, std::size_t lines,
                            double gain);

// power = (re × scale)² + (im × scale)² of the packed lines.
void Power(const double* spectrum, double* power, std::size_t lines, double scale);

// Phase in degrees of the packed lines multiplied by `scale`.
void Phase(const double* spectrum, double* phase, std::size_t lines, double scale);

// Phase in degrees of split complex values.
void PhaseSplit(const double* re, const double* im, double* phase, std::size_t count);

// sumRe[k] += re × scale, sumIm[k] += im × scale over the packed lines.
void AccumulateComplex(const double* spectrum, double* sumRe, double* sumIm, std::size_t lines, double scale);

// Power and phase of split complex values (re[k], im[k]) multiplied by `scale`.
void PowerAndPhaseSplit(const double* re, const double* im, double* power, double* phase, std::size_t count,
                        double scale);

// amplitude[0] = √power[0] × firstGain, amplitude[k] = √power[k] × gain for the other lines.
void Amplitudes(const double* power, double* amplitude, std::size_t lines, double firstGain, double gain);

// to[i] = from[i] × gain.
void Scaled(const double* from, double* to, std::size_t n, double gain);

// block[i] ×= gain.
void ScaleInPlace(double* block, std::size_t n, double gain);

// weighted[i] = block[i] × weights[i], then block[i] ×= gain: the transform's input and the
// stored time block in one pass, the block scaled where it stands.
void WeightedThenScaledInPlace(double* block, const double* weights, double* weighted, std::size_t n, double gain);

// to[i] = from[i] × weights[i].
void Weighted(const double* from, const double* weights, double* to, std::size_t n);

// weighted[i] = from[i] × weights[i] and scaled[i] = from[i] × gain: one read of the block for
// the transform's input and the stored time block.
void WeightedAndScaled(const double* from, const double* weights, double* weighted, double* scaled, std::size_t n,
                       double gain);

// phase[k] += first + k × step (degrees), wrapped back into (−180, 180]: the phases of lines
// taken against another time origin (a line of f Hz turns by 360 × f × seconds).
void ShiftPhases(double* phase, std::size_t lines, double first, double step);

// amplitude[k] = max(amplitude[k] − background[k], 0).
void SubtractFloor(double* amplitude, const double* background, std::size_t lines);

// The variants one by one, so that each can be held against the plain loop on a processor that
// has its extensions. Call a set's loops or a hand-written step only where Supports says so.
enum class InstructionSet { Avx512f, Avx2, Baseline };

bool Supports(InstructionSet set);
const char* NameOf(InstructionSet set);

// The vector loops of one set; the functions above of the same names call those of the best set.
struct VectorLoops {
    void (*powerAndPhase)(const double*, double*, double*, std::size_t, double);
    void (*amplitudeAndPhase)(const double*, double*, double*, std::size_t, double);
    void (*phase)(const double*, double*, std::size_t, double);
    void (*power)(const double*, double*, std::size_t, double);
    void (*phaseSplit)(const double*, const double*, double*, std::size_t);
    void (*accumulateComplex)(const double*, double*, double*, std::size_t, double);
    void (*powerAndPhaseSplit)(const double*, const double*, double*, double*, std::size_t, double);
    void (*scaled)(const double*, double*, std::size_t, double);
    void (*scaleInPlace)(double*, std::size_t, double);
    void (*weightedThenScaledInPlace)(double*, const double*, double*, std::size_t, double);
    void (*weighted)(const double*, const double*, double*, std::size_t);
    void (*weightedAndScaled)(const double*, const double*, double*, double*, std::size_t, double);
    void (*subtractFloor)(double*, const double*, std::size_t);
};

const VectorLoops& LoopsFor(InstructionSet set);

// The hand-written steps. PowerAndPhase, AmplitudeAndPhase and Phase take the AVX2 ones where the
// processor has AVX2 and fused multiply-adds; Amplitudes takes the AVX one where it has AVX and
// the SSE2 one elsewhere (all lines with the same gain).
bool HasAvx2AndFma();
bool HasAvx();
void PowerAndPhaseAvx2(const double* spectrum, double* power, double* phase, std::size_t lines, double scale);
void AmplitudeAndPhaseAvx2(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain);
// The AmplitudeAndPhase step eight lines wide, where the processor has AVX-512 (and AVX2 with
// fused multiply-adds): the bits of AmplitudeAndPhaseAvx2, which it replaces there.
bool HasAvx512();
void AmplitudeAndPhaseAvx512(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain);
void PhaseAvx2(const double* spectrum, double* phase, std::size_t lines, double scale);
void AmplitudesAvx(const double* power, double* amplitude, std::size_t lines, double gain);
void AmplitudesSse2(const double* power, double* amplitude, std::size_t lines, double gain);

}  // namespace SpectrumKernels
