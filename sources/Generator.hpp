#pragma once

#include "platform/Clock.hpp"
#include "utils/HookRegistration.hpp"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Signal generators: trees of small objects that each give one sample per call, built from JSON
// objects whose member "type" selects the kind. A parent owns its children through shared
// pointers; a tree belongs to one source and is driven by one thread at a time.
namespace k6120 {

class Generator {
public:
    virtual ~Generator() = default;

    virtual bool IsNul() const { return false; }
    // Prepares a run at `sampleRate` samples per second. `parent` is the generator that uses this
    // one as a modulation input (only the variable sine passes itself), else null.
    virtual void Init(double sampleRate, Generator* parent) = 0;
    virtual double Next() = 0;
    // Hz; only the variable sine answers its "freq".
    virtual double GetFrequency() const { return 0.0; }
    // Degrees; only the variable sine answers its effective phase.
    virtual double GetPhase() const { return 0.0; }
    // Writes "type" and every member of the kind into `object`.
    virtual void WriteJson(Json::Value& object) const = 0;
    // Reads the kind's members; wrong types and missing members keep the current values.
    virtual void ReadJson(const Json::Value& object) = 0;
};

using GeneratorPtr = std::shared_ptr<Generator>;

// Builds the tree of a JSON object; never null. An unknown, empty or missing "type" gives the
// empty generator. Raises utils::UtilsError when a template cannot be loaded, when templates
// refer to each other in a cycle, or when the tree is nested deeper than
// GENERATOR_MAX_DEPTH.
GeneratorPtr CreateGenerator(const Json::Value& object);

// Nesting limit of generator objects, templates and generator files (each level counts one).
inline constexpr int GENERATOR_MAX_DEPTH = 64;

// Reads the JSON document of a generator file or template, which must exist. Raises
// utils::UtilsError with the reader's text (not JSON) or the file error's text.
Json::Value LoadGeneratorDocument(const std::wstring& path);

// A band-limiting stage of the noise kinds: filters one sample at a time and keeps its state.
class NoiseFilter {
public:
    virtual ~NoiseFilter() = default;
    virtual double FilterSample(double x) = 0;
};

// Makes the high-pass (lowPass false, corner fmin) or the low-pass (corner fmax) of a noise
// generator; null when the set-up fails (the stage is then skipped).
using NoiseFilterFactory = std::function<std::unique_ptr<NoiseFilter>(bool lowPass, double sampleRate, double corner)>;
// Tests register fakes. Unset, the stages are the IIR filters of the coefficient files ("HP.txt"
// with gains 1, "LP.txt").
[[nodiscard]] HookRegistration SetNoiseFilterFactory(NoiseFilterFactory factory);

// Seeds of the normal kind: one 32-bit value from the system's cryptographic source. Tests set
// a fixed seed; unset, the system source is used and its failure raises utils::UtilsError.
[[nodiscard]] HookRegistration SetNormalSeedSource(std::function<std::uint32_t()> seed);

// ---- periodic kinds

class GeneratorNul final : public Generator {
public:
    bool IsNul() const override { return true; }
    void Init(double, Generator*) override {}
    double Next() override { return 0.0; }
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value&) override {}
};

class GeneratorDc final : public Generator {
public:
    explicit GeneratorDc(double value = 0.0) : m_value(value) {}
    void Init(double sampleRate, Generator* parent) override;
    double Next() override { return m_value; }
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;
    void ResetPhase() {}

private:
    double m_value = 0.0;
};

class GeneratorSine final : public Generator {
public:
    GeneratorSine() = default;
    GeneratorSine(double ampl, double freq, double phase, double offset = 0.0, std::int32_t integrations = 0,
                  double coef = 1.0);
    void Init(double sampleRate, Generator* parent) override;
    // sin(angle) × effective amplitude + offset, then one step.
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;
    // The running angle from the effective phase.
    void ResetPhase();

private:
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_offset = 0.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
    std::int32_t m_integrations = 0;
    double m_coef = 1.0;
    double m_effectiveAmpl = 0.0;
    double m_effectivePhase = 0.0;
};

