#pragma once

#include <fftw3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

class RepeatingTask;

// Owners of the transforms and filter states under every spectrum and filter: FFTW plans made
// once per kind and size under one lock and shared for the run (never in a block loop), and FIR
// and biquad states of ours that keep their delay lines. Each owner serves one thread at a time.
namespace SignalAnalysis {

// ---- FFTW plan cache ---------------------------------------------------------------------------

enum class FftwPlanKind {
    RealForward,          // r2c, out of place: n doubles in, n/2 + 1 complex values out
    ComplexSplit,         // forward complex on split real/imaginary arrays, out of place
    ComplexSplitInPlace,  // the same with input and output arrays the same
    ComplexInPlace,       // forward complex on one interleaved array (re, im per value), in place
};

// The plan of this kind and size, made at the first request (FFTW_MEASURE up to 65536 values,
// FFTW_ESTIMATE above) from arrays of FFTW's own alignment; null when n < 1 or FFTW refuses.
// The plan lives for the run. Execute it only through the new-array functions, on arrays whose
// fftw_alignment_of is 0 and with the same in-place-ness; split plans were made on one array
// holding real in, imaginary in, real out, imaginary out (n values each; in place: the first two),
// and new arrays must keep those distances.
fftw_plan GetFftwPlan(FftwPlanKind kind, int n);
// Whether the plan of this kind and size has been made in this run (it waits for a plan being
// made).
bool HasFftwPlan(FftwPlanKind kind, int n);
// The lock every call into FFTW's planner (plan, destroy, wisdom) must hold.
std::mutex& FftwPlannerLock();
// FFTW's measurements of earlier runs, so that a size measured once plans at once in the next
// run (the first measured plan of a start costs about 0.1 s). Load before the first plan; a
// missing, damaged or foreign file imports nothing (false) and planning measures as without it.
bool LoadFftwWisdom(const std::filesystem::path& file);
// Writes the measurements crash-safely when this run measured a plan the file lacks; true when
// the file holds them (also when nothing was new). `error` gets the reason of a failure.
bool SaveFftwWisdom(const std::filesystem::path& file, std::string* error = nullptr);
// The largest wisdom file read (FFTW writes a few kilobytes per size).
inline constexpr std::uintmax_t MAX_WISDOM_BYTES = 1U << 20;
// True when the pointer has the alignment the cached plans were made for.
bool HasFftwAlignment(const double* p);

// Makes plans on its own thread before anyone asks for them: a screen asks for the transforms of
// the measurements it shows, so that a start finds them made instead of measuring them (the first
// start of a run on a size the wisdom lacks waited about 0.1 s for it). A start that comes first
// waits for the plan in progress under the planner lock and then finds it. Requests for plans
// already made or waiting are dropped; the destructor waits for the plan in progress only.
class FftwPlanAhead {
public:
    FftwPlanAhead();
    ~FftwPlanAhead();
    FftwPlanAhead(const FftwPlanAhead&) = delete;
    FftwPlanAhead& operator=(const FftwPlanAhead&) = delete;

    // Any thread; returns at once.
    void Request(FftwPlanKind kind, int n);
    // Waits until every plan requested so far is made; false after the time-out (ms).
    bool WaitDone(std::uint32_t timeoutMs);

private:
    struct Shared;
    static void PlanWaiting(Shared& shared);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<RepeatingTask> m_worker;
};

// Zero-filled memory from fftw_malloc (so SIMD-aligned); empty when the size is 0.
class FftwBuffer {
public:
    FftwBuffer() = default;
    ~FftwBuffer();
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
    FftwBuffer(FftwBuffer&& other) noexcept;
    FftwBuffer& operator=(FftwBuffer&& other) noexcept;

