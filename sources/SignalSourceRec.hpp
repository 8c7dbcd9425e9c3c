#pragma once

#include "sources/RecordPlayback.hpp"
#include "sources/RecordWav.hpp"
#include "sources/SignalSource.hpp"

#include <atomic>
#include <cstdint>
#include <string>

// The sources that play a stored signal back as if a device delivered it: a record of a Record
// slot (SignalSourceRec) and a WAV file of a Wav slot (SignalSourceWav). Neither opens its file:
// the slot holds it open, and each read yields one whole sample block. They read as fast as the
// ring takes blocks, play the file once (or over and over with the loop flag) and answer the
// engine's questions from the file's header.

// Status errors of the file sources.
inline constexpr int SOURCE_STATUS_NO_FILE = 1;
inline constexpr int SOURCE_STATUS_FILE_START = 10;

// rate × 2^a × 3^b = sourceRate for some a, b ≥ 0.
bool IsRateDividedBy2And3(std::uint32_t sourceRate, std::uint32_t rate);

// What the two twins share: the header's channel answers, the ring, the stop and the read with
// its rewind.
class PlaybackSource : public SignalSource {
public:
    ~PlaybackSource() override;

    bool HasAcChannel(int channel) const override;
    bool HasDcChannel(int channel) const override;
    bool HasTacho(int index) const override;
    bool IsRateReachable(std::uint32_t rate) const override;
    bool IsSampleRateSupported(std::uint32_t rate) const override;
    std::uint32_t GetDefaultSampleRate() const override;

    bool Connect() override;
    // The measurement's rate and channels must be ones the file has.
    bool SetSetup(const DeviceSetup& setup) override;
    bool Setup() override { return true; }
    bool StopTransfer() override;
    bool GetBlock(const std::uint8_t*& block, std::uint32_t& length) override;

    // Replays the file from its start at its end instead of ending the run.
    void SetLoop(bool on) { m_loop = on; }

protected:
    virtual bool HasReader() const = 0;
    virtual bool ReadNext(std::uint8_t* block, std::uint32_t length) = 0;
    virtual bool RewindReader() = 0;
    virtual void OnBlockTaken() = 0;
    // Sizes the ring for the header's block (15 blocks of buffer) and starts reading.
    bool StartRing();

    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override;
    bool OnReadingStart() override { return true; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override { return true; }

private:
    std::atomic<bool> m_transferStopped{true};
};

class SignalSourceRec final : public PlaybackSource {
public:
    SignalSourceRec() = default;
    ~SignalSourceRec() override;

    std::wstring GetKindText() const override;
    bool IsTrailerFirst() const override;
    // The record's start (or now with "current time in records"); the second time is now.
    void GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                      std::int32_t& bias2) const override;
    // False when the slot holds no record open for playback.
    bool Configure(ModuleSlot* slot) override;
    bool Disconnect() override;
    // Starts `skipCount` blocks before the start position (not before the first block); status
    // error 10 when the record cannot start.
    bool StartTransfer(int skipCount) override;

protected:
    bool HasReader() const override { return m_reader != nullptr; }
    bool ReadNext(std::uint8_t* block, std::uint32_t length) override;
    bool RewindReader() override;
    void OnBlockTaken() override;

private:
    RecordPlayback* m_reader = nullptr;  // the slot's
};

class SignalSourceWav final : public PlaybackSource {
public:
    SignalSourceWav() = default;
    ~SignalSourceWav() override;

    std::wstring GetKindText() const override;
    // The file's modification time; the second time is now.
    void GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2,
                      std::int32_t& bias2) const override;
    // False when the slot holds no WAV file.
    bool Configure(ModuleSlot* slot) override;
    bool Disconnect() override;
    // Always from the first frame; status error 10 when the file cannot be read.
    bool StartTransfer(int skipCount) override;

protected:
    bool HasReader() const override { return m_wav != nullptr; }
    bool ReadNext(std::uint8_t* block, std::uint32_t length) override;
    bool RewindReader() override;
    void OnBlockTaken() override;

private:
    std::shared_ptr<RecordWav> m_wav;
};
