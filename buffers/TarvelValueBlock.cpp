#include "buffers/TarvelValueBlock.hpp"

#include "storage/FileTimes.hpp"
#include "storage/StreamChunk.hpp"
#include "units/NoValue.hpp"

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>

namespace k6120 {

namespace {

constexpr double PLUS_INFINITY = std::numeric_limits<double>::infinity();

// Numerically equal, or both NaN.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool WriteTime(StreamChunkWriter& w, platform::FileTime t) { return w.WriteValue(t.ticks); }
bool ReadTime(StreamChunkReader& r, platform::FileTime& t) { return r.ReadValue(t.ticks); }

bool WriteBool(StreamChunkWriter& w, bool b) { return w.WriteValue(static_cast<std::uint8_t>(b ? 1 : 0)); }
bool ReadBool(StreamChunkReader& r, bool& b)
{
    std::uint8_t byte = b ? 1 : 0;
    if (!r.ReadValue(byte)) {
        return false;
    }
    b = byte != 0;
    return true;
}

}  // namespace

// ---- TarvelValueItem -----------------------------------------------------------------------

TarvelValueItem::TarvelValueItem() : avg(NoValue()), minimum(PLUS_INFINITY), maximum(-PLUS_INFINITY) {}

bool TarvelValueItem::Write(Stream& stream) const
{
    StreamChunkWriter w;
    return w.Begin(stream, SerializedSize) && WriteBool(w, completed) && WriteTime(w, begin) && WriteTime(w, end) &&
           w.WriteValue(cnt) && w.WriteValue(avg) && w.WriteValue(minimum) && w.WriteValue(maximum) &&
           w.WriteValue(numSamples) && w.WriteValue(semaphoreStatus) && w.End();
}

bool TarvelValueItem::Read(Stream& stream)
{
    Reset();
    StreamChunkReader r;
    return r.Begin(stream) && ReadBool(r, completed) && ReadTime(r, begin) && ReadTime(r, end) && r.ReadValue(cnt) &&
           r.ReadValue(avg) && r.ReadValue(minimum) && r.ReadValue(maximum) && r.ReadValue(numSamples) &&
           r.ReadValue(semaphoreStatus) && r.End();
}

void TarvelValueItem::WriteText(std::ostream& out) const
{
    out << std::fixed << std::setprecision(1);
    out << (completed ? "  completed" : "uncompleted") << ", ";
    WriteFileTimeText(begin, out);
    out << ", ";
    WriteFileTimeText(end, out);
    out << ", " << std::setw(4) << cnt << ", " << std::setw(10) << avg << ", " << std::setw(10) << minimum << ", "
        << std::setw(10) << maximum << ", " << std::setw(10) << numSamples;
}

bool operator==(const TarvelValueItem& a, const TarvelValueItem& b)
{
    return a.completed == b.completed && a.begin == b.begin && a.end == b.end && a.cnt == b.cnt &&
           SameDouble(a.avg, b.avg) && SameDouble(a.minimum, b.minimum) && SameDouble(a.maximum, b.maximum) &&
           a.numSamples == b.numSamples && a.semaphoreStatus == b.semaphoreStatus;
}

// ---- TarvelLiveValue -----------------------------------------------------------------------

TarvelLiveValue::TarvelLiveValue() : live(NoValue()), minimum(NoValue()), maximum(NoValue()) {}

bool TarvelLiveValue::Write(Stream& stream) const
{
    StreamChunkWriter w;
    return w.Begin(stream, SerializedSize) && WriteTime(w, time) && w.WriteValue(flags) && w.WriteValue(live) &&
           w.WriteValue(minimum) && w.WriteValue(maximum) && w.WriteValue(status) && WriteBool(w, valid) && w.End();
}

bool TarvelLiveValue::Read(Stream& stream)
{
    *this = TarvelLiveValue();
    StreamChunkReader r;
    return r.Begin(stream) && ReadTime(r, time) && r.ReadValue(flags) && r.ReadValue(live) && r.ReadValue(minimum) &&
           r.ReadValue(maximum) && r.ReadValue(status) && ReadBool(r, valid) && r.End();
}

void TarvelLiveValue::WriteText(std::ostream& out) const
{
    out << std::fixed;
    WriteFileTimeText(time, out);
    out << ", " << std::setw(10) << live << ", " << std::setw(10) << minimum << ", " << std::setw(10) << maximum;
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
    return w.Begin(stream, SerializedSize) && w.WriteValue(value) && w.WriteValue(warning) && w.WriteValue(danger) &&
           w.WriteValue(status) && w.End();
}

bool TarvelFastChange::Read(Stream& stream)
{
    *this = TarvelFastChange();
    StreamChunkReader r;
    return r.Begin(stream) && r.ReadValue(value) && r.ReadValue(warning) && r.ReadValue(danger) &&
           r.ReadValue(status) && r.End();
}

void TarvelFastChange::WriteText(std::ostream& out) const
{
    out << std::fixed << value << ", " << warning << ", " << danger;
}

bool operator==(const TarvelFastChange& a, const TarvelFastChange& b)
{
    return SameDouble(a.value, b.value) && SameDouble(a.warning, b.warning) && SameDouble(a.danger, b.danger) &&
           a.status == b.status;
}

// ---- TarvelSeverity ------------------------------------------------------------------------

TarvelSeverity TarvelSeverity::Zero()
{
    TarvelSeverity s;
    s.type = 0;
    s.warning = 0.0;
    s.danger = 0.0;
    s.ref100 = 0.0;
    s.multiplier = 0.0;
    return s;
}

bool TarvelSeverity::Write(Stream& stream) const
{
    StreamChunkWriter w;
    return w.Begin(stream, SerializedSize) && w.WriteValue(type) && w.WriteValue(warning) && w.WriteValue(danger) &&
           w.WriteValue(ref100) && w.WriteValue(multiplier) && w.End();
}

bool TarvelSeverity::Read(Stream& stream)
{
    *this = TarvelSeverity();
    StreamChunkReader r;
    return r.Begin(stream) && r.ReadValue(type) && r.ReadValue(warning) && r.ReadValue(danger) &&
           r.ReadValue(ref100) && r.ReadValue(multiplier) && r.End();
}

// ---- TarvelValueBlock ----------------------------------------------------------------------

void TarvelValueBlock::Reset()
{
    used = false;
    for (auto& item : avg) {
        item.Reset();
    }
    live = TarvelLiveValue();
    fastChange = TarvelFastChange();
}

bool TarvelValueBlock::Write(Stream& stream) const
{
    StreamChunkWriter w;
    if (!w.Begin(stream, SerializedSize) || !WriteBool(w, used)) {
        return false;
    }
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
    pointId = 0;
    severity = TarvelSeverity::Zero();
    StreamChunkReader r;
    if (!r.Begin(stream) || !ReadBool(r, used)) {
        return false;
    }
    for (auto& item : avg) {
        if (!r.ReadNested([&](Stream& s) { return item.Read(s); })) {
            return false;
        }
    }
    return r.ReadNested([&](Stream& s) { return live.Read(s); }) &&
           r.ReadNested([&](Stream& s) { return fastChange.Read(s); }) && r.ReadValue(pointId) &&
           r.ReadNested([&](Stream& s) { return severity.Read(s); }) && r.End();
}

void TarvelValueBlock::WriteText(std::ostream& out) const
{
    out << "used: " << (used ? 1 : 0) << "\n";
    for (std::size_t i = 0; i < avg.size(); ++i) {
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

bool operator==(const TarvelValueBlock& a, const TarvelValueBlock& b)
{
    return a.used == b.used && a.avg == b.avg && a.live == b.live && a.fastChange == b.fastChange &&
           a.pointId == b.pointId;
}

}  // namespace k6120
