/*
 * Carries the records of a Tarvel value block between memory and their stream, raw, JSON and text
 * forms, and prepares a block for sending. The block drives its parts: its readers and writers
 * call theirs in record order, so stream and raw form have to list the same fields in the same
 * sequence. Finalize turns averages, live value and limits into percentages and statuses in place.
 * Normalise follows it and replaces what has no value by the numbers that are sent.
 */
#include "buffers/TarvelValueBlock.hpp"

#include "buffers/TarvelJson.hpp"
#include "storage/FileTimes.hpp"
#include "storage/StreamChunk.hpp"
#include "units/NoValue.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>

namespace k6120 {

namespace {

// Start of an empty minimum and, negated, of an empty maximum: every finite value lies below the
// one and above the other.
constexpr double PLUS_INFINITY = std::numeric_limits<double>::infinity();

// Numerically equal, or both NaN.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool WriteTime(StreamChunkWriter& w, platform::FileTime t) { return w.WriteValue(t.ticks); }
bool ReadTime(StreamChunkReader& r, platform::FileTime& t) { return r.ReadValue(t.ticks); }

bool WriteBool(StreamChunkWriter& w, bool b) { return w.WriteValue(static_cast<std::uint8_t>(b ? 1 : 0)); }
bool ReadBool(StreamChunkReader& r, bool& b)
{
    // Seeded with the present value, so that a chunk ending before this byte leaves b at the
    // record's default.
    std::uint8_t byte = b ? 1 : 0;
    if (!r.ReadValue(byte)) {
        return false;
    }
    b = byte != 0;
    return true;
}

// Raw form: each field appended in its stored (little-endian) width.
template <class T>
void Put(std::vector<std::uint8_t>& out, const T& value)
{
    // Copies the bytes as they lie in memory, so T has to be a plain scalar; a whole struct would
    // bring its padding along and shift every later offset.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
void PutBool(std::vector<std::uint8_t>& out, bool b) { out.push_back(b ? 1 : 0); }
bool GetBool(TarvelRawReader& in, bool& b)
{
    // Unlike ReadBool, the raw reader fails when the bytes are exhausted, and b then stays as it
    // was.
    std::uint8_t byte = 0;
    if (!in.Get(byte)) {
        return false;
    }
    b = byte != 0;
    return true;
}

// Alarm status of a value against warning and danger: 0 no value, 1 below warning, 2 below
// danger, 3 at or above danger.
std::int32_t LimitStatus(double value, double warning, double danger)
{
    // Has to come first: a NaN fails both comparisons below and would end up as status 3.
    if (IsNoValue(value)) {
        return 0;
    }
    // A value equal to a limit belongs to the upper class: with warning 50 and danger 80, 49.9
    // gives 1, 50 gives 2 and 80 gives 3.
    if (warning > value) {
        return 1;
    }
    return value < danger ? 2 : 3;
}

}  // namespace

bool TarvelRawReader::Take(void* data, std::size_t count)
{
    // Comparing with the remainder avoids an overflow of at + count. The subtraction cannot wrap
    // as long as at stays within the bytes, which holds because it advances by checked counts. A
    // read that does not fit copies nothing and leaves at in place.
    if (count > bytes.size() - at) {
        return false;
    }
    std::memcpy(data, bytes.data() + at, count);
    at += count;
    return true;
}

// ---- TarvelValueItem -----------------------------------------------------------------------

TarvelValueItem::TarvelValueItem() : avg(NoValue()), minimum(PLUS_INFINITY), maximum(-PLUS_INFINITY) {}

bool TarvelValueItem::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The chain stops at the first failed write. Its sequence is the record layout, and the widths
    // have to add up to the announced length: 4 for the length, 1 + 8 + 8 + 4 + 3 × 8 + 4 + 4 for
    // the fields, 57 in all.
    return w.Begin(stream, SerializedSize) && WriteBool(w, completed) && WriteTime(w, begin) && WriteTime(w, end) &&
           w.WriteValue(cnt) && w.WriteValue(avg) && w.WriteValue(minimum) && w.WriteValue(maximum) &&
           w.WriteValue(numSamples) && w.WriteValue(semaphoreStatus) && w.End();
}

bool TarvelValueItem::Read(Stream& stream)
{
    // Without this, fields that a short chunk lacks would keep values from an earlier use. After a
    // false return the item may be partly filled.
    Reset();
    StreamChunkReader r;
    return r.Begin(stream) && ReadBool(r, completed) && ReadTime(r, begin) && ReadTime(r, end) && r.ReadValue(cnt) &&
           r.ReadValue(avg) && r.ReadValue(minimum) && r.ReadValue(maximum) && r.ReadValue(numSamples) &&
           r.ReadValue(semaphoreStatus) && r.End();
}

void TarvelValueItem::WriteRaw(std::vector<std::uint8_t>& out) const
{
    // The size stands where the stream form has its chunk length; the fields after it must keep
    // the sequence of Write for both forms to give the same bytes.
    Put(out, SerializedSize);
    PutBool(out, completed);
    Put(out, begin.ticks);
    Put(out, end.ticks);
    Put(out, cnt);
    Put(out, avg);
    Put(out, minimum);
    Put(out, maximum);
    Put(out, numSamples);
    Put(out, semaphoreStatus);
}

bool TarvelValueItem::ReadRaw(TarvelRawReader& in)
{
    std::uint32_t size = 0;
    // The size is taken to step over its four bytes and is not used further: the fields are read
    // at their fixed widths. Nothing is reset beforehand, so after a failure the fields not yet
    // reached keep their former values.
    return in.Get(size) && GetBool(in, completed) && in.Get(begin.ticks) && in.Get(end.ticks) && in.Get(cnt) &&
           in.Get(avg) && in.Get(minimum) && in.Get(maximum) && in.Get(numSamples) && in.Get(semaphoreStatus);
}

void TarvelValueItem::WriteText(std::ostream& out) const
{
    out << std::fixed << std::setprecision(1);
    // The two leading blanks bring both words to eleven characters, which keeps the columns
    // aligned.
    out << (completed ? "  completed" : "uncompleted") << ", ";
    WriteFileTimeText(begin, out);
    out << ", ";
    WriteFileTimeText(end, out);
    // A width applies to the next output alone, so it is repeated for each number.
    out << ", " << std::setw(4) << cnt << ", " << std::setw(10) << avg << ", " << std::setw(10) << minimum << ", "
        << std::setw(10) << maximum << ", " << std::setw(10) << numSamples;
}

void TarvelValueItem::ReadJson(const Json::Value& object)
{
    // The results are ignored on purpose: the object is laid over the present contents, and a
    // member that cannot be used changes nothing.
    tarveljson::GetBool(object, "completed", completed);
    tarveljson::GetTime(object, "begin", begin);
    tarveljson::GetTime(object, "end", end);
    tarveljson::GetInt(object, "cnt", cnt);
    tarveljson::GetNumber(object, "avg", avg);
    tarveljson::GetNumber(object, "minimum", minimum);
    tarveljson::GetNumber(object, "maximum", maximum);
    tarveljson::GetInt(object, "num_samples", numSamples);
    tarveljson::GetInt(object, "semaphore_status", semaphoreStatus);
}

void TarvelValueItem::ReadJson(const Json::Value& parent, const char* key)
{
    // A missing key leaves the item untouched, and so does a member that is no object, since each
    // reader then finds nothing in it.
    if (const Json::Value* member = tarveljson::Member(parent, key)) {
        ReadJson(*member);
    }
}

void TarvelValueItem::WriteJson(Json::Value& object) const
{
    object["completed"] = completed;
    object["begin"] = tarveljson::TimeJson(begin);
    object["end"] = tarveljson::TimeJson(end);
    // Written signed because GetInt takes nothing above 2147483647; a count of 4294967295 goes out
    // as -1 and comes back unchanged.
    object["cnt"] = static_cast<Json::Int>(cnt);
    object["avg"] = avg;
    object["minimum"] = minimum;
    object["maximum"] = maximum;
    object["num_samples"] = static_cast<Json::Int>(numSamples);
    object["semaphore_status"] = semaphoreStatus;
}

void TarvelValueItem::WriteJson(Json::Value& parent, const char* key) const
{
    // Built apart and moved in as a whole, so members of an earlier object under this key do not
    // survive.
    Json::Value object(Json::objectValue);
    WriteJson(object);
    parent[key] = std::move(object);
}

bool operator==(const TarvelValueItem& a, const TarvelValueItem& b)
{
    // Averages and extremes go through SameDouble, as a plain == would make an item holding a NaN
    // differ from its own copy.
    return a.completed == b.completed && a.begin == b.begin && a.end == b.end && a.cnt == b.cnt &&
           SameDouble(a.avg, b.avg) && SameDouble(a.minimum, b.minimum) && SameDouble(a.maximum, b.maximum) &&
           a.numSamples == b.numSamples && a.semaphoreStatus == b.semaphoreStatus;
}

bool EqualItems(const TarvelValueItem* a, const TarvelValueItem* b, std::size_t n)
{
    if (a == nullptr || b == nullptr) {
        // One absent array against a present one is unequal even for n = 0.
        return a == nullptr && b == nullptr && n == 0;
    }
    // Both arrays must hold at least n items; the length is not known here.
    return std::equal(a, a + n, b);
}

// ---- TarvelLiveValue -----------------------------------------------------------------------

TarvelLiveValue::TarvelLiveValue() : live(NoValue()), minimum(NoValue()), maximum(NoValue()) {}

bool TarvelLiveValue::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // Record order again, 4 + 8 + 4 + 3 × 8 + 4 + 1 = 45 bytes, with the valid byte last, after
    // the status.
    return w.Begin(stream, SerializedSize) && WriteTime(w, time) && w.WriteValue(flags) && w.WriteValue(live) &&
           w.WriteValue(minimum) && w.WriteValue(maximum) && w.WriteValue(status) && WriteBool(w, valid) && w.End();
}

