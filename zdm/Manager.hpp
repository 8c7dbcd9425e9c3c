#pragma once

#include "projects/Project.hpp"

#include <functional>
#include <string>
#include <vector>

namespace fstask {
class Copy;
}

// The project store of the ZDM app: one folder per project under the root folder ("KM7zdm" in
// the data folder). Creating, copying and clearing go through ZdmProject so that a project stays
// whole (settings, definitions and model kept, measured records never copied); model files are
// imported from the instrument disc and measured records exported to it as ".dsd" files.
namespace zdm {

// The app folder of the ZDM projects, in the data folder and on the instrument disc.
inline constexpr std::wstring_view APP_FOLDER_NAME = L"KM7zdm";

class Manager : public k6120::ProjectManagerForDirectories {
public:
    // Runs one transfer job under its title; by default modally in the job dialog.
    using JobRunner = std::function<void(const std::wstring& title, fstask::Copy& job)>;

    Manager() = default;
    ~Manager() override;

    // Measured records leave the instrument apart from the project folders.
    bool HasOwnExporter() const override { return true; }
    void FillList(k6120::ProjectListSink& list) override;
    int Create(const std::wstring& name) override;
    // The settings, definitions, sensors and model of the source; no measured records.
    int Copy(const std::wstring& source, const std::wstring& target) override;
    int Rename(const std::wstring& oldName, const std::wstring& newName) override;
    int Delete(const std::wstring& name) override;
    // Deletes the measured records only.
    int Clear(const std::wstring& name) override;
    // Whether the project holds measured records (its "data" folder).
    bool HasData(const std::wstring& name) override;
    void Import() override;
    bool CanExport(const std::wstring& name) override { return HasData(name); }
    void Export(const std::vector<std::wstring>& names) override;

    // Tests replace the job dialog; an empty runner restores it.
    void SetJobRunner(JobRunner runner) { m_runner = std::move(runner); }

private:
    void RunJob(const std::wstring& title, fstask::Copy& job);

    JobRunner m_runner;
};

}  // namespace zdm
