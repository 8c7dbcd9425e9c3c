/*
 * Ties parameters together by listeners, so that changing one adjusts the other and the pair stays
 * consistent. A listener compares the new value with its partner and calls Set on the partner only
 * when the two conflict; that Set can run the partner's own listeners, and the chain ends once
 * nothing conflicts. Links between two parameters hold weak pointers, because strong ones in both
 * directions would keep the pair alive forever. A listener whose partner is gone does nothing.
 */
#include "params/ParamListeners.hpp"

#include "params/ParamTextDictionary.hpp"
#include "utils/SampleRateSteps.hpp"

#include <cmath>

namespace k6120 {

SampleRateSteps InstrumentSampleRateSteps()
{
    SampleRateSteps steps;
    steps.stepOfRate = [](int rate, float& stepMaxFreq) { return SampleRateStepValid(&rate, &stepMaxFreq, nullptr); };
    steps.rateOfMaxFreq = [](float maxFreq) {
        int rate = 0;
        // A failed lookup becomes 0, which LinkSamplingFrequency takes as no rate found.
        return MaxFreqToSampleRate(&maxFreq, nullptr, &rate) ? rate : 0;
    };
    return steps;
}

void LinkSamplingFrequency(const std::shared_ptr<ParamDstTemplate<float>>& fs,
                           const std::shared_ptr<ParamDstTemplate<float>>& fmax, bool oversampling,
                           SampleRateSteps steps)
{
    // Both listeners outlive this call, so they share one constant copy of the step functions.
    auto shared = std::make_shared<const SampleRateSteps>(std::move(steps));
    std::weak_ptr<ParamDstTemplate<float>> weakFmax = fmax;
    std::weak_ptr<ParamDstTemplate<float>> weakFs = fs;

    // Before fs changes: a maximum frequency above what the new rate carries is lowered first.
    fs->AddBeforeChange([weakFmax, shared](const float& f, const float&) {
        const auto maximum = weakFmax.lock();
        // A zero on either side means there is nothing to compare, so the change goes through
        // untouched.
        if (maximum == nullptr || f == 0.0f || maximum->Get() == 0.0f || !shared->stepOfRate) {
            return true;
        }
        float stepMaxFreq = 0.0f;
        // Converting a float outside the int range is undefined, so such rates are filtered before
        // the cast. The bound is 2^31 because the largest int has no exact float form.
        if (!std::isfinite(f) || f >= 2147483648.0f || f <= -2147483648.0f ||
            !shared->stepOfRate(static_cast<int>(f), stepMaxFreq)) {
            return true;
        }
        if (maximum->Get() > stepMaxFreq) {
            maximum->Set(stepMaxFreq);
        }
        return true;
    });

    // After the maximum frequency changed.
    fmax->AddAfterChange([weakFs, shared, oversampling](const float& n, const float& o) {
        const auto rate = weakFs.lock();
        if (rate == nullptr || !shared->rateOfMaxFreq) {
            return true;
        }
        const float f = rate->Get();
        if (f != 0.0f) {
            if (n == 0.0f) {
                return true;
            }
            // Without oversampling, a nonzero maximum frequency always clears the rate. With it,
            // the rate survives as long as it is at least what the new maximum needs.
            if (!oversampling || static_cast<float>(shared->rateOfMaxFreq(n)) > f) {
                rate->Set(0.0f);
            }
            return true;
        }
        if (n != 0.0f) {
            return true;
        }
        // Both values would now be zero, so the rate takes over from the old maximum: going from
        // 1000 to 0 stores the rate that 1000 needed, or the default if none is found.
        const int needed = shared->rateOfMaxFreq(o);
        rate->Set(needed != 0 ? static_cast<float>(needed) : rate->GetDefault());
        return true;
    });
}

namespace {

void FollowOtherChannel(const std::shared_ptr<ParamDstTemplate<unsigned char>>& own, unsigned char channelsPerModule,
                        const std::shared_ptr<ParamDstTemplate<unsigned char>>& other)
{
    std::weak_ptr<ParamDstTemplate<unsigned char>> weakOwn = own;
    other->AddAfterChange([weakOwn, channelsPerModule](const unsigned char& b, const unsigned char& o) {
        const auto self = weakOwn.lock();
        if (self == nullptr) {
            return true;
        }
        const unsigned char c = self->Get();
        // The other channel moved onto this one, so this one takes its old place: with own 2, a
        // change from 3 to 2 makes own 3.
        if (b == c) {
            self->Set(o);
            return true;
        }
        // No module split known (0 channels per module): every channel is in one module.
        const unsigned d = channelsPerModule;
        // Integer division gives the module number, counting channels from 0.
        if (d == 0 || b / d == c / d) {
            return true;
        }
        // Moves to the first channel of the other's module, or the second if the first is taken.
        // With 4 per module and own 1, a change to 6 gives 4, and a change to 4 gives 5.
        const unsigned first = (b / d) * d;
        self->Set(static_cast<unsigned char>(b % d == 0 ? first + 1 : first));
        return true;
    });
}

}  // namespace

void LinkChannelPair(const std::shared_ptr<ParamDstTemplate<unsigned char>>& a, unsigned char channelsPerModuleA,
                     const std::shared_ptr<ParamDstTemplate<unsigned char>>& b, unsigned char channelsPerModuleB)
{
    FollowOtherChannel(a, channelsPerModuleA, b);
    FollowOtherChannel(b, channelsPerModuleB, a);
}

void LinkOrdersAndLines(const std::shared_ptr<ParamDstTemplate<float>>& orders,
                        const std::shared_ptr<ParamDstTemplate<int>>& lines)
{
    std::weak_ptr<ParamDstTemplate<float>> weakOrders = orders;
    std::weak_ptr<ParamDstTemplate<int>> weakLines = lines;
    lines->AddAfterChange([weakOrders](const int& l, const int&) {
        const auto n = weakOrders.lock();
        // Keeps lines at no less than four times the orders: with 200 orders, dropping to 400
        // lines lowers the orders to 100.
        if (n != nullptr && n->Get() * 4.0f > static_cast<float>(l)) {
            n->Set(static_cast<float>(l) * 0.25f);
        }
        return true;
    });
    orders->AddAfterChange([weakLines](const float& n, const float&) {
        const auto l = weakLines.lock();
        if (l == nullptr) {
            return true;
        }
        const float needed = n * 4.0f;
        // The opposite direction raises the lines: 200 orders at 400 lines ask for 800. The lines
        // listener then finds 800 sufficient and stops.
        if (needed > static_cast<float>(l->Get())) {
            // The conversion is defined only inside the int range; orders that large fail their own rule.
            if (needed < 2147483648.0f) {
                l->Set(static_cast<int>(needed));
            }
        }
        return true;
    });
}

void LinkRecordLengthToFreeSpace(const std::shared_ptr<ParamDstTemplate<float>>& length,
                                 std::function<std::int64_t()> recordableTime)
{
    if (!recordableTime) {
        return;
    }
    // The listener lives in the parameter's own list, so the plain pointer cannot outlive it.
    ParamDstTemplate<float>* self = length.get();
    self->AddAfterChange([self, fits = std::move(recordableTime)](const float& minutes, const float&) {
        constexpr std::int64_t TICKS_PER_MINUTE = 600000000;
        // Integer division drops the started minute, so 900000000 ticks, a minute and a half,
        // count as 1.
        const auto available = static_cast<float>(fits() / TICKS_PER_MINUTE);
        if (minutes > available) {
            // Stored before the throw, so the shortened length is in place when the message
            // reaches the caller. The listener runs again for this Set, but a length equal to the
            // available time passes.
            self->Set(available);
            throw Exceptions::Text(std::wstring(paramTexts::RequiredLengthShortened.Text()), 0);
        }
        return true;
    });
}

}  // namespace k6120
