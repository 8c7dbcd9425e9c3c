#include "buffers/Reference.hpp"
#include "platform/WideText.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferOld.hpp"
#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/FileErrorCode.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <cstring>
#include <filesystem>

namespace k6120 {

namespace {

// Bytes left after the stream position; negative when the stream cannot tell.
std::int64_t BytesLeft(Stream& stream)
{
    const std::int64_t size = stream.Size();
    const std::int64_t position = stream.Position();
    if (size < 0 || position < 0) {
        return -1;
    }
    return size - position;
}

bool SkipChannelRecord(Stream& stream, const DataCellTypeParam& settings)
{
    if (settings.IsAcKind()) {
        SensorSettings scratch;
        return scratch.Read(stream);
    }
    if (settings.IsDcKind()) {
        DcSensorSettings scratch;
        return scratch.Read(stream);
    }
    return false;
}

}  // namespace

bool Reference::ReadRecordStart(Stream& stream, const DataCellTypeParam* bufferSettings)
{
    if (!m_header.Read(stream)) {
        return false;
    }
    if (m_header.settingsFollow == 0) {
        if (bufferSettings == nullptr) {
            return false;
        }
        m_settings = *bufferSettings;
    } else if (!m_settings.Read(stream)) {
        return false;
    }
    for (const std::uint8_t follows : {m_header.channel1Follows, m_header.channel2Follows}) {
        if (follows != 0 && !SkipChannelRecord(stream, m_settings)) {
            return false;
        }
    }
    return true;
}

bool Reference::WriteRecordStart(Stream& stream) const
{
    BlockHeader header = m_header;
    header.settingsFollow = 1;
    header.channel1Follows = 0;
    header.channel2Follows = 0;
    // Write refreshes legacy copies inside the record, so it works on a copy.
    DataCellTypeParam settings = m_settings;
    return header.Write(stream) && settings.Write(stream);
}

bool ReferenceValue::Read(Stream& stream, const DataCellTypeParam* bufferSettings)
{
    Clear();
    if (ReadRecordStart(stream, bufferSettings) && stream.Read(&m_value, sizeof m_value)) {
        return true;
    }
    Clear();
    return false;
}

bool ReferenceValue::Write(Stream& stream) const
{
    return WriteRecordStart(stream) && stream.Write(&m_value, sizeof m_value);
}

void ReferenceSpectrum::Clear()
{
    m_values = std::vector<double>();
    m_hasValues = false;
}

void ReferenceSpectrum::SetValues(std::vector<double> values)
{
    m_values = std::move(values);
    m_hasValues = true;
    m_header.lineCount = static_cast<std::int32_t>(m_values.size());
}

bool ReferenceSpectrum::Read(Stream& stream, const DataCellTypeParam* bufferSettings)
{
    return ReadData(stream, false, bufferSettings);
}

bool ReferenceSpectrum::ReadPacked(Stream& stream, const DataCellTypeParam* bufferSettings)
{
    return ReadData(stream, true, bufferSettings);
}

bool ReferenceSpectrum::ReadData(Stream& stream, bool packed, const DataCellTypeParam* bufferSettings)
{
    Clear();
    if (!ReadRecordStart(stream, bufferSettings)) {
        Clear();
        return false;
    }
    const std::int64_t lines = m_header.lineCount;
    const std::int64_t width = packed ? 4 : 8;
    // The line count comes from the file: it must fit in what the file still holds before
    // anything is allocated.
    const std::int64_t left = BytesLeft(stream);
    if (lines < 0 || left < 0 || lines * width > left) {
        stream.error = FileErrorCode::StructSizeError;
        Clear();
        return false;
    }
    std::vector<double> values(static_cast<std::size_t>(lines));
    bool ok = true;
    if (packed) {
        std::vector<float> floats(values.size());
        ok = floats.empty() || stream.Read(floats.data(), static_cast<std::uint32_t>(lines * 4));
        for (std::size_t i = 0; ok && i < floats.size(); ++i) {
            values[i] = floats[i];
        }
    } else {
        ok = values.empty() || stream.Read(values.data(), static_cast<std::uint32_t>(lines * 8));
    }
    if (!ok) {
        Clear();
        return false;
    }
    m_values = std::move(values);
    m_hasValues = true;
    return true;
}

bool ReferenceSpectrum::Write(Stream& stream) const { return WriteData(stream, false); }

bool ReferenceSpectrum::WritePacked(Stream& stream) const { return WriteData(stream, true); }

bool ReferenceSpectrum::WriteData(Stream& stream, bool packed) const
{
    if (!WriteRecordStart(stream)) {
        return false;
    }
    if (m_values.empty()) {
        return true;
    }
    if (!packed) {
        return stream.Write(m_values.data(), static_cast<std::uint32_t>(m_values.size() * 8));
    }
    std::vector<float> floats(m_values.begin(), m_values.end());
    return stream.Write(floats.data(), static_cast<std::uint32_t>(floats.size() * 4));
}

std::unique_ptr<Reference> ReadReference(Stream& stream, bool spectrum, bool packed,
                                         const DataCellTypeParam* bufferSettings)
{
    if (spectrum) {
        auto reference = std::make_unique<ReferenceSpectrum>();
        const bool ok = packed ? reference->ReadPacked(stream, bufferSettings)
                               : reference->Read(stream, bufferSettings);
        return ok ? std::move(reference) : nullptr;
    }
    auto reference = std::make_unique<ReferenceValue>();
    return reference->Read(stream, bufferSettings) ? std::move(reference) : nullptr;
}

std::wstring ReferenceFileName(std::uint32_t pointId) { return utils::Format(L"Ref_%05u.bin", pointId); }

bool ReferenceIndex::Open(const std::wstring& path)
{
    Close();
    if (!m_stream.OpenRead(path)) {
        return false;
    }
    std::uint64_t indexOffset = 0;
    const std::int64_t size = m_stream.Size();
    if (size < 8 || !m_stream.SeekBegin(0) || !m_stream.Read(&indexOffset, sizeof indexOffset)) {
        return false;
    }
    // An index that starts inside the offset word or past the end is damaged.
    if (indexOffset < 8 || indexOffset > static_cast<std::uint64_t>(size) ||
        !m_stream.SeekBegin(static_cast<std::int64_t>(indexOffset))) {
        appLog.WriteFormatted(1, L"ReferenceIndex::Open: bad index offset in %s", path);
        return false;
    }
    for (std::int64_t position = static_cast<std::int64_t>(indexOffset); position < size; position += 12) {
        std::uint32_t pointId = 0;
        std::uint64_t recordOffset = 0;
        if (!m_stream.Read(&pointId, sizeof pointId) || !m_stream.Read(&recordOffset, sizeof recordOffset)) {
            appLog.WriteFormatted(1, L"ReferenceIndex::Open: index of %s is cut short", path);
            m_offsets.clear();
            return false;
        }
        m_offsets[pointId] = recordOffset;
    }
    return true;
}

void ReferenceIndex::Close()
{
    m_offsets.clear();
    m_stream.Close();
}

bool ReferenceIndex::IsOpen() { return m_stream.IsOpen(); }

Stream* ReferenceIndex::Find(std::uint32_t pointId)
{
    if (!m_stream.IsOpen()) {
        return nullptr;
    }
    const auto entry = m_offsets.find(pointId);
    if (entry == m_offsets.end() || entry->second > static_cast<std::uint64_t>(INT64_MAX) ||
        !m_stream.SeekBegin(static_cast<std::int64_t>(entry->second))) {
        return nullptr;
    }
    return &m_stream;
}

int ReferenceIndex::WriteFile(const std::wstring& path,
                              const std::vector<std::pair<std::uint32_t, const Reference*>>& entries)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    std::uint64_t indexOffset = 0;
    bool ok = stream.Write(&indexOffset, sizeof indexOffset);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> index;
    for (const auto& [pointId, reference] : entries) {
        if (!ok) {
            break;
        }
        index.emplace_back(pointId, bytes.size());
        if (const auto* spectrum = dynamic_cast<const ReferenceSpectrum*>(reference)) {
            ok = spectrum->WritePacked(stream);
        } else if (const auto* value = dynamic_cast<const ReferenceValue*>(reference)) {
            ok = value->Write(stream);
        } else {
            ok = false;
        }
    }
    indexOffset = bytes.size();
    for (const auto& [pointId, offset] : index) {
        ok = ok && stream.Write(&pointId, sizeof pointId) && stream.Write(&offset, sizeof offset);
    }
    ok = ok && stream.SeekBegin(0) && stream.Write(&indexOffset, sizeof indexOffset);
    stream.Detach();
    if (!ok) {
        return stream.error != 0 ? stream.error : FileErrorCode::Write;
    }
    const std::error_code error = platform::ReplaceFileContents(std::filesystem::path(platform::WideToUtf8(path)), bytes, false);
    if (error) {
        appLog.WriteFormatted(1, L"ReferenceIndex::WriteFile: %s: %hs", path, error.message());
        return FileErrorCode::Write;
    }
    return FileErrorCode::NoError;
}


