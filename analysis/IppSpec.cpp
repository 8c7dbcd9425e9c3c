#include "analysis/IppSpec.hpp"

#include "platform/Event.hpp"
#include "platform/FileReplace.hpp"
#include "utils/Thread.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace SignalAnalysis {

namespace {

// Sizes up to this many values are planned with FFTW_MEASURE (a few tens of milliseconds once
// per size); larger ones with FFTW_ESTIMATE so that a 2^24 order transform starts at once.
constexpr int MEASURE_LIMIT = 65536;

unsigned PlannerFlags(int n) { return n <= MEASURE_LIMIT ? FFTW_MEASURE : FFTW_ESTIMATE; }

// A measured plan was made since the wisdom was last loaded or saved (under the planner lock).
bool g_wisdomGained = false;

// Planning overwrites its arrays under FFTW_MEASURE, so plans are made on scratch arrays.
fftw_plan MakePlan(FftwPlanKind kind, int n)
{
    const unsigned flags = PlannerFlags(n);
    switch (kind) {
    case FftwPlanKind::RealForward: {
        double* in = fftw_alloc_real(static_cast<std::size_t>(n));
        fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        fftw_plan plan = (in != nullptr && out != nullptr) ? fftw_plan_dft_r2c_1d(n, in, out, flags) : nullptr;
        fftw_free(in);
        fftw_free(out);
        return plan;
    }
    case FftwPlanKind::ComplexSplit:
    case FftwPlanKind::ComplexSplitInPlace: {
        const bool inPlace = kind == FftwPlanKind::ComplexSplitInPlace;
        double* arrays = fftw_alloc_real(static_cast<std::size_t>(n) * (inPlace ? 2 : 4));
        if (arrays == nullptr) {
            return nullptr;
        }
        double* ri = arrays;
        double* ii = arrays + n;
        double* ro = inPlace ? ri : arrays + 2 * static_cast<std::size_t>(n);
        double* io = inPlace ? ii : arrays + 3 * static_cast<std::size_t>(n);
        fftw_iodim dim{n, 1, 1};
        fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, flags);
        fftw_free(arrays);
        return plan;
    }
    case FftwPlanKind::ComplexInPlace: {
        fftw_complex* data = fftw_alloc_complex(static_cast<std::size_t>(n));
        fftw_plan plan = data != nullptr ? fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, flags) : nullptr;
        fftw_free(data);
        return plan;
    }
    }
    return nullptr;
}

}  // namespace

std::mutex& FftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

// Plans are never destroyed: they serve every owner of their size until the program ends.
// Guarded by the planner lock.
std::map<std::pair<FftwPlanKind, int>, fftw_plan>& Plans()
{
    static std::map<std::pair<FftwPlanKind, int>, fftw_plan> plans;
    return plans;
}

}  // namespace

fftw_plan GetFftwPlan(FftwPlanKind kind, int n)
{
    if (n < 1) {
        return nullptr;
    }
    std::lock_guard lock(FftwPlannerLock());
    auto& plans = Plans();
    const auto key = std::make_pair(kind, n);
    if (auto found = plans.find(key); found != plans.end()) {
        return found->second;
    }
    fftw_plan plan = MakePlan(kind, n);
    if (plan != nullptr) {
        plans.emplace(key, plan);
        g_wisdomGained = g_wisdomGained || PlannerFlags(n) == FFTW_MEASURE;
    }
    return plan;
}

bool HasFftwPlan(FftwPlanKind kind, int n)
{
    std::lock_guard lock(FftwPlannerLock());
    return Plans().count({kind, n}) != 0;
}

// What the worker shares with its owner, so that a worker left to end by itself touches nothing
// the owner released.
struct FftwPlanAhead::Shared {
    std::mutex lock;
    std::vector<std::pair<FftwPlanKind, int>> waiting;
    // Set while nothing waits.
    platform::Event done{true, true};
};

FftwPlanAhead::FftwPlanAhead() : m_shared(std::make_shared<Shared>()), m_worker(std::make_unique<RepeatingTask>())
{
    // The cache exists before the worker, so that it is still there while a worker of a static
    // owner ends at the program's exit.
    HasFftwPlan(FftwPlanKind::RealForward, 1);
    m_worker->Start([shared = m_shared] { PlanWaiting(*shared); }, {}, true);
}

FftwPlanAhead::~FftwPlanAhead()
{
    {
        std::lock_guard lock(m_shared->lock);
        m_shared->waiting.clear();
    }
    // The worker's own end waits for the plan in progress.
    m_worker.reset();
}

void FftwPlanAhead::Request(FftwPlanKind kind, int n)
{
    if (n < 1 || HasFftwPlan(kind, n)) {
        return;
    }
    {
        std::lock_guard lock(m_shared->lock);
        auto& waiting = m_shared->waiting;
        if (std::find(waiting.begin(), waiting.end(), std::make_pair(kind, n)) != waiting.end()) {
            return;
        }
        waiting.emplace_back(kind, n);
        m_shared->done.Reset();
    }
    m_worker->Trigger();
}

