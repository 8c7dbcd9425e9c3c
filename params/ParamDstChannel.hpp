#pragma once

#include "params/Param.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The choice of a measuring channel, which keeps two channels of one measurement apart and in
// one group, and the switch that records one channel, named after it. A channel shows as the
// group letter (while groups are shown) and its number from 1.
namespace k6120 {

struct ParamChannelSetup {
    // 0 "Channel", 1 "Channel A", 2 "Channel B", 3 "Input", 4 "Output", 5 "Ampl Trig Channel".
    std::int32_t role = 0;
    // Channels 0 to this (below 255).
    std::uint8_t highestChannel = 0;
    // The group of a channel is its index divided by this; 0 counts as one group of all channels.
    std::uint8_t channelsPerGroup = 1;
    // The partner must be another channel of the partner's group.
    std::uint8_t keepApart = 0;
};

class ParamDstChannel : public ParamDstTemplate<unsigned char> {
public:
    // `group` shows the group letter; `disabling` (a switch) disables the row while on; `partner`
    // is the other channel of the measurement. Each may be null. With a partner, each of the two
    // follows the other's changes (they swap when one takes the other's channel, and the other
    // moves into the group one moved to).
    ParamDstChannel(unsigned char* dst, ParamChannelSetup setup, std::shared_ptr<Param> group,
                    std::shared_ptr<ParamDstTemplate<bool>> disabling, std::shared_ptr<ParamDstChannel> partner);

    bool IsShown() const override { return m_setup.highestChannel != 0 || Get() != 0; }
    bool IsEnabled() const override { return m_disabling == nullptr || !m_disabling->Get(); }
    std::wstring GetShortLabel() const override;
    // "channel" (roles 0, 5 and unknown), "channel_1" (1, 3), "channel_2" (2, 4).
    std::wstring GetStorageKey() const override;
    VariableList GetValidValues() const override { return MakeValidRange<unsigned char>(0, m_setup.highestChannel); }
    bool AcceptsUserEntry() const override { return false; }
    unsigned char GetDefault() const override { return 0; }
    // Not above the highest channel; with keep-apart and a partner: not the partner's channel and
    // inside the partner's group.
    void Validate(const unsigned char& v) const override;
    std::wstring GetText(const unsigned char& v) const override;
    // A number from 1 to 256 (std::stoll rules), after one group letter if the text starts with
    // one (the letter is not read: the stored text of a grouped channel reads back).
    unsigned char Parse(std::wstring_view text) const override;

    // The other channel moved from `oldValue` to `newValue`: take its old channel when it took
    // this one, else follow it into its group. Returns true.
    bool PartnerChanged(unsigned char newValue, unsigned char oldValue);

protected:
    // The role's name; UnknownConstrain for a role without one.
    std::wstring GetNameIn(bool english) const override;

private:
    ParamChannelSetup m_setup;
    std::shared_ptr<Param> m_group;
    std::shared_ptr<ParamDstTemplate<bool>> m_disabling;
    std::shared_ptr<ParamDstChannel> m_partner;
    // Listeners this parameter leaves in its partner's list check it is still alive through this.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

struct ParamRecordChannelSetup {
    // 0 AC, 1 DC, 2 speed.
    std::int32_t kind = 0;
    std::uint8_t channelIndex = 0;
    // Append the channel number to the name.
    std::uint8_t numberShown = 0;
};

// Whether one channel is recorded: "on"/"off", named like "AC A1" or "DC3".
class ParamDstRecordChannel : public ParamDstBoolOnOff {
public:
    ParamDstRecordChannel(bool* dst, ParamRecordChannelSetup setup, std::shared_ptr<Param> group);
    bool GetDefault() const override { return false; }

protected:
    // The kind's name ("AC", "DC", "Speed"; UnknownConstrain for another kind), a blank and the
    // group letter while groups are shown, then the channel number when shown.
    std::wstring GetNameIn(bool english) const override;

private:
    ParamRecordChannelSetup m_setup;
    std::shared_ptr<Param> m_group;
};

}  // namespace k6120
