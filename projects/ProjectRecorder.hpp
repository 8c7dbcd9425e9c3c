#pragma once

#include "processors/RecordLinks.hpp"
#include "projects/Project.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/Stream.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A recording of up to four AC channels, four DC channels and a tacho, kept block by block as
// the front-end delivers it, with a preview frame per block. One record is one folder holding
// "header", "data", "preview", "tail" and "notices.txt"; ProjectRecorder owns those files.
namespace k6120 {

struct SettingsError;

// The format and channel description of the recorded data; every size of the data and preview
// files is derived from it.
struct RecordInfo {
    std::uint32_t reserved = 0;  // not stored
    RecordSettings format;
    std::uint32_t formatValue = 2;
    std::uint32_t groupsPerBlock = 1024;
    std::uint32_t trailerSize = 16;
    std::uint32_t formatValue2 = 0;  // 9 in records converted from the single-file format
    std::uint64_t startTime = 0;     // FILETIME, local time of the first sample
    std::array<std::uint32_t, 4> inputNumbers{0, 1, 2, 3};
    std::array<SensorSettings, 4> sensors;
    std::array<DcSensorSettings, 4> dcChannels;
    TachoSettings tacho;
    std::array<float, 4> channelFactors{1.0f, 1.0f, 1.0f, 1.0f};
    float factorA = 1.0f;
    float factorB = 1.0f;
    std::int32_t timeZoneBias = 0;  // minutes

    // Start time = now (local).
    RecordInfo();

    // Block (106 + the nine nested blocks):
    //   0 u32 length, 4 RecordSettings (34), 38 u32 formatValue, 42 u32 groupsPerBlock,
    //   46 u32 trailerSize, 50 u32 formatValue2, 54 u64 startTime, 62 u32[4] inputNumbers,
    //   78 SensorSettings x4, DcSensorSettings x4, TachoSettings (32), then f32[4] channel
    //   factors, f32 factorA, f32 factorB, i32 timeZoneBias
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    std::uint32_t GetBlockSize() const;
    bool Equals(const RecordInfo& other) const;
};

struct RecordTrigger;

// Per-channel warnings gathered by the recording writer: byte groups 4 (ICP error of the AC
// channels), 5 (overload of the AC channels) and 6 (overload of the DC channels); groups 1 to 3
// are written as 0.
struct RecordTail {
    std::uint8_t flag = 0;
    std::array<std::array<std::uint8_t, 4>, 6> groups{};

    // Block, 29 bytes: 0 u32 length, 4 u8 flag, 5 u8[6][4] groups
    static constexpr std::uint32_t STORED_SIZE = 29;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    // The flag and the last three groups; the first three are not compared.
    bool Equals(const RecordTail& other) const;
};

struct RecordHeader {
    // The settings of a new header record the tacho as well.
    RecordHeader() { settings.speedEnabled = 1; }

    RecordSettings settings;
    RecordInfo info;
    RecordTrigger trigger;
    RecordTrigger startTrigger;