// Assigning a default record first gives an early end of the chunk a defined meaning: if it stops
// after the time, the flags still say new, the three values are no value and valid is false.
bool TarvelLiveValue::Read(Stream& stream)
{
    *this = TarvelLiveValue();
    StreamChunkReader r;
    return r.Begin(stream) && ReadTime(r, time) && r.ReadValue(flags) && r.ReadValue(live) && r.ReadValue(minimum) &&
           r.ReadValue(maximum) && r.ReadValue(status) && ReadBool(r, valid) && r.End();
}

void TarvelLiveValue::WriteRaw(std::vector<std::uint8_t>& out) const
{
    Put(out, SerializedSize);
    Put(out, time.ticks);
    Put(out, flags);
    Put(out, live);
    Put(out, minimum);
    Put(out, maximum);
    Put(out, status);
    PutBool(out, valid);
}

bool TarvelLiveValue::ReadRaw(TarvelRawReader& in)
{
    std::uint32_t size = 0;
    // The valid byte is the last one read, so a record cut short by a single byte returns false
    // with all other fields already replaced.
    return in.Get(size) && in.Get(time.ticks) && in.Get(flags) && in.Get(live) && in.Get(minimum) &&
           in.Get(maximum) && in.Get(status) && GetBool(in, valid);
}

