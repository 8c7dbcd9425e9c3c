#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace k6120 {
class DataBuffer;
class MeasDefinition;
}

// The two measurements of the lubrication app on one input channel: an overall acceleration
// value and an acceleration spectrum. The lubrication screen owns the pair, hands its buffers to
// its engine and polls it on its window's timer; the window shows the latest overall value as a
// percentage of the first one seen since the restart (the level before grease was added).
class LubriPair {
public:
    LubriPair() = default;
    ~LubriPair();
    LubriPair(const LubriPair&) = delete;
    LubriPair& operator=(const LubriPair&) = delete;

    // New buffers for the channel (global AC channel number), then Restart.
    void SetUp(std::uint8_t channel);
    void Restart();
    // Overall buffer, then spectrum buffer (null before SetUp).
    void ListBuffers(std::vector<k6120::DataBuffer*>& buffers) const;
    // Takes the overall buffer's newest value over; false when nothing new came.
    bool Poll();
    bool SameChannel(std::uint8_t channel) const { return channel == m_channel; }

    // The latest value in percent of the first; 0 without a value or reference.
    double GetPercent() const;

    static k6120::MeasDefinition OverallDefinition(std::uint8_t channel);
    static k6120::MeasDefinition SpectrumDefinition(std::uint8_t channel);

    std::uint8_t GetChannel() const { return m_channel; }
    k6120::DataBuffer* GetOverallBuffer() const { return m_overall.get(); }
    k6120::DataBuffer* GetSpectrumBuffer() const { return m_spectrum.get(); }
    std::uint64_t GetDataTime() const { return m_dataTime; }
    bool IsUpdated() const { return m_updated; }
    void ClearUpdated() { m_updated = false; }
    bool HasValue() const { return m_hasValue; }
    double GetFirstValue() const { return m_firstValue; }
    double GetLatestValue() const { return m_latestValue; }

private:
    std::uint8_t m_channel = 0;
    std::unique_ptr<k6120::DataBuffer> m_overall;
    std::unique_ptr<k6120::DataBuffer> m_spectrum;
    std::uint64_t m_dataTime = 0;  // FILETIME of the overall data last taken over
    bool m_updated = false;
    bool m_hasValue = false;
    double m_firstValue = 0.0;
    double m_latestValue = 0.0;
};
