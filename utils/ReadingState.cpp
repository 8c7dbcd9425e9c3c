#include "utils/ReadingState.hpp"

#include "platform/Format.hpp"
#include "utils/SectionText.hpp"

#include <array>

namespace {

struct StateText {
    std::uint32_t mask;
    const wchar_t* key;          // member of text section Error
    const wchar_t* english;      // its English default
    int channelList;             // 0 none, 1 ICP channels, 2 overload channels
};

// In the order the flags are tested; texts of text section Error.
constexpr std::array<StateText, 11> STATE_TEXTS{{
    {READING_STREAM_ERROR, L"Stream", L"Stream error", 0},
    {READING_END_OF_RECORD, L"EndOfRec", L"End of Record", 0},
    {READING_ICP_MASK, L"Icp", L"ICP error", 1},
    {READING_OVERLOAD_MASK, L"Overload", L"overload", 2},
    {READING_LOW_SPEED, L"LoSpeed", L"Low speed", 0},
    {READING_HIGH_SPEED, L"HiSpeed", L"High speed", 0},
    {READING_UNSTABLE_LINE_FREQ, L"UnstableLineFreq", L"Unstable line frequency", 0},
    {READING_UNSTABLE_AMPLITUDE, L"UnstableAmplitude", L"Unstable amplitude", 0},
    {READING_UNSTABLE_PHASE, L"UnstablePhase", L"Unstable phase", 0},
    {READING_UNSTABLE_SPEED, L"UnstableSpeed", L"Unstable speed", 0},
    {READING_LINE_FREQ_ERROR, L"LineFreqError", L"Line frequency error", 0},
}};

std::wstring ChannelList(const std::vector<int>& channels)
{
    std::wstring text;
    for (const int channel : channels) {
        if (!text.empty()) {
            text += L", ";
        }
        text += platform::FormatWide(L"%lld", static_cast<long long>(channel) + 1);
    }
    return text;
}

}  // namespace

std::wstring ReadingState::GetText() const
{
    for (const StateText& entry : STATE_TEXTS) {
        if ((flags & entry.mask) == 0) {
            continue;
        }
        std::wstring text = utils::SectionText(L"Error", entry.key, entry.english);
        if (entry.channelList != 0) {
            text += L' ';
            text += ChannelList(entry.channelList == 1 ? icpChannels : overloadChannels);
        }
        return text;
    }
    return {};
}