    // Allocates `bytes` zeroed bytes (none when 0), then frees the previous memory.
    void Reset(std::size_t bytes);
    std::size_t GetSize() const { return m_size; }
    double* Doubles() { return static_cast<double*>(m_data); }
    bool IsEmpty() const { return m_data == nullptr; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// ---- real forward transforms ---------------------------------------------------------------

// A real forward transform of a fixed length. `Forward` writes the packed complex spectrum:
// re0, im0, re1, im1, … for lines 0 … n/2 (n + 2 doubles for even n, n + 1 for odd n; the
// imaginary parts of line 0 and, for even n, of line n/2 are 0), divided by n.
class IppSpec {
public:
    IppSpec() = default;
    virtual ~IppSpec() = default;
    IppSpec(const IppSpec&) = delete;
    IppSpec& operator=(const IppSpec&) = delete;

    // True when the library reported success; false without a plan.
    virtual bool Forward(const double* input, double* output) = 0;

    // Scratch for arrays without FFTW's alignment: `bytes` zeroed bytes, or none for 0. Made
    // when first needed.
    void SetWorkBuffer(std::size_t bytes) { m_work.Reset(bytes); }
    std::size_t GetWorkBufferSize() const { return m_work.GetSize(); }
    bool HasSpec() const { return m_spec != nullptr; }
    // The transform length; 0 without a plan.
    int GetLength() const { return m_spec != nullptr ? m_length : 0; }
    // Doubles written by Forward: 2 × (n/2 + 1).
    int GetOutputLength() const { return 2 * (GetLength() / 2 + 1); }

protected:
    void InitReal(int length);
    void FreeSpec();
    bool ForwardReal(const double* input, double* output);

private:
    FftwBuffer m_work;
    fftw_plan m_spec = nullptr;  // owned by the plan cache
    int m_length = 0;
};

// Real discrete Fourier transform of any length.
class IppDftR : public IppSpec {
public:
    IppDftR() = default;
    explicit IppDftR(int length) { Reinit(length); }
    void Reinit(int length);
    bool Forward(const double* input, double* output) override { return ForwardReal(input, output); }
};

// Real FFT of length 2^order.
class IppFftR : public IppSpec {
public:
    IppFftR() = default;
    explicit IppFftR(int order) { Reinit(order); }
    // Orders 0 … 30; any other order leaves no plan.
    void Reinit(int order);
    int GetOrder() const { return m_order; }
    bool Forward(const double* input, double* output) override { return ForwardReal(input, output); }

private:
    int m_order = -1;
};

// ---- complex transform on split arrays --------------------------------------------------------

// Complex FFT on separate real and imaginary arrays. The forward transform is divided by n,
// the inverse is not. Arrays hold n doubles each; they pass through an interleaved work array
// (2n doubles) transformed in place.
class ComplexFftState {
public:
    ComplexFftState() = default;
    ComplexFftState(const ComplexFftState&) = delete;
    ComplexFftState& operator=(const ComplexFftState&) = delete;
    // A moved-from state is empty.
    ComplexFftState(ComplexFftState&& other) noexcept { *this = std::move(other); }
    ComplexFftState& operator=(ComplexFftState&& other) noexcept;

    // Length 2^order (orders 0 … 30).
    void Init(int order);
    // Any length n ≥ 1; other n leaves no plan.
    void InitLength(int n);
    bool Forward(const double* inReal, const double* inImag, double* outReal, double* outImag);
    bool Inverse(const double* inReal, const double* inImag, double* outReal, double* outImag);
    bool InverseInPlace(double* real, double* imag);
    void Free();
    bool HasSpec() const { return m_plan != nullptr; }
    int GetLength() const { return m_plan != nullptr ? m_length : 0; }

private:
    // The inverse is the forward transform with real and imaginary parts swapped on both sides.
    bool Execute(const double* ri, const double* ii, double* ro, double* io);

    FftwBuffer m_work;
    fftw_plan m_plan = nullptr;  // owned by the cache
    int m_length = 0;
};

// ---- filter states -------------------------------------------------------------------------

// FIR filter y[i] = Σ taps[k]·x[i−k] with a delay line kept between calls.
class FirState {
public:
    FirState() = default;
    FirState(const FirState&) = delete;
    FirState& operator=(const FirState&) = delete;
    FirState(FirState&&) noexcept = default;
    FirState& operator=(FirState&&) noexcept = default;

    // Replaces the taps; the delay line starts at zero. No taps leaves no state.
    void SetTaps(std::span<const double> taps);
    bool Filter(const double* input, double* output, int count);
    bool FilterInPlace(double* data, int count) { return Filter(data, data, count); }
    void Free();
    bool HasState() const { return !m_taps.empty(); }

private:
    std::vector<double> m_taps;
    std::vector<double> m_work;  // delay line (taps − 1 values) followed by the current block
};

// Cascade of second-order sections, 6 values per section in the order b0 b1 b2 a0 a1 a2; each
// section is normalised by its a0 and runs in transposed direct form II.
class IirState {
public:
    IirState() = default;
    IirState(const IirState&) = delete;
    IirState& operator=(const IirState&) = delete;
    IirState(IirState&&) noexcept = default;
    IirState& operator=(IirState&&) noexcept = default;

    // Replaces the sections; the delay line starts at zero. Fails (no state) when `sections` is
    // below 1, the taps are short, an a0 is 0 or a value is not finite.
    bool SetBiquads(std::span<const double> taps, int sections);
    bool Filter(const double* input, double* output, int count);
    bool FilterInPlace(double* data, int count) { return Filter(data, data, count); }
    bool FilterOne(double input, double& output) { return Filter(&input, &output, 1); }
    void Free();
    bool HasState() const { return !m_coefficients.empty(); }
    int GetSectionCount() const { return static_cast<int>(m_coefficients.size() / 5); }

private:
    std::vector<double> m_coefficients;  // per section: b0 b1 b2 a1 a2, divided by a0
    std::vector<double> m_delay;         // per section: two state values
};

}  // namespace SignalAnalysis