void TarvelLiveValue::WriteText(std::ostream& out) const
{
    // Sets no precision, so the number of decimals is whatever the stream carries at this point.
    out << std::fixed;
    WriteFileTimeText(time, out);
    out << ", " << std::setw(10) << live << ", " << std::setw(10) << minimum << ", " << std::setw(10) << maximum;
}

// The flags are not part of the JSON form and keep their former word. A default record therefore
// stays marked new, which Normalise does not count as stopped or not started.
void TarvelLiveValue::ReadJson(const Json::Value& object)
{
    tarveljson::GetTime(object, "time", time);
    tarveljson::GetNumber(object, "live", live);
    tarveljson::GetNumber(object, "minimum", minimum);
    tarveljson::GetNumber(object, "maximum", maximum);
    tarveljson::GetInt(object, "semaphore_status", status);
    tarveljson::GetBool(object, "valid", valid);
}

void TarvelLiveValue::ReadJson(const Json::Value& parent, const char* key)
{
    if (const Json::Value* member = tarveljson::Member(parent, key)) {
        ReadJson(*member);
    }
}

void TarvelLiveValue::WriteJson(Json::Value& object) const
{
    object["time"] = tarveljson::TimeJson(time);
    object["live"] = live;
    object["minimum"] = minimum;
    object["maximum"] = maximum;
    object["semaphore_status"] = status;
    object["valid"] = valid;
}