bool FftwPlanAhead::WaitDone(std::uint32_t timeoutMs) { return m_shared->done.Wait(timeoutMs); }

void FftwPlanAhead::PlanWaiting(Shared& shared)
{
    for (;;) {
        std::pair<FftwPlanKind, int> next;
        {
            std::lock_guard lock(shared.lock);
            if (shared.waiting.empty()) {
                shared.done.Set();
                return;
            }
            next = shared.waiting.front();
        }
        GetFftwPlan(next.first, next.second);
        std::lock_guard lock(shared.lock);
        auto& waiting = shared.waiting;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), next), waiting.end());
    }
}

bool LoadFftwWisdom(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > MAX_WISDOM_BYTES) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return false;
    }
    // FFTW reads up to the first NUL; the text is its own export, anything else it refuses whole.
    std::lock_guard lock(FftwPlannerLock());
    return fftw_import_wisdom_from_string(text.c_str()) != 0;
}

bool SaveFftwWisdom(const std::filesystem::path& file, std::string* error)
{
    std::lock_guard lock(FftwPlannerLock());
    if (!g_wisdomGained) {
        return true;
    }
    char* text = fftw_export_wisdom_to_string();
    if (text == nullptr) {
        if (error != nullptr) {
            *error = "FFTW gave no wisdom";
        }
        return false;
    }
    const std::error_code ec = platform::ReplaceFileContents(file, std::string_view(text), false);
    fftw_free(text);
    if (ec) {
        if (error != nullptr) {
            *error = ec.message();
        }
        return false;
    }
    g_wisdomGained = false;
    return true;
}

bool HasFftwAlignment(const double* p) { return fftw_alignment_of(const_cast<double*>(p)) == 0; }

// ---- FftwBuffer ------------------------------------------------------------------------------

FftwBuffer::~FftwBuffer() { fftw_free(m_data); }

