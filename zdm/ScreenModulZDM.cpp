/*
 * Drives a screen on which a project's model and a measured graph share the work area, while the
 * user picks a direction, measures it and stores the result under its number. The field `view`
 * decides which of the two is shown and which gets the keys, so most key handlers branch on
 * IsGraphActive and IsModelViewActive. The binder owns the buffer that the engine fills and the
 * graph window shows, hence the teardown order engine, graph window, binder. A run goes from
 * PrepareMeasurement through StartZdmMeasurement to OnStopped, and SaveResult then writes the
 * buffer to the project. StartShapeAnimation moves the model by the stored shapes.
 */
#include "zdm/ScreenModulZDM.hpp"

#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/ColourScheme.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "shell/AppScreens.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/ProgresBar.hpp"
#include "zdm/ProjectListHint.hpp"
#include "zdm/ZdmDialog.hpp"

#include <cstdlib>
#include <cwctype>

namespace {

// 180 divided by pi; ResultLine uses it because the shapes keep their phase in radians.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
constexpr double ZOOM_IN = 1.5;
// The reciprocal of ZOOM_IN (1.5 * 0.6667 = 1), so one step in followed by one step out multiplies
// the scale by 1.
constexpr double ZOOM_OUT = 0.6666666666666666;
// Passed to Rotate with a sign: positive turns left or tilts down, negative turns right or tilts
// up. The arrow keys and the key actions share this convention.
constexpr double TURN_STEP = 0.1;
// The text-field kind of the direction number.
constexpr std::int32_t NUMBER_FIELD_KIND = 6;

gui::COLORREF ActiveFrameColour() { return gui::Rgb(255, 0, 0); }

gui::COLORREF InactiveFrameColour()
{
    return widgets::GetGuiMetrics().scheme == ColourScheme::Light() ? gui::Rgb(190, 190, 190) : gui::Rgb(120, 120, 120);
}

// The three texts of the exception being handled: its code text, its detail and the full text.
struct ErrorTexts {
    // ReportError shows codeText and detail to the user and writes full to the log.
    std::wstring codeText;
    std::wstring detail;
    std::wstring full;
};

// Sorts the current exception by throwing it again, so it may be called only inside a catch block:
// a bare `throw` with no exception in flight ends the program. Errors other than zdm::Exception
// carry no code of their own and get the text of code 13; one that is not even a std::exception
// leaves the detail empty.
ErrorTexts DescribeException()
{
    ErrorTexts texts;
    try {
        throw;
    } catch (const zdm::Exception& e) {
        texts.codeText = k6120::GetInterfaceErrorText(e.code);
        texts.detail = platform::Utf8ToWide(e.detail);
        texts.full = platform::FormatWide(L"code: %d detail: %s file: %s line: %d", e.code, texts.detail,
                                          platform::Utf8ToWide(e.file), e.line);
    } catch (const std::exception& e) {
        texts.codeText = k6120::GetInterfaceErrorText(13);
        texts.detail = platform::Utf8ToWide(e.what());
        texts.full = texts.detail;
    } catch (...) {
        texts.codeText = k6120::GetInterfaceErrorText(13);
        texts.full = L"unknown exception";
    }
    return texts;
}

}  // namespace

ScreenModulZDM::ScreenModulZDM()
    : actSave(this, &ScreenModulZDM::SaveAction),
      act180(this, &ScreenModulZDM::Toggle180Action),
      actPrevVertex(this, &ScreenModulZDM::PreviousVertexAction, true),
      actNextVertex(this, &ScreenModulZDM::NextVertexAction, true),
      actNextDir(this, &ScreenModulZDM::SelectNextDirectionAction, true),
      actPrevDir(this, &ScreenModulZDM::SelectPreviousDirectionAction, true),
      actZoomIn(this, &ScreenModulZDM::ZoomInAction, true),
      actZoomOut(this, &ScreenModulZDM::ZoomOutAction, true),
      actPanUp(this, &ScreenModulZDM::PanUpAction, true),
      actPanDown(this, &ScreenModulZDM::PanDownAction, true),
      actPanRight(this, &ScreenModulZDM::PanRightAction, true),
      actPanLeft(this, &ScreenModulZDM::PanLeftAction, true),
      actTiltUp(this, &ScreenModulZDM::TiltUpAction, true),
      actTiltDown(this, &ScreenModulZDM::TiltDownAction, true),
      actTurnLeft(this, &ScreenModulZDM::TurnLeftAction, true),
      actTurnRight(this, &ScreenModulZDM::TurnRightAction, true),
      actBlink(this, &ScreenModulZDM::BlinkAction),
      actHide(this, &ScreenModulZDM::HideAction),
      actEnter(this, &ScreenModulZDM::EnterAction),
      actEsc(this, &ScreenModulZDM::EscAction),
      actView(this, &ScreenModulZDM::ViewAction),
      actSettings(this, &ScreenModulZDM::SettingsAction),
      actFit(this, &ScreenModulZDM::FitAction),
      actAnimation(this, &ScreenModulZDM::AnimationAction),
      actDirection(this, &ScreenModulZDM::DirectionAction),
      actZoomLevel(this, &ScreenModulZDM::ZoomLevelAction),
      actBackLevel(this, &ScreenModulZDM::BackLevelAction)
{
    // Here `manager` is this class's own store object, which hides the base class's pointer of the
    // same name. SetManager gives the base the object's address, so the project list and the
    // folder used in LoadProject refer to the same store.
    manager.SetRootFolder(k6120::JoinPath(GetPaths().dataFolder, std::wstring(zdm::APP_FOLDER_NAME)));
    manager.SetDiscFolder(std::wstring(zdm::APP_FOLDER_NAME));
    SetManager(&manager, texts::MenuProject.ProjectList, texts::Menu.Project);
}

ScreenModulZDM::~ScreenModulZDM()
{
    // The engine writes into the binder's buffer: it goes first.
    DeleteEngine();
    // The graph window was given the address of the binder's buffer and the model view is a child
    // of the panel, so in both pairs the dependent object is destroyed first.
    graphWindow.reset();
    binder.reset();
    project.Close();
    modelView.reset();
    panel.reset();
}

// ---- opening and closing -----------------------------------------------------------------------

bool ScreenModulZDM::LoadProject(const std::wstring& name)
{
    try {
        widgets::NotifyWndGuard notice(texts::Messages.Loading);
        project.Open(k6120::JoinPath(manager.GetRootFolder(), name));
        // While this flag is true, SaveSignalCharacteristics may copy the buffer's window and
        // graph settings into the project. ShowDirectionRecord clears it again at the end of the
        // opening.
        measurementPrepared = true;
        phaseShift180 = false;
        CreateModelPanel();
        CreateGraphWindow();
        ShowDirectionRecord(-1);
        return true;
    } catch (...) {
        // Has to stay inside the handler, since it looks at the exception in flight. CloseViews
        // then removes whatever had been built before the failure and closes the project, so a
        // false result leaves nothing half open.
        ReportError();
        CloseViews();
        return false;
    }
}

void ScreenModulZDM::ShowProject()
{
    // A newly shown project starts with the arrows on points and directions and with the model
    // filling the work area, whatever the last project used.
    arrowMode = 0;
    SetView(0);
    // A project without its script file is treated as new: its files are made and the settings
    // dialog opens at once. The dialog comes up even when making the files failed, after the error
    // has been shown.
    if (!k6120::IsFile(project.ScriptPath())) {
        try {
            project.CreateFiles();
        } catch (...) {
            ReportError();
        }
        EditSettings();
    }
    // EditSettings can return early on cancel or on unchanged settings, so the marks and switches
    // are brought up to date here in either case.
    UpdateReferenceDirection();
    UpdateMeasuredDirections();
    ApplyDisplaySwitches();
    UpdateKeyBar();
    UpdateHeaderItems();
}

