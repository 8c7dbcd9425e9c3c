/*
 * Maps the project operations of the advanced balancer screen onto model folders below the
 * projects folder. Failures leave the operations as exceptions through ThrowIfFailed, while
 * ProjectHasData turns them into "no data". Work on a listed project uses a local model; the open
 * project lives in m_model, to which its window holds a pointer, so the window has to go before
 * the model does.
 */
#include "balancing/ScreenModulAdvBalancer.hpp"

#include "balancing/AdvBalancerWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "projects/Project.hpp"
#include "settings/BalancingRecords.hpp"
#include "shell/AppScreens.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;

namespace {

constexpr std::size_t NAME_BYTES = 49;

}  // namespace

ScreenModulAdvBalancer::ScreenModulAdvBalancer() = default;

ScreenModulAdvBalancer::~ScreenModulAdvBalancer()
{
    // The window works on the model: it goes first.
    DestroyProjectWindow();
}

std::wstring ScreenModulAdvBalancer::GetNewProjectBaseName() const { return texts::Moduls.Balancer; }
std::wstring ScreenModulAdvBalancer::GetAppMenuKeyText() const { return texts::Moduls.Balancer; }

std::wstring ScreenModulAdvBalancer::ProjectFolder(const std::wstring& name) const
{
    return utils::JoinPath(GetProjectsFolder(), name);
}

void ScreenModulAdvBalancer::CheckName(const std::wstring& name) const
{
    utils::ThrowIfFailed(k6120::CheckAnalyserName(name, NAME_BYTES));
}

void ScreenModulAdvBalancer::CreateProjectData(const std::wstring& name)
{
    CheckName(name);
    // Tested before anything is built, so that SaveAs does not write over a project of the same
    // name.
    if (k6120::PathExists(ProjectFolder(name))) {
        utils::ThrowIfFailed(k6120::FileErrorCode::ItemExists);
    }
    AdvBalancerSettings settings;
    k6120::BalancerSettings global;
    globals.GetBalancerSettings(global);
    settings.TakeGlobalSettings(global);
    AdvBalancerModel model(settings);
    utils::ThrowIfFailed(model.SaveAs(ProjectFolder(name)));
}

void ScreenModulAdvBalancer::CopyProjectData(const std::wstring& source, const std::wstring& target)
{
    CheckName(target);
    if (k6120::PathExists(ProjectFolder(target))) {
        utils::ThrowIfFailed(k6120::FileErrorCode::ItemExists);
    }
    AdvBalancerModel loaded;
    utils::ThrowIfFailed(loaded.Load(ProjectFolder(source)));
    // The copy is built from the source's settings alone, so the runs of the source are not
    // carried over.
    AdvBalancerModel copy(loaded.GetSettings());
    utils::ThrowIfFailed(copy.SaveAs(ProjectFolder(target)));
}

void ScreenModulAdvBalancer::RenameProjectData(const std::wstring& oldName, const std::wstring& newName)
{
    CheckName(newName);
    utils::ThrowIfFailed(Tools::MoveProjectFolder(GetProjectsFolder(), newName, oldName));
}

void ScreenModulAdvBalancer::ClearProjectData(const std::wstring& name)
{
    AdvBalancerModel model;
    // Save takes no path, so the model has to be loaded from the project's folder before it can be
    // cleared and written back.
    utils::ThrowIfFailed(model.Load(ProjectFolder(name)));
    model.ClearRuns();
    utils::ThrowIfFailed(model.Save());
}

std::unique_ptr<k6120::Project2Wnd> ScreenModulAdvBalancer::CreateProjectWindow(const std::wstring& name)
{
    m_model = AdvBalancerModel();
    const int code = m_model.Load(ProjectFolder(name));
    if (code != 0) {
        // The model is replaced by an empty one before the code is thrown, so that a failed load
        // leaves nothing half read in m_model.
        m_model = AdvBalancerModel();
        utils::ThrowIfFailed(code);
    }
    if (m_model.WasCutShort()) {
        // What could be read is opened; the file as it was stays beside it.
        widgets::ShowMessageBox(texts::Messages.Warning,
                                name + L": " + texts::InterfaceError.StructSizeError + L" (script.damaged)");
    }
    return std::make_unique<k6120::AdvBalancerWnd>(this, name, &m_model);
}

void ScreenModulAdvBalancer::OnProjectClosed(int argument)
{
    (void)argument;
    m_model.ClearFolder();
}

bool ScreenModulAdvBalancer::ProjectHasData(const std::wstring& name)
{
    // An exception counts as "no data", so a project that cannot be read does not stop the caller.
    try {
        AdvBalancerModel model;
        return model.Load(ProjectFolder(name)) == 0 && model.HasRuns();
    } catch (...) {
        return false;
    }
}

utils::HookRegistration RegisterAdvBalancerApp()
{
    return RegisterAppScreen(APP_ADVANCED_BALANCER, [] { return std::make_unique<ScreenModulAdvBalancer>(); });
}