FftwBuffer::FftwBuffer(FftwBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

FftwBuffer& FftwBuffer::operator=(FftwBuffer&& other) noexcept
{
    if (this != &other) {
        fftw_free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void FftwBuffer::Reset(std::size_t bytes)
{
    void* fresh = nullptr;
    if (bytes > 0) {
        fresh = fftw_malloc(bytes);
        if (fresh != nullptr) {
            std::memset(fresh, 0, bytes);
        }
    }
    fftw_free(m_data);
    m_data = fresh;
    m_size = fresh != nullptr ? bytes : 0;
}

// ---- real transforms -------------------------------------------------------------------------

void IppSpec::InitReal(int length)
{
    FreeSpec();
    m_spec = GetFftwPlan(FftwPlanKind::RealForward, length);
    m_length = m_spec != nullptr ? length : 0;
    // The work buffer is made at the first call with arrays off FFTW's alignment: aligned callers
    // (every std::vector of doubles on x86-64) never need it, and at 2^24 values it is large.
    SetWorkBuffer(0);
}

void IppSpec::FreeSpec()
{
    m_spec = nullptr;
    m_length = 0;
}

bool IppSpec::ForwardReal(const double* input, double* output)
{
    if (m_spec == nullptr || input == nullptr || output == nullptr) {
        return false;
    }
    const int outCount = GetOutputLength();
    if (HasFftwAlignment(input) && HasFftwAlignment(output)) {
        // r2c out of place leaves its input as it was.
        fftw_execute_dft_r2c(m_spec, const_cast<double*>(input), reinterpret_cast<fftw_complex*>(output));
    } else {
        // Room for a copy of the input and of the output.
        const std::size_t bytes = (static_cast<std::size_t>(m_length) + outCount) * sizeof(double);
        if (m_work.GetSize() < bytes) {
            SetWorkBuffer(bytes);
        }
        if (m_work.IsEmpty()) {
            return false;
        }
        double* in = m_work.Doubles();
        double* out = in + m_length;
        std::copy_n(input, m_length, in);
        fftw_execute_dft_r2c(m_spec, in, reinterpret_cast<fftw_complex*>(out));
        std::copy_n(out, outCount, output);
    }
    const double scale = 1.0 / m_length;
    for (int i = 0; i < outCount; ++i) {
        output[i] *= scale;
    }
    return true;
}

void IppDftR::Reinit(int length) { InitReal(length); }

void IppFftR::Reinit(int order)
{
    m_order = order;
    if (order < 0 || order > 30) {
        InitReal(0);
        return;
    }
    InitReal(1 << order);
}

// ---- ComplexFftState -------------------------------------------------------------------------

void ComplexFftState::Init(int order)
{
    if (order < 0 || order > 30) {
        Free();
        return;
    }
    InitLength(1 << order);
}

void ComplexFftState::InitLength(int n)
{
    Free();
    m_plan = GetFftwPlan(FftwPlanKind::ComplexInPlace, n);
    if (m_plan == nullptr) {
        return;
    }
    m_length = n;
    m_work.Reset(2 * static_cast<std::size_t>(n) * sizeof(double));
    if (m_work.IsEmpty()) {
        Free();
    }
}

ComplexFftState& ComplexFftState::operator=(ComplexFftState&& other) noexcept
{
    if (this != &other) {
        m_work = std::move(other.m_work);
        m_plan = std::exchange(other.m_plan, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

void ComplexFftState::Free()
{
    m_plan = nullptr;
    m_length = 0;
    m_work.Reset(0);
}

bool ComplexFftState::Execute(const double* ri, const double* ii, double* ro, double* io)
{
    if (m_plan == nullptr || m_work.IsEmpty() || ri == nullptr || ii == nullptr || ro == nullptr || io == nullptr) {
        return false;
    }
    // Interleaving copies first, so the caller's input and output arrays may be the same.
    double* work = m_work.Doubles();
    for (int k = 0; k < m_length; ++k) {
        work[2 * k] = ri[k];
        work[2 * k + 1] = ii[k];
    }
    fftw_execute_dft(m_plan, reinterpret_cast<fftw_complex*>(work), reinterpret_cast<fftw_complex*>(work));
    for (int k = 0; k < m_length; ++k) {
        ro[k] = work[2 * k];
        io[k] = work[2 * k + 1];
    }
    return true;
}

bool ComplexFftState::Forward(const double* inReal, const double* inImag, double* outReal, double* outImag)
{
    if (!Execute(inReal, inImag, outReal, outImag)) {
        return false;
    }
    const double scale = 1.0 / m_length;
    for (int k = 0; k < m_length; ++k) {
        outReal[k] *= scale;
        outImag[k] *= scale;
    }
    return true;
}

bool ComplexFftState::Inverse(const double* inReal, const double* inImag, double* outReal, double* outImag)
{
    return Execute(inImag, inReal, outImag, outReal);
}

bool ComplexFftState::InverseInPlace(double* real, double* imag) { return Execute(imag, real, imag, real); }

// ---- FirState --------------------------------------------------------------------------------

void FirState::SetTaps(std::span<const double> taps)
{
    Free();
    m_taps.assign(taps.begin(), taps.end());
    if (!m_taps.empty()) {
        m_work.assign(m_taps.size() - 1, 0.0);
    }
}

void FirState::Free()
{
    m_taps.clear();
    m_work.clear();
    m_taps.shrink_to_fit();
    m_work.shrink_to_fit();
}

bool FirState::Filter(const double* input, double* output, int count)
{
    if (m_taps.empty() || count < 0 || (count > 0 && (input == nullptr || output == nullptr))) {
        return false;
    }
    const std::size_t history = m_taps.size() - 1;
    const std::size_t n = static_cast<std::size_t>(count);
    // The block is appended to the delay line so every output reads one contiguous window; the
    // vector only grows to the largest block seen.
    m_work.resize(history + n);
    std::copy_n(input, n, m_work.begin() + static_cast<std::ptrdiff_t>(history));
    const double* x = m_work.data() + history;
    const std::size_t tapCount = m_taps.size();
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < tapCount; ++k) {
            sum += m_taps[k] * x[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(k)];
        }
        output[i] = sum;
    }
    std::copy_n(m_work.begin() + static_cast<std::ptrdiff_t>(n), history, m_work.begin());
    m_work.resize(history);
    return true;
}

// ---- IirState --------------------------------------------------------------------------------

bool IirState::SetBiquads(std::span<const double> taps, int sections)
{
    Free();
    if (sections < 1 || taps.size() < 6 * static_cast<std::size_t>(sections)) {
        return false;
    }
    std::vector<double> coefficients;
    coefficients.reserve(5 * static_cast<std::size_t>(sections));
    for (int s = 0; s < sections; ++s) {
        const double* t = taps.data() + 6 * s;
        if (!std::all_of(t, t + 6, [](double v) { return std::isfinite(v); }) || t[3] == 0.0) {
            return false;
        }
        const double a0 = t[3];
        coefficients.insert(coefficients.end(), {t[0] / a0, t[1] / a0, t[2] / a0, t[4] / a0, t[5] / a0});
    }
    m_coefficients = std::move(coefficients);
    m_delay.assign(2 * static_cast<std::size_t>(sections), 0.0);
    return true;
}

void IirState::Free()
{
    m_coefficients.clear();
    m_delay.clear();
}

bool IirState::Filter(const double* input, double* output, int count)
{
    if (m_coefficients.empty() || count < 0 || (count > 0 && (input == nullptr || output == nullptr))) {
        return false;
    }
    const int sections = GetSectionCount();
    const double* src = input;
    // Section by section over the whole block: each pass reads the previous pass's output.
    for (int s = 0; s < sections; ++s) {
        const double* c = m_coefficients.data() + 5 * s;
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        double z1 = m_delay[2 * s];
        double z2 = m_delay[2 * s + 1];
        for (int i = 0; i < count; ++i) {
            const double x = src[i];
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            output[i] = y;
        }
        m_delay[2 * s] = z1;
        m_delay[2 * s + 1] = z2;
        src = output;
    }
    return true;
}

}  // namespace SignalAnalysis
