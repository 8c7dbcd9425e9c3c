#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The base of every app's project (a folder named `name` inside the app folder `folder`) and the
// project store with which a project-based screen lists, creates, copies, renames, deletes and
// transfers its projects. Store operations take project names, never paths; a name that would
// leave the root folder ("", ".", "..", separators) is refused with 12.
namespace k6120 {

class Param;

class Project {
public:
    Project() = default;
    virtual ~Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    const std::wstring& GetFolder() const { return m_folder; }
    const std::wstring& GetName() const { return m_name; }
    // folder + "/" + name (the name alone when the folder is empty).
    std::wstring GetPath() const;

protected:
    // Four one-byte flags; a subclass gives them meaning.
    std::array<std::uint8_t, 4> m_flags{};
    std::wstring m_folder;
    std::wstring m_name;
};

// Where FillList puts its rows; the list dialog of the screen implements it.
class ProjectListSink {
public:
    virtual ~ProjectListSink() = default;
    virtual void AddRow(const std::wstring& label) = 0;
};

class ProjectManager {
public:
    ProjectManager() = default;
    virtual ~ProjectManager() = default;
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    virtual bool SupportsTransfer() const = 0;
    virtual bool HasOwnExporter() const = 0;
    virtual void FillList(ProjectListSink& list) = 0;
    virtual int Create(const std::wstring& name) = 0;
    virtual int Copy(const std::wstring& source, const std::wstring& target) = 0;
    virtual int Rename(const std::wstring& oldName, const std::wstring& newName) = 0;
    virtual int Delete(const std::wstring& name) = 0;
    virtual int Clear(const std::wstring& name) = 0;
    virtual bool HasData(const std::wstring& name) = 0;
    virtual void Import() = 0;
    virtual bool CanExport(const std::wstring& name) = 0;
    virtual void Export(const std::vector<std::wstring>& names) = 0;
    virtual bool CanTransfer(const std::wstring& name) = 0;
    virtual bool CopyToDisc(const std::vector<std::wstring>& names) = 0;
    virtual void EnsureDiscFolder(const std::wstring& name) = 0;
    virtual void AddListRow(ProjectListSink& list, const std::wstring& name);

    void SetRootFolder(std::wstring folder) { m_rootFolder = std::move(folder); }
    void SetDiscFolder(std::wstring folder) { m_discFolder = std::move(folder); }
    const std::wstring& GetRootFolder() const { return m_rootFolder; }
    const std::wstring& GetDiscFolder() const { return m_discFolder; }

protected:
    std::wstring m_rootFolder;
    std::wstring m_discFolder;
};

// Every project is one sub-folder of the root folder.
class ProjectManagerForDirectories : public ProjectManager {
public:
    bool SupportsTransfer() const override { return true; }
    bool HasOwnExporter() const override { return false; }
    // Rows in case-insensitive ascending order; sub-folders still marked as half-copied are
    // deleted by the lister instead of listed.
    void FillList(ProjectListSink& list) override;
    int Create(const std::wstring& name) override;
    int Copy(const std::wstring& source, const std::wstring& target) override;
    int Rename(const std::wstring& oldName, const std::wstring& newName) override;
    int Delete(const std::wstring& name) override;
    int Clear(const std::wstring& name) override;
    bool HasData(const std::wstring& name) override;
    void Import() override;
    bool CanExport(const std::wstring&) override { return false; }
    void Export(const std::vector<std::wstring>&) override {}
    bool CanTransfer(const std::wstring&) override { return true; }
    bool CopyToDisc(const std::vector<std::wstring>& names) override;
    void EnsureDiscFolder(const std::wstring& name) override;
};

// True for a name that stays one entry of its folder: not empty, not "." or "..", no "/" or
// "\" and none of : * ? " < > | nor a control character.
bool IsSafeEntryName(std::wstring_view name);

// Replaces each of / \ : * ? " < > | by "_"; a name made only of points gets "_" for each point,
// so it can never name the folder itself or its parent. The length never changes.
void SanitizeFileName(std::wstring& name);

// Checks the value every parameter holds, in list order; the message of each parameter that
// refuses its value is appended. True when none refused.
bool ValidateParams(const std::vector<std::shared_ptr<Param>>& params, std::vector<std::wstring>& messages);

// The value in [0, 360); the no-value marker stays.
double NormalizeDegrees(double x);

}  // namespace k6120

namespace Tools {

// Moves folder/oldName to folder/newName: 9 when the new name exists, 12 for an unsafe name,
// 24 when the move fails, else 0.
int MoveProjectFolder(const std::wstring& folder, const std::wstring& newName, const std::wstring& oldName);

}  // namespace Tools
