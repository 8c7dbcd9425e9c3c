#pragma once

#include "instrument/Instrument.hpp"
#include "projects/ProjectRecorder.hpp"
#include "sources/RecordPlayback.hpp"

#include <cstdint>
#include <string>

// A recorder project opened for playback in a Record slot: the slot sees its channels, the record
// source reads its data file block by block. The channel settings the user changes while the
// record is the input apply to this copy of the header only; the stored record is not rewritten.
namespace k6120 {

class RecordReader : public ProjectRecorder, public ModuleRecordFile, public RecordPlayback {
public:
    RecordReader() = default;
    ~RecordReader() override;

    // Opens the record folder's header and looks at the first block for its layout; false when
    // the record cannot be opened or its data is not whole blocks of the header's layout.
    bool Open(const std::wstring& folder, const std::wstring& name, bool flag);
    void SetOption(bool on) { m_option = on; }

    // ---- the slot's view
    std::uint64_t GetBlockCount() const override { return ProjectRecorder::GetBlockCount(); }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return Project::GetFolder(); }
    const std::wstring& GetName() const override { return Project::GetName(); }
    std::wstring GetFileName() const override { return Project::GetName(); }
    SensorSettings* GetAcChannel(std::uint32_t channel) override;
    DcSensorSettings* GetDcChannel(std::uint32_t channel) override;
    TachoSettings* GetTacho() override { return &m_info.tacho; }
    bool IsAcChannelOn(std::uint32_t channel) const override;
    bool IsAtStart() const override { return GetPosition() == 0 && GetStartPosition() == 0; }
    bool HasFlag() const override { return m_option; }

    // ---- playback
    std::wstring GetRecordPath() const override { return GetPath(); }
    bool IsTrailerFirst() const override { return m_trailerFirst; }
    const ::RecordInfo& GetRecordInfo() const override { return m_info; }
    void GetRecordStartTime(platform::FileTime& time, std::int32_t& bias) const override;
    std::uint64_t GetPlaybackBlockCount() const override { return ProjectRecorder::GetBlockCount(); }

protected:
    bool OpenData() override { return ReopenData() == 0; }
    void CloseData() override { ProjectRecorder::CloseData(); }
    bool SeekDataBlock(std::uint64_t block) override { return SeekBlock(block); }
    bool ReadData(std::uint8_t* buffer, std::uint32_t length) override;

private:
    ::RecordInfo m_info;
    bool m_trailerFirst = false;
    bool m_option = false;
};

// The block-format header of a stored record's description.
::RecordInfo ToSourceRecordInfo(const k6120::RecordInfo& info);

}  // namespace k6120
