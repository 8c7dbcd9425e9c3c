#pragma once

#include "platform/AudioOut.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

// What a sound card would have played: every block written, as 16-bit samples.
struct SinkRecord {
    std::mutex lock;
    std::vector<std::int16_t> samples;
    int channels = 0;
    int rate = 0;
    int opens = 0;
    bool playing = false;
    std::uint32_t unplayed = 0;
};

// Plays everything at once while playing; refuses to open when `refuse`.
class RecordingSink : public platform::AudioSink {
public:
    RecordingSink(std::shared_ptr<SinkRecord> record, bool refuse) : m_record(std::move(record)), m_refuse(refuse) {}
    std::wstring Open(int rate, int channels, std::uint32_t) override
    {
        if (m_refuse) {
            return L"no device";
        }
        std::lock_guard guard(m_record->lock);
        ++m_record->opens;
        m_record->rate = rate;
        m_record->channels = channels;
        return {};
    }
    void Close() override {}
    bool Write(const void* data, std::uint32_t bytes) override
    {
        std::lock_guard guard(m_record->lock);
        const auto* in = static_cast<const std::int16_t*>(data);
        m_record->samples.insert(m_record->samples.end(), in, in + bytes / 2);
        if (!m_record->playing) {
            m_record->unplayed += bytes;
        }
        return true;
    }
    std::uint32_t Queued() const override
    {
        std::lock_guard guard(m_record->lock);
        return m_record->playing ? 0 : m_record->unplayed;
    }
    void Play() override
    {
        std::lock_guard guard(m_record->lock);
        m_record->playing = true;
        m_record->unplayed = 0;
    }
    void Pause() override
    {
        std::lock_guard guard(m_record->lock);
        m_record->playing = false;
    }
    void Clear() override
    {
        std::lock_guard guard(m_record->lock);
        m_record->unplayed = 0;
    }

private:
    std::shared_ptr<SinkRecord> m_record;
    bool m_refuse;
};

}  // namespace enginetest
