// The model file "script", little-endian, chunks as in storage/StreamChunk.hpp (u32 length that
// counts itself, then the payload):
//
//   u32 version (1)
//   settings chunk, 153 + 4C + R + K bytes:
//       u32 planes, u32 points, u32 C, C x i32 channels, unit chunk (36) vibrationUnit,
//       u32 amplitudeType, unit chunk massUnit, unit chunk frequencyUnit, u32 measMode,
//       u32 averages, i32 revolutions, u32 R, R x u8 removeTrial, u8 anglesCounting,
//       u32 K, K x u8 keepTrialTemporarily, u32 sampling
//   u32 errorFlags, u32 warningFlags
//   readings:     u32 runs; per run u32 n; per reading a chunk (28): f64 amplitude, phase, speed
//   trial weights: u32 n; per weight a chunk (20): f64 magnitude, f64 angle
//   corrections:  u32 runs; per run u32 solutions; per solution u32 n; per weight a chunk (20)
//   residuals:    u32 runs; per run u32 solutions; per solution u32 n; per point 24 bytes:
//                 u32 tag, 4 bytes padding, f64 magnitude, f64 angle
//   tolerances:   u32 runs; per run u32 solutions; per solution a chunk: u32 E, then E entry
//                 chunks (12 + 8n): f32 percent, u32 n, n x f64 values
//
// A reader trusts no count further than the bytes left in its chunk or file can hold.
#include "balancing/AdvBalancerModel.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstring>

namespace k6120 {

namespace {

constexpr std::uint32_t SCRIPT_VERSION = 1;
constexpr std::uint32_t READING_CHUNK = 28;
constexpr std::uint32_t WEIGHT_CHUNK = 20;
constexpr std::uint32_t RESIDUAL_SIZE = 24;
// The smallest stored record of a list entry: a count or an empty chunk.
constexpr std::int64_t MIN_ENTRY = 4;
constexpr wchar_t SCRIPT_NAME[] = L"script";
constexpr wchar_t DAMAGED_SUFFIX[] = L".damaged";
// The finished bytes are written here first and then take the name crash-safe.
constexpr wchar_t WRITING_SUFFIX[] = L".new";

int CodeOf(const Stream& stream, int fallback) { return stream.error != 0 ? stream.error : fallback; }

bool ReadU32(Stream& stream, std::uint32_t& value) { return stream.Read(&value, 4); }

bool WriteU32(Stream& stream, std::uint32_t value) { return stream.Write(&value, 4); }

std::int64_t BytesLeft(Stream& stream)
{
    const std::int64_t pos = stream.Position();
    const std::int64_t size = stream.Size();
    return pos < 0 || size < pos ? 0 : size - pos;
}

// Up to a chunk's announced end, but never past the end of the stream.
std::int64_t BytesLeftIn(Stream& stream, std::int64_t end)
{
    const std::int64_t pos = stream.Position();
    const std::int64_t limit = std::min(end, stream.Size());
    return pos < 0 || limit < pos ? 0 : limit - pos;
}

// A count read from the file, cut to what `bytes` can hold at `each` bytes per entry.
std::uint32_t Bounded(std::uint32_t count, std::int64_t bytes, std::int64_t each, bool& cutShort)
{
    const std::int64_t fits = bytes / each;
    if (static_cast<std::int64_t>(count) > fits) {
        cutShort = true;
        return static_cast<std::uint32_t>(fits);
    }
    return count;
}

// A list of bytes: the count, then the entries, all inside the settings chunk.
bool ReadByteList(StreamChunkReader& chunk, Stream& stream, std::vector<std::uint8_t>& list)
{
    list.clear();
    std::uint32_t count = 0;
    if (!chunk.ReadValue(count)) {
        return false;
    }
    if (count > BytesLeftIn(stream, chunk.EndPosition())) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    list.resize(count);
    return count == 0 || chunk.ReadRaw(list.data(), count);
}

bool WritePolar(Stream& stream, const PolarValue& value)
{
    StreamChunkWriter chunk;
    return chunk.Begin(stream, WEIGHT_CHUNK) && chunk.WriteValue(value.magnitude) && chunk.WriteValue(value.angle) &&
           chunk.End();
}

bool ReadPolar(Stream& stream, PolarValue& value)
{
    StreamChunkReader chunk;
    return chunk.Begin(stream) && chunk.ReadValue(value.magnitude) && chunk.ReadValue(value.angle) && chunk.End();
}

std::uint32_t TolerancesChunkLength(const SolutionTolerances& tolerances)
{
    std::uint64_t length = 8;
    for (const ToleranceEntry& entry : tolerances.entries) {
        length += 12 + 8 * static_cast<std::uint64_t>(entry.values.size());
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(length, UINT32_MAX));
}

bool WriteTolerances(Stream& stream, const SolutionTolerances& tolerances)
{
    StreamChunkWriter chunk;
    if (!chunk.Begin(stream, TolerancesChunkLength(tolerances)) ||
        !chunk.WriteValue(static_cast<std::uint32_t>(tolerances.entries.size()))) {
        return false;
    }
    for (const ToleranceEntry& entry : tolerances.entries) {
        StreamChunkWriter inner;
        const auto n = static_cast<std::uint32_t>(entry.values.size());
        if (!inner.Begin(stream, 12 + 8 * n) || !inner.WriteValue(entry.percent) || !inner.WriteValue(n) ||
            (n > 0 && !inner.WriteRaw(entry.values.data(), 8 * n)) || !inner.End()) {
            return false;
        }
    }
    return chunk.End();
}

// Each field only while it lies inside its chunk; false when the chunks do not fit together.
bool ReadTolerances(Stream& stream, SolutionTolerances& tolerances, bool& cutShort)
{
    StreamChunkReader chunk;
    std::uint32_t count = 0;
    if (!chunk.Begin(stream) || !chunk.ReadValue(count)) {
        return false;
    }
    count = Bounded(count, BytesLeftIn(stream, chunk.EndPosition()), MIN_ENTRY, cutShort);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (BytesLeftIn(stream, chunk.EndPosition()) < MIN_ENTRY) {
            cutShort = true;
            break;
        }
        ToleranceEntry entry;
        StreamChunkReader inner;
        std::uint32_t n = 0;
        if (!inner.Begin(stream) || !inner.ReadValue(entry.percent) || !inner.ReadValue(n)) {
            return false;
        }
        n = Bounded(n, BytesLeftIn(stream, inner.EndPosition()), 8, cutShort);
        entry.values.resize(n);
        if ((n > 0 && !inner.ReadRaw(entry.values.data(), 8 * n)) || !inner.End()) {
            return false;
        }
        tolerances.entries.push_back(std::move(entry));
    }
    return chunk.End();
}

}  // namespace