void ScreenModulZDM::UnloadProject(bool)
{
    // The engine goes first so that nothing writes into the buffer while it is read. Both saves
    // need the model view and the binder alive, so CloseViews, which destroys them, comes last.
    DeleteEngine();
    try {
        SaveViewState();
        SaveSignalCharacteristics();
    } catch (...) {
        ReportError();
    }
    CloseViews();
}

void ScreenModulZDM::CreateModelPanel()
{
    // The old view is a child of the old panel, so it is removed before the assignment below
    // destroys that panel.
    modelView.reset();
    panel = std::make_unique<k6120::CWndFramed>(this, GetWorkRect());
    panel->SetFrameWidth(PANEL_FRAME);
    panel->SetColour(InactiveFrameColour());
    modelView = std::make_unique<zdm::ZdmWindow>(panel.get(), panel->GetInnerRect());
    modelView->SetModel(project.MeshPath());
    modelView->ShowDirectionLabels(true);
    modelView->SetVibrationScale(project.GetSettings().vibrationScale);
    modelView->FitToWindow();
    // Restores the direction stored with the project. The helper reads the selection back from the
    // view, so if the view settles on another direction the project follows it.
    SelectAndRemember(static_cast<std::int32_t>(project.GetSettings().currentDirection));
}

void ScreenModulZDM::CreateGraphWindow()
{
    // CreateBinder replaces the buffer the old window points to, so that window is destroyed
    // first.
    graphWindow.reset();
    CreateBinder();
    graphWindow = std::make_unique<k6120::CGraphWnd>(this, GetMainBar(), nullptr, GetWorkRect());
    // MakeBinder may return null for a definition; the window is then made without a buffer, and a
    // measurement will not start.
    if (binder) {
        graphWindow->AddBuffer(&binder->Buffer());
    }
}

void ScreenModulZDM::CreateBinder()
{
    measurementPrepared = true;
    std::unique_ptr<zdm::Binder> made = zdm::MakeBinder(project.GetMeasDefinition());
    // The old view state is carried over only between equal data types, because it belongs to the
    // kind of graph it was set on. After CloseMeasurementViews there is no old binder, so the new
    // one keeps the state it was made with.
    if (made && binder && made->Buffer().GetLiveSettings().dataType == binder->Buffer().GetLiveSettings().dataType) {
        made->Buffer().CopyViewState(&binder->Buffer());
    }
    binder = std::move(made);
}

void ScreenModulZDM::CloseMeasurementViews()
{
    // Takes down the measuring half alone and leaves the model view and the project open.
    // EditSettings relies on that when a changed definition calls for a new binder.
    DeleteEngine();
    graphWindow.reset();
    binder.reset();
    widgets::ShowSharedDisplaysText(false);
}

void ScreenModulZDM::CloseViews()
{
    CloseMeasurementViews();
    modelView.reset();
    panel.reset();
    project.Close();
}

void ScreenModulZDM::SaveViewState()
{
    if (!modelView) {
        return;
    }
    try {
        // Works on a copy and writes it back in one call, so the fields not touched here keep
        // their values.
        zdm::ZdmSettings settings = project.GetSettings();
        // Without a selection the stored direction is kept; a cast of -1 to unsigned would store
        // 4294967295.
        if (modelView->GetSelectedDirection() >= 0) {
            settings.currentDirection = static_cast<std::uint32_t>(modelView->GetSelectedDirection());
        }
        settings.hideMeasured = modelView->IsHideMeasured() ? 1 : 0;
        settings.blinkUnmeasured = modelView->IsBlinkUnmeasured() ? 1 : 0;
        project.SetSettings(settings);
    } catch (...) {
        ReportError();
    }
}

void ScreenModulZDM::SaveSignalCharacteristics()
{
    // ShowDirectionRecord clears measurementPrepared because the buffer may then hold a stored
    // record. Without this test, the settings of a record that was merely looked at would become
    // those of the project.
    if (!measurementPrepared || !binder) {
        return;
    }
    // The signals' window records and the graph's unit and view choices (its settings record)
    // stay with the project.
    try {
        const k6120::DataCellTypeParam& live = binder->Buffer().GetLiveSettings();
        // A frequency response has a window record for a second signal as well; for the other
        // kinds null is passed in its place.
        const bool second = live.GetEffectiveKind() == k6120::DATA_TYPE_FRESP;
        project.SetSignalCharacteristics(live.GetWindowConst(), second ? live.GetWindow2Const() : nullptr);
        project.SetGraphSettings(binder->Buffer().GetMeasSettings().extended);
    } catch (...) {
        ReportError();
    }
}

void ScreenModulZDM::SelectAndRemember(std::int32_t direction)
{
    if (!modelView) {
        return;
    }
    try {
        modelView->SelectDirection(direction);
        // Remembers what the view really selected and not the number asked for. With nothing
        // selected the project keeps its last direction.
        if (modelView->GetSelectedDirection() >= 0) {
            project.SetCurrentDirection(static_cast<std::uint32_t>(modelView->GetSelectedDirection()));
        }
    } catch (...) {
        ReportError();
    }
}

void ScreenModulZDM::UpdateMeasuredDirections()
{
    if (!modelView) {
        return;
    }
    try {
        std::set<std::int32_t> ids;
        for (std::uint32_t d : project.MeasuredDirections()) {
            ids.insert(static_cast<std::int32_t>(d));
        }
        modelView->SetMeasuredDirections(ids);
    } catch (...) {
        ReportError();
    }
}

std::int32_t ScreenModulZDM::ReferenceDirection() const
{
    // Only a frequency response has a reference direction; -1 stands for none with the other data
    // types.
    if (project.GetMeasDefinition().content.settings.definition.dataType != k6120::DATA_TYPE_FRESP) {
        return -1;
    }
    return static_cast<std::int32_t>(project.GetSettings().referenceDirection);
}

void ScreenModulZDM::UpdateReferenceDirection()
{
    if (modelView) {
        modelView->SetReferenceDirection(ReferenceDirection());
    }
}

void ScreenModulZDM::ApplyDisplaySwitches()
{
    // The way back of SaveViewState: the stored 0 or 1 becomes the switch in the view. Later key
    // presses change the view alone until the project is unloaded.
    if (modelView) {
        modelView->SetHideMeasured(project.GetSettings().hideMeasured != 0);
        modelView->SetBlinkUnmeasured(project.GetSettings().blinkUnmeasured != 0);
    }
}

void ScreenModulZDM::ReportError()
{
    // Call this only from a catch block, since DescribeException rethrows the exception in flight.
    // The log gets the full text, for a zdm::Exception with source file and line, while the
    // message box leaves those out.
    const ErrorTexts texts = DescribeException();
    appLog.WriteFormatted(0, L"ZDM ERROR: %s", texts.full);
    widgets::ShowMessageBox(texts.codeText, texts.detail);
}

// ---- views ---------------------------------------------------------------------------------------

bool ScreenModulZDM::IsGraphActive() const { return graphWindow && (view == 2 || view == 3); }

// True also when there is no graph window, whatever the value of `view`. A true result guarantees
// that modelView is set, and callers use the pointer without testing it again.
bool ScreenModulZDM::IsModelViewActive() const { return panel && modelView && !IsGraphActive(); }

