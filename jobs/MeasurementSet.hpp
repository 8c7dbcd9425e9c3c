#pragma once

#include "buffers/DataBuffer.hpp"
#include "settings/MeasSettings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The data buffers of the measurements of one point of an analyser project, as the analyser
// loads them for measuring and drawing. Uses projects/ (the analyser project it belongs to).
namespace k6120 {

class ProjectAnalyser;

class MeasurementSet {
public:
    MeasurementSet() = default;
    ~MeasurementSet();
    MeasurementSet(const MeasurementSet&) = delete;
    MeasurementSet& operator=(const MeasurementSet&) = delete;

    // A buffer per child measurement of the point (only those switched on with validOnly);
    // false without project or when the record is no point.
    bool LoadAll(ProjectAnalyser* project, std::int32_t point, bool validOnly);
    // The one measurement; the set is then single-measurement. True for a point even when the
    // measurement is not found.
    bool LoadOne(ProjectAnalyser* project, std::int32_t point, std::int32_t measurement);
    void Release();

    bool IsModified() const;
    // Every buffer that has data is marked for the next save.
    void MarkAllUnsaved();
    // Buffers that have data and show a block of this time are marked for the next save.
    void MarkUnsavedAt(std::uint64_t time);
    // The block time of the first buffer that has data (and is unsaved, with onlyUnsaved); 0
    // when none has.
    std::uint64_t GetTime(bool onlyUnsaved) const;
    // The AC, DC and speed channel numbers and the channel groups the valid measurements use,
    // each list ascending and without repeats; false when the set holds no valid measurement.
    bool CollectChannels(std::vector<std::uint8_t>& ac, std::vector<std::uint8_t>& dc,
                         std::vector<std::uint8_t>& speed, std::vector<std::int32_t>& groups) const;
    // Every buffer reads its stored blocks from the project's "data" folder; false only without
    // project, point or project path. A buffer whose data file is damaged keeps the blocks that
    // read whole and the others are not affected; such files are listed in GetDataFileProblems.
    bool LoadData();
    // Every buffer takes its reference from the project's "ref" folder.
    bool AttachReferences(ProjectAnalyser* project);
    // Buffers of the other set with the same measurement and definition hand over their view.
    void SyncFrom(const MeasurementSet& other);
    // Creates "data", saves a changed tree (saved byte), stores every unsaved block; false when
    // the tree or a block could not be saved. A block that was not stored stays unsaved, so a
    // later Save stores it. Data files that could not be written, or were found damaged (the
    // block then follows their last whole block), are listed in GetDataFileProblems.
    bool Save();
    // Where the last Save stopped: the first folder or file it could not write (empty after a
    // save that went through) and, when the project script was the cause, its file error code.
    struct SaveFailure {
        std::wstring path;
        bool folder = false;
        int fileError = 0;
    };
    const SaveFailure& LastSaveFailure() const { return m_saveFailure; }

    // A data file that the last LoadData or Save found damaged or could not use.
    struct DataFileProblem {
        std::int32_t measurement = 0;
        DataFile::OpenReport report;
    };
    const std::vector<DataFileProblem>& GetDataFileProblems() const { return m_problems; }
    // The error of the first problem (FileErrorCode), 0 when there is none.
    int GetLastError() const { return m_problems.empty() ? 0 : m_problems.front().report.error; }
    // One line per problem for the user: the file, what happened to it and where a damaged tail
    // went; empty when there is no problem. With damagedOnly, only the files found damaged.
    std::wstring DescribeDataFileProblems(bool damagedOnly = false) const;
    // The buffers' measured state into the project; the point's switched-off measurements go.
    bool UpdateProject();
    // A new measurement after `position` below the point, set from the template `settings`; with
    // `extra` it takes those display settings, else with `globalUnits` its display units come
    // from the instrument's unit settings. Null without project or when the item is not made.
    DataBuffer* AddMeasurement(const MeasSettings& settings, std::int32_t position, std::string_view name,
                               std::uint32_t codePage, const GraphSettings* extra = nullptr,
                               bool globalUnits = false);
    void RemoveMeasurement(std::int32_t measurement);
    void SwapMeasurements(std::int32_t a, std::int32_t b, bool inProject);
    // base01, base02, ...: the first that neither a buffer nor a measurement of the point bears.
    std::string UniqueMeasurementName(std::string_view base) const;
    bool MeasurementNameExists(std::string_view name) const;

    // The position of the measurement's buffer; the buffer count when there is none.
    std::size_t IndexOf(std::int32_t measurement) const;
    // Puts the buffer right after that of `measurement`, or at the end when there is none or it
    // is the last.
    void InsertAfter(std::int32_t measurement, std::unique_ptr<DataBuffer> buffer);
    // Some buffer holds a reading / an unsaved reading.
    bool HasReading() const;
    bool HasUnsaved() const { return IsModified(); }
    // Project and point exist, the point has measurements and every one was measured.
    bool IsComplete() const;
    // Every buffer is emptied.
    void ClearAll();
    // Every buffer takes its definition back from the project while the item is still a
    // measurement of the same kind.
    void RefreshDefinitions();
    // Buffers with a partner of the same measurement and definition in `other` (searched from the
    // same position on) take its display settings, its reference and its reading. SyncFrom copies
    // the view only.
    void CopyStateFrom(const MeasurementSet& other);

    ProjectAnalyser* GetProject() const { return m_project; }
    const MeasDefinition* GetPoint() const;
    std::int32_t GetPointId() const { return m_point; }
    const std::vector<std::unique_ptr<DataBuffer>>& GetBuffers() const { return m_buffers; }
    DataBuffer* FindBuffer(std::int32_t measurement) const;
    bool IsSaved() const { return m_saved != 0; }
    bool IsSingleMeasurement() const { return m_single != 0; }

private:
    bool Bind(ProjectAnalyser* project, std::int32_t point);
    void NoteDataFileProblem(const DataBuffer& buffer);

    ProjectAnalyser* m_project = nullptr;
    std::int32_t m_point = -1;
    std::vector<std::unique_ptr<DataBuffer>> m_buffers;
    std::vector<DataFileProblem> m_problems;
    std::uint8_t m_saved = 0;
    std::uint8_t m_single = 0;
    SaveFailure m_saveFailure;
};

}  // namespace k6120
