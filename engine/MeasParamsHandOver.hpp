#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasSettings.hpp"

#include <cstdint>
#include <memory>

// What the measurement-parameter dialog (MeasParamsDlg, dialogs layer) carries in and out: a deep
// copy of the measurement's settings being edited, the mode its row builder gets, the option flag
// the channel list may set, and the instrument's channel list its rows offer. The dialog derives
// from it; callers run SetMeasSettings, the dialog, and only after OK GetMeasSettings, so a
// cancelled dialog leaves the caller's settings untouched.
class MeasParamsHandOver {
public:
    using ChannelList = k6120::DataCellTypeParam::ParamsConditions;

    // channelKindFlag: the kind of channel list to ask the instrument for.
    void SetMeasSettings(const k6120::MeasSettings& settings, std::uint8_t mode, std::uint8_t wantOptionFlag,
                         int channelKindFlag);
    // optionFlagOut may be null.
    void GetMeasSettings(k6120::MeasSettings& settings, std::uint8_t* optionFlagOut) const;

    k6120::MeasSettings& GetSettings() { return m_settings; }
    std::uint8_t GetMode() const { return m_mode; }
    bool GetOptionFlag() const { return m_optionFlag; }
    const std::shared_ptr<ChannelList>& GetChannelList() const { return m_channelList; }

protected:
    k6120::MeasSettings m_settings;
    std::uint8_t m_mode = 0;
    // Written through the channel list's flag reference when its option is used.
    bool m_optionFlag = false;
    std::shared_ptr<ChannelList> m_channelList;
};