    // Block: 0 u32 length (96 + info), 4 RecordSettings (34), 38 RecordInfo, then RecordTrigger
    // (29) twice.
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    std::uint32_t GetBlockSize() const;
    bool Equals(const RecordHeader& other) const;
};

// Sizes and times derived from a record's info. Sizes are 64-bit so that no stored count can
// overflow them; IsSane tells whether the info describes a layout a reader may allocate for.
namespace RecordFormat {
inline constexpr std::uint32_t SAMPLES_PER_GROUP = 8;
inline constexpr std::uint32_t BYTES_PER_SAMPLE = 3;
inline constexpr std::uint32_t TRAILER_MARK_SIZE = 16;
// Bounds of a readable layout: at most 2^16 groups per block (6.4 MB blocks) and 64 KiB of trailer.
inline constexpr std::uint32_t MAX_GROUPS_PER_BLOCK = 1u << 16;
inline constexpr std::uint32_t MAX_TRAILER_SIZE = 1u << 16;

std::uint32_t GetChannelCount(const RecordInfo& info);
std::uint32_t GetDcChannelCount(const RecordInfo& info);
std::uint32_t GetTachoCount(const RecordInfo& info);
bool IsChannelOn(const RecordInfo& info, std::uint32_t channel);
bool IsDcChannelOn(const RecordInfo& info, std::uint32_t channel);
std::int32_t GetSampleRate(const RecordInfo& info);
std::uint64_t GetSamplesPerBlock(const RecordInfo& info);
std::uint64_t GetFrameSize(const RecordInfo& info);
std::uint64_t GetBlockSize(const RecordInfo& info);
std::uint64_t GetPreviewFrameSize(const RecordInfo& info);
std::uint64_t GetPreviewFloatCount(const RecordInfo& info);
// 100-ns ticks; 0 when the rate is not above 0.
std::uint64_t GetBlockDuration(const RecordInfo& info);
std::uint64_t GetBlocksInTime(const RecordInfo& info, std::uint64_t ticks);
std::uint64_t MinutesToTicks(float minutes);
std::uint64_t WholeSecondTicks(double minutes);
std::uint64_t TicksForCount(std::uint64_t count, std::int32_t rate);
std::uint64_t GetBytesPerSecond(const RecordInfo& info);
// Groups per block 1 to 2^16, trailer at most 64 KiB.
bool IsSane(const RecordInfo& info);
}  // namespace RecordFormat

// A block trailer is valid when it starts with "KM7" and byte 15 is the exclusive-or of bytes
// 0 to 14.
bool IsValidBlockTrailer(std::span<const std::uint8_t> trailer);
void SealBlockTrailer(std::span<std::uint8_t, 16> trailer, std::uint8_t counter);

// Builds one data block in the record layout: groups of 8 frames (3-byte PCM at full scale
// 13800 per channel that is on) and one tacho byte, then the trailer with its running counter.
// `channels` holds one sample list per AC channel that is on, in channel order, each of
// GetSamplesPerBlock values; `tacho` one byte per group (bit m = pulse at frame m), or empty.
// False when the lists do not fit the info.
bool BuildRecordBlock(const RecordInfo& info, std::span<const std::vector<double>> channels,
                      std::span<const std::uint8_t> tacho, std::uint8_t counter, std::vector<std::uint8_t>& block);
// The preview frame of such a block: tacho value, DC values, then min and max per AC channel.
std::vector<float> BuildPreviewFrame(const RecordInfo& info, double speed, std::span<const double> dcValues,
                                     std::span<const std::vector<double>> channels);

// The record processor reaches a recording's project through IRecorderProject.
class ProjectRecorder : public Project, public IRecorderProject {
public:
    ProjectRecorder();
    ~ProjectRecorder() override;

    // 0; 3 for a header version other than 5, 4 for a single-file record, 20 for a header whose
    // layout sizes cannot be, or the stream's code.
    int Open(const std::wstring& folder, const std::wstring& name) override;
    virtual int SaveHeader();
    virtual void Close();

    bool IsOpen() const { return m_flags[0] != 0; }
    const RecordHeader& GetHeader() const { return m_header; }
    const RecordTail& GetTail() const { return m_tail; }
    bool SetHeader(const RecordHeader* header);
    bool SetRecordInfo(const RecordInfo* info);
    bool SetTrigger(const RecordTrigger* trigger) override;
    bool SetRecordSettings(const RecordSettings* settings);
    // The measurement's recording settings (channels, rate, tacho) into the header.
    bool SetSpeed(const RecordSettings* settings) override { return SetRecordSettings(settings); }
    std::wstring GetRecordName() const override { return GetName(); }
    // Where Open and SaveHeader find the record, without touching the disc.
    void SetLocation(const std::wstring& folder, const std::wstring& name);

    int StartRecording(const RecordInfo& info);
    int StartRecordingAt(const RecordInfo& info, std::uint64_t startTime, std::int32_t bias);
    int StopRecording(const RecordTail& tail);

    int ReopenData();
    int ReopenPreview();
    void CloseData();
    void ClosePreview();
    int ReadData(void* buffer, std::uint32_t bytes);
    int ReadPreview(void* buffer, std::uint32_t bytes);
    bool WriteData(const void* buffer, std::uint32_t bytes);
    bool WritePreview(const void* buffer, std::uint32_t bytes);
    bool SeekBlock(std::uint64_t n);
    bool SeekPreview(std::uint64_t n);