// View 0 shows the model on the whole area and view 3 the graph. Views 1 and 2 show both, the
// model above the graph, and differ in which one gets the keys: the model in 1, the graph in 2.
// Other numbers are ignored and leave the screen as it is.
void ScreenModulZDM::SetView(int v)
{
    if (v < 0 || v > 3) {
        return;
    }
    const bool wasActive = IsGraphActive();
    const gui::Rect work = GetWorkRect();
    // Both halves share this line. With a work area from 40 to 440 it is 240, so the model gets 40
    // to 240 and the graph 240 to 440.
    const int middle = (work.top + work.bottom) / 2;
    const gui::Rect upper{work.left, work.top, work.right, middle};
    const gui::Rect lower{work.left, middle, work.right, work.bottom};
    if (panel) {
        // The red frame marks the model as the part that gets the keys; in view 2 it turns grey
        // because the graph has them.
        panel->SetColour(v == 2 ? InactiveFrameColour() : ActiveFrameColour());
        if (v == 3) {
            panel->Show(false);
        } else {
            panel->Move(v == 0 ? work : upper);
            panel->Show(true);
            if (modelView) {
                // The view does not follow its frame by itself, so it is fitted into the panel's
                // new inner area here.
                modelView->Move(panel->GetInnerRect());
            }
        }
    }
    if (graphWindow) {
        if (v == 0) {
            graphWindow->Show(false);
        } else {
            PlaceGraph(graphWindow.get(), v == 3 ? work : lower);
            graphWindow->Show(true);
        }
        graphWindow->SetArrowFocus(v == 2 || v == 3);
    }
    // Stored only now because wasActive had to be read from the old value. The comparison further
    // down then sees the old and the new state.
    view = v;
    if (graphWindow) {
        graphWindow->RefreshAll(false);
    }
    if (panel) {
        panel->Invalidate();
    }
    // The model and the graph have different key pages, so a page or zoom level of one must not
    // stay in force for the other. Going from view 1 to 2 resets both; going from 0 to 1 does not,
    // since the model keeps the keys.
    if (wasActive != IsGraphActive()) {
        keyLevel = 0;
        if (widgets::Ftion* firstPage = PageSelector(0)) {
            firstPage->Invoke();
        }
    }
}

bool ScreenModulZDM::OpenMenu1()
{
    if (!IsProjectOpen()) {
        return ScreenModulProject::OpenMenu1();
    }
    // With a project open this key walks through the views 0, 1, 2, 3 and back to 0 instead of
    // opening a menu.
    SetView(view >= 3 ? 0 : view + 1);
    return true;
}

bool ScreenModulZDM::OpenMenu3()
{
    if (!IsProjectOpen()) {
        return ScreenModulProject::OpenMenu3();
    }
    if (IsBusy()) {
        return false;
    }
    // Read before the animation is stopped, since afterwards the view could no longer tell. The
    // animation restarts after the dialog through StartShapeAnimation, which fetches the shapes
    // afresh and so picks up changes made by the dialog.
    animationWasOn = modelView && modelView->IsAnimating();
    StopAnimationForDialog();
    EditSettings();
    if (animationWasOn) {
        StartShapeAnimation();
    }
    return true;
}

void ScreenModulZDM::StopAnimationForDialog()
{
    if (modelView) {
        modelView->StopAnimation();
        // StartShapeAnimation hides the labels and the directions, so stopping has to bring both
        // back.
        modelView->ShowDirectionLabels(true);
        modelView->ShowDirections(true);
    }
}

void ScreenModulZDM::EditSettings()
{
    // Puts the graph's present window and unit choices into the project first, so that the dialog
    // starts from them and the comparisons below are made against them.
    SaveSignalCharacteristics();
    widgets::CMyStatusBar::SetTitle(utils::ToSingleLine(texts::ZDM.ZDMSettings));
    // The destructor hides the sub bar on each way out of this method, including the early returns
    // for cancel, no change and a refused question.
    struct SubBar {
        ~SubBar() { widgets::CMyStatusBar::HideSubBar(); }
    } subBar;
    zdm::ZdmDialog dialog;
    GetInstrument().ResetModulesRunState();
    GetInstrument().SetModulesStartMode(0);
    dialog.Setup(project.GetMeasDefinition().content.settings, project.GetSettings(), true);
    if (!dialog.DoModal()) {
        return;
    }
    k6120::MeasSettings edited;
    dialog.GetSettings(edited, nullptr);
    const zdm::ZdmSettings newSettings = dialog.GetZdmSettings();
    // The two groups of settings are compared apart. A new vibration scale alone leaves this
    // false, but newSettings then differs and the change is still stored.
    const bool measChanged = !edited.Equals(project.GetMeasDefinition().content.settings);
    if (!measChanged && newSettings == project.GetSettings()) {
        return;
    }
    // Destructive changes are those after which the stored records no longer match: another
    // measurement definition or another reference direction. A new vibration scale is not one of
    // them, so it is stored without a question and the graph window stays.
    const bool destructive = project.DefinitionDiffers(edited) ||
                             newSettings.referenceDirection != project.GetSettings().referenceDirection;
    if (destructive && project.HasData()) {
        widgets::CMsgDlg box(texts::ZDM.ParamChanged, widgets::MB_YES | widgets::MB_NO, 0, std::wstring());
        // Any answer but Yes leaves the project and the views untouched. The question is skipped
        // when there are no records to lose.
        if (static_cast<unsigned>(box.DoModal()) != widgets::MB_YES) {
            return;
        }
    }
    if (destructive) {
        // The binder was made for the old definition, so it and its window go before the new
        // definition is stored.
        CloseMeasurementViews();
    }
    try {
        project.SetSettingsAndMeasSettings(newSettings, edited);
    } catch (...) {
        ReportError();
    }
    if (modelView) {
        modelView->SetVibrationScale(project.GetSettings().vibrationScale);
    }
    // Missing after a destructive change. SetView with the present number then gives the new
    // window its place and visibility, which it does not have from its creation.
    if (!graphWindow) {
        CreateGraphWindow();
        SetView(view);
    }
    PrepareMeasurement();
    UpdateReferenceDirection();
    UpdateMeasuredDirections();
}

// ---- header --------------------------------------------------------------------------------------

std::wstring ScreenModulZDM::ResultLine()
{
    if (!IsProjectOpen() || !modelView) {
        return {};
    }
    try {
        const std::int32_t d = modelView->GetSelectedDirection();
        if (d < 0) {
            return {};
        }
        // Fetched ahead of ShapesOf inside the same try block, so a project whose shapes cannot be
        // worked out gives an empty line.
        project.GetShapes();
        const std::vector<zdm::ShapeComponent> list = project.ShapesOf(static_cast<std::uint32_t>(d));
        if (list.empty()) {
            return {};
        }
        // The line describes the first component alone, even when the direction has several.
        const zdm::ShapeComponent& c = list.front();
        // Without a binder the units type falls back to 0 and the unit text stays empty, so the
        // line can still be formed.
        const int unitsType = binder ? binder->UnitsType() : 0;
        const double k = k6120::AmplitudeTypeFactor(3, unitsType);
        std::wstring unitText;
        if (binder) {
            const k6120::Unit unit = binder->Unit();
            if (!unit.IsNone()) {
                unitText = k6120::FormatUnitLabel(&unit, &unitsType, nullptr, false, false, false);
            }
        }
        // A phase of 1.5708 in the shape, times 57.29578, is shown as 90 degrees. The amplitude is
        // multiplied by k before formatting, so the number fits the unit text beside it.
        return platform::FormatWide(L"%d: A = %s %s, P = %s\u00B0, f = %s %s", d,
                                    k6120::FormatValue(k * c.amplitude), unitText,
                                    k6120::FormatPhase(c.phase * RADIANS_TO_DEGREES),
                                    k6120::FormatSpeed(c.frequency, 3, false), k6120::GetFrequencyUnitText());
    } catch (...) {
        // The header is refreshed after every key, so a failure gives an empty line here; a
        // message box would come back with each key press.
        return {};
    }
}

std::wstring ScreenModulZDM::HintLine()
{
    if (!IsProjectOpen()) {
        return {};
    }
    if (IsModelViewActive() && !modelView->IsAnimating()) {
        // Hidden goes before blinking: with both switches on, only the hidden text appears. While
        // the model is animating neither is shown, as the directions themselves are hidden then.
        if (modelView->IsHideMeasured()) {
            return texts::ZDM.DirsHidden;
        }
        if (modelView->IsBlinkUnmeasured()) {
            return texts::ZDM.DirsBlinking;
        }
        return {};
    }
    if (IsGraphActive() && phaseShift180 && HasUnsavedResult()) {
        return texts::ZDM.PhaseShift180;
    }
    return {};
}

