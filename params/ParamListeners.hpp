#pragma once

#include "params/Param.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

// The links that keep dependent parameters of one measurement consistent: each Link call installs
// the listeners that one dependent parameter keeps on the parameters it watches. Listeners hold
// the other parameter weakly (a gone partner makes the listener do nothing), so mutual links make
// no ownership cycle. Refusals are exceptions that leave the watched Set; a nested Set runs to
// completion inside the listener (depth first).
namespace k6120 {

// The sampling-step table lookups (the utilities' SampleRateStepValid and MaxFreqToSampleRate).
struct SampleRateSteps {
    // The maximum frequency of the first step whose rate is not below `rate`; false when none.
    std::function<bool(int rate, float& stepMaxFreq)> stepOfRate;
    // The sampling rate a maximum frequency needs (0 for 0).
    std::function<int(float maxFreq)> rateOfMaxFreq;
};

// The instrument's sampling steps (12.5 Hz / 32 per second up to 90000 Hz / 196608 per second).
SampleRateSteps InstrumentSampleRateSteps();

// Sampling frequency fs (0 = "by fmax") and its maximum frequency: a lower fs first lowers a
// maximum frequency it cannot carry; a changed maximum frequency clears an explicit fs it outgrows
// (always when `oversampling` is off) or, when set to 0, gives a "by fmax" fs the rate it needed.
void LinkSamplingFrequency(const std::shared_ptr<ParamDstTemplate<float>>& fs,
                           const std::shared_ptr<ParamDstTemplate<float>>& fmax, bool oversampling,
                           SampleRateSteps steps);

// A band maximum refuses a band minimum at or above it (both non-zero): MustBeLess raised by the
// minimum, naming the maximum.
template <class MaxParam, class MinParam>
void LinkBandMaximum(const std::shared_ptr<MaxParam>& fmax, const std::shared_ptr<MinParam>& fmin)
{
    using T = typename MinParam::ValueType;
    static_assert(std::is_same_v<T, typename MaxParam::ValueType>);
    std::weak_ptr<ParamDstTemplate<T>> weakMax = std::static_pointer_cast<ParamDstTemplate<T>>(fmax);
    ParamDstTemplate<T>* minimum = fmin.get();
    fmin->AddBeforeChange([weakMax, minimum](const T& newMin, const T&) {
        const auto maximum = weakMax.lock();
        if (maximum == nullptr) {
            return true;
        }
        const T current = maximum->Get();
        if (current != T(0) && newMin != T(0) && current <= newMin) {
            throw Exceptions::MustBeLess(*minimum, maximum->GetName());
        }
        return true;
    });
}

// Two channels that must differ: when one takes the other's channel, the other takes its old one;
// when one moves to another module (channelsPerModule channels each; 0 = no modules), the other
// follows to that module's first channel (its second when the first is taken).
void LinkChannelPair(const std::shared_ptr<ParamDstTemplate<unsigned char>>& a, unsigned char channelsPerModuleA,
                     const std::shared_ptr<ParamDstTemplate<unsigned char>>& b, unsigned char channelsPerModuleB);

// The line count stays at least four times the number of orders: a smaller line count lowers the
// orders, more orders raise the line count.
void LinkOrdersAndLines(const std::shared_ptr<ParamDstTemplate<float>>& orders,
                        const std::shared_ptr<ParamDstTemplate<int>>& lines);

// A sample count returns to its default whenever the trigger-mode switch changes.
template <class CountParam>
void LinkSampleCountToTriggerMode(const std::shared_ptr<CountParam>& samples,
                                  const std::shared_ptr<ParamDstTemplate<bool>>& triggerMode)
{
    std::weak_ptr<Param> weakSamples = samples;
    triggerMode->AddAfterChange([weakSamples](const bool&, const bool&) {
        if (const auto counted = weakSamples.lock()) {
            counted->SetDefault();
        }
        return true;
    });
}

// A record length in minutes is cut to the whole minutes that fit into the free storage
// (recordableTime: 100-ns units), and the user is told with Exceptions::Text "Required length
// shortened!" (code 0) while the cut value stays stored.
void LinkRecordLengthToFreeSpace(const std::shared_ptr<ParamDstTemplate<float>>& length,
                                 std::function<std::int64_t()> recordableTime);

// A resolution follows its frequency or orders partner: the smallest multiplier that makes the
// partner's raw resolution a whole number above 3 (findMultiplier), at most 100000. A search that
// finds nothing (0) keeps the user's resolution.
template <class PartnerParam>
void LinkResolution(const std::shared_ptr<ParamDstTemplate<unsigned int>>& resolution,
                    const std::shared_ptr<PartnerParam>& partner, std::function<float()> rawResolution,
                    std::function<unsigned int(float)> findMultiplier)
{
    using P = typename PartnerParam::ValueType;
    std::weak_ptr<ParamDstTemplate<unsigned int>> weakResolution = resolution;
    partner->AddAfterChange([weakResolution, raw = std::move(rawResolution), find = std::move(findMultiplier)](
                                const P&, const P&) {
        const auto target = weakResolution.lock();
        if (target == nullptr || !raw || !find) {
            return true;
        }
        const unsigned int multiplier = find(raw());
        if (multiplier != 0) {
            target->Set(multiplier < 100000u ? multiplier : 100000u);
        }
        return true;
    });
}

}  // namespace k6120