// ---- settings chunk ----

std::uint32_t AdvBalancerSettings::ChunkLength() const
{
    return 153 + 4 * static_cast<std::uint32_t>(channels.size()) + static_cast<std::uint32_t>(removeTrial.size()) +
           static_cast<std::uint32_t>(keepTrialTemporarily.size());
}

bool AdvBalancerSettings::Write(Stream& stream) const
{
    StreamChunkWriter chunk;
    const auto channelCount = static_cast<std::uint32_t>(channels.size());
    const auto removeCount = static_cast<std::uint32_t>(removeTrial.size());
    const auto keepCount = static_cast<std::uint32_t>(keepTrialTemporarily.size());
    return chunk.Begin(stream, ChunkLength()) && chunk.WriteValue(planes) && chunk.WriteValue(points) &&
           chunk.WriteValue(channelCount) &&
           (channelCount == 0 || chunk.WriteRaw(channels.data(), 4 * channelCount)) && vibrationUnit.Write(stream) &&
           chunk.WriteValue(amplitudeType) && massUnit.Write(stream) && frequencyUnit.Write(stream) &&
           chunk.WriteValue(measMode) && chunk.WriteValue(averages) && chunk.WriteValue(revolutions) &&
           chunk.WriteValue(removeCount) && (removeCount == 0 || chunk.WriteRaw(removeTrial.data(), removeCount)) &&
           chunk.WriteValue(anglesCounting) && chunk.WriteValue(keepCount) &&
           (keepCount == 0 || chunk.WriteRaw(keepTrialTemporarily.data(), keepCount)) && chunk.WriteValue(sampling) &&
           chunk.End();
}