void ScreenModulZDM::UpdateHeaderItems()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // During a run the header is left alone. OnStopped calls this again once the run has been
    // taken down.
    if (bar == nullptr || IsBusy()) {
        return;
    }
    bar->SetItemTextMarked(IsProjectOpen() ? GetProjectName() : std::wstring(), 0, 1);
    bar->SetItemText(ResultLine(), 1, 1);
    bar->SetItemText(HintLine(), 1, 2);
}

bool ScreenModulZDM::OnAfterKey()
{
    ScreenModulProject::OnAfterKey();
    // A key may have changed the selection, the view or a switch, so the header is rebuilt after
    // each one, whatever the base answered.
    UpdateHeaderItems();
    return true;
}

void ScreenModulZDM::OnGlobalsChanged()
{
    if (graphWindow) {
        graphWindow->RefreshAll(false);
    }
    if (modelView) {
        modelView->Invalidate();
    }
}

void ScreenModulZDM::OnSensorsChanged()
{
    if (graphWindow) {
        graphWindow->RefreshAll(false);
    }
}

// ---- measuring -----------------------------------------------------------------------------------

bool ScreenModulZDM::HasUnsavedResult() const
{
    // Decides whether the save and 180 degree keys are enabled and whether SaveResult does
    // anything. Records read back for display are marked as saved, so they do not count.
    return binder && binder->Buffer().IsFilled() && binder->Buffer().IsUnsaved();
}

void ScreenModulZDM::ShowDirectionRecord(std::int32_t d)
{
    // -1 asks for the direction selected in the model; without a model view it stays -1 and an
    // empty graph is shown.
    if (d == -1 && modelView) {
        d = modelView->GetSelectedDirection();
    }
    PrepareMeasurement();
    // PrepareMeasurement has just set this to true. It is cleared because the buffer now serves to
    // display a record, whose settings must not be saved as those of the project.
    measurementPrepared = false;
    if (!binder || !graphWindow) {
        return;
    }
    k6120::CGraph* graph = graphWindow->GetActiveGraph();
    if (graph != nullptr) {
        // The reference direction of a frequency response has no record of its own to describe.
        graph->ShowHeader(d != ReferenceDirection());
    }
    try {
        // An unmeasured direction skips the reading and leaves the buffer empty, as
        // PrepareMeasurement made it.
        if (d >= 0 && project.IsMeasured(static_cast<std::uint32_t>(d))) {
            project.ReadRecord(static_cast<std::uint32_t>(d), *binder);
            k6120::DataBuffer& buffer = binder->Buffer();
            buffer.SetBlockHeader(buffer.GetLiveHeader(), false, false);
            // A record from the project is already stored, so it must not count as an unsaved
            // result. Recompute follows the reading, as the displayed values depend on the data
            // just loaded.
            buffer.SetUnsaved(false);
            buffer.Recompute();
        }
    } catch (...) {
        if (graph != nullptr) {
            // The reason appears inside the empty graph and not in a message box, so stepping
            // through directions is not interrupted by one that cannot be read.
            graph->noDataDetail = DescribeException().codeText;
        }
    }
    graphWindow->RefreshAll(false);
    UpdateHeaderItems();
}

void ScreenModulZDM::PrepareMeasurement()
{
    // Must come before the clearing and the Assign below, which overwrite the settings it saves.
    SaveSignalCharacteristics();
    measurementPrepared = true;
    // The 180 degree choice belongs to one result, so an empty buffer starts without it.
    phaseShift180 = false;
    if (!binder) {
        return;
    }
    k6120::DataBuffer& buffer = binder->Buffer();
    buffer.Clear();
    binder->Clear();
    buffer.GetMeasSettings().Assign(project.GetMeasDefinition().content.settings);
    if (graphWindow) {
        if (k6120::CGraph* graph = graphWindow->GetActiveGraph()) {
            graph->noDataDetail.clear();
            const std::int32_t d = modelView ? modelView->GetSelectedDirection() : -1;
            // The header names the direction; the graph window's layout keeps a title set so.
            graph->SetTitleText(std::to_wstring(d) + L" ");
        }
        graphWindow->RefreshAll(false);
    }
}

void ScreenModulZDM::StartZdmMeasurement()
{
    if (IsBusy() || !binder) {
        return;
    }
    // Tested before the instrument or the engine is touched, so this return needs no clean-up.
    if (CheckBatteryLow(true)) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateHeaderItems();
    bool running = false;
    // The start-up runs in a lambda so that a failing step can simply return. The lines after it
    // are reached in every case, and `running` tells them whether to prepare for a run or to clean
    // up through OnStopped.
    [&] {
        // Comes before the engine is made, so a changed sensor can stop the start without an
        // engine to take down.
        if (!SensorsStillFit()) {
            GetInstrument().ResetModulesRunState();
            GetInstrument().SetModulesStartMode(0);
            return;
        }
        if (!AcqCoreGuiUtils::CheckCanStart()) {
            GetInstrument().ResetModulesRunState();
            return;
        }
        auto engine = std::make_unique<AcqCore>();
        AcqCore::ErrorList errors;
        if (!engine->Init(errors, GetProjectName(), nullptr)) {
            widgets::ShowMessageLines(texts::Messages.Error, errors);
            GetInstrument().ResetModulesRunState();
            return;
        }
        // From here on the screen owns the engine, and the later failures rely on the DeleteEngine
        // in OnStopped. Until this line the local pointer frees it.
        SetEngine(std::move(engine));
        GetInstrument().ResetModulesRunState();
        GetInstrument().SetModulesStartMode(0);
        AcqCore::ErrorList warnings;
        int code = 0;
        errors.clear();
        // The engine is given the address of the binder's buffer, which is also the one the graph
        // window shows. The binder must therefore not be replaced while the engine exists.
        if (!GetEngine()->AddMeas(&binder->Buffer(), nullptr, code, errors, warnings)) {
            widgets::ShowMessageLines(texts::Messages.Error, errors);
            return;
        }
        errors.clear();
        if (!GetEngine()->EndInitialisation(errors, false)) {
            widgets::ShowMessageLines(texts::Messages.Error, errors);
            return;
        }
        ConfirmInstrumentMode(false);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        ShowMeasCountDown();
        errors.clear();
        // The last step that can fail. The progress display and the count-down are already up by
        // then, and OnStopped takes them down again.
        if (!GetEngine()->Start(errors)) {
            widgets::ShowMessageLines(texts::Messages.Error, errors);
            return;
        }
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(true);
        }
        // Started only after the engine runs. OnTimer takes an engine that is not running for a
        // finished one, so an earlier timer could end the run before it began.
        SetTimer(MEAS_TIMER, MEAS_TIMER_MS);
        if (GetMainBar() != nullptr) {
            GetMainBar()->SetItemText(std::wstring(), 1, 1);
        }
        running = true;
    }();
    if (modelView) {
        SelectAndRemember(modelView->GetSelectedDirection());
    }
    // Has to be read before StopAnimationForDialog ends the animation; OnStopped uses it to start
    // the animation again. After a failed start the model is still animating, so OnStopped leaves
    // it as it is.
    animationWasOn = modelView && modelView->IsAnimating();
    if (running) {
        StopAnimationForDialog();
    } else {
        OnStopped();
    }
}

