/*
 * Pins down the behaviour shared by the parameter kinds. A parameter does not own its value but
 * works on a field through a pointer, so tests read and write that field directly. Set compares
 * with the current value, validates, runs the before listeners in order, stores, and then runs the
 * after listeners; most of the listener tests check one edge of this sequence. Further tests cover
 * values passed as Variable objects, choice lists, correction of invalid fields, the raw byte
 * format of Write and Read, which runs no listeners, and the texts and names.
 */
#include "params/Param.hpp"

#include "TestParams.hpp"
#include "units/VariableTimeUnit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace k6120;
using paramtest::GainParam;
using paramtest::MemoryStream;
using paramtest::NumberParam;
using paramtest::RawParam;

// Records every listener call with the field value seen at that moment.
struct CallLog {
    std::vector<std::string> calls;
};

// Builds a gain with two before listeners and one after listener. They keep a reference to the log
// and the field pointer, so both must outlive the returned object. Only the second listener uses
// allowChange, so after a refusal the log still shows that the first one ran.
std::shared_ptr<GainParam> MakeGainWithLog(int* field, CallLog& log, bool allowChange = true)
{
    auto gain = std::make_shared<GainParam>(field);
    gain->AddBeforeChange([field, &log](const int& n, const int& o) {
        log.calls.push_back("before1 " + std::to_string(n) + "/" + std::to_string(o) + " field " + std::to_string(*field));
        return true;
    });
    gain->AddBeforeChange([field, &log, allowChange](const int& n, const int&) {
        log.calls.push_back("before2 " + std::to_string(n) + " field " + std::to_string(*field));
        return allowChange;
    });
    gain->AddAfterChange([field, &log](const int& n, const int& o) {
        log.calls.push_back("after " + std::to_string(n) + "/" + std::to_string(o) + " field " + std::to_string(*field));
        return false;  // ignored
    });
    return gain;
}

TEST(ParamTest, SetValidatesThenRunsBeforeListenersStoresAndRunsAfterListenersInOrder)
{
    int field = 10;
    CallLog log;
    const auto gain = MakeGainWithLog(&field, log);
    // The logged field values prove the moment of the store: still 10 in both before calls,
    // already 20 in the after call.
    gain->Set(20);
    EXPECT_EQ(field, 20);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"before1 20/10 field 10", "before2 20 field 10", "after 20/10 field 20"}));
}

TEST(ParamTest, EqualValueChangesNothingEvenWhenCurrentValueIsInvalidOrAListenerWouldRefuse)
{
    int field = 500;  // invalid for the kind
    CallLog log;
    const auto gain = MakeGainWithLog(&field, log, false);
    // Equality is tested first, so neither the validation that would refuse 500 nor the vetoing
    // listener is reached.
    EXPECT_NO_THROW(gain->Set(500));
    EXPECT_TRUE(log.calls.empty());
    field = 7;
    gain->Set(7);
    EXPECT_TRUE(log.calls.empty());
}

TEST(ParamTest, SettingTheSameValueTwiceRunsTheListenersOnce)
{
    int field = 1;
    CallLog log;
    const auto gain = MakeGainWithLog(&field, log);
    gain->Set(2);
    gain->Set(2);
    // Three entries are one change: two before calls and one after call. The second Set adds none.
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST(ParamTest, BeforeListenerVetoKeepsFieldSkipsLaterListenersAndRaisesNothing)
{
    int field = 10;
    CallLog log;
    const auto gain = MakeGainWithLog(&field, log, false);
    // A veto is silent. A caller that must know whether the value was taken has to look at the
    // field.
    EXPECT_NO_THROW(gain->Set(30));
    EXPECT_EQ(field, 10);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"before1 30/10 field 10", "before2 30 field 10"}));
}

TEST(ParamTest, InvalidValueIsRejectedBeforeAnyListenerAndFieldKeepsItsValue)
{
    int field = 10;
    CallLog log;
    const auto gain = MakeGainWithLog(&field, log);
    // The gain accepts 0 to 100, and text input passes the same check. The empty log shows that
    // validation comes ahead of the listeners.
    EXPECT_THROW(gain->Set(101), Exceptions::MustBeLessOrEq);
    EXPECT_THROW(gain->SetFromText(L"-1"), Exceptions::MustBeGreaterOrEq);
    EXPECT_EQ(field, 10);
    EXPECT_TRUE(log.calls.empty());
}

