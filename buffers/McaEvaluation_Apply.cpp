#include "buffers/DataBuffer.hpp"
#include "buffers/McaEvaluation.hpp"

namespace k6120 {

namespace {

MarkerLine ToLine(const McaMarker& marker)
{
    return MarkerLine(marker.position, marker.searchValue, marker.kind, marker.label, marker.valueFlag);
}

void Fill(MarkerLineList& list, const std::vector<McaMarkerItem>& items)
{
    list.Clear();
    for (const McaMarkerItem& item : items) {
        if (item.second) {
            list.AddPair(ToLine(item.first), ToLine(*item.second));
        } else {
            list.Add(ToLine(item.first));
        }
    }
}

}  // namespace

McaMotorSettings McaMotorSettingsOf(const DataCellTypeParam& settings)
{
    McaMotorSettings motor;
    if (const std::uint16_t* polePairs = settings.GetPolePairsConst()) {
        motor.polePairs = *polePairs;
    }
    if (const std::uint16_t* rotorBars = settings.GetMotorCount2Const()) {
        motor.rotorBars = *rotorBars;
    }
    if (const std::uint8_t* channel = settings.GetChannelConst()) {
        motor.channels[0] = *channel;
    }
    if (const std::uint8_t* channel = settings.GetChannel2Const()) {
        motor.channels[1] = *channel;
    }
    if (const std::uint8_t* channel = settings.GetChannel3Const()) {
        motor.channels[2] = *channel;
    }
    return motor;
}

void ApplyMcaMarkers(const McaPlan& plan, DataBuffer& mainSpectrum, DataBuffer& channelSpectrum,
                     std::int32_t mainLineCount)
{
    {
        std::lock_guard guard(channelSpectrum.Mutex());
        Fill(channelSpectrum.MarkerLines(1), plan.rotorBarLines);
        Fill(channelSpectrum.MarkerLines(2), plan.harmonicLines);
    }

    std::lock_guard guard(mainSpectrum.Mutex());
    // Every page of marks goes; a page made again starts shown, as a new page does.
    for (const auto& [page, marks] : mainSpectrum.AllFrequencyMarks()) {
        FrequencyMarkList& list = mainSpectrum.FrequencyMarks(page);
        list.Marks().clear();
        list.SetShown(true);
    }
    FrequencyMarkList& noise = mainSpectrum.FrequencyMarks(0);
    for (const McaFrequencyMark& mark : plan.mainMarks) {
        noise.Marks().push_back(FrequencyMark{mark.position, mark.colourIndex});
    }

    Fill(mainSpectrum.MarkerLines(0), plan.mainLines0);
    if (plan.zoomMainWindow) {
        LineWindow& window = mainSpectrum.GetViewState();
        window.Reset(mainLineCount, mainSpectrum.GetLineStep(), mainSpectrum.GetXOrigin());
        const auto lines =
            McaWindowLines(plan.results.mainViewFrom, plan.results.mainViewTo, window.origin, window.step);
        if (lines) {
            window.first = (*lines)[0];
            window.last = (*lines)[1];
            window.Clamp();
        }
    }
}

}  // namespace k6120