bool AdvBalancerSettings::Read(Stream& stream)
{
    *this = AdvBalancerSettings();
    StreamChunkReader chunk;
    if (!chunk.Begin(stream)) {
        return false;
    }
    const auto readUnit = [&chunk](Unit& unit) {
        return chunk.ReadNested([&unit](Stream& s) { return unit.Read(s); });
    };
    channels.clear();
    std::uint32_t channelCount = 0;
    if (!chunk.ReadValue(planes) || !chunk.ReadValue(points) || !chunk.ReadValue(channelCount)) {
        return false;
    }
    // The model's lists and checks grow with the plane and point counts: counts no balancing job
    // can have are damage (a 225-byte file asked for two hundred million planes).
    if (planes > MAX_PLANES_OR_POINTS || points > MAX_PLANES_OR_POINTS) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    if (static_cast<std::int64_t>(channelCount) * 4 > BytesLeftIn(stream, chunk.EndPosition())) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    channels.resize(channelCount);
    if ((channelCount > 0 && !chunk.ReadRaw(channels.data(), 4 * channelCount)) || !readUnit(vibrationUnit) ||
        !chunk.ReadValue(amplitudeType) || !readUnit(massUnit) || !readUnit(frequencyUnit) ||
        !chunk.ReadValue(measMode) || !chunk.ReadValue(averages) || !chunk.ReadValue(revolutions) ||
        !ReadByteList(chunk, stream, removeTrial) || !chunk.ReadValue(anglesCounting) ||
        !ReadByteList(chunk, stream, keepTrialTemporarily) || !chunk.ReadValue(sampling)) {
        return FailChunkRead(stream);
    }
    anglesCounting = anglesCounting > 1 ? 1 : anglesCounting;
    return chunk.End();
}

// ---- model file ----

int AdvBalancerModel::WriteTo(Stream& stream) const
{
    bool ok = WriteU32(stream, SCRIPT_VERSION) && m_settings.Write(stream) && WriteU32(stream, m_errorFlags) &&
              WriteU32(stream, m_warningFlags);

    ok = ok && WriteU32(stream, static_cast<std::uint32_t>(m_readings.size()));
    for (std::size_t r = 0; ok && r < m_readings.size(); ++r) {
        ok = WriteU32(stream, static_cast<std::uint32_t>(m_readings[r].size()));
        for (std::size_t p = 0; ok && p < m_readings[r].size(); ++p) {
            const PointReading& reading = m_readings[r][p];
            StreamChunkWriter chunk;
            ok = chunk.Begin(stream, READING_CHUNK) && chunk.WriteValue(reading.amplitude) &&
                 chunk.WriteValue(reading.phase) && chunk.WriteValue(reading.speed) && chunk.End();
        }
    }

    ok = ok && WriteU32(stream, static_cast<std::uint32_t>(m_trialWeights.size()));
    for (std::size_t i = 0; ok && i < m_trialWeights.size(); ++i) {
        ok = WritePolar(stream, m_trialWeights[i]);
    }

    ok = ok && WriteU32(stream, static_cast<std::uint32_t>(m_correctionWeights.size()));
    for (std::size_t r = 0; ok && r < m_correctionWeights.size(); ++r) {
        ok = WriteU32(stream, static_cast<std::uint32_t>(m_correctionWeights[r].size()));
        for (std::size_t s = 0; ok && s < m_correctionWeights[r].size(); ++s) {
            const std::vector<PolarValue>& weights = m_correctionWeights[r][s];
            ok = WriteU32(stream, static_cast<std::uint32_t>(weights.size()));
            for (std::size_t p = 0; ok && p < weights.size(); ++p) {
                ok = WritePolar(stream, weights[p]);
            }
        }
    }

    ok = ok && WriteU32(stream, static_cast<std::uint32_t>(m_residuals.size()));
    for (std::size_t r = 0; ok && r < m_residuals.size(); ++r) {
        ok = WriteU32(stream, static_cast<std::uint32_t>(m_residuals[r].size()));
        for (std::size_t s = 0; ok && s < m_residuals[r].size(); ++s) {
            const std::vector<PolarValue>& values = m_residuals[r][s];
            ok = WriteU32(stream, static_cast<std::uint32_t>(values.size()));
            for (std::size_t p = 0; ok && p < values.size(); ++p) {
                std::uint8_t bytes[RESIDUAL_SIZE] = {};
                std::memcpy(bytes + 8, &values[p].magnitude, 8);
                std::memcpy(bytes + 16, &values[p].angle, 8);
                ok = stream.Write(bytes, RESIDUAL_SIZE);
            }
        }
    }

    ok = ok && WriteU32(stream, static_cast<std::uint32_t>(m_tolerances.size()));
    for (std::size_t r = 0; ok && r < m_tolerances.size(); ++r) {
        ok = WriteU32(stream, static_cast<std::uint32_t>(m_tolerances[r].size()));
        for (std::size_t s = 0; ok && s < m_tolerances[r].size(); ++s) {
            ok = WriteTolerances(stream, m_tolerances[r][s]);
        }
    }
    return ok ? FileErrorCode::NoError : CodeOf(stream, FileErrorCode::Write);
}

