#include "params/ParamValueTables.hpp"

#include "params/Param.hpp"
#include "params/ParamTextDictionary.hpp"

#include <initializer_list>

namespace k6120::paramTables {

namespace {

using namespace paramTexts;

template <class T>
std::vector<T> Values(std::initializer_list<long long> values)
{
    std::vector<T> list;
    list.reserve(values.size());
    for (const long long v : values) {
        list.push_back(static_cast<T>(v));
    }
    return list;
}

std::vector<ParamDataType> Kinds(std::initializer_list<long long> kinds) { return Values<ParamDataType>(kinds); }

// Powers of two times `first`, `count` of them.
std::vector<int> Doubling(int first, int count)
{
    std::vector<int> list;
    for (int k = 0; k < count; ++k) {
        list.push_back(first << k);
    }
    return list;
}

// A name list of `size` entries, "undef" where `entries` gives no name.
ParamNameList NameList(std::size_t size, std::initializer_list<std::pair<int, const ParamText*>> entries)
{
    ParamNameList list(size, &MeasDlg_undef);
    for (const auto& [value, text] : entries) {
        list.at(static_cast<std::size_t>(value)) = text;
    }
    return list;
}

}  // namespace

// ----- value names -----

const ParamNameList& TolvekDetectTypeNames()
{
    static const ParamNameList list{&MeasDlg_DetectRMS, &MeasDlg_DetectPEAK};
    return list;
}

const ParamNameList& DetectTypeNames()
{
    static const ParamNameList list{&MeasDlg_DetectRMS,     &MeasDlg_DetectTrue0P,   &MeasDlg_DetectTruePP,
                                    &MeasDlg_DetectCrest,   &MeasDlg_DetectKurtosis, &MeasDlg_DetectAvg,
                                    &MeasDlg_DetectScaled0P, &MeasDlg_DetectScaledPP};
    return list;
}

const ParamNameList& OctResolutionNames()
{
    static const ParamNameList list{&OctResolutionWhole, &OctResolutionThird, &OctResolutionTwelfth,
                                    &OctResolution24th};
    return list;
}

const ParamNameList& OctWeightingNames()
{
    static const ParamNameList list{&MeasDlg_OctFrequencyWeightingNone, &OctWeightingA, &OctWeightingB,
                                    &OctWeightingC, &OctWeightingD};
    return list;
}

const ParamNameList& SamplingNames()
{
    static const ParamNameList list{&MeasDlg_SamplingStandard, &MeasDlg_SamplingFast};
    return list;
}

const ParamNameList& AutocorrNames()
{
    static const ParamNameList list{&Common_no, &AutocorrNormal, &AutocorrBiased, &AutocorrUnbiased};
    return list;
}

const ParamNameList& FrespResultNames()
{
    static const ParamNameList list{&MeasDlg_FrespResultTypeH1, &MeasDlg_FrespResultTypeH2,
                                    &MeasDlg_FrespResultTypeH3, &MeasDlg_FrespResultTypePAS};
    return list;
}

const ParamNameList& RecorderTriggerNames()
{
    static const ParamNameList list{&RecordDlg_RecTriggerFreerun, &RecordDlg_RecTriggerExternal,
                                    &RecordDlg_RecTriggerAmplitude};
    return list;
}

const ParamNameList& SpecAveragingNames()
{
    static const ParamNameList list{&MeasDlg_AvgTypeLinear, &MeasDlg_AvgTypePeakHold, &MeasDlg_AvgTypeExponential};
    return list;
}

const ParamNameList& SpecAveragingExNames()
{
    static const ParamNameList list{&MeasDlg_AvgTypeLinear, &MeasDlg_AvgTypePeakHold, &MeasDlg_AvgTypeExponential,
                                    &MeasDlg_AvgTypeTimeSynchro};
    return list;
}

const ParamNameList& WindowNames()
{
    static const ParamNameList list{&MeasDlg_WinHanning, &MeasDlg_WinRectangular, &MeasDlg_WinTransient,
                                    &MeasDlg_WinExponential, &MeasDlg_WinFlatTop};
    return list;
}

const ParamNameList& StatAveragingNames()
{
    static const ParamNameList list{&MeasDlg_AvgTypeLinear, &MeasDlg_AvgTypeMaximum, &MeasDlg_AvgTypeMinimum,
                                    &MeasDlg_AvgTypeMedian};
    return list;
}

const ParamNameList& AxeMetricsNames()
{
    static const ParamNameList list{&GraphPropertiesDlg_AxisLinear, &GraphPropertiesDlg_AxisLogaritmic,
                                    &GraphPropertiesDlg_AxisDb};
    return list;
}

const ParamNameList& ComponentNames()
{
    static const ParamNameList list{&MeasDlg_acdc, &MeasDlg_ac, &MeasDlg_dc};
    return list;
}

const ParamNameList& GraphLinesNames()
{
    static const ParamNameList list{&GraphPropertiesDlg_GraphLinesContinuous, &GraphPropertiesDlg_GraphLinesDiscrete,
                                    &GraphPropertiesDlg_GraphLinesBoth};
    return list;
}

const ParamNameList& PointDirectionNames()
{
    static const ParamNameList list{&MeasDlg_PointDirectionRadial, &MeasDlg_PointDirectionAxial};
    return list;
}

const ParamNameList& SeverityTypeNames()
{
    static const ParamNameList list{&SeverityAbsolute, &SeverityBySpeed};
    return list;
}

const ParamNameList& ValueTypeNames()
{
    static const ParamNameList list{&MeasDlg_undef, &MeasDlg_Detect0P, &MeasDlg_DetectPP, &MeasDlg_DetectRMS};
    return list;
}

const ParamNameList& DataTypeLongNames()
{
    static const ParamNameList list = NameList(
        55, {{1, &MeasDlg_DataTypeWideband},      {2, &MeasDlg_DataTypeTime},
             {3, &MeasDlg_DataTypeOrbit},         {4, &MeasDlg_DataTypeSpec},
             {6, &MeasDlg_DataTypeSpeed},         {7, &MeasDlg_DataTypeTolvekTime},
             {9, &MeasDlg_DataTypeOrders},        {10, &MeasDlg_DataTypeAps},
             {11, &MeasDlg_DataTypeFresp},        {12, &MeasDlg_DataTypeDemodWideband},
             {13, &MeasDlg_DataTypeDemodSpec},    {14, &MeasDlg_DataTypeDemodTime},
             {15, &MeasDlg_DataTypeDc},           {16, &MeasDlg_DataTypeCenterLine},
             {17, &MeasDlg_DataTypeSmax},         {18, &MeasDlg_DataTypeBinaryInput},
             {19, &MeasDlg_DataTypeOctaveSpectrum}, {20, &MeasDlg_DataTypeSoundLevel},
             {21, &MeasDlg_DataTypeEqSoundLevel}, {22, &MeasDlg_DataTypeCepstrum},
             {23, &MeasDlg_DataTypeVerdix},       {24, &MeasDlg_DataTypePhaseShift},
             {25, &MeasDlg_DataTypeRecord},       {26, &KindNameIrTemperature},
             {27, &MeasDlg_DataTypeUltrasound},   {28, &MeasDlg_DataTypeFilteredOrbit},
             {29, &MeasDlg_DataTypeOrderSpectrum}, {30, &MeasDlg_DataTypeIRCamera},
             {31, &MeasDlg_DataTypeImage},        {32, &MeasDlg_DataTypeMcsa},
             {33, &MeasDlg_DataTypeComplexSmax},  {34, &MeasDlg_DataTypeDensity},
             {35, &MeasDlg_DataTypeMinMax},       {47, &MeasDlg_DataTypeTolvekDemodTime},
             {48, &KindNameTolvekSpectrum},       {49, &MeasDlg_DataTypeTolvekDemodSpec},
             {50, &KindNameTolvekOverall},        {51, &KindNameTolvekDemodOverall},
             {52, &MeasDlg_DataTypeTarvelPoint},  {53, &MeasDlg_DataTypeVfdBearing},
             {54, &KindNameVfdBearingSpectrum}});
    return list;
}

const ParamNameList& DataTypeShortNames()
{
    static const ParamNameList list = NameList(
        55, {{1, &ShortKindName1},   {2, &ShortKindName2},   {3, &ShortKindName3},   {4, &ShortKindName4},
             {6, &ShortKindName6},   {7, &ShortKindName7},   {9, &ShortKindName9},   {10, &ShortKindName10},
             {11, &ShortKindName11}, {12, &ShortKindName12}, {13, &ShortKindName13}, {14, &ShortKindName14},
             {15, &ShortKindName15}, {16, &ShortKindName16}, {17, &ShortKindName17}, {18, &ShortKindName18},
             {19, &ShortKindName19}, {20, &ShortKindName20}, {21, &ShortKindName21}, {22, &ShortKindName22},
             {23, &ShortKindName23}, {24, &ShortKindName24}, {25, &ShortKindName25}, {26, &ShortKindName26},
             {27, &ShortKindName27}, {28, &ShortKindName28}, {29, &ShortKindName29}, {30, &ShortKindName30},
             {31, &ShortKindName31}, {32, &ShortKindName32}, {33, &ShortKindName33}, {34, &ShortKindName34},
             {35, &ShortKindName35}, {47, &ShortKindName47}, {48, &ShortKindName48}, {49, &ShortKindName49},
             {50, &ShortKindName50}, {51, &ShortKindName51}, {52, &ShortKindName52}, {53, &ShortKindName53},
             {54, &ShortKindName54}});
    return list;
}

const ParamNameMap& ChannelRoleNames()
{
    static const ParamNameMap map{{0, &MeasDlg_Channel},     {1, &MeasDlg_ChannelA},    {2, &MeasDlg_ChannelB},
                                  {3, &MeasDlg_FrespInput},  {4, &MeasDlg_FrespOutput}, {5, &TrigDlg_TresholdChannel}};
    return map;
}

const ParamNameMap& RecordChannelKindNames()
{
    static const ParamNameMap map{{0, &MenuSensors_Ac}, {1, &MenuSensors_Dc}, {2, &Common_Speed}};
    return map;
}

const std::map<DensityInterval, const ParamText*>& DensityIntervalNames()
{
    static const std::map<DensityInterval, const ParamText*> map{{2, &MeasDlg_octave}, {10, &MeasDlg_decade}};
    return map;
}

// ----- measurement kinds by context -----

const std::map<int, std::vector<ParamDataType>>& DataTypeOffered()
{
    static const std::map<int, std::vector<ParamDataType>> map{
        {0, Kinds({23, 1, 4, 2, 13, 14, 12, 10, 3, 6, 7, 9, 24, 15, 26, 16, 17, 27, 25})},
        {1, Kinds({23, 1, 4, 2, 13, 14, 12, 53, 10, 3, 28, 6, 7, 47, 49, 9, 29, 24, 15, 11, 19, 20, 21, 16, 17, 33,
                   22, 27, 25, 30, 31})},
        {2, Kinds({23, 1, 4, 2, 13, 14, 12, 53, 10, 3, 28, 6, 7, 47, 49, 9, 29, 24, 15, 11, 19, 20, 21, 16, 17, 33,
                   22, 27, 25})},
        {3, Kinds({19, 20, 21})},
        {4, Kinds({23, 1, 4, 2, 13, 14, 12, 53, 10, 3, 28, 6, 7, 47, 49, 9, 29, 24, 15, 11, 19, 16, 17, 33, 22, 27,
                   25, 34, 35, 18})},
        {5, Kinds({1, 12, 53, 6, 15, 17})},
        {6, Kinds({4, 13, 49, 9, 29})},
        {7, Kinds({23, 1, 4, 2, 13, 14, 12, 53, 54, 10, 3, 28, 6, 50, 7, 48, 49, 47, 51, 9, 29, 24, 15, 11, 19, 20,
                   21, 16, 17, 33, 22, 27, 25, 30, 31, 34, 35, 18, 52})},
    };
    return map;
}

const std::map<int, std::vector<ParamDataType>>& DataTypeAllowed()
{
    static const std::map<int, std::vector<ParamDataType>> map = [] {
        const auto& offered = DataTypeOffered();
        const auto tarvel = Kinds({52});
        const auto tolvek = Kinds({48, 50, 51});
        const auto extra12 = Kinds({32, 54});
        std::map<int, std::vector<ParamDataType>> allowed;
        allowed[0] = offered.at(0);
        allowed[1] = MergeValueLists(tarvel, tolvek, offered.at(1), offered.at(3), offered.at(4), extra12);
        allowed[2] = MergeValueLists(tarvel, tolvek, offered.at(2), offered.at(3), offered.at(4), extra12);
        allowed[3] = offered.at(3);
        allowed[4] = MergeValueLists(Kinds({54}), tarvel, tolvek, offered.at(2), offered.at(3), offered.at(4));
        allowed[5] = offered.at(5);
        allowed[6] = offered.at(6);
        allowed[7] = MergeValueLists(offered.at(7), Kinds({32}));
        return allowed;
    }();
    return map;
}

const std::map<int, ParamDataType>& DataTypeDefault()
{
    static const std::map<int, ParamDataType> map{
        {0, static_cast<ParamDataType>(1)},  {1, static_cast<ParamDataType>(1)}, {2, static_cast<ParamDataType>(1)},
        {3, static_cast<ParamDataType>(19)}, {4, static_cast<ParamDataType>(1)}, {5, static_cast<ParamDataType>(1)},
        {6, static_cast<ParamDataType>(4)},  {7, static_cast<ParamDataType>(1)},
    };
    return map;
}

// ----- allowed values -----

#define KM7_VALUE_LIST(Name, Type, ...)                                   \
    const std::vector<Type>& Name()                                       \
    {                                                                     \
        static const std::vector<Type> list = Values<Type>({__VA_ARGS__}); \
        return list;                                                      \
    }

KM7_VALUE_LIST(AxeXValues, AxeMetricsField, 0, 1)
KM7_VALUE_LIST(AxeYValues, AxeMetricsField, 0, 1, 2)
KM7_VALUE_LIST(ComponentValues, Component, 0, 1, 2)
KM7_VALUE_LIST(FrespResultValues, FrespResult, 0, 1, 2, 3)
KM7_VALUE_LIST(GraphLinesValues, GraphLines, 0, 1)
KM7_VALUE_LIST(PointDirectionValues, PointDirection, 0, 1)
KM7_VALUE_LIST(SeverityTypeValues, SeverityType, 0, 1)
KM7_VALUE_LIST(SpecAveragingFull, SpecAveragingTypes, 0, 1, 2)
KM7_VALUE_LIST(SpecAveragingShort, SpecAveragingTypes, 0, 1)
KM7_VALUE_LIST(SpecAveragingExFull, SpecAveragingTypesEx, 0, 1, 2, 3)
KM7_VALUE_LIST(SpecAveragingExShort, SpecAveragingTypesEx, 0, 1, 3)
KM7_VALUE_LIST(StatAveragingValues, StatAveragingTypes, 0, 1, 2, 3)
KM7_VALUE_LIST(ValueTypesFull, ValueTypes, 0, 3, 1, 2)
KM7_VALUE_LIST(ValueTypesShort, ValueTypes, 3, 1, 2)
KM7_VALUE_LIST(WindowValues, SpecWindows, 0, 1, 2, 3, 4)
KM7_VALUE_LIST(DetectTypeValues, DetectTypes, 0, 6, 7, 1, 2, 5, 3, 4)
KM7_VALUE_LIST(TolvekDetectTypeValues, TolvekDetectType, 0, 1)
KM7_VALUE_LIST(AutocorrValues, Autocorr, 0, 1, 2, 3)
KM7_VALUE_LIST(OctResolutionValues, OctResolutions, 0, 1, 2, 3)
KM7_VALUE_LIST(OctWeightingValues, OctWeightings, 0, 1, 2, 3, 4)
KM7_VALUE_LIST(RecorderTriggerValues, KM7_RecorderTrigger, 0, 1, 2)
KM7_VALUE_LIST(SamplingValues, Sampling, 0, 1)
KM7_VALUE_LIST(OctRangeValues, OctRanges, 0, 4, 3, 2, 1, 5, 6, 7, 8)
KM7_VALUE_LIST(DensityIntervalValues, DensityInterval, 2, 10)
KM7_VALUE_LIST(NumAvgValues, unsigned int, 1, 2, 4, 8, 16, 32)
KM7_VALUE_LIST(NumOrdersValues, float, 5, 10, 25, 50, 100, 200, 400, 800, 1600, 3200, 6400)
KM7_VALUE_LIST(OverlapValues, unsigned char, 0, 25, 50, 75)
KM7_VALUE_LIST(ManualEntryValues, KM7_Subtype, 1000, 0)
KM7_VALUE_LIST(FixedFrequencyValues, double, 0)
KM7_VALUE_LIST(HighpassFrequencies, float, 0, 1, 2, 10)
KM7_VALUE_LIST(HighpassEnvFrequencies, float, 500, 5000)
KM7_VALUE_LIST(HighpassTolvekFrequencies, float, 500)
KM7_VALUE_LIST(HighpassVfdBearingFrequencies, float, 0, 500)
KM7_VALUE_LIST(VelFminFrequencies, float, 1, 2, 10)
KM7_VALUE_LIST(AccFminFrequencies, float, 500, 5000)
KM7_VALUE_LIST(LowpassFrequencies, float, 0, 90000, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50, 25)
KM7_VALUE_LIST(LowpassEnvFrequencies, float, 90000, 25600, 16000, 12800, 6400, 3200, 1600)
KM7_VALUE_LIST(LowpassOrdSpecFrequencies, float, 90000, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50,
               25)
KM7_VALUE_LIST(LowpassVfdBearingFrequencies, float, 0, 25600, 12800, 6400, 3200, 1600, 1000, 800, 400, 200, 100, 50,
               25)
KM7_VALUE_LIST(RangeFrequencies, float, 90000, 25600, 12800, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25)
KM7_VALUE_LIST(RangeEnvFrequencies, float, 6400, 3200, 1600, 800, 400, 200, 100, 50, 25)
KM7_VALUE_LIST(SamplingRates, float, 196608, 65536, 32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 0)
KM7_VALUE_LIST(TolvekSamplingRates, float, 8192, 4096, 2048, 1024, 512, 256, 128, 64)
KM7_VALUE_LIST(RecordSamplingRates, int, 196608, 65536, 32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64)
KM7_VALUE_LIST(TriggerCounts, int, 1, 2, 4, 8, 16)

#undef KM7_VALUE_LIST

const std::vector<bool>& SwitchValues()
{
    static const std::vector<bool> list{true, false};
    return list;
}

const std::vector<float>& OrderValues()
{
    // The third entry is the float nearest 0.333333, not the one nearest a third.
    static const std::vector<float> list{0.2f, 0.25f, 0.333333f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    return list;
}

const std::vector<int>& OrderSpectrumLines()
{
    static const std::vector<int> list = Doubling(25, 11);
    return list;
}

const std::map<int, std::vector<int>>& LineCounts()
{
    static const std::map<int, std::vector<int>> map{{0, Doubling(25, 11)}, {1, Doubling(25, 18)}};
    return map;
}

const std::map<int, std::vector<int>>& SampleCounts()
{
    static const std::map<int, std::vector<int>> map{{0, Doubling(64, 11)}, {1, Doubling(64, 18)}};
    return map;
}

// ----- offered units -----

const std::map<int, std::vector<Unit>>& OfferedUnits()
{
    static const std::map<int, std::vector<Unit>> map = [] {
        const Unit foot{UNIT_ID_FOOT, PREFIX_NONE};
        const std::vector<Unit> frequency{UNIT_RPM, UNIT_HZ, UNIT_CPM, UNIT_CPS};
        const std::vector<Unit> vibration{UNIT_G, UNIT_M_S2, UNIT_MM_S, UNIT_M_S, UNIT_IPS, UNIT_UM, UNIT_MM, UNIT_MIL};
        const std::vector<Unit> temperature{UNIT_DEG_C, UNIT_DEG_F, UNIT_K};
        const std::vector<Unit> others{UNIT_N, UNIT_PA, UNIT_W, UNIT_T, UNIT_PERCENT, UNIT_MA, UNIT_A};
        auto join = [](std::initializer_list<std::vector<Unit>> parts) {
            std::vector<Unit> all;
            for (const auto& part : parts) {
                all.insert(all.end(), part.begin(), part.end());
            }
            return all;
        };
        std::map<int, std::vector<Unit>> units;
        units[0] = join({frequency, vibration, temperature, others, {UNIT_MV, UNIT_V}});
        units[1] = join({vibration, {UNIT_N, UNIT_PA, UNIT_T, UNIT_MA, UNIT_A}, frequency, {UNIT_MV, UNIT_V}});
        units[2] = join({vibration, temperature, others, frequency, {UNIT_MV, UNIT_V}});
        units[3] = frequency;
        units[4] = {UNIT_PA};
        units[5] = {UNIT_G, UNIT_M_S2, UNIT_MV, UNIT_V};
        units[6] = {UNIT_G, UNIT_M_S2, UNIT_MM_S, UNIT_IPS, UNIT_UM, UNIT_MM, UNIT_MIL};
        units[7] = {UNIT_GRAM, UNIT_OZ};
        units[8] = {UNIT_GRAM, UNIT_KG, UNIT_OZ, UNIT_LB};
        units[9] = {UNIT_MM, UNIT_M, UNIT_IN, foot};
        units[10] = {UNIT_GM, UNIT_OZM};
        units[11] = temperature;
        units[12] = {UNIT_G, UNIT_M_S2};
        return units;
    }();
    return map;
}

// ----- octave band edges -----

const std::map<int, int>& OctRangeLower()
{
    static const std::map<int, int> map{{0, 16}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    return map;
}

const std::map<int, int>& OctRangeUpper()
{
    static const std::map<int, int> map{{0, 16000}, {1, 1000}, {2, 2000}, {3, 4000}, {4, 8000},
                                        {5, 500},   {6, 250},  {7, 125},  {8, 63}};
    return map;
}

}  // namespace k6120::paramTables
