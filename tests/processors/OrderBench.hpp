#pragma once

// A module of up to four channels with revolution marks, driving one processor block by block as
// the engine module does: bind, prepare on the router, then per block BeginReading, every router
// step's ProcessSample and AfterBlock.

#include "FakeTiming.hpp"
#include "analysis/ChannelRouter.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

namespace ordertest {

using ChannelGroupSettingsCopy = std::remove_reference_t<decltype(GetInstrument().GetModule(0)->channels)>;

constexpr double FS = 65536.0;

using FakeTiming = proctest::FakeTiming;

// One sine component of a channel: amplitude, order of the running speed, phase (degrees) of
// A cos(k θ + φ) with θ = 0 at a revolution mark.
struct Component {
    double amplitude;
    double order;
    double phase;
};

// Samples of the components at speed f (Hz) and marks at the start of every revolution. The
// revolution length in samples is rate / f; marks fall on the sample nearest each revolution start
// and the signal's angle is measured from that sample, so the marks are exact.
inline std::vector<double> OrderSignal(std::size_t count, double f, const std::vector<Component>& parts,
                                       std::vector<std::uint8_t>* marks = nullptr, double rate = FS)
{
    std::vector<double> x(count, 0.0);
    const double perRev = rate / f;
    if (marks != nullptr) {
        marks->assign(count, 0);
    }
    std::size_t rev = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = static_cast<std::size_t>(std::llround(static_cast<double>(rev) * perRev));
        if (i == start) {
            if (marks != nullptr) {
                (*marks)[i] = 1;
            }
            ++rev;
        }
        const double theta = 2.0 * std::numbers::pi * static_cast<double>(i) / perRev;
        for (const Component& c : parts) {
            x[i] += c.amplitude * std::cos(c.order * theta + c.phase * std::numbers::pi / 180.0);
        }
    }
    return x;
}

struct Bench {
    // The module's channel records are shared by every test of the binary: they are put back.
    Bench() : m_saved(GetInstrument().GetModule(0)->channels) {}
    ~Bench() { GetInstrument().GetModule(0)->channels = m_saved; }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Sensors of the module's channels take `sensorUnit` (and the angles when given).
    bool Start(DataProcessor& p, const k6120::DataCellTypeParam& s, const k6120::Unit& sensorUnit,
               std::array<float, 2> angles = {0.0f, 90.0f})
    {
        processor = &p;
        // A min/max or density record names the kind it is made of.
        const bool derived = s.dataType == 34 || s.dataType == 35;
        buffer = k6120::DataBuffer::CreateByType(s.dataType, derived ? s.baseDataType : 1, s);
        if (!buffer) {
            return false;
        }
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 7;
        auto& sensors = GetInstrument().GetModule(0)->channels.acSensors;
        for (std::size_t i = 0; i < 2; ++i) {
            sensors[i].unit = sensorUnit;
            sensors[i].angle = angles[i];
        }
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (!p.Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            return false;
        }
        router.Setup(rate, freeRun);
        return p.VisitInputs(&timing, router);
    }

    // Feeds the channels in blocks; returns the number of blocks the buffer took. With `settle`
    // the first blocks, as many as the router's filters need to settle, only pass the filters
    // (the engine module's settling blocks).
    // `revolutions`, when given, are the tacho input's revolution marks; `marks` are the triggers.
    int Feed(const std::vector<const std::vector<double>*>& channelData, const std::vector<std::uint8_t>& marks,
             std::size_t block = 4096, bool settle = false, const std::vector<std::uint8_t>& revolutions = {})
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t total = channelData.front()->size();
        const double settleSamples = settle ? std::ceil(router.GetFilterSettlingSeconds() * rate) : 0.0;
        for (std::size_t start = 0; start < total; start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, total - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{};
            for (std::size_t c = 0; c < channelData.size(); ++c) {
                channels[c] = channelData[c]->data() + start;
            }
            router.StartBlock(channels, marks.empty() ? nullptr : marks.data() + start, count, 0.0,
                              revolutions.empty() ? nullptr : revolutions.data() + start);
            if (static_cast<double>(start) < settleSamples) {
                router.SkipBlock();
                timing.time += 625'000;
                continue;
            }
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 625'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    double rate = FS;  // the module's sample rate
    bool freeRun = true;  // else the processor's gate waits for a trigger mark
    DataProcessor* processor = nullptr;
    std::unique_ptr<k6120::DataBuffer> buffer;
    ChannelGroupSettingsCopy m_saved;
    FakeTiming timing;
    ChannelRouter router;
};

// Difference of two angles in degrees, within [-180, 180].
inline double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d < -180.0) {
        d += 360.0;
    }
    return d;
}

}  // namespace ordertest
