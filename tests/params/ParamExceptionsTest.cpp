/*
 * Checks the exceptions that parameters throw: the wording of each message, the error or warning
 * flag, and what a copied exception still knows once its parameter is gone. The tests throw
 * directly or provoke a throw through SetFromText, then read the text back from the caught object.
 * Message phrases and the parameter name come from shared global texts, so a test that swaps them
 * has to put the defaults back. The last test covers the separate Ex classes used for JSON.
 */
#include "params/ParamExceptions.hpp"

#include "TestParams.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace k6120;
using paramtest::GainParam;

// Throws `raise` and gives back what a dialog would show: heading and text.
struct Shown {
    bool error;
    std::wstring text;
};

// Reads the text inside the handler, while the thrown object still exists. ADD_FAILURE is used
// because the fatal macros cannot return a value; after it the empty result also fails the
// caller's checks.
Shown Catch(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const Exceptions::Exception& e) {
        return {e.IsError(), e.GetText()};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

TEST(ParamExceptionsTest, MessagesAreNameColonPhraseAndTheLimitAfterOneBlank)
{
    int field = 1;
    const auto gain = std::make_shared<GainParam>(&field);
    const GainParam& p = *gain;
    struct Case {
        const char* name;
        // Each row throws from its own lambda, so the concrete type is built only when Catch runs
        // it.
        std::function<void()> raise;
        const wchar_t* text;
    } cases[] = {
        {"incompatible", [&] { throw Exceptions::IncompatibleValue(p); }, L"Gain: incompatible value"},
        {"invalid text", [&] { throw Exceptions::InvalidText(p); }, L"Gain: invalid text"},
        {"invalid value", [&] { throw Exceptions::InvalidValue(p); }, L"Gain: invalid value"},
        {"unknown", [&] { throw Exceptions::UnknownConstrain(p); }, L"Gain: unknown constrain"},
        {"greater", [&] { throw Exceptions::MustBeGreater(p, L"0 Hz"); }, L"Gain: must be greater than 0 Hz"},
        {"greater eq", [&] { throw Exceptions::MustBeGreaterOrEq(p, L"1"); }, L"Gain: must be greater or equal to 1"},
        {"less", [&] { throw Exceptions::MustBeLess(p, L"Band fmax"); }, L"Gain: must be less than Band fmax"},
        {"less eq", [&] { throw Exceptions::MustBeLessOrEq(p, L"L"); }, L"Gain: must be less or equal to L"},
        {"not eq", [&] { throw Exceptions::MustBeNotEq(p, L"Channel B"); }, L"Gain: must not be equal to Channel B"},
        {"empty limit", [&] { throw Exceptions::MustBeLess(p, L""); }, L"Gain: must be less than "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = Catch(c.raise);
        EXPECT_TRUE(shown.error);
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST(ParamExceptionsTest, TextIsAWarningWithItsMessageAndCode)
{
    const Exceptions::Text text(L"Required length shortened!", 0);
    EXPECT_FALSE(text.IsError());
    EXPECT_EQ(text.GetText(), L"Required length shortened!");
    EXPECT_EQ(text.GetCode(), 0);
}

TEST(ParamExceptionsTest, ParameterWithoutNameGivesAMessageStartingWithTheColon)
{
    double field = 0;
    const auto number = std::make_shared<paramtest::NumberParam<double>>(&field);
    EXPECT_EQ(Exceptions::InvalidValue(*number).GetText(), L": invalid value");
}

// The text is put together in GetText, not when the exception is built. Only the limit "100" is
// fixed at construction; phrase and name are looked up anew on each call, so both swaps show in
// the held object.
TEST(ParamExceptionsTest, AHeldExceptionShowsTheLanguageInUseWhenItIsShown)
{
    int field = 1;
    const auto gain = std::make_shared<GainParam>(&field);
    const Exceptions::MustBeLessOrEq held(*gain, L"100");
    texts::Messages.MustBeLessOrEq = L"musí být nejvýše";
    const std::wstring name = L"Zesílení";
    paramtest::gainName.Bind(&name);
    EXPECT_EQ(held.GetText(), L"Zesílení: musí být nejvýše 100");
    // Both globals go back to their defaults here, otherwise later tests would see the Czech
    // texts. The second check also shows that the held object stored neither text.
    paramtest::gainName.Bind(nullptr);
    texts::Messages.ResetToDefaults();
    EXPECT_EQ(held.GetText(), L"Gain: must be less or equal to 100");
}

// A child row made for one call (as window children are) may be gone before its error is shown.
TEST(ParamExceptionsTest, ExceptionKeepsASharedParameterAliveAfterItsLastOwnerLetGo)
{
    int field = 1;
    std::optional<Exceptions::MustBeGreaterOrEq> caught;
    // A weak pointer observes the parameter without owning it, so expired() tells whether the
    // exception is what keeps it alive.
    std::weak_ptr<GainParam> watch;
    {
        auto child = std::make_shared<GainParam>(&field);
        watch = child;
        try {
            child->SetFromText(L"-1");
        } catch (const Exceptions::MustBeGreaterOrEq& e) {
            // The copy has to own the parameter as well, because the thrown object ends with this
            // handler and child ends with the block.
            caught.emplace(e);
            EXPECT_EQ(e.GetParam().get(), child.get());
        }
    }
    ASSERT_TRUE(caught.has_value());
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(caught->GetText(), L"Gain: must be greater or equal to 0");
    // Dropping the copy releases the last owner. If the parameter survived this, something else
    // would be holding it.
    caught.reset();
    EXPECT_TRUE(watch.expired());
}

// A parameter on the stack has no shared owner to join, so the exception must not keep a pointer
// to it. GetParam gives null and the name alone still builds the message.
TEST(ParamExceptionsTest, ParameterNotOwnedBySharedPointersIsRememberedByNameOnly)
{
    int field = 1;
    std::optional<Exceptions::InvalidText> caught;
    {
        GainParam local(&field);
        try {
            local.SetFromText(L"x");
        } catch (const Exceptions::InvalidText& e) {
            caught.emplace(e);
        }
    }
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->GetParam(), nullptr);
    EXPECT_EQ(caught->GetText(), L"Gain: invalid text");
}

// The inner handler would take the warning if Ex::Warning derived from Ex::Error. The loop then
// shows that one handler for the base class receives both kinds with their messages intact.
TEST(ParamExceptionsTest, JsonWarningsAndErrorsAreCaughtOnlyByTheirOwnClassOrTheBase)
{
    bool warningAsError = false;
    try {
        try {
            throw Ex::Warning(L"stored, but high");
        } catch (const Ex::Error&) {
            warningAsError = true;
        }
    } catch (const Ex::Warning& w) {
        EXPECT_EQ(w.GetMessage(), L"stored, but high");
    }
    EXPECT_FALSE(warningAsError);
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) {
                throw Ex::Error(L"e");
            }
            throw Ex::Warning(L"w");
        } catch (const Ex::Exception& e) {
            EXPECT_EQ(e.GetMessage(), i == 0 ? L"e" : L"w");
        }
    }
}

}  // namespace
