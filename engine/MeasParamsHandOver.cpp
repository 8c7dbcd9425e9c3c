#include "engine/MeasParamsHandOver.hpp"

#include "instrument/Instrument.hpp"
#include "settings/MeasParamSet.hpp"

void MeasParamsHandOver::SetMeasSettings(const k6120::MeasSettings& settings, std::uint8_t mode,
                                         std::uint8_t wantOptionFlag, int channelKindFlag)
{
    m_settings.Assign(settings);
    m_channelList = GetInstrument().MakeChannelList(channelKindFlag);
    m_channelList->allChannels = wantOptionFlag != 0 ? &m_optionFlag : nullptr;
    m_mode = mode;
}

void MeasParamsHandOver::GetMeasSettings(k6120::MeasSettings& settings, std::uint8_t* optionFlagOut) const
{
    settings.Assign(m_settings);
    if (optionFlagOut != nullptr) {
        *optionFlagOut = m_optionFlag ? 1 : 0;
    }
}