void TarvelLiveValue::WriteJson(Json::Value& parent, const char* key) const
{
    Json::Value object(Json::objectValue);
    WriteJson(object);
    parent[key] = std::move(object);
}

bool operator==(const TarvelLiveValue& a, const TarvelLiveValue& b)
{
    return a.time == b.time && SameDouble(a.live, b.live) && SameDouble(a.minimum, b.minimum) &&
           SameDouble(a.maximum, b.maximum) && a.status == b.status && a.valid == b.valid;
}

// ---- TarvelFastChange ----------------------------------------------------------------------

bool TarvelFastChange::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // 4 + 3 × 8 + 4 = 32 bytes; the two limits travel with the ratio, so a reader needs no
    // settings to judge it.
    return w.Begin(stream, SerializedSize) && w.WriteValue(value) && w.WriteValue(warning) && w.WriteValue(danger) &&
           w.WriteValue(status) && w.End();
}

// The default record supplies the limits 2.0 and 4.0 when the chunk ends right after the ratio.
bool TarvelFastChange::Read(Stream& stream)
{
    *this = TarvelFastChange();
    StreamChunkReader r;
    return r.Begin(stream) && r.ReadValue(value) && r.ReadValue(warning) && r.ReadValue(danger) &&
           r.ReadValue(status) && r.End();
}

void TarvelFastChange::WriteRaw(std::vector<std::uint8_t>& out) const
{
    Put(out, SerializedSize);
    Put(out, value);
    Put(out, warning);
    Put(out, danger);
    Put(out, status);
}

bool TarvelFastChange::ReadRaw(TarvelRawReader& in)
{
    std::uint32_t size = 0;
    return in.Get(size) && in.Get(value) && in.Get(warning) && in.Get(danger) && in.Get(status);
}

// Prints the three numbers without column widths; the block's own text lays them out itself and
// does not call this.
void TarvelFastChange::WriteText(std::ostream& out) const
{
    out << std::fixed << value << ", " << warning << ", " << danger;
}

void TarvelFastChange::ReadJson(const Json::Value& object)
{
    tarveljson::GetNumber(object, "live", value);
    tarveljson::GetNumber(object, "warning", warning);
    tarveljson::GetNumber(object, "danger", danger);
    tarveljson::GetInt(object, "semaphore_status", status);
}

void TarvelFastChange::ReadJson(const Json::Value& parent, const char* key)
{
    if (const Json::Value* member = tarveljson::Member(parent, key)) {
        ReadJson(*member);
    }
}

void TarvelFastChange::WriteJson(Json::Value& object) const
{
    object["live"] = value;
    object["warning"] = warning;
    object["danger"] = danger;
    object["semaphore_status"] = status;
}

void TarvelFastChange::WriteJson(Json::Value& parent, const char* key) const
{
    Json::Value object(Json::objectValue);
    WriteJson(object);
    parent[key] = std::move(object);
}

bool operator==(const TarvelFastChange& a, const TarvelFastChange& b)
{
    // The limits take part in the comparison, so equal ratios judged by different limits are
    // unequal.
    return SameDouble(a.value, b.value) && SameDouble(a.warning, b.warning) && SameDouble(a.danger, b.danger) &&
           a.status == b.status;
}

// ---- TarvelSeverity (raw form) -------------------------------------------------------------

