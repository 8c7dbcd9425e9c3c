/*
 * Lets the user choose a machine model, a channel for each of its directions, the waveform
 * measurement's settings and two animation parameters. Init comes first: it lists the model files,
 * caches the model being edited and fills the preview. The direction rows and the result model are
 * read from the preview, so it has to return to the selected model when the list closes.
 * Highlighting a model changes just the preview, while applying it changes the selection and
 * assigns the channels anew.
 */
#include "zdm/WavAnimationDialog.hpp"

#include "balancing/CheckDoubleLimit.hpp"
#include "instrument/Instrument.hpp"
#include "params/LimitValue.hpp"
#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NumberText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyDialog.hpp"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <stdexcept>

namespace zdm {

namespace {

constexpr wchar_t MODEL_EXTENSION[] = L".model";

// The extension is compared with its dot and without regard to case, so ".MODEL" passes. The size
// test comes first because std::equal would read past the end of the wanted text if the extension
// were longer.
bool IsModelExtension(std::wstring_view extension)
{
    const std::wstring_view wanted = MODEL_EXTENSION;
    return extension.size() == wanted.size() &&
           std::equal(extension.begin(), extension.end(), wanted.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

std::wstring ChannelText(std::uint8_t channel)
{
    if (channel == WavAnimationDialog::NO_CHANNEL) {
        return texts::WavAnimation.NoChannel;
    }
    return k6120::FormatKindChannelNumber(&channel, k6120::DATA_TYPE_TIME, 1);
}

}  // namespace

WavAnimationDialog::WavAnimationDialog()
{
    // The preview lies on the main window, over the dialog, at the corner of the screen area
    // (inside the key bars, which stay visible and usable).
    if (gui::Window* main = widgets::GetModalParent()) {
        const gui::Rect content = widgets::GetGuiMetrics().contentArea;
        // An empty content area falls back to the whole client area. With an area ending at 800,
        // 600 the preview reaches from 600, 400 to that corner.
        const gui::Rect area = content.Width() > 0 && content.Height() > 0 ? content : main->ClientRect();
        const gui::Rect corner{area.right - PREVIEW_SIZE, area.bottom - PREVIEW_SIZE, area.right, area.bottom};
        previewWindow = std::make_unique<AnimationWnd>(main, corner, preview);
        previewWindow->Show(false);
    }
}

// The window was built on the preview member and goes here, before members and base class are torn
// down.
WavAnimationDialog::~WavAnimationDialog()
{
    previewWindow.reset();
}

// The given model is cached under its name before anything calls GetModel, so the model being
// edited is used in place of a file of the same name. A name missing from the folder leaves the
// selection at -1, which NameOf turns back into the current name.
void WavAnimationDialog::Init(const k6120::MeasSettings& measSettings, const std::wstring& modelName,
                              const Model& model, const Animation::Parameters& pair, bool viewOnly)
{
    currentName = modelName;
    editedModel = model;
    cache[modelName] = model;
    parameters = pair;
    selectedIndex = -1;
    modelNames.clear();

    modelNames = ListModelNames();
    for (std::size_t i = 0; i < modelNames.size(); ++i) {
        if (modelNames[i] == currentName) {
            selectedIndex = static_cast<std::int32_t>(i);
        }
    }
    notInList = !InList(selectedIndex);

    PreviewModel(selectedIndex);
    AssignChannels();
    CGraphDialog::Setup(measSettings, &k6120::GetMeasLimits(), !viewOnly, false, false, !viewOnly);
    // Each direction has its own channel row.
    hideChannelRows = true;
    SetViewMode(viewOnly);
}

// The last dot splits the name, so "pump.v2.model" gives "pump.v2". Folders are skipped.
std::vector<std::wstring> WavAnimationDialog::ListModelNames()
{
    std::vector<std::wstring> names;
    std::vector<k6120::FindData> entries;
    k6120::ListDir(entries, GetModelsPath(), L"*");
    for (const k6120::FindData& entry : entries) {
        const std::size_t dot = entry.name.rfind(L'.');
        // The test for a missing dot has to come before substr, which throws for a position past
        // the end.
        if (entry.isDir || dot == std::wstring::npos || !IsModelExtension(std::wstring_view(entry.name).substr(dot))) {
            continue;
        }
        names.push_back(entry.name.substr(0, dot));
    }
    return names;
}

std::wstring ModelFilesHint()
{
    // The product word of the text is the instrument's; the folder's path stays as it is.
    std::wstring hint = platform::FormatWide(ReplaceModelWord(texts::WavAnimation.ModelFiles), GetModelsPath());
    if (WavAnimationDialog::ListModelNames().empty()) {
        hint += L"\n" + texts::WavAnimation.NoModels;
    }
    return hint;
}

// An index outside the list, such as -1, stands for the model the dialog was opened with.
std::wstring WavAnimationDialog::NameOf(std::int32_t index) const
{
    return InList(index) ? modelNames[static_cast<std::size_t>(index)] : currentName;
}

std::wstring WavAnimationDialog::GetSelectedModelName() const { return NameOf(selectedIndex); }

// The cache is keyed by name, so index -1 and a listed model of the same name share one entry. The
// returned reference stays valid while more models are loaded, since std::map does not move its
// entries.
const Model& WavAnimationDialog::GetModel(std::int32_t index)
{
    const std::wstring name = NameOf(index);
    const auto found = cache.find(name);
    if (found != cache.end()) {
        return found->second;
    }
    Model loaded;
    try {
        loaded = LoadModelChecked(k6120::JoinPath(GetModelsPath(), name + MODEL_EXTENSION));
    } catch (const utils::UtilsError& error) {
        // An unreadable model stays empty and is not read again while the dialog lives.
        appLog.WriteFormatted(0, L"WavAnimationDialog: model \"%s\" not loaded: %s", name, error.GetText(L" "));
        loaded = Model();
    } catch (const std::exception& error) {
        appLog.WriteFormatted(0, L"WavAnimationDialog: model \"%s\" not loaded: %s", name,
                              platform::Utf8ToWide(error.what()));
        loaded = Model();
    }
    return cache.emplace(name, std::move(loaded)).first->second;
}

// The preview is set with a vibration scale of 0 and the default speed, not with the edited
// parameters, which stay in their own field. A model without directions hides the view.
void WavAnimationDialog::PreviewModel(std::int32_t index)
{
    previewedIndex = index;
    const Model& model = GetModel(index);
    preview.Set(GetSelectedModelName(), model, {0.0, Animation::DEFAULT_PLAYBACK_SPEED});
    if (!previewWindow) {
        return;
    }
    if (!model.dirs.empty()) {
        previewWindow->ShowDirectionLabels(true);
        previewWindow->Show(true);
        previewWindow->BringToTop();
        previewWindow->Invalidate(true);
    } else {
        previewWindow->Show(false);
    }
}

// Direction number i gets channel i as far as the instrument has AC channels: with 4 channels and
// 6 directions, the first four get 0 to 3 and the last two none. The test against NO_CHANNEL keeps
// the narrowed index from reaching the value that means no channel.
void WavAnimationDialog::AssignChannels()
{
    const Model& model = GetModel(selectedIndex);
    const int acChannels = GetInstrument().GetAcTotal();
    for (std::size_t i = 0; i < model.dirs.size(); ++i) {
        channels[model.dirs[i].id] =
            static_cast<int>(i) < acChannels && i < NO_CHANNEL ? static_cast<std::uint8_t>(i) : NO_CHANNEL;
    }
}

// BuildRows numbers the direction rows upward from ROW_FIRST_DIRECTION, so row 204 is the third
// direction of the previewed model. The output is left alone when false is returned.
bool WavAnimationDialog::DirectionOfRow(int rowId, std::int32_t& direction) const
{
    const Model& model = preview.GetModel();
    const int i = rowId - ROW_FIRST_DIRECTION;
    if (i < 0 || i >= static_cast<int>(model.dirs.size())) {
        return false;
    }
    direction = model.dirs[static_cast<std::size_t>(i)].id;
    return true;
}

void WavAnimationDialog::BuildRows()
{
    // Without any model to choose the row says so.
    const std::wstring modelText =
        modelNames.empty() && GetSelectedModelName().empty() ? texts::WavAnimation.NoModels : GetSelectedModelName();
    AddValueRow(texts::WavAnimation.Model, modelText, ROW_MODEL, selectedIndex);
    const Model& model = preview.GetModel();
    for (std::size_t i = 0; i < model.dirs.size(); ++i) {
        // try_emplace keeps a channel already chosen; a direction not seen before starts with
        // none.
        std::uint8_t& channel = channels.try_emplace(model.dirs[i].id, NO_CHANNEL).first->second;
        AddValueRow(platform::FormatWide(texts::WavAnimation.ChannelForDirection, model.dirs[i].id),
                    ChannelText(channel), ROW_FIRST_DIRECTION + static_cast<int>(i), channel);
    }
    CGraphDialog::BuildRows();
    AddValueRow(texts::ZDM.VibrationScale + L"[%]", k6120::FormatNumber(parameters.first, 3), ROW_VIBRATION_SCALE,
                parameters.first);
    AddValueRow(texts::ZDM.PlaybackSpeed + L"[%]", k6120::FormatNumber(parameters.second, 3), ROW_PLAYBACK_SPEED,
                parameters.second);
    if (previewWindow && previewWindow->IsVisible()) {
        // The dialog was placed over the main window after the preview.
        previewWindow->BringToTop();
    }
}

void WavAnimationDialog::FillChoices(int rowId)
{
    std::int32_t direction = 0;
    if (rowId == ROW_MODEL) {
        // The model being edited has no file in the list, so it gets an item of its own; its key
        // -1 leads NameOf back to currentName.
        if (notInList && !editedModel.IsEmpty()) {
            AddChoiceItem(currentName, 0, std::int32_t{-1});
        }
        for (std::size_t i = 0; i < modelNames.size(); ++i) {
            AddChoiceItem(modelNames[i], 0, static_cast<std::int32_t>(i));
        }
    } else if (DirectionOfRow(rowId, direction)) {
        CGraphDialog::FillChoices(BASE_CHANNEL_ROW);
    } else {
        CGraphDialog::FillChoices(rowId);
    }
}

void WavAnimationDialog::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId != ROW_VIBRATION_SCALE && rowId != ROW_PLAYBACK_SPEED) {
        CGraphDialog::ApplyText(text, rowId);
        return;
    }
    double value = 0.0;
    try {
        value = ParseNumberText(text);
    } catch (const std::invalid_argument&) {
        // Not a number: the value stays.
        return;
    }
    const std::wstring label =
        rowId == ROW_VIBRATION_SCALE ? texts::ZDM.VibrationScale + L"[%]" : texts::ZDM.PlaybackSpeed + L"[%]";
    // The speed may be negative, the scale may not: -50 lies within the limits of a speed but not
    // of a scale.
    const double low = rowId == ROW_VIBRATION_SCALE ? 0.0 : -1000.0;
    if (!CheckDoubleLimit(value, k6120::WeakMin<double>(low), label) ||
        !CheckDoubleLimit(value, k6120::WeakMax<double>(1000.0), label)) {
        return;
    }
    (rowId == ROW_VIBRATION_SCALE ? parameters.first : parameters.second) = value;
}

void WavAnimationDialog::ApplyChoiceItem()
{
    const int rowId = GetRowId(GetEditedRowIndex());
    std::int32_t direction = 0;
    if (rowId == ROW_MODEL) {
        const std::int32_t before = selectedIndex;
        TakeChoiceKey();
        // Choosing the same model again keeps the channels the user has set; a changed selection
        // assigns them anew.
        if (selectedIndex != before) {
            AssignChannels();
        }
        return;
    }
    if (DirectionOfRow(rowId, direction)) {
        TakeChoiceKey();
        return;
    }
    CGraphDialog::ApplyChoiceItem();
}

bool WavAnimationDialog::IsTextRow(int rowId)
{
    return rowId == ROW_VIBRATION_SCALE || rowId == ROW_PLAYBACK_SPEED || CGraphDialog::IsTextRow(rowId);
}

int WavAnimationDialog::GetKeypadKind()
{
    const int index = GetEditedRowIndex();
    // The index is tested before GetRowId uses it; -1 matches neither parameter row and falls
    // through to the base dialog.
    const int row = index >= 0 && index < GetCellCount() ? GetRowId(index) : -1;
    if (row == ROW_VIBRATION_SCALE || row == ROW_PLAYBACK_SPEED) {
        return 1;
    }
    return CGraphDialog::GetKeypadKind();
}

void WavAnimationDialog::OnChoicesShown()
{
    // The model highlighted as the list opens is previewed at once (the list is only now shown);
    // the list came over everything, the preview goes above it again.
    OnChoiceSelChanged();
    if (previewWindow && previewWindow->IsVisible()) {
        previewWindow->BringToTop();
        previewWindow->Invalidate(true);
    }
}

// Moving through the list may leave another model in the preview: with 2 selected and 5 last
// highlighted, 2 is previewed again here, since the direction rows and the result come from the
// preview.
void WavAnimationDialog::OnChoicesClosed()
{
    const int index = GetEditedRowIndex();
    if (index >= 0 && index < GetCellCount() && GetRowId(index) == ROW_MODEL && selectedIndex != previewedIndex) {
        PreviewModel(selectedIndex);
    }
}

void WavAnimationDialog::OnChoiceSelChanged()
{
    const int index = GetEditedRowIndex();
    ModalParamSubmenu* list = GetChoiceList();
    if (list == nullptr || index < 0 || index >= GetCellCount() || GetRowId(index) != ROW_MODEL) {
        return;
    }
    const auto* key = list->GetSelectedRowKey();
    // The key is raw bytes, so its size is checked before it is copied out as an index.
    if (key == nullptr || key->size() != sizeof(std::int32_t)) {
        return;
    }
    std::int32_t highlighted = 0;
    std::memcpy(&highlighted, key->data(), sizeof highlighted);
    if (highlighted != previewedIndex) {
        PreviewModel(highlighted);
    }
}

}  // namespace zdm
