#pragma once

#include <cstdint>

class DataProcessor;
class DataProcessorTiming;
struct ModuleSlot;

// The measuring count-down of the running measurement: one process-wide record. The engine
// resets it before the modules end their initialisation, each module offers its processors (the
// one with the longest measuring time above both configured minimums is kept), and the engine
// takes the reference values once all modules are ready. While measuring, the module that owns
// the kept processor updates it per block; the count-down bar reads the total and the elapsed
// seconds. Every field is guarded by the record's lock.
class MeasCountDown {
public:
    MeasCountDown() = delete;

    // No processor, not valid, nothing reached, everything 0.
    static void Reset();
    // Starts the count of a new measuring step over (elapsed 0, not reached) and keeps the chosen
    // processor and its reference values.
    static void Rewind();
    // Keeps the processor when its measuring time (for its module slot's trigger settings) is
    // longer than the kept one's and not below either configured minimum.
    static void Offer(DataProcessor* processor);
    // With a processor: marks it as the count-down owner, takes the time per reading and becomes
    // valid. Without one: not valid.
    static void TakeReferences();
    // Per processed block of `module`: position = averages taken × time per reading + seconds of
    // the current block. Only the module that drives the kept processor updates the count.
    static void Update(const DataProcessorTiming* module);
    // A processor about to be deleted is forgotten (the shown seconds stay).
    static void Release(const DataProcessor* processor);

    // The count-down bar's view: the whole seconds shown and the measuring time in seconds.
    static std::int32_t GetElapsed();
    static double GetDuration();
    static bool IsValid();
    static const DataProcessor* GetProcessor();
    static double GetPosition();
    static double GetStep();

    // The measuring time and the time per reading that a processor's buffer reports for the
    // trigger settings of its module slot (0 without a buffer or slot).
    static double MeasuringTimeOf(const DataProcessor& processor);
    static double ReadingStepOf(const DataProcessor& processor);

    // Tests of the count-down bar: shows a total and elapsed seconds without a processor.
    static void SetForTest(double duration, std::int32_t elapsed);
};
