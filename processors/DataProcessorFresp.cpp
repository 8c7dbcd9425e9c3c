#include "processors/DataProcessorFresp.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The input of one AC channel: the measurement's rate, its low limit, no low-pass below the
// rate's own band, the channel's integration order.
ChannelInput* ResponseInputOf(ChannelRouter& router, const k6120::DataCellTypeParam& settings, std::uint8_t channel,
                              std::int32_t order)
{
    ChannelInputRecord record;
    record.channel = channel;
    const std::int32_t rate = settings.GetSampleRate();
    record.sampleRate = rate > 0 ? rate : router.GetSampleRate();
    record.lowLimit = settings.GetAnalysisFmin();
    record.highLimit = record.sampleRate;
    record.integrationOrder = order;
    return router.CreateInput(record);
}

}  // namespace

std::uint32_t ClearIncoherentLines(const FrespArrays& arrays, std::uint32_t lines, double limit)
{
    if (!(limit > 0.0)) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>({lines, arrays.re.size(), arrays.im.size(), arrays.coherence.size(),
                                                 arrays.magnitude.size(), arrays.phase.size()});
    std::uint32_t cleared = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (arrays.coherence[i] < limit) {
            arrays.re[i] = arrays.im[i] = arrays.magnitude[i] = arrays.phase[i] = 0.0;
            ++cleared;
        }
    }
    return cleared;
}

bool DataProcessorFresp::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_fresp = dynamic_cast<k6120::DataBufferFresp*>(&buffer);
    return m_fresp != nullptr;
}

void DataProcessorFresp::FreeWorkArrays()
{
    m_inputs[0] = m_inputs[1] = nullptr;
    m_block.Release();
    m_pretrigger.Release();
    m_overlap = 0;
    m_lines = 0;
    for (std::vector<double>* v : {&m_x, &m_y, &m_re, &m_im, &m_coherence, &m_magnitude, &m_phase, &m_inputSpectrum,
                                   &m_outputSpectrum}) {
        v->clear();
        v->shrink_to_fit();
    }
}

bool DataProcessorFresp::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_fresp == nullptr || m_acChannels.size() < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t* lines = settings.GetLinesConst();
    std::int32_t span = 0;
    std::int32_t samples = 0;
    if (lines == nullptr || *lines < 1 || !k6120::SpanForFrequency(*lines, &span, &samples) || samples < 4) {
        return false;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        m_inputs[i] = ResponseInputOf(router, settings, m_acChannels[i], m_acOrder[i]);
    }
    // Both channels must come at the same rate, pair by pair.
    if (m_inputs[0] == nullptr || m_inputs[1] == nullptr || !(m_inputs[0]->GetRate() > 0.0) ||
        m_inputs[0]->GetRate() != m_inputs[1]->GetRate()) {
        return false;
    }
    const auto n = static_cast<std::uint32_t>(samples);
    std::int32_t percent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        percent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, percent, n);
    m_header.triggerOffset = TriggerOffsetSamples(percent, n);
    const std::uint32_t* averages = settings.GetNumAvgConst();
    m_target = averages != nullptr && *averages > 0 ? static_cast<int>(std::min<std::uint32_t>(*averages, 1u << 30)) : 1;
    const std::int32_t lineCount = std::max(settings.GetPointCount(), 1);
    if (!m_engine.Setup(&m_target, n, static_cast<std::uint32_t>(lineCount), settings.GetWindowConst(),
                        settings.GetWindow2Const(), 1.0 / m_inputs[0]->GetRate(), m_header.triggerOffset)) {
        return false;
    }
    m_lines = std::min<std::uint32_t>(static_cast<std::uint32_t>(lineCount), n / 2 + 1);
    m_result = settings.GetEffectiveKind() == 11 ? settings.block.fresp.frespResult : FRESP_H1;
    const std::uint8_t* overlap = settings.GetOverlapConst();
    const std::uint32_t overlapPercent = std::min<std::uint32_t>(overlap != nullptr ? *overlap : 0, 100);
    // A block that keeps all of itself would never take a new sample.
    m_overlap = std::min(n * overlapPercent / 100, n - 1);
    m_block.Allocate(n);
    m_pretrigger.Allocate(PretriggerSamples(percent, n));
    m_x.assign(n, 0.0);
    m_y.assign(n, 0.0);
    for (std::vector<double>* v :
         {&m_re, &m_im, &m_coherence, &m_magnitude, &m_phase, &m_inputSpectrum, &m_outputSpectrum}) {
        v->assign(m_lines, 0.0);
    }
    m_readingComplete = 1;
    RestartAveraging();
    return true;
}