bool ScreenModulZDM::SensorsStillFit()
{
    // The sensors the stored records were measured with against the instrument's channels now:
    // another unit would mix records of different quantities; another sensitivity or ICP switch
    // only warns.
    std::vector<std::wstring> errors;
    std::vector<std::wstring> warnings;
    const auto line = [](std::int32_t channel, const std::wstring& reason, const std::wstring& stored,
                         const std::wstring& now) {
        return platform::FormatWide(L"%s: %s (%s - %s)", k6120::GetChannelName(channel), reason, stored, now);
    };
    const auto icpText = [](bool on) { return on ? texts::Common.on : texts::Common.off; };
    k6120::DataCellTypeParam& settings = binder->Buffer().GetMeasSettings().definition;
    const std::vector<k6120::SensorSettings> sensors = project.GetSensors();
    for (std::size_t k = 0; k < sensors.size(); ++k) {
        // The sensor at index k belongs to the channel at the same index in the definition. An
        // index without a channel, or a channel the instrument does not give, is passed over
        // without an error or a warning.
        const std::uint8_t* channel = settings.GetChannelByIndex(static_cast<int>(k));
        if (channel == nullptr) {
            continue;
        }
        const k6120::SensorSettings* now = GetInstrument().GetAcChannel(*channel);
        if (now == nullptr) {
            continue;
        }
        const k6120::SensorSettings& stored = sensors[k];
        if (!(stored.GetUnit() == now->GetUnit())) {
            const k6120::Unit a = stored.GetUnit();
            const k6120::Unit b = now->GetUnit();
            errors.push_back(line(*channel, texts::Common.UnitChanged, k6120::UnitToText(&a), k6120::UnitToText(&b)));
        }
        // Compared exactly, so the smallest difference in sensitivity gives a warning. Both values
        // appear in its line, the stored one first.
        if (stored.GetSensitivity() != now->GetSensitivity()) {
            warnings.push_back(line(*channel, texts::Common.SenssitivityChaged,
                                    platform::FormatWide(L"%g", static_cast<double>(stored.GetSensitivity())),
                                    platform::FormatWide(L"%g", static_cast<double>(now->GetSensitivity()))));
        }
        if (stored.GetIcp() != now->GetIcp()) {
            warnings.push_back(line(*channel, texts::Common.IcpChanged, icpText(stored.GetIcp()), icpText(now->GetIcp())));
        }
    }
    // Errors offer only a stop and hide any warnings found beside them. A stored unit that differs
    // on one channel is enough to end the start here.
    if (!errors.empty()) {
        widgets::CMsgDlg box(texts::Messages.Error, widgets::MB_STOP_MEAS, 0, std::wstring());
        box.SetTextLines(errors);
        box.DoModal();
        return false;
    }
    if (!warnings.empty()) {
        widgets::CMsgDlg box(texts::Messages.Warning, widgets::MB_RUN_MEAS | widgets::MB_STOP_MEAS, 0, std::wstring());
        box.SetTextLines(warnings);
        // Closing the box in any way other than its run key counts as a stop.
        if (static_cast<unsigned>(box.DoModal()) != widgets::MB_RUN_MEAS) {
            return false;
        }
    }
    return true;
}

void ScreenModulZDM::RequestStop()
{
    // Only asks the modules to stop. The run ends later, when OnMeasurementEnd or OnTimer finds
    // the engine no longer running and calls OnStopped.
    if (IsBusy()) {
        GetEngine()->StopModules(false, true);
    }
}

void ScreenModulZDM::OnMeasurementEnd()
{
    // May arrive when the timer has already ended the run and deleted the engine, or while the
    // engine still works; both cases are left alone.
    if (GetEngine() == nullptr || GetEngine()->IsRunning()) {
        return;
    }
    KillTimer(MEAS_TIMER);
    OnStopped();
}

void ScreenModulZDM::OnTimer(gui::UINT id)
{
    if (id != MEAS_TIMER) {
        ScreenModulProject::OnTimer(id);
        return;
    }
    if (graphWindow) {
        graphWindow->RefreshVisible();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
    }
    if (auto* countDown = dynamic_cast<widgets::MeasCountDownWnd*>(GetProgressBar())) {
        countDown->OnTimer();
    }
    // The second way to notice the end beside OnMeasurementEnd. It comes last because OnStopped
    // deletes the progress objects used above.
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        KillTimer(MEAS_TIMER);
        OnStopped();
    }
}

void ScreenModulZDM::OnStopped()
{
    // OnStopped is reached from OnTimer, OnMeasurementEnd and a failed start, so one end of a run
    // could enter it twice. RunEndScope lets the first call through and the others return.
    RunEndScope ending(*this);
    if (!ending.IsFirst()) {
        return;
    }
    KillTimer(MEAS_TIMER);
    // The displays go before the engine, because they were built on its processor states.
    DeleteProgressBar();
    if (AcqCoreGuiUtils::Get() != nullptr) {
        AcqCoreGuiUtils::Get()->Finish();
        AcqCoreGuiUtils::Close();
    }
    DeleteEngine();
    ending.Release();
    if (graphWindow) {
        graphWindow->RefreshAll(true);
    }
    // Starts the animation again if it ran before the measurement. The IsAnimating test matters
    // after a failed start, where it was not stopped.
    if (animationWasOn && modelView && !modelView->IsAnimating()) {
        StartShapeAnimation();
    }
    UpdateKeyBar();
    // UpdateHeaderItems does nothing while the screen is busy, so it is called only after the
    // engine has been deleted.
    UpdateHeaderItems();
    appLog.WriteFormatted(0, L"Meas stopped");
}

void ScreenModulZDM::SaveResult()
{
    if (!HasUnsavedResult() || !modelView) {
        return;
    }
    try {
        const std::int32_t d = modelView->GetSelectedDirection();
        // A result needs a direction to be filed under; without one it stays in the buffer, still
        // unsaved.
        if (d < 0) {
            return;
        }
        k6120::ChannelGroupSettings setup;
        GetInstrument().GetSetup(setup);
        if (phaseShift180) {
            // The binder is the live result on screen: a failed save must leave it as it was, so
            // the opposite direction is stored from an inverted copy.
            binder->Invert();
            try {
                project.SaveRecord(static_cast<std::uint32_t>(d), *binder, binder->InputSpectrum(), setup);
            } catch (...) {
                // Inverting a second time undoes the first. The result is marked unsaved again so
                // that the save key stays enabled, and the error goes on to the outer handler to
                // be reported.
                binder->Invert();
                binder->Buffer().SetUnsaved(true);
                throw;
            }
        } else {
            project.SaveRecord(static_cast<std::uint32_t>(d), *binder, binder->InputSpectrum(), setup);
        }
        binder->Buffer().SetUnsaved(false);
        // After an inverted save the binder itself holds the inverted values, so the flag has to
        // go back to false or a later save would turn them again.
        phaseShift180 = false;
        UpdateMeasuredDirections();
        // Gives the keys back to the model for the next direction and keeps the layout: the split
        // view 2 becomes 1, the full graph 3 becomes 0.
        SetView(view == 1 || view == 2 ? 1 : 0);
    } catch (...) {
        ReportError();
    }
}

bool ScreenModulZDM::Toggle180()
{
    // Changes the flag alone. The curve on the screen keeps its values until SaveResult inverts
    // it, so pressing twice has no effect on the data.
    phaseShift180 = !phaseShift180;
    UpdateHeaderItems();
    UpdateKeyBar();
    return phaseShift180;
}

void ScreenModulZDM::StartShapeAnimation()
{
    if (!modelView) {
        return;
    }
    try {
        const zdm::ZdmProject::ShapeTable& table = project.GetShapes();
        // Returns before the labels and directions are hidden, so a project without shapes keeps
        // its normal picture.
        if (table.empty()) {
            return;
        }
        modelView->ShowDirectionLabels(false);
        modelView->ShowDirections(false);
        modelView->SetShapes(table);
        modelView->StartAnimation();
    } catch (...) {
        ReportError();
    }
}

// ---- keys ----------------------------------------------------------------------------------------

bool ScreenModulZDM::OnEnterKey()
{
    // After the user has moved to another point, Enter confirms that point's direction and shows
    // its record. It takes a second press to start a measurement.
    if (IsModelViewActive() && modelView->IsVertexChanged()) {
        modelView->SelectDirectionAtVertex();
        ShowDirectionRecord(-1);
        return true;
    }
    // An open notice takes this key press for itself, so closing it cannot start a measurement as
    // well.
    if (CloseNotifyWnd()) {
        return true;
    }
    if (IsBusy() || !IsProjectOpen() || !modelView) {
        return true;
    }
    if (modelView->GetSelectedDirection() == ReferenceDirection()) {
        widgets::CMsgDlg box(texts::ZDM.RefDirNtf, widgets::MB_STOP_MEAS, 0, std::wstring());
        box.DoModal();
        return true;
    }
    // The order counts: the old result is cleared first, then the graph comes up with the empty
    // buffer, then the engine begins to fill it.
    PrepareMeasurement();
    // Picks a view in which the graph has the keys but keeps the layout: 1 and 2 give the split
    // view 2, while 0 and 3 give the full graph 3.
    SetView(view == 1 || view == 2 ? 2 : 3);
    StartZdmMeasurement();
    return true;
}