void WriteSeverityRaw(const TarvelSeverity& severity, std::vector<std::uint8_t>& out)
{
    // The record's own size, as the stream form's chunk length: a severity never set (held as
    // zero bytes) goes out as the same bytes in both forms.
    Put(out, TarvelSeverity::STORED_SIZE);
    // Four size bytes and these five fields make up the 40 bytes that the block's layout reserves
    // at its end.
    Put(out, severity.severityType);
    Put(out, severity.warning);
    Put(out, severity.danger);
    Put(out, severity.ref100);
    Put(out, severity.multiplier);
}

bool ReadSeverityRaw(TarvelSeverity& severity, TarvelRawReader& in)
{
    // Here the size is kept in the record rather than dropped. A severity held as zero bytes thus
    // comes back with the stored size and zeros in the other fields.
    return in.Get(severity.size) && in.Get(severity.severityType) && in.Get(severity.warning) &&
           in.Get(severity.danger) && in.Get(severity.ref100) && in.Get(severity.multiplier);
}

// ---- TarvelValueBlock ----------------------------------------------------------------------

void TarvelValueBlock::Reset()
{
    used = false;
    for (auto& item : avg) {
        item.Reset();
    }
    live = TarvelLiveValue();
    // This also returns the ratio's warning and danger to 2.0 and 4.0; limits set otherwise have
    // to be set again after a reset.
    fastChange = TarvelFastChange();
}

bool TarvelValueBlock::Write(Stream& stream) const
{
    StreamChunkWriter w;
    if (!w.Begin(stream, SerializedSize) || !WriteBool(w, used)) {
        return false;
    }
    // Each part writes a complete chunk of its own into the block's chunk, length included.
    // Together they give 4 + 1 + 4 × 57 + 45 + 32 + 4 + 40 = 354, the length announced above.
    for (const auto& item : avg) {
        if (!item.Write(stream)) {
            return false;
        }
    }
    return live.Write(stream) && fastChange.Write(stream) && w.WriteValue(pointId) && severity.Write(stream) && w.End();
}

bool TarvelValueBlock::Read(Stream& stream)
{
    Reset();
    // Reset spares the point id and the severity, so both are cleared here; otherwise a short
    // chunk would leave the previous point's limits in place.
    pointId = 0;
    severity = TarvelSeverity::Zero();
    StreamChunkReader r;
    if (!r.Begin(stream) || !ReadBool(r, used)) {
        return false;
    }
    for (auto& item : avg) {
        // The parts are read through the block's chunk reader, in the sequence in which Write put
        // them; the point id has its place between fast change and severity.
        if (!r.ReadNested([&](Stream& s) { return item.Read(s); })) {
            return false;
        }
    }
    return r.ReadNested([&](Stream& s) { return live.Read(s); }) &&
           r.ReadNested([&](Stream& s) { return fastChange.Read(s); }) && r.ReadValue(pointId) &&
           r.ReadNested([&](Stream& s) { return severity.Read(s); }) && r.End();
}

void TarvelValueBlock::WriteRaw(std::vector<std::uint8_t>& out) const
{
    Put(out, SerializedSize);
    PutBool(out, used);
    // No gaps or counts stand between the items: a reader finds avg2 at byte 62 because avg1
    // starts at 5 and takes 57.
    for (const auto& item : avg) {
        item.WriteRaw(out);
    }
    live.WriteRaw(out);
    fastChange.WriteRaw(out);
    Put(out, pointId);
    WriteSeverityRaw(severity, out);
}

bool TarvelValueBlock::ReadRaw(TarvelRawReader& in)
{
    // As in the parts, the size is stepped over and the block is not reset. A false return leaves
    // a mixture of new and former fields.
    std::uint32_t size = 0;
    if (!in.Get(size) || !GetBool(in, used)) {
        return false;
    }
    for (auto& item : avg) {
        if (!item.ReadRaw(in)) {
            return false;
        }
    }
    return live.ReadRaw(in) && fastChange.ReadRaw(in) && in.Get(pointId) && ReadSeverityRaw(severity, in);
}

