/*
 * Moves each direction of a model by the samples of the time-waveform buffer bound to it, and
 * saves and restores those bindings. Two maps work together: one holds the buffer pointers in use,
 * the other the point identifiers behind them. SetBuffer and ReadJson fill both, RebindBuffers
 * rebuilds the pointers from the identifiers, and the value and amplitude methods read samples
 * through UsableBuffer. The pointers are not owned, so they must be bound again or cleared before
 * their buffers go away.
 */
#include "zdm/WavAnimation.hpp"

#include "buffers/DataBuffer.hpp"
#include "settings/DataType.hpp"

#include <cmath>
#include <limits>

namespace zdm {

namespace {

// Null entries are skipped. When two buffers share an identifier the first in the list wins,
// because emplace leaves an existing entry alone.
std::map<std::uint32_t, k6120::DataBuffer*> IndexById(const std::vector<k6120::DataBuffer*>& buffers)
{
    std::map<std::uint32_t, k6120::DataBuffer*> index;
    for (k6120::DataBuffer* buffer : buffers) {
        if (buffer != nullptr) {
            index.emplace(buffer->GetPointId(), buffer);
        }
    }
    return index;
}

k6120::DataBuffer* WaveformWithId(const std::map<std::uint32_t, k6120::DataBuffer*>& index, std::uint32_t id)
{
    const auto found = index.find(id);
    return found != index.end() && WavAnimation::IsWaveformBuffer(found->second) ? found->second : nullptr;
}

}  // namespace

WavAnimation::~WavAnimation() = default;

bool WavAnimation::IsWaveformBuffer(const k6120::DataBuffer* buffer)
{
    return buffer != nullptr && buffer->GetLiveSettings().GetEffectiveKind() == k6120::DATA_TYPE_TIME;
}

k6120::DataBuffer* WavAnimation::GetBuffer(std::int32_t direction) const
{
    const auto found = dirBuffers.find(direction);
    return found != dirBuffers.end() ? found->second : nullptr;
}

// The outputs may be written even when null is returned, for instance with a count of 0, so
// callers go by the returned pointer alone.
k6120::DataBuffer* WavAnimation::UsableBuffer(std::int32_t direction, const double*& samples,
                                              std::int32_t& count) const
{
    k6120::DataBuffer* buffer = GetBuffer(direction);
    if (buffer == nullptr || !buffer->IsFilled()) {
        return nullptr;
    }
    samples = buffer->GetMainArray();
    count = buffer->GetMainArrayLength();
    if (samples == nullptr || count <= 0) {
        return nullptr;
    }
    return buffer;
}

// Example with a sample interval of 0.25 and 4 samples: time -0.3 rounds to index -1, wraps to 3,
// and the time comes back as 0.75 with samples[3].
double WavAnimation::GetDirValue(std::int32_t direction, double& time)
{
    const double* samples = nullptr;
    std::int32_t count = 0;
    k6120::DataBuffer* buffer = UsableBuffer(direction, samples, count);
    if (buffer == nullptr) {
        return 0.0;
    }
    const double dt = buffer->GetLiveSettings().GetSampleInterval();
    if (!(dt > 0.0) || !std::isfinite(time)) {
        return 0.0;
    }
    // A time far beyond the sample counts wraps by the whole periods it holds first, so that
    // the rounded index stays an exact integer.
    const double rounded = std::round(time / dt);
    const double wrapped = std::fmod(rounded, static_cast<double>(count));
    std::int64_t i = static_cast<std::int64_t>(wrapped);
    // fmod keeps the sign of its first argument, so the index lies between -(count - 1) and count
    // - 1 and one addition is enough.
    if (i < 0) {
        i += count;
    }
    time = static_cast<double>(i) * dt;
    return samples[i];
}

// Prefers the buffer's own range and takes the larger bound by magnitude: -2 to 5 gives 5. Without
// a range the finite samples are scanned.
double WavAnimation::GetDirAmplitude(std::int32_t direction)
{
    const double* samples = nullptr;
    std::int32_t count = 0;
    k6120::DataBuffer* buffer = UsableBuffer(direction, samples, count);
    if (buffer == nullptr) {
        return 0.0;
    }
    if (buffer->HasValueRange()) {
        return std::max(std::abs(buffer->GetRangeMin()), std::abs(buffer->GetRangeMax()));
    }
    double largest = 0.0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (std::isfinite(samples[i])) {
            largest = std::max(largest, std::abs(samples[i]));
        }
    }
    return largest;
}

void WavAnimation::ClearData() { dirBuffers.clear(); }

// A null buffer unbinds the direction but leaves its remembered identifier, which WriteJson then
// still writes.
void WavAnimation::SetBuffer(std::int32_t direction, k6120::DataBuffer* buffer)
{
    dirBuffers[direction] = buffer;
    if (buffer != nullptr) {
        dirBufferIds[direction] = buffer->GetPointId();
    }
}

void WavAnimation::RebindBuffers(const std::vector<k6120::DataBuffer*>& buffers)
{
    dirBuffers.clear();
    const auto index = IndexById(buffers);
    for (const auto& [direction, id] : dirBufferIds) {
        dirBuffers[direction] = WaveformWithId(index, id);
    }
}

// Equal sizes plus a hit for each named direction make the two key sets the same. A direction
// bound to null counts in the size but fails the lookup, so it rules out a match.
bool WavAnimation::MatchesChannels(const std::map<std::int32_t, std::uint8_t>& channels) const
{
    if (channels.size() != dirBuffers.size()) {
        return false;
    }
    for (const auto& [direction, channel] : channels) {
        const k6120::DataBuffer* buffer = GetBuffer(direction);
        if (buffer == nullptr) {
            return false;
        }
        const std::uint8_t* own = buffer->GetLiveSettings().GetChannelConst();
        if (own == nullptr || *own != channel) {
            return false;
        }
    }
    return true;
}

// A repeated direction keeps its last element. If an element or the base document throws, the
// bindings stay as they were.
void WavAnimation::ReadJson(const Json::Value& object, const std::vector<k6120::DataBuffer*>& buffers)
{
    // Everything is read before anything changes.
    std::vector<std::pair<std::int32_t, std::uint32_t>> elements;
    const Json::Value& list = object["dirs to buffers"];
    if (!list.isNull()) {
        for (const Json::Value& element : list) {
            elements.emplace_back(element["dir id"].asInt(), element["buf id"].asUInt());
        }
    }
    Animation::ReadJson(object);
    const auto index = IndexById(buffers);
    dirBuffers.clear();
    dirBufferIds.clear();
    for (const auto& [direction, id] : elements) {
        dirBuffers[direction] = WaveformWithId(index, id);
        dirBufferIds[direction] = id;
    }
}

Json::Value WavAnimation::WriteJson() const
{
    Json::Value object = Animation::WriteJson();
    Json::Value& list = object["dirs to buffers"];
    // Set to an array up front so that an animation without bindings is stored as an empty list,
    // not as null.
    list = Json::Value(Json::arrayValue);
    for (const auto& [direction, buffer] : dirBuffers) {
        // An unbound direction keeps the identifier it was read with.
        const auto id = dirBufferIds.find(direction);
        if (buffer == nullptr && id == dirBufferIds.end()) {
            continue;
        }
        Json::Value element(Json::objectValue);
        element["dir id"] = direction;
        element["buf id"] = buffer != nullptr ? buffer->GetPointId() : id->second;
        list.append(element);
    }
    return object;
}

}  // namespace zdm