    std::uint64_t GetBlockCount() const;
    // From the open data stream (0 when it is closed).
    std::uint64_t GetBlockCountOfStream();
    std::uint64_t GetPreviewCount() const;
    std::uint64_t GetDuration() const;
    std::uint64_t GetStartTime() const { return m_header.info.startTime; }
    std::uint64_t GetBlockTime(std::uint64_t n) const;
    std::uint64_t GetEndTime();
    bool GetDataPath(std::wstring& path) const;
    bool GetPreviewPath(std::wstring& path) const;
    bool GetDataFileSize(std::uint64_t& size) const;
    bool GetPreviewFileSize(std::uint64_t& size) const;
    bool HasData() const;

    // Rewrites the tacho channel as an even pulse train at `speed` Hz; the data and preview
    // files are replaced through a synced temporary file, never changed in place. 5 for a speed
    // that is not a positive finite number, 13 without an open record, 19 when the data does not
    // match the header. `resultSpeed` gets the speed of the train (rate / samples per pulse).
    int SetConstantSpeed(double speed, double* resultSpeed = nullptr);
    // Writes `value` over the first float of every preview frame (replacing the file as above);
    // 19 when the file does not end on a frame boundary.
    int SetPreviewValue(float value);

private:
    std::wstring FilePath(const wchar_t* file) const;
    int WriteTail();

    RecordHeader m_header;
    RecordTail m_tail;
    StreamFile m_data;
    StreamFile m_preview;
};

// The header version of the record folder's "header" file.
inline constexpr std::int32_t RECORD_HEADER_VERSION = 5;

int CreateRecorderProject(const std::wstring& folder, const std::wstring& name);
int CopyRecorderProject(const std::wstring& folder, const std::wstring& newName, const std::wstring& sourceName);
int DeleteRecorderProject(const std::wstring& folder, const std::wstring& name);
int ClearRecorderProject(const std::wstring& folder, const std::wstring& name);
std::wstring RecorderNoticesPath(const std::wstring& folder, const std::wstring& name);
bool RecorderProjectHasNotices(const std::wstring& folder, const std::wstring& name);
bool RecorderProjectHasData(const std::wstring& folder, const std::wstring& name);

// The trailer position of a record's data: true when the first block's trailer is in front of
// its groups, false when it is at the end (also when neither end holds a valid trailer).
bool IsTrailerInFront(std::span<const std::uint8_t> firstBlock, std::uint32_t trailerSize);

// Checks of the recording settings. A finding goes into `findings` (may be null); with `repair`
// a bad value is replaced from the defaults where that is possible.
bool CheckRecordSampleRate(RecordSettings& settings, std::vector<SettingsError>* findings, bool repair);
bool CheckRecordTrigger(RecordTrigger& trigger, std::vector<SettingsError>* findings, bool repair, float maxLength);

// Equality of integer and float arrays; two missing arrays are equal only for a count of 0.
bool EqualIntArrays(const std::int32_t* a, const std::int32_t* b, std::size_t count);
bool EqualFloatArrays(const float* a, const float* b, std::size_t count);

// The values taken from the header of a single-file record (its three layouts are read by the
// record converter).
struct OldRecordHeaderValues {
    std::uint32_t firstField = 0;
    std::array<std::uint8_t, 4> acOn{};
    std::uint8_t tachoOn = 0;
    std::array<SensorSettings, 4> sensors;
    TachoSettings tacho;
    std::array<float, 4> channelValues{1.0f, 1.0f, 1.0f, 1.0f};
    float factorA = 1.0f;
    float factorB = 1.0f;
    float pretrig = 0.0f;
    std::int32_t startMode = 0;
    float level = 1.0f;
    std::uint8_t trigChannel = 0;
    float length = 0.0f;
    std::uint64_t startTime = 0;
};
// layout: 1, 2 or 3.
RecordHeader ConvertOldRecordHeader(const OldRecordHeaderValues& old, int layout);

}  // namespace k6120
