/*
 * Answers what a measurement kind may be in one dialog context. The offered kinds, the accepted
 * kinds and the default each come from their own table through one shared lookup, so a context can
 * fail for one of them while another still works. The value names depend on the short-names flag
 * alone.
 */
#include "params/ParamDstDataType.hpp"

#include "params/ParamTextDictionary.hpp"

namespace k6120 {

namespace {

template <class Map>
const typename Map::mapped_type& Lookup(const Map& map, std::int32_t context, const Param& asking)
{
    const auto found = map.find(context);
    // The context is not checked at construction, so one missing from a table surfaces here, when
    // that table is asked.
    if (found == map.end()) {
        throw Exceptions::UnknownConstrain(asking);
    }
    return found->second;
}

}  // namespace

ParamDstDataType::ParamDstDataType(ParamDataType* dst, ParamDataTypeSetup setup, Listener beforeChange)
    : ParamDstEnum<ParamDataType>(dst, &paramTexts::MeasDlg_DataType), m_setup(std::move(setup))
{
    if (beforeChange) {
        AddBeforeChange(std::move(beforeChange));
    }
}

std::wstring ParamDstDataType::GetNameIn(bool english) const
{
    const ParamText& name = m_setup.context == 5 || m_setup.context == 6 ? paramTexts::MeasDlg_DataSubtype
                                                                         : paramTexts::MeasDlg_DataType;
    return std::wstring(english ? name.English() : name.Text());
}

std::wstring ParamDstDataType::GetShortLabel() const { return std::wstring(paramTexts::ShortLabelDataType); }

const std::vector<ParamDataType>& ParamDstDataType::GetAllowedValues() const
{
    return Lookup(paramTables::DataTypeAllowed(), m_setup.context, *this);
}

const std::vector<ParamDataType>& ParamDstDataType::GetListedValues() const
{
    return Lookup(paramTables::DataTypeOffered(), m_setup.context, *this);
}

const ParamNameList& ParamDstDataType::GetValueNames() const
{
    // GetText and Parse index the chosen list by the kind's number, so both lists must keep that
    // order.
    return m_setup.shortNames ? paramTables::DataTypeShortNames() : paramTables::DataTypeLongNames();
}

ParamDataType ParamDstDataType::GetDefault() const
{
    return Lookup(paramTables::DataTypeDefault(), m_setup.context, *this);
}

}  // namespace k6120
