/*
 * Hands the same three level handlers to the screens' hooks and to the record preview's, so a
 * level set from one side is what the other reads back.
 */
#include "shell/AudioLevelHooks.hpp"

#include "engine/AudioOutput.hpp"
#include "engine/Speakers.hpp"
#include "shell/Screen.hpp"
#include "widgets/RecPreviewReader.hpp"

std::vector<utils::HookRegistration> RegisterAudioLevelHooks()
{
    // The handlers capture nothing and call GetAudioLevel() anew each time, so they can sit in
    // several hooks and outlive this function.
    const auto getLevel = [](int& level) {
        level = GetAudioLevel().Get();
        // Returned on every call, whatever the level, 0 included.
        return true;
    };
    const auto setLevel = [](int level) { GetAudioLevel().Set(level); };
    const auto overloaded = [] { return GetAudioLevel().IsOverloaded(); };
    std::vector<utils::HookRegistration> registrations;
    registrations.push_back(GetScreenAudio().getLevel.Register(getLevel));
    registrations.push_back(GetScreenAudio().setLevel.Register(setLevel));
    registrations.push_back(GetScreenAudio().isOverloaded.Register(overloaded));
    // Mute goes to the screens' hooks alone; the preview gets just the level handlers below.
    registrations.push_back(GetScreenAudio().isMuted.Register([] { return IsSpeakersMuted(); }));
    registrations.push_back(GetScreenAudio().setMuted.Register([](bool mute) { SetSpeakersMute(mute); }));
    registrations.push_back(widgets::PreviewAudioLevelHook().Register(getLevel));
    registrations.push_back(widgets::PreviewAudioSetLevelHook().Register(setLevel));
    registrations.push_back(widgets::PreviewAudioOverloadHook().Register(overloaded));
    return registrations;
}
