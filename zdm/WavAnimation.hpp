#pragma once

#include "zdm/Animation.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// The animation of the waveform-animation app: every direction of the model is bound to one
// time-waveform buffer of the app's measurement set and moves by that buffer's sample at the
// animation time, the waveform repeating endlessly both ways. The buffers are not owned; the
// identifier of the buffer last bound to each direction is kept so that the binding can be made
// again against a new set of buffers. Stored in the animation's JSON document as
// "dirs to buffers". User-interface thread only.
namespace zdm {

class WavAnimation : public Animation {
public:
    using DirBuffers = std::map<std::int32_t, k6120::DataBuffer*>;
    using DirBufferIds = std::map<std::int32_t, std::uint32_t>;

    WavAnimation() = default;
    ~WavAnimation() override;

    // The buffer's sample nearest the time (halves away from zero), the index taken modulo the
    // sample count; the time snaps to that sample. 0 and the time unchanged without usable data.
    double GetDirValue(std::int32_t direction, double& time) override;
    // The positive bound of the buffer's symmetric display range; 0 without usable data.
    double GetDirAmplitude(std::int32_t direction) override;
    // Empties the bindings; the remembered buffer identifiers stay.
    void ClearData() override;
    void OnModelChanged() override {}

    void SetBuffer(std::int32_t direction, k6120::DataBuffer* buffer);
    // Binds every direction again from its remembered identifier; a missing or other buffer
    // leaves the direction unbound.
    void RebindBuffers(const std::vector<k6120::DataBuffer*>& buffers);
    // Whether the map names exactly the bound directions, each with its buffer's channel.
    bool MatchesChannels(const std::map<std::int32_t, std::uint8_t>& channels) const;

    // The base document and "dirs to buffers"; an element naming no time-waveform buffer of the
    // list leaves its direction unbound. A member of a wrong JSON type raises the JSON layer's
    // error.
    void ReadJson(const Json::Value& object, const std::vector<k6120::DataBuffer*>& buffers);
    Json::Value WriteJson() const;

    const DirBuffers& GetDirBuffers() const { return dirBuffers; }
    const DirBufferIds& GetDirBufferIds() const { return dirBufferIds; }
    k6120::DataBuffer* GetBuffer(std::int32_t direction) const;

    // A time-waveform buffer that can be bound.
    static bool IsWaveformBuffer(const k6120::DataBuffer* buffer);

private:
    // The bound buffer of the direction when it holds samples, with their count; else null.
    k6120::DataBuffer* UsableBuffer(std::int32_t direction, const double*& samples, std::int32_t& count) const;

    DirBuffers dirBuffers;
    DirBufferIds dirBufferIds;
};

}  // namespace zdm