int AdvBalancerModel::ReadFrom(Stream& stream)
{
    *this = AdvBalancerModel();
    std::uint32_t version = 0;
    if (!ReadU32(stream, version)) {
        return CodeOf(stream, FileErrorCode::Read);
    }
    if (version != SCRIPT_VERSION) {
        return FileErrorCode::BadVersion;
    }
    AdvBalancerSettings settings;
    if (!settings.Read(stream)) {
        return CodeOf(stream, FileErrorCode::Read);
    }
    m_settings = settings;

    // From here on a record that cannot be read ends its list; what came before it stays.
    bool cut = false;
    if (!ReadU32(stream, m_errorFlags) || !ReadU32(stream, m_warningFlags)) {
        cut = true;
    }

    std::uint32_t runs = 0;
    if (!ReadU32(stream, runs)) {
        cut = true;
    }
    runs = Bounded(runs, BytesLeft(stream), MIN_ENTRY, cut);
    for (std::uint32_t r = 0; r < runs; ++r) {
        std::vector<PointReading>& run = m_readings.emplace_back();
        std::uint32_t n = 0;
        bool ok = ReadU32(stream, n);
        n = Bounded(n, BytesLeft(stream), MIN_ENTRY, cut);
        for (std::uint32_t p = 0; ok && p < n; ++p) {
            PointReading reading;
            StreamChunkReader chunk;
            ok = chunk.Begin(stream) && chunk.ReadValue(reading.amplitude) && chunk.ReadValue(reading.phase) &&
                 chunk.ReadValue(reading.speed) && chunk.End();
            if (ok) {
                run.push_back(reading);
            }
        }
        if (!ok) {
            cut = true;
            break;
        }
    }

    std::uint32_t count = 0;
    if (!ReadU32(stream, count)) {
        cut = true;
    }
    count = Bounded(count, BytesLeft(stream), MIN_ENTRY, cut);
    for (std::uint32_t i = 0; i < count; ++i) {
        PolarValue weight;
        if (!ReadPolar(stream, weight)) {
            cut = true;
            break;
        }
        m_trialWeights.push_back(weight);
    }

    // The result lists of a new model are replaced once their own count is read.
    if (ReadU32(stream, runs)) {
        m_correctionWeights.clear();
        runs = Bounded(runs, BytesLeft(stream), MIN_ENTRY, cut);
        bool ok = true;
        for (std::uint32_t r = 0; ok && r < runs; ++r) {
            auto& solutions = m_correctionWeights.emplace_back();
            std::uint32_t s = 0;
            ok = ReadU32(stream, s);
            s = Bounded(s, BytesLeft(stream), MIN_ENTRY, cut);
            for (std::uint32_t k = 0; ok && k < s; ++k) {
                auto& weights = solutions.emplace_back();
                std::uint32_t n = 0;
                ok = ReadU32(stream, n);
                n = Bounded(n, BytesLeft(stream), MIN_ENTRY, cut);
                for (std::uint32_t p = 0; ok && p < n; ++p) {
                    PolarValue weight = PolarValue::Undefined();
                    ok = ReadPolar(stream, weight);
                    if (ok) {
                        weights.push_back(weight);
                    }
                }
            }
        }
        cut = cut || !ok;
    } else {
        cut = true;
    }

    if (ReadU32(stream, runs)) {
        m_residuals.clear();
        runs = Bounded(runs, BytesLeft(stream), MIN_ENTRY, cut);
        bool ok = true;
        for (std::uint32_t r = 0; ok && r < runs; ++r) {
            auto& solutions = m_residuals.emplace_back();
            std::uint32_t s = 0;
            ok = ReadU32(stream, s);
            s = Bounded(s, BytesLeft(stream), MIN_ENTRY, cut);
            for (std::uint32_t k = 0; ok && k < s; ++k) {
                auto& values = solutions.emplace_back();
                std::uint32_t n = 0;
                ok = ReadU32(stream, n);
                n = Bounded(n, BytesLeft(stream), RESIDUAL_SIZE, cut);
                for (std::uint32_t p = 0; ok && p < n; ++p) {
                    std::uint8_t bytes[RESIDUAL_SIZE];
                    ok = stream.Read(bytes, RESIDUAL_SIZE);
                    if (ok) {
                        PolarValue value;
                        std::memcpy(&value.tag, bytes, 4);
                        std::memcpy(&value.magnitude, bytes + 8, 8);
                        std::memcpy(&value.angle, bytes + 16, 8);
                        values.push_back(value);
                    }
                }
            }
        }
        cut = cut || !ok;
    } else {
        cut = true;
    }

    if (ReadU32(stream, runs)) {
        runs = Bounded(runs, BytesLeft(stream), MIN_ENTRY, cut);
        bool ok = true;
        for (std::uint32_t r = 0; ok && r < runs; ++r) {
            auto& solutions = m_tolerances.emplace_back();
            std::uint32_t s = 0;
            ok = ReadU32(stream, s);
            s = Bounded(s, BytesLeft(stream), MIN_ENTRY, cut);
            for (std::uint32_t k = 0; ok && k < s; ++k) {
                SolutionTolerances tolerances;
                ok = ReadTolerances(stream, tolerances, cut);
                if (ok) {
                    solutions.push_back(std::move(tolerances));
                }
            }
        }
        cut = cut || !ok;
    } else {
        cut = true;
    }
    m_cutShort = cut;
    return FileErrorCode::NoError;
}