bool ScreenModulZDM::OnEscapeKey()
{
    // The innermost state is left first: a run is stopped, then the zoom key level is left, and
    // only a later press closes the project.
    if (IsBusy()) {
        RequestStop();
        return true;
    }
    if (keyLevel != 0) {
        keyLevel = 0;
        return true;
    }
    if (!IsProjectOpen()) {
        return false;
    }
    // In the old key style this key works as the 180 degree key while the graph is active, so the
    // project is closed from there by other means.
    if (!widgets::GetGuiMetrics().IsNewStyle() && IsGraphActive()) {
        Toggle180();
        return true;
    }
    ReturnToProjectList();
    return true;
}

bool ScreenModulZDM::OnTabKey()
{
    if (IsGraphActive()) {
        return graphWindow->OnArrowModeKey();
    }
    if (!IsModelViewActive()) {
        return false;
    }
    // The modes are 0 points and directions, 1 zoom, 2 move, 3 rotate, 4 blink and hide. At rest
    // the key runs 0, 1, 2, 3, 4 and back to 0. During the animation it runs 1, 2, 3 and back to
    // 1, and from 0 or 4 it goes to 1, because the directions those two modes act on are hidden
    // then.
    if (modelView->IsAnimating()) {
        arrowMode = arrowMode >= 1 && arrowMode < 3 ? arrowMode + 1 : 1;
    } else {
        arrowMode = (arrowMode + 1) % 5;
    }
    return true;
}

bool ScreenModulZDM::OnF2Key()
{
    // The same key saves the result while the graph is active and switches the animation while the
    // model is.
    if (IsGraphActive()) {
        SaveResult();
        return true;
    }
    if (!IsModelViewActive()) {
        return false;
    }
    if (modelView->IsAnimating()) {
        StopAnimationForDialog();
    } else {
        StartShapeAnimation();
    }
    return true;
}

bool ScreenModulZDM::OnF3Key()
{
    if (IsGraphActive()) {
        if (graphWindow->EditGraphProperties() && binder) {
            try {
                // Stored at once, because SaveSignalCharacteristics skips the graph settings while
                // a stored record is on display.
                project.SetGraphSettings(binder->Buffer().GetMeasSettings().extended);
            } catch (...) {
                ReportError();
            }
        }
        return true;
    }
    if (!IsModelViewActive()) {
        return false;
    }
    widgets::CTextEditDlg dialog(texts::ZDM.DirectionNumber, std::wstring(), NUMBER_FIELD_KIND, std::nullopt, 1,
                                 std::wstring());
    if (dialog.DoModal() != 1) {
        return true;
    }
    // Text that is not a number gives 0 and negative input is raised to 0: "12" selects 12, while
    // "-4" and "abc" both ask for 0.
    const long number = std::wcstol(dialog.GetText().c_str(), nullptr, 10);
    SelectAndRemember(number > 0 ? static_cast<std::int32_t>(number) : 0);
    ShowDirectionRecord(-1);
    return true;
}

bool ScreenModulZDM::OnF10Key()
{
    if (IsGraphActive()) {
        return graphWindow->ToggleMaximised();
    }
    if (IsModelViewActive()) {
        modelView->FitToWindow();
        return true;
    }
    return false;
}

bool ScreenModulZDM::OnArrowKey(int code)
{
    if (IsGraphActive()) {
        // The acceleration is raised to at least 1, so that a key press always moves the graph by
        // a step.
        return graphWindow->OnArrowKey(static_cast<gui::UINT>(code), std::max(1, GetArrowAcceleration()));
    }
    if (!IsModelViewActive()) {
        return false;
    }
    // There is no flag for the down key: in the switch below, a code that is neither left, right
    // nor up is taken as down.
    const bool left = code == gui::VK_LEFT, right = code == gui::VK_RIGHT, up = code == gui::VK_UP;
    switch (arrowMode) {
    case 0:
        if (left) {
            SelectPreviousDirectionAction();
        } else if (right) {
            SelectNextDirectionAction();
        } else if (up) {
            modelView->PreviousVertex();
        } else {
            modelView->NextVertex();
        }
        break;
    case 1:
        if (up) {
            // Zoom uses up and down only; left and right fall through without effect but still
            // count as handled.
            modelView->Zoom(ZOOM_IN);
        } else if (!left && !right) {
            modelView->Zoom(ZOOM_OUT);
        }
        break;
    case 2: {
        // Takes the step for a repeat count of 0, unlike the key actions, which ask for the
        // current repeat count through CurrentPanStep.
        const double s = PanStep(0);
        // A key moves along one axis and gives 0 for the other. With a step of 10, right is
        // Pan(10, 0), up is Pan(0, -10) and down is Pan(0, 10).
        modelView->Pan(left ? -s : right ? s : 0.0, up ? -s : (!left && !right) ? s : 0.0);
        break;
    }
    case 3:
        modelView->Rotate(left ? TURN_STEP : right ? -TURN_STEP : 0.0,
                          up ? -TURN_STEP : (!left && !right) ? TURN_STEP : 0.0);
        break;
    // Mode 4: up switches the blinking and down the hiding, as the labels set in
    // SetupProjectSoftKeys say.
    default:
        if (up) {
            BlinkAction();
        } else if (!left && !right) {
            HideAction();
        }
        break;
    }
    return true;
}

// ---- key actions -------------------------------------------------------------------------------

int ScreenModulZDM::CurrentPanStep() const { return PanStep(widgets::KeyRepeatCount()); }

void ScreenModulZDM::SelectNextDirectionAction()
{
    if (modelView) {
        modelView->SelectNextDirection();
        // Reads the record of the newly selected direction into the graph, which discards the
        // buffer's content, including a result not saved yet. The project learns the new direction
        // later, through SelectAndRemember or SaveViewState.
        ShowDirectionRecord(-1);
    }
}

void ScreenModulZDM::SelectPreviousDirectionAction()
{
    if (modelView) {
        modelView->SelectPreviousDirection();
        ShowDirectionRecord(-1);
    }
}

void ScreenModulZDM::PreviousVertexAction()
{
    if (modelView) {
        // Moves to another point without touching the selected direction or the graph. OnEnterKey
        // takes over the point's direction when the user confirms it.
        modelView->PreviousVertex();
    }
}

void ScreenModulZDM::NextVertexAction()
{
    if (modelView) {
        modelView->NextVertex();
    }
}

void ScreenModulZDM::ZoomInAction()
{
    if (modelView) {
        modelView->Zoom(ZOOM_IN);
    }
}

void ScreenModulZDM::ZoomOutAction()
{
    if (modelView) {
        modelView->Zoom(ZOOM_OUT);
    }
}

void ScreenModulZDM::PanUpAction()
{
    if (modelView) {
        // Negative is up and, in PanLeftAction, left. The step is worked out from the repeat count
        // at each call, so a held key can change its pace.
        modelView->Pan(0.0, -CurrentPanStep());
    }
}

void ScreenModulZDM::PanDownAction()
{
    if (modelView) {
        modelView->Pan(0.0, CurrentPanStep());
    }
}

void ScreenModulZDM::PanRightAction()
{
    if (modelView) {
        modelView->Pan(CurrentPanStep(), 0.0);
    }
}

void ScreenModulZDM::PanLeftAction()
{
    if (modelView) {
        modelView->Pan(-CurrentPanStep(), 0.0);
    }
}

void ScreenModulZDM::TiltUpAction()
{
    if (modelView) {
        modelView->Rotate(0.0, -TURN_STEP);
    }
}

