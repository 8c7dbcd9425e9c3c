/*
 * Turns a loaded motor-current block into results and matching settings for the buffers beneath
 * it. Evaluate collects line frequency, speed, motor settings and the spans of the main and
 * channel spectra, has EvaluateMca make one plan of them, keeps the plan's results and writes the
 * rest into the sub-buffers' live settings. The hook registered at the end is what triggers
 * Evaluate for a block, while GetMaxValue works from the stored record and does not use the plan.
 */
#include "buffers/BufferKinds.hpp"
#include "buffers/McaEvaluation.hpp"
#include "params/MeasLimits.hpp"

#include <cstring>

// The motor-current kind's evaluation: the plan of McaEvaluation applied to the sub-buffers.
namespace k6120 {

namespace {

template <class T>
void Set(bool (DataCellTypeParam::*setter)(const T*), DataCellTypeParam& settings, T value)
{
    (settings.*setter)(&value);
}

double SpanOf(const DataBuffer* buffer)
{
    // A missing buffer and settings without an Fmax both give 0.0, so the caller can fill its
    // input without testing first.
    if (buffer == nullptr) {
        return 0.0;
    }
    const float* fmax = buffer->GetLiveSettings().GetFmaxConst();
    return fmax != nullptr ? static_cast<double>(*fmax) : 0.0;
}

}  // namespace

void DataBufferMca::Evaluate(double lineFrequency, double speed)
{
    std::lock_guard guard(Mutex());
    DataBuffer* main = GetMainBuffer();
    DataBuffer* channel = GetChannelBuffer(0);

    McaEvaluationInput input;
    input.lineFrequency = lineFrequency;
    input.speed = speed;
    input.motor = McaMotorSettingsOf(GetCurrentSettings());
    input.lineFrequencyLimit = GetMeasLimits().maxLineFrequency;
    input.mainSpan = SpanOf(main);
    if (main != nullptr) {
        if (const std::int32_t* lines = main->GetLiveSettings().GetLinesConst()) {
            input.mainLines = *lines;
        }
    }
    input.channelSpan = SpanOf(channel);
    input.channelLineStep = channel != nullptr ? channel->GetLineStep() : 0.0;

    const McaPlan plan = EvaluateMca(input);
    m_results = plan.results;

    // Input channels of the sub-buffers.
    for (std::size_t i = 0; i < 3; ++i) {
        if (DataBuffer* spectrum = GetChannelBuffer(i)) {
            // Lock order: this buffer's own lock is already held, and the sub-buffers are locked
            // inside it one at a time.
            std::lock_guard subGuard(spectrum->Mutex());
            Set<std::uint8_t>(&DataCellTypeParam::SetChannel, spectrum->GetLiveSettings(), plan.channelInputs[i]);
        }
        if (DataBuffer* phase = GetSubBuffer(i)) {
            std::lock_guard subGuard(phase->Mutex());
            Set<std::uint8_t>(&DataCellTypeParam::SetChannel, phase->GetLiveSettings(), plan.phasePairs[i][0]);
            Set<std::uint8_t>(&DataCellTypeParam::SetChannel2, phase->GetLiveSettings(), plan.phasePairs[i][1]);
        }
    }
    // The results and channel inputs are already in place here; only the retuning and the markers
    // need both buffers.
    if (main == nullptr || channel == nullptr) {
        return;
    }

    // The main spectrum takes the span and lines that resolve the sidebands, and starts empty.
    std::int32_t mainLineCount = 0;
    {
        std::lock_guard mainGuard(main->Mutex());
        DataCellTypeParam& settings = main->GetLiveSettings();
        Set<std::uint8_t>(&DataCellTypeParam::SetChannel, settings, plan.mainChannel);
        Set<float>(&DataCellTypeParam::SetFmax, settings, static_cast<float>(plan.mainSpan));
        Set<std::int32_t>(&DataCellTypeParam::SetLines, settings, plan.mainLines);
        // Read back after SetFmax and SetLines so that the header agrees with the new settings,
        // and kept in a local for the markers, which are applied after this lock is released.
        mainLineCount = SettingsLineCount(settings);
        main->GetLiveHeader().lineCount = mainLineCount;
        main->Clear();
    }
    ApplyMcaMarkers(plan, *main, *channel, mainLineCount);
}

double DataBufferMca::GetMaxValue() const
{
    const auto& record = static_cast<const McaStore&>(Store()).record;
    std::uint8_t bytes[MCA_RECORD_SIZE];
    // The record's words hold the stored bytes in file order.
    for (std::size_t i = 0; i < record.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            // Lowest byte first: the word 0x04030201 gives the bytes 01, 02, 03, 04.
            bytes[4 * i + b] = static_cast<std::uint8_t>(record[i] >> (8 * b));
        }
    }
    return McaMaxLevel(bytes);
}

// Registered at start-up: every loaded motor-current block is evaluated.
utils::HookRegistration RegisterMotorCurrentEvaluation()
{
    // The hook passes speed first and Evaluate takes line frequency first; both are plain numbers,
    // so a swap would still compile.
    return EvaluateMotorCurrentBlock.Register([](DataBufferMca& buffer, double speed, float lineFrequency) {
        buffer.Evaluate(lineFrequency, speed);
    });
}

}  // namespace k6120
