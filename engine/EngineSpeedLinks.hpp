#pragma once

#include "analysis/SpeedSource.hpp"
#include "processors/DataProcessor.hpp"
#include "sources/BlockDecoder.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class DataProcessorSpec;
namespace k6120 {
class ChannelGroupSettings;
}

// The joints between the engine's speed sources (signal-analysis objects) and the two sides they
// serve: the device's block decoder feeds them, and the processors and the module read them.
// The engine makes the sources and hands them out through these links; each link shares its source.

// Decoder listeners that pass each decoded period to a speed source's signal listener. The
// decoder's header announcement sets the source up with the module's channel settings (which
// outlive the run: they belong to the instrument's module slot) and the header's sample rate.
class AcSpeedListenerLink : public AcBlockListener {
public:
    AcSpeedListenerLink(std::shared_ptr<SignalAnalysis::AcSignalListener> listener,
                        const k6120::ChannelGroupSettings* settings);
    void OnHeader(const ::RecordInfo& header) override;
    void OnReset() override;
    void OnAcBlock(const double* samples, int count) override;

private:
    std::shared_ptr<SignalAnalysis::AcSignalListener> m_listener;
    const k6120::ChannelGroupSettings* m_settings;
};

class DcSpeedListenerLink : public DcBlockListener {
public:
    DcSpeedListenerLink(std::shared_ptr<SignalAnalysis::DcSignalListener> listener,
                        const k6120::ChannelGroupSettings* settings);
    void OnHeader(const ::RecordInfo& header) override;
    void OnReset() override;
    void OnDcValue(double value) override;

private:
    std::shared_ptr<SignalAnalysis::DcSignalListener> m_listener;
    const k6120::ChannelGroupSettings* m_settings;
};

class TachoSpeedListenerLink : public TachoBlockListener {
public:
    TachoSpeedListenerLink(std::shared_ptr<SignalAnalysis::TachoSignalListener> listener,
                           const k6120::ChannelGroupSettings* settings);
    void OnHeader(const ::RecordInfo& header) override;
    void OnReset() override;
    void OnTachoBlock(const double* speed, const std::uint8_t* tacho, int count) override;

private:
    std::shared_ptr<SignalAnalysis::TachoSignalListener> m_listener;
    const k6120::ChannelGroupSettings* m_settings;
};

// The module's speed: the decoder asks it once per period, after its listeners had the period, so
// a signal-fed source already holds this period's speeds; the last sample's speed is the period's.
class ModuleSpeedLink : public BlockPulseProcessor {
public:
    explicit ModuleSpeedLink(std::shared_ptr<SignalAnalysis::SpeedSource> source);
    double Process(const double* speed, const std::uint8_t* tacho, int count) override;

private:
    std::shared_ptr<SignalAnalysis::SpeedSource> m_source;
};

// The speed a processor reads: the source's current value in Hz (0 while it has none). For a
// spectrum source the feeder is the spectrum processor, so the module sorts it first.
class ProcessorSpeedLink : public ProcessorSpeedSource {
public:
    ProcessorSpeedLink(std::shared_ptr<SignalAnalysis::SpeedSource> source, const DataProcessor* feeder);
    double GetSpeed(std::uint32_t channel) const override;
    const DataProcessor* GetFeeder() const override { return m_feeder; }
    const std::shared_ptr<SignalAnalysis::SpeedSource>& GetSource() const { return m_source; }

private:
    std::shared_ptr<SignalAnalysis::SpeedSource> m_source;
    const DataProcessor* m_feeder;
};

// What a spectrum speed source reads of a spectrum processor: its amplitudes after each spectrum,
// its line spacing and each stored result with its time and whether a channel fault marked it.
class SpecProcessorLink : public SignalAnalysis::SpectrumProcessorLink, public ::DataProcessorSpecListener {
public:
    static std::shared_ptr<SpecProcessorLink> Create(DataProcessorSpec& processor);

    void AddResultCallback(ResultCallback callback) override;
    void SetSpectrumListener(SignalAnalysis::DataProcessorSpecListener* listener) override;
    double GetSpectrumOffset() const override { return 0.0; }
    double GetSpectrumStep() const override;
    std::uint64_t GetResultTime() const override;

    // ::DataProcessorSpecListener: the processor's spectra.
    void Setup(const double* amplitude, std::uint32_t lines) override;
    void Update() override;

    DataProcessorSpec& GetProcessor() const { return m_processor; }

private:
    explicit SpecProcessorLink(DataProcessorSpec& processor) : m_processor(processor) {}
    void OnResult();

    DataProcessorSpec& m_processor;
    SignalAnalysis::DataProcessorSpecListener* m_listener = nullptr;
    std::vector<ResultCallback> m_callbacks;
};