void TarvelValueBlock::WriteText(std::ostream& out) const
{
    out << "used: " << (used ? 1 : 0) << "\n";
    for (std::size_t i = 0; i < avg.size(); ++i) {
        // Counted from 1 to match the JSON keys: avg[0] is "avg 1" here and "avg1" there.
        out << "avg " << (i + 1) << ": ";
        avg[i].WriteText(out);
        out << "\n";
    }
    out << "live: ";
    live.WriteText(out);
    out << "\n";
    out << "fast change: " << std::fixed << std::setw(10) << fastChange.value << ", " << std::setw(10)
        << fastChange.warning << ", " << std::setw(10) << fastChange.danger << "\n";
}

bool TarvelValueBlock::ReadJson(const Json::Value& object)
{
    tarveljson::GetBool(object, "used", used);
    // One key for each slot of avg. The loop runs over the slots, so a longer array needs further
    // keys here and in WriteJson, or the index leaves this table.
    static constexpr const char* AVG_KEYS[] = {"avg1", "avg2", "avg3", "avg4"};
    for (std::size_t i = 0; i < avg.size(); ++i) {
        avg[i].ReadJson(object, AVG_KEYS[i]);
    }
    live.ReadJson(object, "live");
    fastChange.ReadJson(object, "fast_change");
    tarveljson::GetInt(object, "point_id", pointId);
    const Json::Value* member = tarveljson::Member(object, "severity");
    // By now everything outside the severity has been taken over, so false reports missing limits
    // and does not mean an unchanged block.
    if (member == nullptr || !member->isObject()) {
        return false;
    }
    severity.ReadJson(*member);
    // The multiplier is the last of the limits a complete severity object holds.
    double multiplier = 0.0;
    // Read once more into a local just to learn whether the number was usable; the severity's own
    // field is not touched by this.
    return tarveljson::GetNumber(*member, "multiplier", multiplier);
}

bool TarvelValueBlock::ReadJson(const Json::Value& parent, const char* key)
{
    const Json::Value* member = tarveljson::Member(parent, key);
    // Without the key the block stays as it was and the answer is false.
    return member != nullptr && ReadJson(*member);
}

void TarvelValueBlock::WriteJson(Json::Value& object) const
{
    object["used"] = used;
    static constexpr const char* AVG_KEYS[] = {"avg1", "avg2", "avg3", "avg4"};
    for (std::size_t i = 0; i < avg.size(); ++i) {
        avg[i].WriteJson(object, AVG_KEYS[i]);
    }
    live.WriteJson(object, "live");
    fastChange.WriteJson(object, "fast_change");
    object["point_id"] = pointId;
    // The limits are written out here but read by the severity itself, so a renamed key has to be
    // known there too. The "multiplier" key must remain, as ReadJson answers true by it. The size
    // field is not written.
    Json::Value limits(Json::objectValue);
    limits["type"] = severity.severityType;
    limits["warning"] = severity.warning;
    limits["danger"] = severity.danger;
    limits["ref100"] = severity.ref100;
    limits["multiplier"] = severity.multiplier;
    object["severity"] = std::move(limits);
}

void TarvelValueBlock::WriteJson(Json::Value& parent, const char* key) const
{
    Json::Value object(Json::objectValue);
    WriteJson(object);
    parent[key] = std::move(object);
}