// ---- the buffer's reference ----

bool DataBuffer::LoadReference(const std::wstring& pointFolder)
{
    m_reference.reset();
    Stream* projectStream = nullptr;
    if (m_analyser != nullptr && m_analyser->FindReference(GetPointId(), projectStream) && projectStream != nullptr &&
        CreateReference(*projectStream, true)) {
        return true;
    }
    StreamFileBuffered file;
    if (file.OpenRead(utils::JoinPath(pointFolder, ReferenceFileName(GetPointId())))) {
        CreateReference(file, false);
    }
    // A missing or unreadable reference leaves the buffer without one; that is no failure.
    return true;
}

bool DataBuffer::CreateReference(Stream& stream, bool floatsForm)
{
    const DataCellTypeParam& settings = GetLiveSettings();
    const bool spectrum =
        BufferKindForType(settings.dataType, settings.baseDataType, FrespModeOf(settings)) == BufferKind::Spec;
    std::unique_ptr<Reference> reference = ReadReference(stream, spectrum, floatsForm, &settings);
    m_reference = std::move(reference);
    return m_reference != nullptr;
}

std::uint32_t DataBuffer::LegacyByteSize(const DataBufferOld& legacy) const
{
    return static_cast<std::uint32_t>(legacy.ByteSize());
}

}  // namespace k6120