TEST(ParamTest, ListenerExceptionBeforeStoreLeavesValueAfterStoreKeepsIt)
{
    int field = 1;
    auto before = std::make_shared<GainParam>(&field);
    // The return type is spelled out because a body that only throws would deduce void, which does
    // not fit a listener returning bool.
    before->AddBeforeChange([](const int&, const int&) -> bool { throw std::runtime_error("no"); });
    EXPECT_THROW(before->Set(2), std::runtime_error);
    EXPECT_EQ(field, 1);

    int other = 1;
    auto after = std::make_shared<GainParam>(&other);
    after->AddAfterChange([](const int&, const int&) -> bool { throw std::runtime_error("late"); });
    EXPECT_THROW(after->Set(2), std::runtime_error);
    // There is no rollback: once stored, the value stays even if an after listener throws.
    EXPECT_EQ(other, 2);
}

TEST(ParamTest, EmptyListenerSlotRaisesBadFunctionCall)
{
    int field = 1;
    GainParam gain(&field);
    // An empty function is accepted when added and fails only when called, here before the store,
    // so the field keeps its 1.
    gain.AddBeforeChange(nullptr);
    EXPECT_THROW(gain.Set(2), std::bad_function_call);
    EXPECT_EQ(field, 1);
}

TEST(ParamTest, NaNIsNeverEqualSoSettingNaNOverNaNRunsValidationAndListeners)
{
    float field = std::numeric_limits<float>::quiet_NaN();
    NumberParam<float> number(&field);
    int calls = 0;
    number.AddAfterChange([&calls](const float&, const float&) { return ++calls, true; });
    // NaN differs from itself, so the shortcut for equal values does not apply and the listener
    // runs although the field looks unchanged.
    number.Set(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(number.Equals(field));
}

TEST(ParamTest, NestedSetInsideBeforeListenerIsOverwrittenByTheOuterValue)
{
    int field = 1;
    auto gain = std::make_shared<GainParam>(&field);
    // A raw pointer, because a shared_ptr captured by the gain's own listener would keep the gain
    // alive forever.
    GainParam* self = gain.get();
    gain->AddBeforeChange([self](const int& n, const int&) {
        // The condition ends the recursion: the nested Set(40) calls this listener again with 40,
        // which goes straight through.
        if (n == 50) {
            self->Set(40);  // runs to completion on its own
        }
        return true;
    });
    std::vector<int> stored;
    gain->AddAfterChange([&stored](const int& n, const int&) { return stored.push_back(n), true; });
    gain->Set(50);
    EXPECT_EQ(field, 50);
    // The inner Set stores 40 and runs its after listener first; then the outer one resumes and
    // stores 50.
    EXPECT_EQ(stored, (std::vector<int>{40, 50}));
}

TEST(ParamTest, ListenerThatAddsListenersWhileRunningIsSafeAndTheNewOnesRunNextTime)
{
    int field = 1;
    GainParam gain(&field);
    int added = 0;
    gain.AddAfterChange([&gain, &added](const int&, const int&) {
        // 64 additions would make a vector reallocate while one of its elements is being called,
        // so the running listener must not depend on its place in the list.
        for (int i = 0; i < 64; ++i) {
            gain.AddAfterChange([&added](const int&, const int&) { return ++added, true; });
        }
        return true;
    });
    gain.Set(2);
    EXPECT_EQ(added, 0);
    // The first 64 run now. This Set adds another 64, which are not called yet, so the count is 64
    // and not 128.
    gain.Set(3);
    EXPECT_EQ(added, 64);
}

TEST(ParamTest, VariablesOfAnotherTypeAreIncompatibleOrSimplyFalse)
{
    double field = 1.0;
    NumberParam<double> number(&field);
    // The type must match exactly; a float is not converted for a double parameter.
    const VariableTemplate<float> wrongType(2.0f);
    EXPECT_THROW(number.SetVariable(wrongType), Exceptions::IncompatibleValue);
    // The cast selects the overload that takes a Variable.
    EXPECT_THROW(number.Set(static_cast<const Variable&>(wrongType)), Exceptions::IncompatibleValue);
    EXPECT_THROW(number.ValidateVariable(wrongType), Exceptions::IncompatibleValue);
    EXPECT_THROW(number.GetVariableText(wrongType), Exceptions::IncompatibleValue);
    // The yes-or-no queries answer false for a foreign type where the calls above throw.
    EXPECT_FALSE(number.IsValidVariable(wrongType));
    EXPECT_FALSE(number.EqualsVariable(wrongType));
    EXPECT_EQ(field, 1.0);

    number.SetVariable(VariableTemplate<double>(2.5));
    EXPECT_EQ(field, 2.5);
    EXPECT_TRUE(number.IsCurrent(VariableTemplate<double>(2.5)));
}

TEST(ParamTest, UserEntriesAreValidByAcceptanceShowUserAndCannotBeSet)
{
    int field = 1;
    GainParam gain(&field);
    const VariableUser user;
    // A user entry stands for free input and carries no value, so it is valid in a list and has a
    // text, but setting it throws.
    EXPECT_TRUE(gain.IsValidVariable(user));
    EXPECT_EQ(gain.GetVariableText(user), L"user");
    EXPECT_EQ(gain.GetTextOf(user), L"user");
    EXPECT_THROW(gain.SetVariable(user), Exceptions::IncompatibleValue);
    EXPECT_FALSE(gain.IsValidVariable(VariableTemplate<int>(101)));
    EXPECT_TRUE(gain.IsValidVariable(VariableTemplate<int>(100)));
    // Text is made without validation: -7 is out of range and still formatted.
    EXPECT_EQ(gain.GetVariableText(VariableTemplate<int>(-7)), L"-7");
    // The time unit entries count as valid here too, each with its own text.
    const auto minutes = VariableTimeUnit::MakeMinutes();
    const auto seconds = VariableTimeUnit::MakeSeconds();
    EXPECT_TRUE(gain.IsValidVariable(*minutes));
    EXPECT_EQ(gain.GetVariableText(*minutes), L"minutes");
    EXPECT_EQ(gain.GetVariableText(*seconds), L"seconds");
}

TEST(ParamTest, ChoiceByIndexAndPreselectionFollowTheDialogRules)
{
    int field = 2;
    GainParam gain(&field);
    const auto list = gain.GetValidValues();  // 1, 2, 3, user
    ASSERT_EQ(list.size(), 4u);
    // The field holds 2, which is entry 1 of the list.
    EXPECT_EQ(FindPreselectedChoice(gain, list), 1u);
    SetChoice(gain, list, 2);
    EXPECT_EQ(field, 3);
    EXPECT_EQ(FindPreselectedChoice(gain, list), 2u);
    // 50 is a valid gain but not listed, so the user entry at index 3 is preselected.
    field = 50;  // no entry stands for it: the last user entry
    EXPECT_EQ(FindPreselectedChoice(gain, list), 3u);
    // Index 3 exists but is the user entry, which has no value to set; index 4 is past the end.
    // Neither attempt changes the field.
    EXPECT_THROW(SetChoice(gain, list, 3), Exceptions::IncompatibleValue);
    EXPECT_THROW(SetChoice(gain, list, 4), std::out_of_range);
    // An empty list also gives 0, so a caller must check for emptiness before using the result as
    // an index.
    EXPECT_EQ(FindPreselectedChoice(gain, VariableList{}), 0u);
    EXPECT_EQ(field, 50);
}

TEST(ParamTest, CorrectCurrentStoresTheNearestValidValueOnlyWhenNeededAndNeverThrows)
{
    int field = 7;
    int calls = 0;
    auto gain = std::make_shared<GainParam>(&field);
    gain->AddAfterChange([&calls](const int&, const int&) { return ++calls, true; });
    // 7 is not in the choice list but is valid, so it is left alone and no listener runs.
    gain->CorrectCurrent();
    EXPECT_EQ(calls, 0);
    field = 300;
    // 300 becomes 5 and not the nearer bound 100. The listener count of 1 shows that listeners run
    // for a correction.
    gain->RepairCurrent();
    EXPECT_EQ(field, 5);
    EXPECT_EQ(calls, 1);

    int stuck = 300;
    // A default of 200 breaks the limit of 100 as well, so the correction gives up quietly and the
    // 300 stays.
    GainParam badDefault(&stuck, 200);  // the default is invalid too
    EXPECT_NO_THROW(badDefault.CorrectCurrent());
    EXPECT_EQ(stuck, 300);
}

TEST(ParamTest, SetDefaultGoesThroughValidation)
{
    int field = 1;
    GainParam gain(&field, 200);
    // Unlike the correction above, this call passes the validation error on to the caller.
    EXPECT_THROW(gain.SetDefault(), Exceptions::MustBeLessOrEq);
    EXPECT_EQ(field, 1);
}

// Returns the bytes that Write produces for a value. T is taken from the argument, so its type
// decides the width. EXPECT is used because a fatal ASSERT needs a function returning void.
template <class T>
std::vector<std::uint8_t> WrittenBytes(T value)
{
    RawParam<T> param(&value);
    MemoryStream memory;
    EXPECT_TRUE(param.Write(memory.stream));
    return memory.bytes;
}

// The fixed underlying type makes the stored width four bytes, and B has four different bytes so
// that their order is visible.
enum class TestKind : std::int32_t { A = 1, B = 0x01020304 };

TEST(ParamTest, WriteEmitsTheFieldBytesLittleEndianWithoutFraming)
{
    using Bytes = std::vector<std::uint8_t>;
    // No length or type mark precedes the data: a bool is one byte, an int four. -2 is 0xFFFFFFFE,
    // 1.0f is 0x3F800000 and -2.0 is 0xC000000000000000, each with its lowest byte first.
    EXPECT_EQ(WrittenBytes(true), (Bytes{0x01}));
    EXPECT_EQ(WrittenBytes(static_cast<unsigned char>(0xAB)), (Bytes{0xAB}));
    EXPECT_EQ(WrittenBytes(-2), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenBytes(0x12345678u), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(WrittenBytes(1.0f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(WrittenBytes(-2.0), (Bytes{0, 0, 0, 0, 0, 0, 0x00, 0xC0}));
    EXPECT_EQ(WrittenBytes(TestKind::B), (Bytes{0x04, 0x03, 0x02, 0x01}));
}

// Writes a value, reads it into another field and compares. The initial value should differ from
// the written one, otherwise a read that does nothing would pass.
template <class T>
void ExpectRoundTrip(T written, T initial)
{
    T source = written;
    RawParam<T> writer(&source);
    MemoryStream memory;
    Stream& stream = memory.stream;
    ASSERT_TRUE(writer.Write(stream));
    // Writing leaves the position behind the data, so the stream is rewound before reading.
    ASSERT_TRUE(stream.Rewind());
    T target = initial;
    auto reader = std::make_shared<RawParam<T>>(&target);
    int calls = 0;
    reader->AddAfterChange([&calls](const T&, const T&) { return ++calls, true; });
    ASSERT_TRUE(reader->Read(stream));
    // The second half accepts a NaN, which never equals itself: both sides must then be NaN.
    EXPECT_TRUE(ParamValueTraits<T>::Equal(target, written) || (target != target && written != written));
    EXPECT_EQ(calls, 0) << "a raw read is no Set";
    // The second read hits the end of the stream; the check after it makes sure that the failure
    // did not disturb the value.
    EXPECT_FALSE(reader->Read(stream)) << "nothing left";
    EXPECT_TRUE(ParamValueTraits<T>::Equal(target, written) || (target != target && written != written));
}

TEST(ParamTest, EveryValueTypeRoundTripsThroughAStream)
{
    // Mostly extreme values, so that a lost sign, a narrower width or a detour through another
    // type would show.
    ExpectRoundTrip(true, false);
    ExpectRoundTrip(static_cast<unsigned char>(255), static_cast<unsigned char>(0));
    ExpectRoundTrip(std::numeric_limits<int>::min(), 0);
    ExpectRoundTrip(4294967295u, 0u);
    ExpectRoundTrip(-1.5e-30f, 0.0f);
    ExpectRoundTrip(std::numeric_limits<double>::max(), 0.0);
    ExpectRoundTrip(std::numeric_limits<double>::quiet_NaN(), 0.0);
    ExpectRoundTrip(TestKind::B, TestKind::A);
}

TEST(ParamTest, UnitFieldIsWrittenAsTheWhole36ByteRecordAndComparedAsAUnit)
{
    // size 36, id 5 (m/s), prefix 5 (milli), 20 bytes of user text, code page 0
    std::vector<std::uint8_t> expected{36, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0};
    // Fills the 24 bytes after the three leading four-byte numbers with zeros: 20 for the text and
    // 4 for the code page.
    expected.resize(36, 0);
    EXPECT_EQ(WrittenBytes(Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI)), expected);
    ExpectRoundTrip(Unit(UNIT_ID_G, PREFIX_NONE), Unit());

    Unit field(UNIT_ID_HZ, PREFIX_NONE);
    auto unit = std::make_shared<RawParam<Unit>>(&field);
    int calls = 0;
    unit->AddAfterChange([&calls](const Unit&, const Unit&) { return ++calls, true; });
    // Same id and prefix count as equal, so no listener runs; the kilo prefix below is a change.
    unit->Set(Unit(UNIT_ID_HZ, PREFIX_NONE));
    EXPECT_EQ(calls, 0);
    unit->SetVariable(VariableTemplate<Unit>(Unit(UNIT_ID_HZ, PREFIX_KILO)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(field, Unit(UNIT_ID_HZ, PREFIX_KILO));
}

TEST(ParamTest, StoredBoolByteAboveOneReadsAsTrueAndAFailedReadLeavesTheField)
{
    bool field = false;
    RawParam<bool> param(&field);
    // A bool written by Write is 0 or 1. Copying a raw 7 into a bool would be undefined behaviour
    // in C++, so the byte has to be turned into true.
    MemoryStream stored({7});
    ASSERT_TRUE(param.Read(stored.stream));
    EXPECT_TRUE(field);
    // Three bytes cannot fill a four-byte int, and the field must not end up partly overwritten.
    MemoryStream shortStream({1, 2, 3});
    int number = 42;
    RawParam<int> four(&number);
    EXPECT_FALSE(four.Read(shortStream.stream));
    EXPECT_EQ(number, 42);
    EXPECT_NE(shortStream.stream.error, 0) << "the stream keeps its error";
}

TEST(ParamTest, WriteReportsTheStreamFailure)
{
    double value = 1.0;
    RawParam<double> param(&value);
    // Four bytes of room against the eight of a double. The block is declared before the stream
    // that is attached to it, so it outlives it.
    std::uint8_t block[4] = {};
    StreamMem stream;
    ASSERT_TRUE(stream.Attach(block, sizeof(block)));
    EXPECT_FALSE(param.Write(stream));
    EXPECT_NE(stream.error, 0);
}

TEST(ParamTest, DefaultsOfTheTemplateAndTheOtherShareNames)
{
    int field = 3;
    GainParam gain(&field);
    EXPECT_TRUE(gain.IsShown());
    EXPECT_TRUE(gain.IsEnabled());
    EXPECT_EQ(gain.GetEntryKind(), 2);
    EXPECT_EQ(gain.GetInputKind(), 2);
    EXPECT_EQ(gain.GetRemark(), L"");
    EXPECT_EQ(gain.GetHint(), L"");
    EXPECT_EQ(gain.GetUnitText(), L"");
    EXPECT_EQ(gain.GetShortLabel(), L"");
    EXPECT_TRUE(gain.GetChildren().empty());
    EXPECT_EQ(gain.GetName(), L"Gain");
    // Passing a variable does not alter the name for this kind.
    EXPECT_EQ(gain.GetNameFor(VariableUser()), L"Gain");
    EXPECT_EQ(gain.GetValueText(), L"3");
    // Without overrides the value, storage and export texts agree, and the matching setters all
    // write the same field.
    EXPECT_EQ(gain.GetStorageText(), L"3");
    EXPECT_EQ(gain.GetExportText(), L"3");
    EXPECT_EQ(gain.GetItemNoun(), L"Gain");
    gain.SetFromTextFor(L"9", VariableUser());
    EXPECT_EQ(field, 9);
    gain.SetFromExportText(L"11");
    EXPECT_EQ(field, 11);
    EXPECT_TRUE(gain.IsTranslated());
    gain.SetTranslate(false);
    EXPECT_FALSE(gain.IsTranslated());
}

TEST(ParamTest, StorageKeyIsTheEnglishNameWhateverTheLanguage)
{
    int field = 3;
    GainParam gain(&field);
    // Bind receives a pointer, so this string must live until the name is unbound again.
    const std::wstring translated = L"Zesílení";
    paramtest::gainName.Bind(&translated);
    EXPECT_EQ(gain.GetName(), L"Zesílení");
    // The storage key stays English so that stored settings can be found in any language, whereas
    // the legacy key follows the displayed name.
    EXPECT_EQ(gain.GetStorageKey(), L"Gain");
    EXPECT_EQ(gain.GetLegacyStorageKey(), L"Zesílení");
    // gainName is shared by other tests. Left bound, it would keep a pointer to a destroyed string
    // and give them the translated name. The checks above are non-fatal, so a failed one still
    // reaches this line.
    paramtest::gainName.Bind(nullptr);
}

TEST(ParamTest, MissingFieldIsRefusedAtConstruction)
{
    // A null field is refused at once, so the other methods never start from an object without a
    // field.
    EXPECT_THROW(GainParam(nullptr), std::invalid_argument);
}

}  // namespace