void ScreenModulZDM::TiltDownAction()
{
    if (modelView) {
        modelView->Rotate(0.0, TURN_STEP);
    }
}

void ScreenModulZDM::TurnLeftAction()
{
    if (modelView) {
        modelView->Rotate(TURN_STEP, 0.0);
    }
}

void ScreenModulZDM::TurnRightAction()
{
    if (modelView) {
        modelView->Rotate(-TURN_STEP, 0.0);
    }
}

void ScreenModulZDM::BlinkAction()
{
    if (modelView) {
        // Changes the view only; SaveViewState carries the switch into the project when it is
        // unloaded. The key bar is rebuilt because its label names the opposite action.
        modelView->SetBlinkUnmeasured(!modelView->IsBlinkUnmeasured());
        modelView->Invalidate();
        UpdateKeyBar();
        UpdateHeaderItems();
    }
}

void ScreenModulZDM::HideAction()
{
    if (modelView) {
        modelView->SetHideMeasured(!modelView->IsHideMeasured());
        UpdateKeyBar();
        UpdateHeaderItems();
    }
}

void ScreenModulZDM::ZoomLevelAction()
{
    // Level 1 makes SetupProjectKeys put zoom, move and rotate on the function keys. Esc or
    // BackLevelAction leads back to level 0.
    keyLevel = 1;
    UpdateKeyBar();
}

void ScreenModulZDM::BackLevelAction()
{
    keyLevel = 0;
    UpdateKeyBar();
}

// ---- key bars ----------------------------------------------------------------------------------

std::wstring ScreenModulZDM::GetHintText() const
{
    const widgets::MySelectDlg* list = GetProjectList();
    // The import hint is for an empty project list; as soon as one project is listed the text is
    // empty, and GetHintRect and OnPaint then draw nothing.
    if (IsProjectOpen() || list == nullptr || list->RowCount() > 0) {
        return {};
    }
    // The product word of the text is the instrument's; the folder name stays as it is.
    return platform::FormatWide(ReplaceModelWord(texts::ZDM.ImportHint), std::wstring(zdm::APP_FOLDER_NAME));
}

gui::Rect ScreenModulZDM::GetHintRect() const
{
    const widgets::MySelectDlg* list = GetProjectList();
    // A hint text that is not empty proves that GetProjectList gave a list, so the pointer can be
    // used after the first test. The order of the two tests must stay.
    if (GetHintText().empty() || !list->IsVisible()) {
        return {};
    }
    return zdm::HintBesideList(*this, *list);
}

void ScreenModulZDM::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect area = GetHintRect();
    if (area.Width() > 0 && area.Height() > 0) {
        zdm::DrawListHint(dc, area, GetHintText());
    }
}

void ScreenModulZDM::SetupKeys()
{
    ScreenModulProject::SetupKeys();
    // An open project without a menu or list on top has its full key set from SetupProjectKeys,
    // which the shorter set below must not overwrite.
    if (IsProjectOpen() && GetMenuList() == nullptr && GetTopSelectList() == nullptr) {
        return;
    }
    if (const gui::Rect hint = GetHintRect(); hint.Width() > 0 && hint.Height() > 0) {
        InvalidateRect(hint, true);
    }
    // The project list and the menus keep the screen's own keys beside theirs.
    SetScreenKeys(false);
}

void ScreenModulZDM::SetScreenKeys(bool withView)
{
    using widgets::FnKeyBar;
    const bool busy = IsBusy();
    // The view key makes sense only beside an open project, so the lists and menus ask for the
    // other keys without it.
    if (withView) {
        FnKeyBar::SetKey(6, &texts::ZDM.ButtonView, IsProjectOpen(), nullptr, &actView);
    }
    FnKeyBar::SetKeyText(7, GetShortcutText(7), IsShortcutActive(7) && !busy, nullptr, &Handlers().shortcuts[7]);
    FnKeyBar::SetKey(8, &texts::ZDM.ZDMSettings, !busy && IsProjectOpen(), nullptr, &actSettings);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !busy, nullptr, &Handlers().mainMenu);
}

void ScreenModulZDM::SetupSoftKeys()
{
    ScreenModulProject::SetupSoftKeys();
    const bool childOpen = GetMenuList() != nullptr || GetTopSelectList() != nullptr;
    if ((IsProjectOpen() && !childOpen) || IsBusy()) {
        return;
    }
    if (const gui::Rect hint = GetHintRect(); hint.Width() > 0 && hint.Height() > 0) {
        InvalidateRect(hint, true);
    }
    // The project list or a menu: the screen's keys F5 to F9 beside the list's own.
    using widgets::BtnKeyboard;
    BtnKeyboard& bar = BtnKeyboard::Main();
    // An open menu goes before a list, so the list's own label for this key is taken only when no
    // menu covers it.
    const widgets::MySelectDlg* list = GetMenuList() == nullptr ? GetTopSelectList() : nullptr;
    if (list != nullptr && !list->f5Label.empty()) {
        bar.SetKeyLabel(5, nullptr, list->f5Label, true, 0);
    } else if (childOpen) {
        // Some other child is open and has no label for the key: it is blanked, so that no switch
        // of view is offered behind the child.
        bar.SetKeyLabel(5, nullptr, std::wstring(), false, 0);
    } else {
        bar.SetKey(5, nullptr, &texts::ZDM.ButtonView, IsProjectOpen(), 0);
    }
    bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
    bar.SetKey(7, nullptr, &texts::ZDM.ZDMSettings, IsProjectOpen(), 0);
    bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
    bar.SetKey(9, nullptr, IsProjectOpen() ? &texts::Menu.CloseProject : &texts::Menu.MainScreen, true, 0);
}

void ScreenModulZDM::SetupProjectKeys()
{
    using widgets::FnKeyBar;
    FnKeyBar::ClearKeys();
    const bool busy = IsBusy();
    FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Start, !busy, nullptr, &actEnter);
    FnKeyBar::SetKey(FnKeyBar::ESC, busy ? &texts::Buttons.Stop : &texts::Menu.CloseProject, true, nullptr, &actEsc);
    auto screenKeys = [&] { SetScreenKeys(true); };
    if (IsGraphActive()) {
        // The graph's own keys (cursor, zoom, its pages), then this screen's.
        SetGraphKeys(graphWindow.get(), GetKeyPage());
        // Set a second time because SetGraphKeys may have put the graph's own actions on these two
        // keys.
        FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Start, !busy, nullptr, &actEnter);
        FnKeyBar::SetKey(FnKeyBar::ESC, busy ? &texts::Buttons.Stop : &texts::Menu.CloseProject, true, nullptr, &actEsc);
        // The further pages belong to the graph alone, so the screen's keys and the two result
        // keys are put on page 0 only.
        if (GetKeyPage() == 0) {
            screenKeys();
            const bool unsaved = HasUnsavedResult();
            FnKeyBar::SetKey(3, phaseShift180 ? &texts::ZDM.Button180Off : &texts::ZDM.Button180On, unsaved, nullptr,
                             &act180);
            FnKeyBar::SetKey(4, phaseShift180 ? &texts::ZDM.ButtonSave180 : &texts::ZDM.ButtonSave, unsaved, nullptr,
                             &actSave);
        }
        return;
    }
    // Neither part can take keys, so everything is cleared and just the way back to the project
    // list remains.
    if (!IsModelViewActive()) {
        FnKeyBar::ClearKeys();
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Menu.CloseProject, true, nullptr, &actEsc);
        return;
    }
    // After a move to another point the left and right keys are switched off until Enter confirms
    // that point, since the selected direction is still that of the old one.
    const bool sideways = !modelView->IsVertexChanged();
    // Enter takes the direction of another point first (as the classic key says).
    FnKeyBar::SetKey(FnKeyBar::ENTER, sideways ? &texts::Buttons.Start : &texts::Buttons.Ok, !busy, nullptr, &actEnter);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &actNextVertex);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &actPrevVertex);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, sideways, nullptr, &actPrevDir);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, sideways, nullptr, &actNextDir);
    if (keyLevel == 0) {
        screenKeys();
        FnKeyBar::SetKey(0, &texts::ZDM.ButtonFit, true, nullptr, &actFit);
        FnKeyBar::SetKey(1, modelView->IsAnimating() ? &texts::ZDM.ButtonStopAnimation : &texts::ZDM.ButtonStartAnimation,
                         true, nullptr, &actAnimation);
        FnKeyBar::SetKey(2, &texts::ZDM.ButtonEnterDirection, true, nullptr, &actDirection);
        FnKeyBar::SetKey(3, modelView->IsBlinkUnmeasured() ? &texts::ZDM.ButtonBlinkOff : &texts::ZDM.ButtonBlinkOn, true,
                         nullptr, &actBlink);
        FnKeyBar::SetKey(4, modelView->IsHideMeasured() ? &texts::ZDM.ButtonHideOff : &texts::ZDM.ButtonHideOn, true,
                         nullptr, &actHide);
        FnKeyBar::SetKey(5, &texts::ZDM.Zoom, true, nullptr, &actZoomLevel);
    } else if (keyLevel == 1) {
        FnKeyBar::SetFnKeyWithIcon(0, texts::ZDM.Zoom, true, &actZoomIn, true, &actZoomOut);
        FnKeyBar::SetFnKeyWithIcon(1, texts::ZDM.Move, true, &actPanUp, true, &actPanDown);
        FnKeyBar::SetFnKeyWithIcon(2, texts::ZDM.Rotate, true, &actTiltUp, true, &actTiltDown);
        FnKeyBar::SetFnKeyWithIconText(3, texts::ZDM.Move, true, &actPanLeft, true, &actPanRight);
        FnKeyBar::SetFnKeyWithIconText(4, texts::ZDM.Rotate, true, &actTurnLeft, true, &actTurnRight);
        // Replaces the close action set above, so on this level Esc leads back to the first keys
        // and does not close the project.
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Back, true, nullptr, &actBackLevel);
    }
}

