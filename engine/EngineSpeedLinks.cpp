/*
 * Connects speed sources to the decoder that feeds them and to the module and processors that read
 * them. On the feeding side, a header sets up a signal listener, and resets and decoded data are
 * then forwarded to it unchanged. On the reading side, a source without a valid value reads as 0.
 * A spectrum processor is joined through one object that forwards its spectra to a single listener
 * and its results to a list of callbacks.
 */
#include "engine/EngineSpeedLinks.hpp"

#include "processors/DataProcessorSpec.hpp"

namespace {

// Per-channel overload and sensor-supply fault bits of a block's status word.
constexpr std::uint32_t CHANNEL_FAULT_BITS = 0x3f;

}  // namespace

AcSpeedListenerLink::AcSpeedListenerLink(std::shared_ptr<SignalAnalysis::AcSignalListener> listener,
                                         const k6120::ChannelGroupSettings* settings)
    : m_listener(std::move(listener)), m_settings(settings)
{
}

void AcSpeedListenerLink::OnHeader(const RecordInfo& header)
{
    // Without settings the listener is never set up from here, though resets and blocks still
    // reach it.
    if (m_settings != nullptr) {
        m_listener->Setup(*m_settings, header.sampleRate);
    }
}

void AcSpeedListenerLink::OnReset()
{
    m_listener->Reset();
}

void AcSpeedListenerLink::OnAcBlock(const double* samples, int count)
{
    m_listener->OnBlock(samples, count);
}

DcSpeedListenerLink::DcSpeedListenerLink(std::shared_ptr<SignalAnalysis::DcSignalListener> listener,
                                         const k6120::ChannelGroupSettings* settings)
    : m_listener(std::move(listener)), m_settings(settings)
{
}

void DcSpeedListenerLink::OnHeader(const RecordInfo& header)
{
    if (m_settings != nullptr) {
        m_listener->Setup(*m_settings, header.sampleRate);
    }
}

void DcSpeedListenerLink::OnReset()
{
    m_listener->Reset();
}

// DC input arrives as one value per call, not as an array of samples.
void DcSpeedListenerLink::OnDcValue(double value)
{
    m_listener->OnBlock(value);
}

TachoSpeedListenerLink::TachoSpeedListenerLink(std::shared_ptr<SignalAnalysis::TachoSignalListener> listener,
                                               const k6120::ChannelGroupSettings* settings)
    : m_listener(std::move(listener)), m_settings(settings)
{
}

void TachoSpeedListenerLink::OnHeader(const RecordInfo& header)
{
    if (m_settings != nullptr) {
        m_listener->Setup(*m_settings, header.sampleRate);
    }
}

void TachoSpeedListenerLink::OnReset()
{
    m_listener->Reset();
}

void TachoSpeedListenerLink::OnTachoBlock(const double* speed, const std::uint8_t* tacho, int count)
{
    m_listener->OnBlock(speed, tacho, count);
}

ModuleSpeedLink::ModuleSpeedLink(std::shared_ptr<SignalAnalysis::SpeedSource> source) : m_source(std::move(source)) {}

// The samples passed in are ignored, since the source has its own values; only the count matters.
// A count of 4096 reads index 4095, and a count of 0 reads index 0.
double ModuleSpeedLink::Process(const double*, const std::uint8_t*, int count)
{
    if (!m_source->IsValid()) {
        return 0.0;
    }
    return m_source->GetValue(count > 0 ? count - 1 : 0);
}

ProcessorSpeedLink::ProcessorSpeedLink(std::shared_ptr<SignalAnalysis::SpeedSource> source, const DataProcessor* feeder)
    : m_source(std::move(source)), m_feeder(feeder)
{
}

double ProcessorSpeedLink::GetSpeed(std::uint32_t) const
{
    if (!m_source->IsValid()) {
        return 0.0;
    }
    // Signal-fed sources keep one speed per sample of the last period; its first is the speed
    // at the period's start, the value the processor's reading of that period began with.
    return m_source->GetValue(0);
}

std::shared_ptr<SpecProcessorLink> SpecProcessorLink::Create(DataProcessorSpec& processor)
{
    std::shared_ptr<SpecProcessorLink> link(new SpecProcessorLink(processor));
    // The processor keeps the link through its result callback, so the link lives exactly as long
    // as the processor whose spectra it passes on.
    processor.AddResultCallback([link] { link->OnResult(); });
    // This registers a bare pointer, which stays valid only because the callback added above holds
    // a shared pointer to the link.
    processor.AddSpecListener(link.get());
    return link;
}

void SpecProcessorLink::AddResultCallback(ResultCallback callback)
{
    m_callbacks.push_back(std::move(callback));
}

void SpecProcessorLink::SetSpectrumListener(SignalAnalysis::DataProcessorSpecListener* listener)
{
    // There is one listener at a time: a new one replaces the old, and null stops the forwarding.
    // The pointer is not owned, so it must be cleared or replaced before the listener is
    // destroyed.
    m_listener = listener;
}

double SpecProcessorLink::GetSpectrumStep() const
{
    return m_processor.GetLineSpacing();
}

std::uint64_t SpecProcessorLink::GetResultTime() const
{
    return m_processor.GetHeader().timeStamp;
}

void SpecProcessorLink::Setup(const double* amplitude, std::uint32_t lines)
{
    // The call is not remembered, so a listener set afterwards gets no amplitude pointer until the
    // next Setup.
    if (m_listener != nullptr) {
        m_listener->Setup(amplitude, static_cast<int>(lines));
    }
}

void SpecProcessorLink::Update()
{
    if (m_listener != nullptr) {
        m_listener->OnSpectrum();
    }
}

void SpecProcessorLink::OnResult()
{
    // One header serves all callbacks, so they get the same time and fault flag, in the order they
    // were added. A status of 0x41 counts as a fault because bit 0 is within the mask, while 0x40
    // does not.
    const k6120::BlockHeader& header = m_processor.GetHeader();
    const bool fault = (header.status & CHANNEL_FAULT_BITS) != 0;
    for (const auto& callback : m_callbacks) {
        callback(header.timeStamp, fault);
    }
}