// Works in place and is meant to run once on measured values. With ref100 = 8 an average of 4
// becomes 50; a second call would take that 50 for a measurement and make it 625, since ref100
// itself is not changed.
bool TarvelValueBlock::Finalize()
{
    const double ref100 = severity.ref100;
    // Without a positive finite 100 % reference there are no percentages: every value that
    // would become one is no value, and the statuses say so.
    const bool usable = std::isfinite(ref100) && ref100 > 0.0;
    // What already has no value is skipped; with ref100 = 8 a warning of 6 becomes 75.
    const auto percent = [&](double& x) {
        if (HasValue(x)) {
            x = usable ? x * 100.0 / ref100 : NoValue();
        }
    };
    // The limits are converted before the values because LimitStatus compares the two, and both
    // have to be percentages by then.
    percent(severity.warning);
    percent(severity.danger);
    for (auto& item : avg) {
        // An item without samples is not scaled: its average and its infinite extremes stay as
        // they are until Normalise.
        if (item.numSamples == 0) {
            item.semaphoreStatus = 0;
            continue;
        }
        percent(item.avg);
        percent(item.minimum);
        percent(item.maximum);
        // With ref100 = 8, warning 4 and danger 6 the limits are 50 and 75; an average of 5
        // becomes 62.5 and gets status 2.
        item.semaphoreStatus = usable ? LimitStatus(item.avg, severity.warning, severity.danger) : 0;
    }
    percent(live.live);
    percent(live.minimum);
    percent(live.maximum);
    // Neither valid nor the flags are looked at here; Normalise does that for the values and
    // leaves this status alone.
    live.status = usable ? LimitStatus(live.live, severity.warning, severity.danger) : 0;

    const TarvelValueItem& avg1 = avg[0];
    const TarvelValueItem& avg2 = avg[1];
    // The test against the warning needs the converted numbers, while the ratio does not depend on
    // the scale. An average 1 at or below the warning gives 0.0, so a jump between two harmless
    // levels raises nothing. An unusable reference also ends in 0.0, as it has left a sampled avg2
    // without a value.
    if (avg2.numSamples != 0 && HasValue(avg2.avg) && HasPositiveValue(avg1.avg) && avg1.avg > severity.warning) {
        // With avg1 at 90, avg2 at 30 and a warning of 50 the ratio is 3. If avg2 is 0 the
        // division gives infinity, which the cap turns into 1000.
        fastChange.value = std::min(avg1.avg / avg2.avg, TARVEL_FAST_CHANGE_CAP);
    } else {
        fastChange.value = 0.0;
    }
    // Below its warning the ratio gets 0, not the 1 of LimitStatus. With the limits 2 and 4, a
    // ratio of 1.9 gives 0, 3 gives 2 and 4 gives 3.
    if (IsNoValue(fastChange.value) || fastChange.value < fastChange.warning) {
        fastChange.status = 0;
    } else {
        fastChange.status = fastChange.value < fastChange.danger ? 2 : 3;
    }
    return usable;
}

// Has to run after Finalize and once per block. Missing values become 0.0 here, and a second pass
// would take that 0.0 for a measured zero and send 0.000123 instead.
void TarvelValueBlock::Normalise()
{
    for (auto& item : avg) {
        // The average decides for the whole item: without one, the infinite extremes of an empty
        // item are cleared as well.
        if (IsNoValue(item.avg)) {
            item.avg = 0.0;
            item.minimum = 0.0;
            item.maximum = 0.0;
        } else if (item.avg == 0.0) {
            // The average alone is replaced; a minimum or maximum of 0.0 beside it stays 0.0.
            item.avg = TARVEL_SENT_ZERO;
        }
    }
    // All conditions must hold, as a stopped or not started value may still carry an old number.
    // The new flag does not count against it.
    const bool measured = live.valid && HasValue(live.live) &&
                          (live.flags & (TARVEL_FLAG_NOT_STARTED | TARVEL_FLAG_STOPPED)) == 0;
    if (measured) {
        if (live.live == 0.0) {
            live.live = TARVEL_SENT_ZERO;
        }
    } else {
        // The three numbers are cleared, while valid, flags and status keep what they say.
        live.live = 0.0;
        live.minimum = 0.0;
        live.maximum = 0.0;
    }
}

bool operator==(const TarvelValueBlock& a, const TarvelValueBlock& b)
{
    // The arrays compare slot by slot through the item's own ==, so the same averages in another
    // order make the blocks unequal.
    return a.used == b.used && a.avg == b.avg && a.live == b.live && a.fastChange == b.fastChange &&
           a.pointId == b.pointId;
}

}  // namespace k6120
