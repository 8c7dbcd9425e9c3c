/*
 * Carries out the operations on project folders and reports their outcome as file error codes, 0
 * meaning success. Create, Copy and Clear check the names, then work through a ZdmProject inside
 * Guarded, so exceptions from the project code come back as codes. Listing, renaming and deleting
 * are left to the base class. Import and Export wait for the disc, build a transfer job and pass
 * it to RunJob if it has anything to do.
 */
#include "zdm/Manager.hpp"

#include "jobs/ProcessorsDlg.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"
#include "zdm/ModelTransfer.hpp"
#include "zdm/ZdmProject.hpp"

namespace zdm {

namespace Code = k6120::FileErrorCode;

namespace {

// Runs a project operation and turns what it throws into a file error code.
template <class Fn>
int Guarded(const wchar_t* what, Fn fn)
{
    // Callers take 0 as success, so an exception that carries code 0 is turned into Unknown.
    try {
        return fn();
    } catch (const Exception& e) {
        appLog.WriteFormatted(0, L"zdm::Manager::%s: code: %d file: %hs line: %d", what, e.code, e.file, e.line);
        return e.code != 0 ? e.code : static_cast<int>(Code::Unknown);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"zdm::Manager::%s: %hs", what, e.what());
        return Code::Unknown;
    } catch (...) {
        return Code::Unknown;
    }
}

}  // namespace

Manager::~Manager() = default;

void Manager::FillList(k6120::ProjectListSink& list) { ProjectManagerForDirectories::FillList(list); }

int Manager::Create(const std::wstring& name)
{
    // The name is checked before it is joined to the root folder, because it becomes part of a
    // path.
    if (!k6120::IsSafeEntryName(name)) {
        return Code::InvalidName;
    }
    const std::wstring path = k6120::JoinPath(m_rootFolder, name);
    if (k6120::PathExists(path)) {
        return Code::ItemExists;
    }
    return Guarded(L"Create", [&] {
        ZdmProject project;
        project.Create(path);
        return 0;
    });
}

int Manager::Copy(const std::wstring& source, const std::wstring& target)
{
    if (!k6120::IsSafeEntryName(source) || !k6120::IsSafeEntryName(target)) {
        return Code::InvalidName;
    }
    const std::wstring targetPath = k6120::JoinPath(m_rootFolder, target);
    if (k6120::PathExists(targetPath)) {
        return Code::ItemExists;
    }
    // One object opens the source and then creates the target, which carries the settings over
    // without copying their files; just the model is copied as a file.
    return Guarded(L"Copy", [&] {
        ZdmProject project;
        project.Open(k6120::JoinPath(m_rootFolder, source));
        // Must be fetched before Create, which moves the object to the target: afterwards MeshPath
        // names the target's file.
        const std::wstring mesh = project.MeshPath();
        project.Create(targetPath);
        // A project that never got a model has none to copy.
        if (!k6120::IsFile(mesh)) {
            return 0;
        }
        return k6120::CopyFileCounted(mesh, project.MeshPath(), nullptr, nullptr);
    });
}

int Manager::Rename(const std::wstring& oldName, const std::wstring& newName)
{
    return ProjectManagerForDirectories::Rename(oldName, newName);
}

int Manager::Delete(const std::wstring& name) { return ProjectManagerForDirectories::Delete(name); }

int Manager::Clear(const std::wstring& name)
{
    if (!k6120::IsSafeEntryName(name)) {
        return Code::InvalidName;
    }
    return Guarded(L"Clear", [&] {
        ZdmProject project;
        project.SetPath(k6120::JoinPath(m_rootFolder, name));
        // Clearing writes the settings and definitions back: they must be the project's own, not
        // the defaults of a fresh object.
        project.ReadSettings();
        project.ReadScript();
        project.ClearMeasurements();
        return 0;
    });
}

// An unacceptable name counts as having no data, so CanExport refuses it as well.
bool Manager::HasData(const std::wstring& name)
{
    if (!k6120::IsSafeEntryName(name)) {
        return false;
    }
    ZdmProject project;
    project.SetPath(k6120::JoinPath(m_rootFolder, name));
    return project.HasData();
}

void Manager::Import()
{
    ProjectManagerForDirectories::Import();
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    // Models are looked for both at the top of the disc and in its app folder.
    Importer importer({disc, k6120::JoinPath(disc, m_discFolder)}, m_rootFolder);
    // With nothing to transfer, no job dialog opens.
    if (importer.Items().empty()) {
        return;
    }
    RunJob(ReplaceModelWord(texts::Messages.LoadingFromVondra), importer);
}

void Manager::Export(const std::vector<std::wstring>& names)
{
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    const std::wstring destination = k6120::JoinPath(disc, m_discFolder);
    // A folder that cannot be made shows up as the failing copies.
    k6120::CreateDirRecursive(destination);
    Exporter exporter(m_rootFolder, destination, names);
    if (exporter.Items().empty()) {
        return;
    }
    RunJob(ReplaceModelWord(texts::Messages.SavingToVondra), exporter);
}

// The job is a local object of Import or Export, so a runner must have finished with it when it
// returns; one that went on in the background would use a destroyed job.
void Manager::RunJob(const std::wstring& title, fstask::Copy& job)
{
    if (m_runner) {
        m_runner(title, job);
        return;
    }
    ProcessorsDlg dialog(title, &job);
    dialog.DoModal();
}

}  // namespace zdm
