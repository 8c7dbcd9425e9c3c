#pragma once

#include "dialogs/CGraphDialog.hpp"
#include "zdm/AnimationWnd.hpp"
#include "zdm/WavAnimation.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The settings dialog of the waveform-animation app: the machine model (one of the ".model" files
// of the models folder), the measuring channel of each of its directions, the time-waveform
// measurement's rows of the measurement dialog, and the animation's vibration scale and playback
// speed. While the model choice list moves, the highlighted model is previewed in a small
// animation view at the bottom-right corner of the main window. The opener reads the results
// after a true DoModal. User-interface thread only.
namespace zdm {

class WavAnimationDialog : public CGraphDialog {
public:
    static constexpr int ROW_VIBRATION_SCALE = 199;
    static constexpr int ROW_PLAYBACK_SPEED = 200;
    static constexpr int ROW_MODEL = 201;
    static constexpr int ROW_FIRST_DIRECTION = 202;
    static constexpr int PREVIEW_SIZE = 200;
    static constexpr std::uint8_t NO_CHANNEL = 255;
    // The base dialog's channel row, whose choices a direction row offers.
    static constexpr int BASE_CHANNEL_ROW = 7;

    using Channels = std::map<std::int32_t, std::uint8_t>;

    WavAnimationDialog();
    ~WavAnimationDialog() override;

    // The names (without extension) of the model files of the models folder, in listing order.
    static std::vector<std::wstring> ListModelNames();

    void Init(const k6120::MeasSettings& measSettings, const std::wstring& modelName, const Model& model,
              const Animation::Parameters& parameters, bool viewOnly);

    // ---- results ----
    const Model& GetResultModel() const { return preview.GetModel(); }
    std::wstring GetSelectedModelName() const;
    const Channels& GetChannels() const { return channels; }
    const Animation::Parameters& GetParameters() const { return parameters; }

    // ---- state, for the opener and the tests ----
    const std::vector<std::wstring>& GetModelNames() const { return modelNames; }
    std::int32_t GetSelectedIndex() const { return selectedIndex; }
    std::int32_t GetPreviewedIndex() const { return previewedIndex; }
    bool IsNotInList() const { return notInList; }
    AnimationWnd* GetPreviewWindow() const { return previewWindow.get(); }
    // The model of the index (the current model outside the list); read once and cached, an
    // unreadable file as an empty model.
    const Model& GetModel(std::int32_t index);
    void PreviewModel(std::int32_t index);
    void AssignChannels();
    // The direction row's direction, or false for another row.
    bool DirectionOfRow(int rowId, std::int32_t& direction) const;

    // ---- the dialog's operations ----
    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    bool IsTextRow(int rowId) override;
    int GetKeypadKind() override;
    void OnChoicesShown() override;
    void OnChoicesClosed() override;
    void OnChoiceSelChanged() override;

private:
    std::wstring NameOf(std::int32_t index) const;
    bool InList(std::int32_t index) const { return index >= 0 && index < static_cast<std::int32_t>(modelNames.size()); }

    std::wstring currentName;
    Model editedModel;
    std::vector<std::wstring> modelNames;
    std::int32_t selectedIndex = -1;
    bool notInList = false;
    std::int32_t previewedIndex = -1;
    Channels channels;
    std::map<std::wstring, Model> cache;
    Animation::Parameters parameters{Animation::DEFAULT_VIBRATION_SCALE, Animation::DEFAULT_PLAYBACK_SPEED};
    WavAnimation preview;
    std::unique_ptr<AnimationWnd> previewWindow;
};

// What the app needs for a model and where it comes from: the models folder, and that there is
// no model yet when the folder holds none.
std::wstring ModelFilesHint();

}  // namespace zdm