class GeneratorCosine final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;
    void ResetPhase();

private:
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
};

// One sample of height ampl per period, at the sample where the angle wraps.
class GeneratorNeedle final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
};

// Unipolar: ampl while the angle is below duty percent of the period, else 0.
class GeneratorSquare final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_duty = 50.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
    double m_threshold = 0.0;
};

// low → high → low with straight edges between the four edge angles of the period.
class GeneratorPulse final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    struct Line {
        double slope = 0.0;
        double offset = 0.0;
        double At(double x) const;
    };
    static std::unique_ptr<Line> MakeLine(double x1, double y1, double x2, double y2);

    double m_low = 0.0;
    double m_high = 0.0;
    double m_freq = 0.0;
    double m_rising = 0.0;
    double m_rised = 0.0;
    double m_falling = 0.0;
    double m_falled = 0.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
    double m_risingAngle = 0.0;
    double m_risedAngle = 0.0;
    double m_fallingAngle = 0.0;
    double m_falledAngle = 0.0;
    std::unique_ptr<Line> m_riseLine;
    std::unique_ptr<Line> m_fallLine;
};

// Exponentially decaying shocks, one per period, optionally filled with an inner sine.
class GeneratorShocks final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_tau = 0.0047;
    double m_innerFreq = 0.0;
    double m_angle = 0.0;
    double m_increment = 0.0;
    double m_envelope = 0.0;
    double m_decay = 0.0;
    std::unique_ptr<GeneratorSine> m_innerSine;
};

// A sine whose amplitude and frequency are offset sample by sample by two child generators.
class GeneratorVariableSine final : public Generator {
public:
    GeneratorVariableSine();
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    double GetFrequency() const override { return m_freq; }
    double GetPhase() const override { return m_effectivePhase; }
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double m_sampleRate = 0.0;
    double m_ampl = 0.0;
    double m_freq = 0.0;
    double m_phase = 0.0;
    double m_effectiveAmpl = 0.0;
    double m_effectivePhase = 0.0;
    double m_angle = 0.0;
    std::int32_t m_integrations = 0;
    double m_coef = 1.0;
    GeneratorPtr m_amplVariability;
    GeneratorPtr m_freqVariability;
};

// ---- random and step kinds

class GeneratorUniformDist final : public Generator {
public:
    GeneratorUniformDist();
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double m_ampl = 0.0;
    double m_fmin = 0.0;
    double m_fmax = 0.0;
    double m_lower = -1.0;
    double m_upper = 1.0;
    std::mt19937 m_engine;
    std::unique_ptr<NoiseFilter> m_highPass;
    std::unique_ptr<NoiseFilter> m_lowPass;
};

class GeneratorNormalDist final : public Generator {
public:
    // Raises utils::UtilsError when the system random source fails.
    GeneratorNormalDist();
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    double NextStandard();

    double m_ampl = 0.0;
    double m_fmin = 0.0;
    double m_fmax = 0.0;
    std::mt19937 m_engine;
    double m_mean = 0.0;
    double m_deviation = 1.0;
    double m_cached = 0.0;
    bool m_cacheFull = false;
    std::unique_ptr<NoiseFilter> m_highPass;
    std::unique_ptr<NoiseFilter> m_lowPass;
    GeneratorPtr m_amplVariability;
};

// A cyclic profile of ramps (and jumps for length 0) through the steps' end values.
class GeneratorSteps final : public Generator {
public:
    struct Step {
        double length = 0.0;  // seconds
        double endValue = 0.0;
    };
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    struct Segment {
        std::int32_t samples = 0;
        double endValue = 0.0;
    };
    void StartSegment();
    void MoveIndexOn();

