#pragma once

#include "settings/ChannelGroupSettings.hpp"
#include "storage/Processor.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The analyser's project jobs, run under the job dialog: the current reading of one buffer saved
// as a project of one point, whole projects copied between app folders, and points of the open
// project saved each as a project of its own. Every error reaches the user as a question of the
// job (Skip goes on, Cancel ends the job). A project that is replaced is saved beside the old one
// first and swapped in only when complete, so an interrupted replacement leaves the old or the
// new project, never neither.
namespace k6120 {

class DataBuffer;
class ProjectAnalyser;

// Saves the buffer's current block as project folder\name with one point and one measurement;
// 0 or the file error code. A failed export deletes the new project folder again.
int ExportBufferAsProject(const std::wstring& folder, const std::wstring& name, const ChannelGroupSettings* channels,
                          DataBuffer& buffer);

class AnalyzerBufExporter : public Processor {
public:
    ~AnalyzerBufExporter() override;
    void Setup(std::wstring folder, std::wstring name, DataBuffer* buffer);
    void SetEndPause(std::uint32_t ms) { m_endPause = ms; }
    void Run() override;
    int GetResult() const { return m_result; }

private:
    std::wstring m_folder;
    std::wstring m_name;
    DataBuffer* m_buffer = nullptr;
    std::uint32_t m_endPause = 500;
    int m_result = -1;
};

// The base of the two copy jobs: the current item's name, the destination folder and the step
// that saves a project there, replacing or renaming an existing one on the user's word.
class AnalyzerCopyJob : public Processor {
public:
    const std::wstring* GetRenameName() override { return &m_current; }
    // A valid plain name that is free in the destination folder.
    bool IsNameAvailable(const std::wstring& name) override;
    void SetEndPause(std::uint32_t ms) { m_endPause = ms; }
    // Projects saved (after Rewrite or Rename too).
    std::size_t GetSavedCount() const { return m_saved; }

protected:
    enum class Step { Save, Skip, Stop };
    // Asks about a taken or unusable name; Rewrite / Rename / Skip / Cancel. `name` becomes the
    // new name after Rename; `replace` is set for Rewrite.
    Step ResolveName(std::wstring& name, bool& replace);
    // Saves `project` as destination\name (into a marked sibling first when replacing); asks
    // "Cannot save" on failure.
    Step SaveProject(ProjectAnalyser& project, const std::wstring& name, bool replace);
    void EndPause();

    const std::wstring* m_destination = nullptr;
    std::wstring m_current;
    std::uint32_t m_endPause = 1000;
    std::size_t m_saved = 0;
};

// Copies the named projects of the source folder into the destination folder.
class AnalyzerCopier : public AnalyzerCopyJob {
public:
    ~AnalyzerCopier() override;
    void Setup(const std::vector<std::wstring>* names, const std::wstring* source, const std::wstring* destination);
    void Run() override;

private:
    const std::vector<std::wstring>* m_names = nullptr;
    const std::wstring* m_source = nullptr;
};

// Saves the points with the given identifiers of the open project, each as a project of its own.
class SetCopier : public AnalyzerCopyJob {
public:
    ~SetCopier() override;
    void Setup(const std::vector<std::int32_t>* items, ProjectAnalyser* source, const std::wstring* destination);
    void Run() override;

private:
    const std::vector<std::int32_t>* m_items = nullptr;
    ProjectAnalyser* m_source = nullptr;
};

// Registers the buffer export of the screens (a buffer saved as a project under the job dialog).
[[nodiscard]] utils::HookRegistration RegisterExportBufferJob();

}  // namespace k6120
