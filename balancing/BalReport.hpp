#pragma once

#include "graphs/BalancingPolarDiagram.hpp"
#include "platform/gui/Bitmap.hpp"
#include "projects/ProjectBalancer.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The balancing report: an RTF template copied byte by byte, each placeholder "$&KEY n m&&"
// replaced by the project's text (RTF Unicode escapes, one per UTF-16 unit) or by a picture of its
// balancing vectors. The template decides the layout; "bal1_templ.rtf" serves one plane and
// "bal2_templ.rtf" two, taken from the data folder's "KM7template", else the program's.
// User-interface thread.
class BalReport {
public:
    BalReport() = default;
    virtual ~BalReport() = default;

    // Writes "<project name>.rtf" into the folder; true when the whole template was written. The
    // report goes to a file aside and takes the final name only when every write and the close
    // succeeded, so a failed report leaves no half-written file under the report's name. A
    // template that cannot be opened or read, and a value whose unit cannot be converted, are
    // shown to the user in a message box before false is returned.
    bool Write(const std::wstring& reportFolder, const k6120::ProjectBalancer& project);

    // The template's bytes with their placeholders replaced by `fill` (found, text); a text of a
    // found key is written as escapes, a key not found is copied unchanged. `picture` writes the
    // picture of a VECTOR key (its diagram index) into the output. Any bytes are accepted.
    // `progress` hears the percent done, rising by 2 after every fiftieth of the template.
    using KeyFiller = std::function<bool(const std::string& key, std::wstring& text)>;
    using Progress = std::function<void(int percent)>;
    std::string Process(const std::string& templ, const KeyFiller& fill, const Progress& progress = {});

    // The text of a placeholder's key for the project of the current report (row order: the first
    // row whose name starts the key decides); false: the placeholder is copied unchanged.
    bool FillKey(const std::string& key, std::wstring& text);
    // Starts a report of the project without writing anything (for FillKey).
    void Begin(const k6120::ProjectBalancer& project);

    // "\u%d?" per UTF-16 unit, the unit as a signed 16-bit number.
    static std::string Escape(const std::wstring& text);
    // The picture (384 x 384) of a plane's balancing vectors; null for a plane not in the project.
    gui::Bitmap VectorPicture(int plane) const;
    // The same as a PNG file's bytes; empty for a plane not in the project.
    std::string VectorPicturePng(int plane) const;

    static constexpr std::size_t BUFFER_SIZE = 256;
    static constexpr int PICTURE_SIZE = 384;

private:
    // What a plane's picture shows: the PNG of the same data is not drawn again.
    struct PictureData {
        int plane = 0;
        std::vector<k6120::BalancingPlaneData> planes;
        k6120::BalancingSettings settings;
        bool operator==(const PictureData& other) const;
    };
    std::optional<PictureData> PictureDataOf(int plane) const;
    static constexpr std::size_t MAX_CACHED_PICTURES = 4;

    void ProcessChar(char c, const KeyFiller& fill);
    void Flush();
    std::wstring RunText(int run, int plane) const;
    std::wstring CorrectionText(int run, int plane) const;
    std::wstring TrialWeightText(int plane) const;
    std::wstring InfluenceFactorText(int trial, int point) const;
    std::wstring DynamicFactorText(int trial, int point, bool numbered) const;
    std::wstring QualityText(int run, int plane) const;
    std::wstring AngleUnit() const;
    void WriteVectorPicture(int plane);

    bool m_qualitySeen = false;
    int m_lastRun = -1;
    const k6120::ProjectBalancer* m_project = nullptr;
    std::string m_out;
    std::array<char, BUFFER_SIZE> m_buffer{};
    int m_pos = 0;
    bool m_inPlaceholder = false;
    int m_pendingPicture = -1;
    // The RTF groups of the pictures drawn, newest last; a picture of the same data is taken from here.
    std::vector<std::pair<PictureData, std::string>> m_pictures;
};
