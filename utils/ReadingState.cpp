/*
 * Turns the flags of a reading into one line of text. GetText walks a constant table and stops at
 * the first row whose mask shares a bit with the flags, so row order is the priority. Two of the
 * rows add a channel list after the text.
 */
#include "utils/ReadingState.hpp"

#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"

#include <array>

namespace {

struct StateText {
    std::uint32_t mask;
    std::wstring texts::ErrorSection::*text;  // member of text section Error
    int channelList;                   // 0 none, 1 ICP channels, 2 overload channels
};

// In the order the flags are tested.
constexpr std::array<StateText, 11> STATE_TEXTS{{
    {READING_STREAM_ERROR, &texts::ErrorSection::Stream, 0},
    {READING_END_OF_RECORD, &texts::ErrorSection::EndOfRec, 0},
    {READING_ICP_MASK, &texts::ErrorSection::Icp, 1},
    {READING_OVERLOAD_MASK, &texts::ErrorSection::Overload, 2},
    {READING_LOW_SPEED, &texts::ErrorSection::LoSpeed, 0},
    {READING_HIGH_SPEED, &texts::ErrorSection::HiSpeed, 0},
    {READING_UNSTABLE_LINE_FREQ, &texts::ErrorSection::UnstableLineFreq, 0},
    {READING_UNSTABLE_AMPLITUDE, &texts::ErrorSection::UnstableAmplitude, 0},
    {READING_UNSTABLE_PHASE, &texts::ErrorSection::UnstablePhase, 0},
    {READING_UNSTABLE_SPEED, &texts::ErrorSection::UnstableSpeed, 0},
    {READING_LINE_FREQ_ERROR, &texts::ErrorSection::LineFreqError, 0},
}};

std::wstring ChannelList(const std::vector<int>& channels)
{
    std::wstring text;
    for (const int channel : channels) {
        if (!text.empty()) {
            text += L", ";
        }
        // Widening before the + 1 keeps the largest int from overflowing and matches %lld;
        // channels {0, 2} become "1, 3".
        text += platform::FormatWide(L"%lld", static_cast<long long>(channel) + 1);
    }
    return text;
}

}  // namespace

std::wstring ReadingState::GetText() const
{
    for (const StateText& entry : STATE_TEXTS) {
        // One common bit is enough. Flags 0x84 match both the ICP and the low-speed row, and the
        // ICP text is returned because its row comes earlier.
        if ((flags & entry.mask) == 0) {
            continue;
        }
        std::wstring text = texts::Error.*entry.text;
        if (entry.channelList != 0) {
            text += L' ';
            text += ChannelList(entry.channelList == 1 ? icpChannels : overloadChannels);
        }
        return text;
    }
    return {};
}