void DataProcessorFresp::RestartAveraging()
{
    m_triggerGate.Reset();
    m_block.Restart();
    m_block.full = false;
    m_pretrigger.Restart();
    m_engine.UpdateWindows();
    m_engine.Restart();
}

void DataProcessorFresp::ProcessSample()
{
    if (m_statusStop != 0 || m_inputs[0] == nullptr || m_inputs[1] == nullptr || !m_inputs[0]->HasSample() ||
        !m_inputs[1]->HasSample()) {
        return;
    }
    const double x = m_inputs[0]->GetSample();
    const double y = m_inputs[1]->GetSample();
    const std::uint8_t mark = m_inputs[0]->GetMark();
    if (m_readingComplete != 0) {
        m_pretrigger.Push(x, y, mark);
        return;
    }
    if (m_triggerGate.IsOpen()) {
        m_block.Push(x, y, mark);
    } else if (m_pretrigger.full) {
        m_triggerGate.Update(mark != 0);
        if (!m_triggerGate.IsOpen()) {
            m_pretrigger.Push(x, y, mark);
            return;
        }
        if (m_pretrigger.IsAllocated()) {
            m_pretrigger.UnrollInto(m_block);
            m_pretrigger.Restart();
        }
        m_block.Push(x, y, mark);
    } else {
        m_pretrigger.Push(x, y, mark);
        return;
    }
    if (m_block.full) {
        StoreResponse();
    }
}

int DataProcessorFresp::ComputeResponse()
{
    double* re = m_re.data();
    double* im = m_im.data();
    double* coh = m_coherence.data();
    double* mag = m_magnitude.data();
    double* ph = m_phase.data();
    switch (m_result) {
    case FRESP_H2: return m_engine.GetH2(re, im, coh, mag, ph);
    case FRESP_H3: return m_engine.GetHv(re, im, coh, mag, ph);
    case FRESP_PAS: return m_engine.GetResponse(re, im, coh, mag, ph);
    default: return m_engine.GetH1(re, im, coh, mag, ph);
    }
}

void DataProcessorFresp::StoreResponse()
{
    MergeChannelStatus();
    const std::uint32_t n = m_block.capacity;
    // The channels in their measurement units.
    const double gainX = m_acGain[0];
    const double gainY = m_acGain[1];
    for (std::uint32_t i = 0; i < n; ++i) {
        m_x[i] = m_block.first[i] * gainX;
        m_y[i] = m_block.second[i] * gainY;
    }
    bool complete = false;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_engine.Process(m_x.data(), m_y.data());
        const int done = ComputeResponse();
        m_engine.GetInputSpectrum(m_inputSpectrum.data());
        m_engine.GetOutputSpectrum(m_outputSpectrum.data());
        ClearIncoherentLines({m_re, m_im, m_coherence, m_magnitude, m_phase}, m_lines, globals.minimalCoherence);
        k6120::FrespSignals& signals = m_fresp->Signals();
        std::copy(m_re.begin(), m_re.end(), signals.RealData(m_lines));
        std::copy(m_im.begin(), m_im.end(), signals.ImagData(m_lines));
        std::copy(m_coherence.begin(), m_coherence.end(), signals.CoherenceData(m_lines));
        std::copy(m_magnitude.begin(), m_magnitude.end(), signals.AmplitudeData(m_lines));
        std::copy(m_phase.begin(), m_phase.end(), signals.PhaseData(m_lines));
        std::copy(m_x.begin(), m_x.end(), signals.InputTimeData(n));
        std::copy(m_y.begin(), m_y.end(), signals.OutputTimeData(n));
        std::copy(m_inputSpectrum.begin(), m_inputSpectrum.end(), signals.InputSpectrumData(m_lines));
        if (double* out = signals.OutputSpectrumData(m_lines)) {
            std::copy(m_outputSpectrum.begin(), m_outputSpectrum.end(), out);
        }
        m_header.lineCount = static_cast<std::int32_t>(m_lines);
        m_header.averages = done;
        complete = done >= m_target;
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    RearmAfterBlock();
    KeepOverlap();
}

void DataProcessorFresp::KeepOverlap()
{
    const std::uint32_t n = m_block.capacity;
    const std::uint32_t v = m_overlap;
    if (v == 0 || v >= n) {
        m_block.Restart();
        m_block.full = false;
        return;
    }
    std::copy(m_block.first.end() - v, m_block.first.end(), m_block.first.begin());
    std::copy(m_block.second.end() - v, m_block.second.end(), m_block.second.begin());
    std::copy(m_block.marks.end() - v, m_block.marks.end(), m_block.marks.begin());
    m_block.position = v;
    m_block.full = false;
}
