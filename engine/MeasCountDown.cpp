#include "engine/MeasCountDown.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessor.hpp"

#include <cmath>
#include <mutex>

namespace {

struct CountDownRecord {
    std::mutex lock;
    DataProcessor* processor = nullptr;
    std::int32_t elapsed = 0;
    double duration = 0.0;
    double position = 0.0;
    bool reached = false;
    double step = 0.0;
    bool valid = false;
};

CountDownRecord& Record()
{
    static CountDownRecord record;
    return record;
}

// Whole seconds shown for a time: rounded half up, kept inside 32 bits.
std::int32_t WholeSeconds(double seconds)
{
    const double rounded = std::floor(seconds + 0.5);
    if (!(rounded > 0.0)) {
        return 0;
    }
    return rounded >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(rounded);
}

// The averaging type the buffer's timing is asked with: the trigger kind of the slot.
std::int32_t TriggerModeOf(const DataProcessor& processor)
{
    const ModuleSlot* slot = processor.GetModuleSlot();
    return slot != nullptr ? static_cast<std::int32_t>(slot->channels.trigger.trig) : 0;
}

}  // namespace

void MeasCountDown::Reset()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    r.processor = nullptr;
    r.valid = false;
    r.elapsed = 0;
    r.reached = false;
    r.duration = 0.0;
    r.position = 0.0;
    r.step = 0.0;
}

void MeasCountDown::Rewind()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    r.elapsed = 0;
    r.reached = false;
    r.position = 0.0;
}

double MeasCountDown::MeasuringTimeOf(const DataProcessor& processor)
{
    const k6120::DataBuffer* buffer = processor.GetBuffer();
    if (buffer == nullptr || processor.GetModuleSlot() == nullptr) {
        return 0.0;
    }
    return buffer->GetAveragingSpan(TriggerModeOf(processor));
}

double MeasCountDown::ReadingStepOf(const DataProcessor& processor)
{
    const k6120::DataBuffer* buffer = processor.GetBuffer();
    if (buffer == nullptr || processor.GetModuleSlot() == nullptr) {
        return 0.0;
    }
    return buffer->GetReadingStep(TriggerModeOf(processor));
}

void MeasCountDown::Offer(DataProcessor* processor)
{
    if (processor == nullptr) {
        return;
    }
    const DataProcessor* primary = processor->GetPrimary();
    if (primary == nullptr) {
        return;
    }
    const double time = MeasuringTimeOf(*primary);
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    // A time that is not a number never wins.
    if (time > r.duration && time >= globals.minimalMeasCountDownGraph && time >= globals.minimalMeasCountDownGlobal) {
        r.processor = processor;
        r.duration = time;
    }
}

void MeasCountDown::TakeReferences()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    if (r.processor == nullptr) {
        r.valid = false;
        return;
    }
    r.processor->EnableProgress();
    const DataProcessor* primary = r.processor->GetPrimary();
    r.step = primary != nullptr ? ReadingStepOf(*primary) : 0.0;
    if (!std::isfinite(r.step) || r.step < 0.0) {
        r.step = 0.0;
    }
    r.valid = true;
}

void MeasCountDown::Update(const DataProcessorTiming* module)
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    // Another module's loop must not read the processor while its own module runs it.
    if (r.processor == nullptr || module == nullptr || r.processor->GetTiming() != module) {
        return;
    }
    const DataProcessor* primary = r.processor->GetPrimary();
    if (primary == nullptr) {
        return;
    }
    const std::uint32_t n = primary->GetHeaderAverages();
    const double t = primary->GetReadingTime();
    r.position = n > 0 ? n * r.step + t : t;
    if (r.position >= 1.0) {
        r.elapsed = WholeSeconds(r.position);
        r.reached = true;
    } else {
        r.elapsed = r.reached ? WholeSeconds(r.duration) : 0;
    }
}

void MeasCountDown::Release(const DataProcessor* processor)
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    if (processor != nullptr && r.processor == processor) {
        r.processor = nullptr;
        r.valid = false;
    }
}

std::int32_t MeasCountDown::GetElapsed()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.elapsed;
}

double MeasCountDown::GetDuration()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.duration;
}

bool MeasCountDown::IsValid()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.valid;
}

const DataProcessor* MeasCountDown::GetProcessor()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.processor;
}

double MeasCountDown::GetPosition()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.position;
}

double MeasCountDown::GetStep()
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    return r.step;
}

void MeasCountDown::SetForTest(double duration, std::int32_t elapsed)
{
    CountDownRecord& r = Record();
    std::lock_guard guard(r.lock);
    r.processor = nullptr;
    r.valid = false;
    r.duration = duration;
    r.elapsed = elapsed;
}