    std::vector<Step> m_steps;
    std::vector<Segment> m_segments;
    bool m_active = false;
    std::int32_t m_index = 0;
    std::int32_t m_remaining = 0;
    double m_current = 0.0;
    double m_target = 0.0;
    double m_increment = 0.0;
    double m_sampleRate = 0.0;
};

// ---- composite and file-based kinds

class GeneratorOperator : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;
    virtual const char* TypeName() const = 0;

protected:
    std::vector<GeneratorPtr> m_children;
};

class GeneratorSum final : public GeneratorOperator {
public:
    double Next() override;
    const char* TypeName() const override { return "sum"; }
};

// The product of the children; 0 (not 1) without children.
class GeneratorMul final : public GeneratorOperator {
public:
    double Next() override;
    const char* TypeName() const override { return "mul"; }
};

// Plays its children one after another, each for its length in seconds, in a cycle.
class GeneratorCascade final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    std::vector<GeneratorPtr> m_children;
    std::vector<std::int32_t> m_lengths;
    std::int32_t m_index = 0;
    std::int32_t m_remaining = 0;
    double m_sampleRate = 0.0;
};

// Watches a file's time about once a second of samples and reloads it when the time changed.
class FileChangeCheck {
public:
    void Init(double sampleRate);
    // True when the file should be loaded now (its time differs from the last load's).
    bool Due(const std::wstring& path);

private:
    platform::FileTime m_fileTime{};
    std::int32_t m_counter = 0;
    std::int32_t m_interval = 0;
};

// Runs the generator of another generator file, reloaded whenever the file changes; silent (0)
// while it cannot be loaded.
class GeneratorFromFile final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    // `cycle`: this file is already open further out, so loading it would never end.
    void Load(bool cycle);

    std::wstring m_path;
    GeneratorPtr m_inner;
    double m_sampleRate = 0.0;
    FileChangeCheck m_check;
};

// Channel 1 of a stretch of a recorded block, replayed cyclically with "delay" zeros after it.
class GeneratorFromRecord final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    std::wstring m_name;
    std::uint32_t m_sample1 = 0;
    std::uint32_t m_sample2 = 0;
    std::uint32_t m_delay = 0;
    std::uint32_t m_cycleLength = 0;
    std::vector<double> m_samples;
    std::uint32_t m_position = 0;
};

// Reads channel 1 of the first block of a recorder record: the values in the channel's unit.
// Registered by the recorder; unset, "from record" finds no record and stays silent.
using RecordSamplesReader = std::function<bool(const std::wstring& recorderFolder, const std::wstring& name,
                                               std::vector<double>& channel1)>;
[[nodiscard]] HookRegistration SetRecordSamplesReader(RecordSamplesReader reader);

// One component line of a sines file.
struct SinesLine {
    double frequency = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
};
// Lines 3 to the end of a sines text (two heading lines first), fields separated by ";".
std::vector<SinesLine> ParseSinesText(std::string_view text);

// The sum of the sines listed in a text file, reloaded when the file changes.
class GeneratorSines final : public Generator {
public:
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    void Load();

    std::wstring m_path;
    double m_sampleRate = 0.0;
    FileChangeCheck m_check;
    std::vector<GeneratorSine> m_components;
};

// As the sines, computed once per load into a table of 65536 samples that repeats; phases are
// taken as 0° or 180° by the amplitude's sign.
class GeneratorSinesFft final : public Generator {
public:
    static constexpr std::size_t TABLE_LENGTH = 65536;
    void Init(double sampleRate, Generator* parent) override;
    double Next() override;
    void WriteJson(Json::Value& object) const override;
    void ReadJson(const Json::Value& object) override;

private:
    void Load();

    std::wstring m_path;
    double m_sampleRate = 0.0;
    FileChangeCheck m_check;
    std::vector<double> m_table;
    std::uint32_t m_position = 0;
};

}  // namespace k6120