// ---- folder ----

std::wstring AdvBalancerModel::GetFilePath() const { return JoinPath(m_folder, SCRIPT_NAME); }

int AdvBalancerModel::KeepDamagedCopy() const
{
    const std::wstring path = GetFilePath();
    const int result = ReplaceFileSafe(path, path + DAMAGED_SUFFIX, nullptr);
    if (result != 0) {
        appLog.WriteFormatted(0, L"AdvBalancerModel::Load: keeping a copy of the damaged %s failed (%d)", path,
                              result);
    } else {
        appLog.WriteFormatted(0, L"AdvBalancerModel::Load: %s is cut short; a copy is kept as %s", path,
                              path + DAMAGED_SUFFIX);
    }
    return result;
}

int AdvBalancerModel::Load(const std::wstring& folder)
{
    *this = AdvBalancerModel();
    const std::wstring path = JoinPath(folder, SCRIPT_NAME);
    // A save killed between its renames leaves the old file beside the name; it comes back here.
    RecoverReplace(path);
    StreamFileBuffered file;
    if (!file.OpenRead(path)) {
        return CodeOf(file, FileErrorCode::FileDescriptor);
    }
    const int result = ReadFrom(file);
    file.Close();
    if (result != FileErrorCode::NoError) {
        *this = AdvBalancerModel();
        return result;
    }
    m_folder = folder;
    if (m_cutShort) {
        KeepDamagedCopy();
    }
    return FileErrorCode::NoError;
}

int AdvBalancerModel::Save()
{
    if (m_folder.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    const std::wstring path = GetFilePath();
    // The unread rest of a damaged file must survive its first overwrite.
    if (m_cutShort && PathExists(path) && !PathExists(path + DAMAGED_SUFFIX)) {
        const int kept = KeepDamagedCopy();
        if (kept != 0) {
            return kept;
        }
    }
    std::vector<std::uint8_t> bytes;
    {
        StreamMem memory;
        memory.AttachVector(&bytes);
        const int written = WriteTo(memory);
        if (written != FileErrorCode::NoError) {
            return written;
        }
    }
    const std::wstring writing = path + WRITING_SUFFIX;
    StreamFile file;
    if (!file.OpenWrite(writing)) {
        return CodeOf(file, FileErrorCode::FileDescriptor);
    }
    bool ok = file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ok = ok && file.Commit() == 0;
    const bool closed = file.Close();
    if (!ok || !closed) {
        const int code = CodeOf(file, FileErrorCode::Write);
        delete_file(nullptr, writing);
        appLog.WriteFormatted(0, L"AdvBalancerModel::Save: writing %s failed (%d)", writing, code);
        return code;
    }
    const int replaced = ReplaceFileSafe(writing, path, nullptr);
    delete_file(nullptr, writing);
    if (replaced != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"AdvBalancerModel::Save: replacing %s failed (%d)", path, replaced);
        return replaced;
    }
    m_cutShort = false;
    return FileErrorCode::NoError;
}

int AdvBalancerModel::SaveAs(const std::wstring& folder)
{
    const int created = CreateDirRecursive(folder);
    if (created != FileErrorCode::NoError) {
        return created;
    }
    m_folder = folder;
    return Save();
}

}  // namespace k6120
