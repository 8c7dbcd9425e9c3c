#pragma once

#include "instrument/Instrument.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordPreview.hpp"
#include "sources/RecordPlayback.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace widgets {
class RecPreviewReader;
}

// A recorder project opened for playback in a Record slot: the slot sees its channels, the record
// source reads its data file block by block. The channel settings the user changes while the
// record is the input apply to this copy of the header only; the stored record is not rewritten.
// The reader also owns the record's overview (RecordPreview) with a selected entry, and the view
// of it the record preview layers read (GetPreviewReader).
namespace k6120 {

// Display scaling of an overview entry: shown value = value x factor + offset, in `unit`.
struct RecordEntryScale {
    double factor = 1.0;
    double offset = 0.0;
    std::wstring unit;
};

class RecordReader : public ProjectRecorder, public ModuleRecordFile, public RecordPlayback {
public:
    RecordReader();
    ~RecordReader() override;

    // Opens the record folder's header and looks at the first block for its layout; false when
    // the record cannot be opened or its data is not whole blocks of the header's layout. With
    // `withPreview` the overview is built (its worker reads the record in the background) and
    // its first AC entry selected; an overview that cannot be built leaves its error text and
    // the reader open.
    bool Open(const std::wstring& folder, const std::wstring& name, bool withPreview);
    // Stops and clears the overview, then closes the record.
    void Close() override;
    void SetOption(bool on) { m_option = on; }

    // ---- the overview
    // Builds the overview when it has no entries, and selects its first AC entry.
    void ReloadPreview();
    void NextEntry();
    void PreviousEntry();
    int GetSelectedIndex() const;
    RecordPreviewEntry* GetSelectedEntry();
    // Scaling of the selected entry from the record's values to the user's settings; false
    // (factor 1, offset 0, no unit) without an entry.
    bool GetSelectedEntryScale(RecordEntryScale& scale) const;
    bool GetEntryScale(std::size_t index, RecordEntryScale& scale) const;
    RecordPreviewEntry* GetPreviewEntry(std::size_t index) { return m_preview.GetEntry(index); }
    // Work and shown marks of the overview's columns.
    const std::vector<std::uint8_t>& GetPreviewMarks() const { return m_preview.GetShownMarks(); }
    RecordPreview& GetPreview() { return m_preview; }
    const RecordPreview& GetPreview() const { return m_preview; }
    // What the record preview layers read of this record.
    widgets::RecPreviewReader& GetPreviewReader();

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
    void SetPlaybackStart(int mode) override
    {
        SetStartMode(mode == 1 ? StartMode::FirstBlock : mode == 2 ? StartMode::SavedPosition : StartMode::Continue);
    }

    // ---- playback
    std::wstring GetRecordPath() const override { return GetPath(); }
    bool IsTrailerFirst() const override { return m_trailerFirst; }
    bool IsStatusFirst() const { return m_trailerFirst; }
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
    RecordPreview m_preview;
    mutable std::mutex m_selectionLock;
    int m_selected = 0;
    std::unique_ptr<widgets::RecPreviewReader> m_previewReader;
};

// The hooks the record reader answers for lower layers: the reader of the record a Record slot
// plays (for the record previews) and the first-block reader of the generator's "from record"
// signal. The application keeps the registrations for the run.
std::vector<utils::HookRegistration> RegisterRecordReaderHooks();

// Channel 1 (the first AC channel) of the first block of a record, in the channel's unit; false
// when the record cannot be opened or has no AC channel or no whole first block.
bool ReadRecordFirstBlock(const std::wstring& folder, const std::wstring& name, std::vector<double>& channel1);

// The block-format header of a stored record's description.
::RecordInfo ToSourceRecordInfo(const k6120::RecordInfo& info);

}  // namespace k6120
