/*
 * Switches log forwarding and the channel resend to acqcore's behaviour at once; the second
 * registration carries just the action that switches the resend back on when the caller drops it.
 */
#include "online/AcqcoreVariant.hpp"

#include "online/LogBuffer.hpp"
#include "sources/SignalSourceHw.hpp"
#include "utils/Logger.hpp"

std::vector<utils::HookRegistration> SetUpAcqcoreVariant()
{
    std::vector<utils::HookRegistration> registrations;
    registrations.push_back(SetLogForwardHook(
        [](const std::string& logName, const std::string& text, const std::string& errorText) {
            GetLogBuffer().Add(logName, text, errorText);
        }));
    SignalSourceHw::SetResendChannelsAfterStop(false);
    registrations.emplace_back([] { SignalSourceHw::SetResendChannelsAfterStop(true); });
    return registrations;
}