void ScreenModulZDM::SetupProjectSoftKeys()
{
    using widgets::BtnKeyboard;
    BtnKeyboard& bar = BtnKeyboard::Main();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // SetKey takes the address of its text, so the blank label is static and stays valid after
    // this method returns.
    static const std::wstring empty;
    const bool busy = IsBusy();
    bar.SetKey(5, nullptr, &texts::ZDM.ButtonView, true, 0);
    bar.SetKey(6, nullptr, &texts::Menu.Sensors, !busy, 0);
    bar.SetKey(7, nullptr, &texts::ZDM.ZDMSettings, !busy, 0);
    bar.SetKey(8, nullptr, &texts::Menu.Global, !busy, 0);
    bar.SetKey(9, nullptr, &texts::Menu.CloseProject, !busy, 0);
    // During a run only the stop key and the graph's own keys stay in use; the keys that would
    // change settings or close the project are disabled above.
    if (busy) {
        bar.SetKey(12, &images.start, &texts::Buttons.Start, false, 0);
        bar.SetKey(2, &images.stop, &texts::Buttons.Stop, true, 0);
        if (graphWindow) {
            // The graph window's own keys: its tool, arrow switch, maximise, properties, arrows.
            graphWindow->UpdateKeys();
        } else {
            widgets::ShowSharedDisplaysText(false);
            for (int key : {0, 1, 3, 4, 10, 11, 13, 14}) {
                bar.SetKey(key, nullptr, &empty, false, 0);
            }
        }
        return;
    }
    if (IsGraphActive()) {
        // Called first, since the keys set after it take their places over whatever the graph
        // window put there.
        graphWindow->UpdateKeys();
        const bool unsaved = HasUnsavedResult();
        bar.SetKey(12, &images.start, &texts::Buttons.Start, true, 0);
        bar.SetKey(2, nullptr, phaseShift180 ? &texts::ZDM.Button180Off : &texts::ZDM.Button180On, unsaved, 0);
        bar.SetKey(3, nullptr, phaseShift180 ? &texts::ZDM.ButtonSave180 : &texts::ZDM.ButtonSave, unsaved, 0);
        return;
    }
    if (!IsModelViewActive()) {
        widgets::ShowSharedDisplaysText(false);
        for (int key : {0, 1, 2, 3, 4, 10, 11}) {
            bar.SetKey(key, nullptr, &empty, false, 0);
        }
        return;
    }
    const bool changed = modelView->IsVertexChanged();
    bar.SetKey(12, &images.start, changed ? &texts::Buttons.Ok : &texts::Buttons.Start, true, 0);
    bar.SetKey(2, &images.stop, &texts::Menu.CloseProject, true, 0);
    bar.SetKey(0, nullptr, &texts::ZDM.ButtonFit, true, 0);
    bar.SetKey(1, nullptr, &texts::Buttons.ArrowSwitch, true, 0);
    bar.SetKey(3, nullptr, modelView->IsAnimating() ? &texts::ZDM.ButtonStopAnimation : &texts::ZDM.ButtonStartAnimation,
               true, 0);
    bar.SetKey(4, nullptr, &texts::ZDM.ButtonEnterDirection, true, 0);
    widgets::ShowSharedDisplaysText(true);
    // The labels and enabled keys must match what OnArrowKey does in the same mode, so a new mode
    // needs a case in both, and in OnTabKey.
    switch (arrowMode) {
    case 0:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Point);
        widgets::ShowStaticDisplay1Text(changed ? std::wstring() : texts::ZDM.Direction);
        bar.SetKey(BtnKeyboard::LEFT_KEY, &images.left, &empty, !changed, 0);
        bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, &empty, !changed, 0);
        bar.SetKey(BtnKeyboard::UP_KEY, &images.left, &empty, true, 0);
        bar.SetKey(BtnKeyboard::DOWN_KEY, &images.right, &empty, true, 0);
        break;
    case 1:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Zoom);
        widgets::ShowStaticDisplay1Text(std::wstring());
        bar.SetKey(BtnKeyboard::LEFT_KEY, &images.left, &empty, false, 0);
        bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, &empty, false, 0);
        bar.SetKey(BtnKeyboard::UP_KEY, &images.up, &empty, true, 0);
        bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, &empty, true, 0);
        break;
    case 2:
    case 3: {
        const std::wstring& text = arrowMode == 2 ? texts::ZDM.Move : texts::ZDM.Rotate;
        widgets::ShowStaticDisplay4Text(text);
        widgets::ShowStaticDisplay1Text(text);
        bar.SetKey(BtnKeyboard::LEFT_KEY, &images.left, &empty, true, 0);
        bar.SetKey(BtnKeyboard::RIGHT_KEY, &images.right, &empty, true, 0);
        bar.SetKey(BtnKeyboard::UP_KEY, &images.up, &empty, true, 0);
        bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, &empty, true, 0);
        break;
    }
    // Mode 4 uses two arrows only. Each label names what the next press will do, so it changes
    // with the switch.
    default:
        widgets::ShowStaticDisplay4Text(std::wstring());
        widgets::ShowStaticDisplay1Text(std::wstring());
        bar.SetKey(BtnKeyboard::LEFT_KEY, nullptr, &empty, false, 0);
        bar.SetKey(BtnKeyboard::RIGHT_KEY, nullptr, &empty, false, 0);
        bar.SetKey(BtnKeyboard::UP_KEY, nullptr,
                   modelView->IsBlinkUnmeasured() ? &texts::ZDM.ButtonBlinkOff : &texts::ZDM.ButtonBlinkOn, true, 0);
        bar.SetKey(BtnKeyboard::DOWN_KEY, nullptr,
                   modelView->IsHideMeasured() ? &texts::ZDM.ButtonHideOff : &texts::ZDM.ButtonHideOn, true, 0);
        break;
    }
}

utils::HookRegistration RegisterZdmApp()
{
    return RegisterAppScreen(ScreenModulZDM::APP_ZDM, [] { return std::make_unique<ScreenModulZDM>(); });
}
