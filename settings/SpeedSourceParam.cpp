/*
 * Stores, loads, copies and compares the polymorphic speed source settings, in a binary block form
 * and a JSON form. The free functions at the end handle the optional source: they write or read
 * the type, create the matching object through CreateByType and leave the remaining fields to its
 * virtual methods. The spectrum kind with line frequency owns a further source and calls back into
 * those same functions, so sources form a chain. The depth passed along while reading bounds that
 * recursion. In the binary form, Write, Read and GetPayloadSize of a kind have to agree on field
 * order and size.
 */
#include "settings/SpeedSourceParam.hpp"

#include "settings/JsonFields.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <array>

namespace k6120 {

namespace {

// The position of a name is its type number, so the order has to follow the SPEED_SOURCE constants
// that CreateByType switches on. Names go into JSON and numbers into blocks: renaming an entry
// breaks stored JSON, and moving one changes what its number means. If the count grows without a
// name being added here, the last entries are empty strings.
constexpr std::array<std::string_view, SPEED_SOURCE_TYPE_COUNT> TYPE_NAMES{
    "common", "no speed", "dc", "value", "ac signal", "spectrum", "spectrum with line freq", "tacho", "server"};

// A NaN is the one value that differs from itself, so the second half makes two NaNs equal.
// Without it, settings holding a NaN would differ from their own clone.
bool SpeedSameDouble(double a, double b) { return a == b || (a != a && b != b); }

// Copies the value's raw memory, so T has to be a plain fixed-size type. The sizes written this
// way must add up to the payload size announced for the block.
template <class T>
bool WriteField(Stream& stream, const T& value)
{
    return stream.Write(&value, static_cast<std::uint32_t>(sizeof(T)));
}

// The pointer form of dynamic_cast yields null for another kind where the reference form would
// throw. The cast also accepts classes derived from T, so the type numbers are compared as well.
template <class T>
const T* SameKind(const SpeedSourceParam& self, const SpeedSourceParam& other)
{
    const T* typed = dynamic_cast<const T*>(&other);
    return typed != nullptr && typed->GetType() == self.GetType() ? typed : nullptr;
}

}  // namespace

std::string_view GetSpeedSourceTypeName(std::uint32_t type)
{
    return type < TYPE_NAMES.size() ? TYPE_NAMES[type] : std::string_view{};
}

// The match is exact, including case and spaces. On failure the caller's type is left as it was.
bool FindSpeedSourceType(std::string_view name, std::uint32_t& type)
{
    for (std::uint32_t i = 0; i < TYPE_NAMES.size(); ++i) {
        if (TYPE_NAMES[i] == name) {
            type = i;
            return true;
        }
    }
    return false;
}

// Never returns null, so the readers below use the result unchecked. The default branch serves the
// common type and also any number not listed, which lets a block of an unknown type still yield an
// object; the unknown number is not handed to it.
std::unique_ptr<SpeedSourceParam> SpeedSourceParam::CreateByType(std::uint32_t type)
{
    switch (type) {
    case SPEED_SOURCE_NO_SPEED:
        return std::make_unique<SpeedSourceNoSpeedParam>();
    case SPEED_SOURCE_DC:
        return std::make_unique<SpeedSourceDcParam>();
    case SPEED_SOURCE_VALUE:
        return std::make_unique<SpeedSourceValueParam>();
    case SPEED_SOURCE_AC_SIGNAL:
        return std::make_unique<SpeedSourceAcSignalParam>();
    case SPEED_SOURCE_SPECTRUM:
        return std::make_unique<SpeedSourceSpectrumParam>();
    case SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ:
        return std::make_unique<SpeedSourceSpectrumWithLineFreqParam>();
    case SPEED_SOURCE_TACHO:
        return std::make_unique<SpeedSourceTachoParam>();
    case SPEED_SOURCE_SERVER:
        return std::make_unique<SpeedSourceServerParam>();
    default:
        return std::make_unique<SpeedSourceCommonParam>();
    }
}

// ---- kinds without settings ----

std::unique_ptr<SpeedSourceParam> SpeedSourceCommonParam::Clone() const { return std::make_unique<SpeedSourceCommonParam>(*this); }
// Nothing is written because the type number, which WriteSpeedSourceBlock puts out beforehand, is
// all this kind has to store.
bool SpeedSourceCommonParam::Write(Stream&) const { return true; }
bool SpeedSourceCommonParam::Read(StreamChunkReader&, Stream&, int) { return true; }
void SpeedSourceCommonParam::ReadJson(const Json::Value&, int) {}
// WriteSpeedSourceJson has already set "type", so there is no key to add.
void SpeedSourceCommonParam::WriteJson(Json::Value&) const {}
// With no fields to compare, being of the same kind is enough.
bool SpeedSourceCommonParam::Equals(const SpeedSourceParam& other) const { return SameKind<SpeedSourceCommonParam>(*this, other) != nullptr; }

std::unique_ptr<SpeedSourceParam> SpeedSourceNoSpeedParam::Clone() const { return std::make_unique<SpeedSourceNoSpeedParam>(*this); }
bool SpeedSourceNoSpeedParam::Write(Stream&) const { return true; }
bool SpeedSourceNoSpeedParam::Read(StreamChunkReader&, Stream&, int) { return true; }
void SpeedSourceNoSpeedParam::ReadJson(const Json::Value&, int) {}
void SpeedSourceNoSpeedParam::WriteJson(Json::Value&) const {}
bool SpeedSourceNoSpeedParam::Equals(const SpeedSourceParam& other) const { return SameKind<SpeedSourceNoSpeedParam>(*this, other) != nullptr; }

// ---- kinds of one u32 or one f64 ----

#define KM7_SPEED_SOURCE_ONE_FIELD(Type, member, key)                                                  \
    std::unique_ptr<SpeedSourceParam> Type::Clone() const { return std::make_unique<Type>(*this); }   \
    bool Type::Write(Stream& stream) const { return WriteField(stream, member); }                     \
    bool Type::Read(StreamChunkReader& reader, Stream&, int) { return reader.ReadValue(member); }     \
    void Type::ReadJson(const Json::Value& object, int) { GetIfPresent(object, key, member); }        \
    void Type::WriteJson(Json::Value& object) const { SetJson(object, key, member); }                 \
    bool Type::Equals(const SpeedSourceParam& other) const                                            \
    {                                                                                                  \
        const Type* typed = SameKind<Type>(*this, other);                                              \
        return typed != nullptr && SpeedSameDouble(static_cast<double>(member), static_cast<double>(typed->member)); \
    }

// Each use of the macro defines the six virtual methods of one class. The block payload is the
// bare member, and the key is used for both reading and writing JSON, so the two cannot drift
// apart. Equality goes through double, which holds every u32 exactly, so one expression serves
// integer and floating members alike.
KM7_SPEED_SOURCE_ONE_FIELD(SpeedSourceDcParam, channel, "channel")
KM7_SPEED_SOURCE_ONE_FIELD(SpeedSourceValueParam, value, "value")
KM7_SPEED_SOURCE_ONE_FIELD(SpeedSourceAcSignalParam, channel, "channel")
KM7_SPEED_SOURCE_ONE_FIELD(SpeedSourceTachoParam, board, "board")
KM7_SPEED_SOURCE_ONE_FIELD(SpeedSourceServerParam, id, "id")

#undef KM7_SPEED_SOURCE_ONE_FIELD

// ---- spectrum ----

std::unique_ptr<SpeedSourceParam> SpeedSourceSpectrumParam::Clone() const { return std::make_unique<SpeedSourceSpectrumParam>(*this); }

bool SpeedSourceSpectrumParam::Write(Stream& stream) const
{
    // The order here is the stored layout and must match Read below. The chain stops at the first
    // field that fails.
    return WriteField(stream, channel) && WriteField(stream, minimumSpeed) && WriteField(stream, maximumSpeed) &&
           WriteField(stream, minimumPeakRms);
}

bool SpeedSourceSpectrumParam::Read(StreamChunkReader& reader, Stream&, int)
{
    // A failure midway leaves the fields read so far with their new values, so the object should
    // be discarded when this returns false.
    return reader.ReadValue(channel) && reader.ReadValue(minimumSpeed) && reader.ReadValue(maximumSpeed) &&
           reader.ReadValue(minimumPeakRms);
}

void SpeedSourceSpectrumParam::ReadJson(const Json::Value& object, int)
{
    GetIfPresent(object, "channel", channel);
    GetIfPresent(object, "minimum_speed", minimumSpeed);
    GetIfPresent(object, "maximum_speed", maximumSpeed);
    GetIfPresent(object, "minimum_peak_rms", minimumPeakRms);
}

void SpeedSourceSpectrumParam::WriteJson(Json::Value& object) const
{
    SetJson(object, "channel", channel);
    SetJson(object, "minimum_speed", minimumSpeed);
    SetJson(object, "maximum_speed", maximumSpeed);
    SetJson(object, "minimum_peak_rms", minimumPeakRms);
}

bool SpeedSourceSpectrumParam::Equals(const SpeedSourceParam& other) const
{
    const auto* typed = SameKind<SpeedSourceSpectrumParam>(*this, other);
    return typed != nullptr && channel == typed->channel && SpeedSameDouble(minimumSpeed, typed->minimumSpeed) &&
           SpeedSameDouble(maximumSpeed, typed->maximumSpeed) && SpeedSameDouble(minimumPeakRms, typed->minimumPeakRms);
}

// ---- spectrum with line frequency ----

SpeedSourceSpectrumWithLineFreqParam::SpeedSourceSpectrumWithLineFreqParam(const SpeedSourceSpectrumWithLineFreqParam& other)
    : SpeedSourceParam(),
      channel(other.channel),
      minimumPeakRms(other.minimumPeakRms),
      lineFreqSpeedSource(other.lineFreqSpeedSource ? other.lineFreqSpeedSource->Clone() : nullptr),
      lineFreqCoef(other.lineFreqCoef)
{
}

SpeedSourceSpectrumWithLineFreqParam& SpeedSourceSpectrumWithLineFreqParam::operator=(
    const SpeedSourceSpectrumWithLineFreqParam& other)
{
    // The full copy is made before anything changes, so a throwing Clone leaves this object
    // intact. It also covers an `other` that sits inside this object's own chain: replacing
    // lineFreqSpeedSource destroys it, and lineFreqCoef is then still taken from the copy.
    if (this != &other) {
        SpeedSourceSpectrumWithLineFreqParam copy(other);
        channel = copy.channel;
        minimumPeakRms = copy.minimumPeakRms;
        lineFreqSpeedSource = std::move(copy.lineFreqSpeedSource);
        lineFreqCoef = copy.lineFreqCoef;
    }
    return *this;
}

// The copy constructor clones the nested source in turn, so the result shares no part of the chain
// with this object.
std::unique_ptr<SpeedSourceParam> SpeedSourceSpectrumWithLineFreqParam::Clone() const
{
    return std::make_unique<SpeedSourceSpectrumWithLineFreqParam>(*this);
}

std::uint32_t SpeedSourceSpectrumWithLineFreqParam::GetPayloadSize() const
{
    // Channel 4, peak level 8, the nested block, coefficient 8. Without a nested source that block
    // is 4 bytes, so the payload is 24 and the whole block 32.
    return 4 + 8 + GetSpeedSourceBlockSize(lineFreqSpeedSource.get()) + 8;
}

bool SpeedSourceSpectrumWithLineFreqParam::Write(Stream& stream) const
{
    // The nested block is written even when there is no source, as a bare length, so the
    // coefficient always has something to follow.
    return WriteField(stream, channel) && WriteField(stream, minimumPeakRms) &&
           WriteSpeedSourceBlock(stream, lineFreqSpeedSource.get()) && WriteField(stream, lineFreqCoef);
}

bool SpeedSourceSpectrumWithLineFreqParam::Read(StreamChunkReader& reader, Stream& stream, int depth)
{
    if (!reader.ReadValue(channel) || !reader.ReadValue(minimumPeakRms)) {
        return false;
    }
    // Dropped before the nested read, so that an earlier source cannot survive if the nested block
    // is never reached.
    lineFreqSpeedSource.reset();
    // One level deeper for each nested source; this is what lets ReadSpeedSourceBlock stop a chain
    // that is too long.
    const auto readNested = [this, depth](Stream& s) { return ReadSpeedSourceBlock(s, lineFreqSpeedSource, depth + 1); };
    return reader.ReadNested(readNested) && reader.ReadValue(lineFreqCoef);
}

void SpeedSourceSpectrumWithLineFreqParam::ReadJson(const Json::Value& object, int depth)
{
    GetIfPresent(object, "channel", channel);
    GetIfPresent(object, "minimum_peak_rms", minimumPeakRms);
    // A missing key keeps the present nested source. A key that is there but null or unusable
    // clears it, because ReadSpeedSourceJson resets the pointer first.
    if (object.isMember("line_freq_speed_source")) {
        ReadSpeedSourceJson(object["line_freq_speed_source"], lineFreqSpeedSource, depth + 1);
    }
    GetIfPresent(object, "line_freq_coef", lineFreqCoef);
}

void SpeedSourceSpectrumWithLineFreqParam::WriteJson(Json::Value& object) const
{
    SetJson(object, "channel", channel);
    SetJson(object, "minimum_peak_rms", minimumPeakRms);
    // A missing source is written as JSON null, which reads back as no source.
    object["line_freq_speed_source"] = WriteSpeedSourceJson(lineFreqSpeedSource.get());
    SetJson(object, "line_freq_coef", lineFreqCoef);
}

bool SpeedSourceSpectrumWithLineFreqParam::Equals(const SpeedSourceParam& other) const
{
    const auto* typed = SameKind<SpeedSourceSpectrumWithLineFreqParam>(*this, other);
    // EqualSpeedSources calls Equals on the nested source, so the whole chain is compared; two
    // absent sources count as equal.
    return typed != nullptr && channel == typed->channel && SpeedSameDouble(minimumPeakRms, typed->minimumPeakRms) &&
           EqualSpeedSources(lineFreqSpeedSource.get(), typed->lineFreqSpeedSource.get()) &&
           SpeedSameDouble(lineFreqCoef, typed->lineFreqCoef);
}

// ---- optional block, JSON, equality ----

std::uint32_t GetSpeedSourceBlockSize(const SpeedSourceParam* source)
{
    // The length counts itself: 4 bytes alone mean no source, otherwise 4 for the length and 4 for
    // the type come before the payload.
    return source == nullptr ? 4 : 8 + source->GetPayloadSize();
}

bool WriteSpeedSourceBlock(Stream& stream, const SpeedSourceParam* source)
{
    StreamChunkWriter writer;
    // The length is handed over before the contents are written, so it has to be computed in
    // advance. The payload then goes directly to the stream, and its size must equal what
    // GetPayloadSize reported.
    if (!writer.Begin(stream, GetSpeedSourceBlockSize(source))) {
        return false;
    }
    if (source != nullptr && !(writer.WriteValue(source->GetType()) && source->Write(stream))) {
        return false;
    }
    return writer.End();
}

bool ReadSpeedSourceBlock(Stream& stream, std::unique_ptr<SpeedSourceParam>& source, int depth)
{
    source.reset();
    // The limit itself is still allowed. It keeps a damaged or endless chain from exhausting the
    // stack, and the error is set on the stream because no read has failed at this point.
    if (depth > SPEED_SOURCE_MAX_DEPTH) {
        appLog.WriteFormatted(0, L"ReadSpeedSourceBlock: speed sources nested deeper than %d", SPEED_SOURCE_MAX_DEPTH);
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    // A length of 4 covers just the length field, so the source stays null and the read still
    // succeeds.
    if (reader.Length() != 4) {
        std::uint32_t type = SPEED_SOURCE_COMMON;
        if (!reader.ReadValue(type)) {
            return false;
        }
        source = SpeedSourceParam::CreateByType(type);
        // After a failure here the caller's pointer holds the partly filled object, not null.
        if (!source->Read(reader, stream, depth)) {
            return false;
        }
    }
    return reader.End();
}

void ReadSpeedSourceJson(const Json::Value& value, std::unique_ptr<SpeedSourceParam>& source, int depth)
{
    source.reset();
    // The object test has to come first, since looking up a key in an array or a string is an
    // error in JsonCpp. A missing "type" gives a null value and fails the string test.
    if (!value.isObject() || !value["type"].isString()) {
        return;
    }
    if (depth > SPEED_SOURCE_MAX_DEPTH) {
        appLog.WriteFormatted(0, L"ReadSpeedSourceJson: speed sources nested deeper than %d", SPEED_SOURCE_MAX_DEPTH);
        return;
    }
    std::uint32_t type = 0;
    // Unlike in the block form, an unknown type leaves no source instead of falling back to the
    // common kind.
    if (!FindSpeedSourceType(value["type"].asString(), type)) {
        return;
    }
    source = SpeedSourceParam::CreateByType(type);
    source->ReadJson(value, depth);
}

Json::Value WriteSpeedSourceJson(const SpeedSourceParam* source)
{
    if (source == nullptr) {
        return Json::Value(Json::nullValue);
    }
    Json::Value object(Json::objectValue);
    object["type"] = std::string(GetSpeedSourceTypeName(source->GetType()));
    source->WriteJson(object);
    return object;
}

bool EqualSpeedSources(const SpeedSourceParam* a, const SpeedSourceParam* b)
{
    // If either pointer is null, comparing the pointers is true just when both are.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->Equals(*b);
}

}  // namespace k6120
