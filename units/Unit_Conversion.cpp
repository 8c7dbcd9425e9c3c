#include "units/Unit.hpp"

#include <mutex>
#include <shared_mutex>

// Conversions between units: scale and offset within a quantity, integration orders across
// the acceleration / velocity / displacement links, sensor scaling and dB references.
namespace k6120 {
namespace {

// Quantity of the row that a link id names (0 leads to row 0, quantity none).
int LinkQuantity(int linkId) { return GetUnitInfo(linkId).quantity; }

// Step 6 of the conversion: the scale and offset between two rows of one quantity system.
void ScaleAndOffset(const Unit& a, const Unit& b, double& scale, double& offset)
{
    const UnitInfo& ra = GetUnitInfo(a);
    const UnitInfo& rb = GetUnitInfo(b);
    const double pa = GetPrefixFactor(a.GetPrefix());
    const double pb = GetPrefixFactor(b.GetPrefix());
    scale = (rb.factor / ra.factor) * (pa / pb);
    offset = rb.offset / pb - scale * ra.offset / pa;
}

// Steps 1 to 4: the common start. Returns 1 when decided as success, 0 as failure, -1 to go on.
int CommonStart(const Unit& a, const Unit& b, double& scale, double& offset)
{
    scale = 1.0;
    offset = 0.0;
    const int qa = GetUnitInfo(a).quantity;
    const int qb = GetUnitInfo(b).quantity;
    if (qa == QUANTITY_NONE || qb == QUANTITY_NONE) {
        return 0;
    }
    if (qa == QUANTITY_USER) {
        // The code pages are not compared: equal bytes are the same user unit.
        return qb == QUANTITY_USER && a.GetUserBytes() == b.GetUserBytes() ? 1 : 0;
    }
    return -1;
}

// The order that links the quantity of `a` to the quantity `qb`, first match wins; 0 = none.
int SearchOrder(const UnitInfo& ra, int qb)
{
    if (LinkQuantity(ra.integral) == qb) {
        return 1;
    }
    if (LinkQuantity(ra.derivative) == qb) {
        return -1;
    }
    if (LinkQuantity(GetUnitInfo(ra.integral).integral) == qb) {
        return 2;
    }
    if (LinkQuantity(GetUnitInfo(ra.derivative).derivative) == qb) {
        return -2;
    }
    return 0;
}

struct DbReferenceTable {
    std::shared_mutex lock;
    std::map<std::wstring, double> values;
};

DbReferenceTable& DbReferences()
{
    static DbReferenceTable table;
    return table;
}

// A configured reference above 0 for the text, or 0.
double FindDbReference(const std::wstring& text)
{
    auto& table = DbReferences();
    std::shared_lock lock(table.lock);
    const auto it = table.values.find(text);
    return it != table.values.end() && it->second > 0.0 ? it->second : 0.0;
}

}  // namespace

bool GetConversion(const Unit& a, const Unit& b, double& scale, double& offset)
{
    const int start = CommonStart(a, b, scale, offset);
    if (start >= 0) {
        return start == 1;
    }
    if (GetUnitInfo(a).quantity != GetUnitInfo(b).quantity) {
        return false;
    }
    ScaleAndOffset(a, b, scale, offset);
    return true;
}

bool GetConversion(const Unit& a, const Unit& b, double& scale)
{
    double offset = 0.0;
    return GetConversion(a, b, scale, offset);
}

bool CanConvert(const Unit& a, const Unit& b, double& scale) { return GetConversion(a, b, scale); }

bool GetConversionEx(const Unit& a, const Unit& b, double& scale, double& offset, int& order)
{
    order = 0;
    const int start = CommonStart(a, b, scale, offset);
    if (start >= 0) {
        return start == 1;
    }
    const UnitInfo& ra = GetUnitInfo(a);
    const int qb = GetUnitInfo(b).quantity;
    if (ra.quantity != qb) {
        order = SearchOrder(ra, qb);
        if (order == 0) {
            return false;
        }
    }
    ScaleAndOffset(a, b, scale, offset);
    return true;
}

double GetConversionScale(const Unit& a, const Unit& b)
{
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    return GetConversionEx(a, b, scale, offset, order) ? scale : 1.0;
}

bool AreConvertible(const Unit* a, const Unit* b, bool allowIntegration, bool allowDerivation)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    const UnitInfo& ra = GetUnitInfo(*a);
    const int qa = ra.quantity;
    const int qb = GetUnitInfo(*b).quantity;
    if (qa == QUANTITY_NONE || qb == QUANTITY_NONE) {
        return false;
    }
    if (qa == QUANTITY_USER && qb == QUANTITY_USER) {
        return a->GetUserBytes() == b->GetUserBytes();
    }
    if (qa == qb) {
        return true;
    }
    if (allowIntegration &&
        (LinkQuantity(ra.integral) == qb || LinkQuantity(GetUnitInfo(ra.integral).integral) == qb)) {
        return true;
    }
    if (allowDerivation &&
        (LinkQuantity(ra.derivative) == qb || LinkQuantity(GetUnitInfo(ra.derivative).derivative) == qb)) {
        return true;
    }
    return false;
}

int GetIntegrationOrder(const Unit* a, const Unit* b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const UnitInfo& ra = GetUnitInfo(*a);
    const int qb = GetUnitInfo(*b).quantity;
    if (ra.quantity == qb) {
        return 0;
    }
    if (LinkQuantity(ra.integral) == qb) {
        return 1;
    }
    if (LinkQuantity(GetUnitInfo(ra.integral).integral) == qb) {
        return 2;
    }
    if (LinkQuantity(ra.derivative) == qb) {
        return -1;
    }
    if (LinkQuantity(GetUnitInfo(ra.derivative).derivative) == qb) {
        return -2;
    }
    return 0;
}

bool GetSensorConversion(const Unit& a, const Unit& b, double sensitivity, double& scale, int& order)
{
    double offset = 0.0;
    if (GetConversionEx(a, b, scale, offset, order)) {
        scale /= sensitivity;
        return true;
    }
    // A sensor unit that does not reach the target: the signal is taken as millivolts.
    return GetConversionEx(UNIT_MV, b, scale, offset, order);
}

bool GetSensorConversionWithOffset(const Unit& a, const Unit& b, double sensitivity, double zero, double& scale,
                                   double& offset)
{
    double s = 1.0;
    double o = 0.0;
    int order = 0;
    if (GetConversionEx(a, b, s, o, order) && order == 0) {
        scale = s / sensitivity;
        offset = o - scale * zero;
        return true;
    }
    if (GetConversionEx(UNIT_MV, b, s, o, order) && order == 0) {
        scale = s;
        offset = o;
        return true;
    }
    return false;
}

double GetTableDbReference(const Unit& unit)
{
    return GetUnitInfo(unit).dbReference / GetPrefixFactor(unit.GetPrefix());
}

double GetDbReference(const Unit& unit)
{
    if (const double v = FindDbReference(unit.ToText()); v > 0.0) {
        return v;
    }
    if (const double v = FindDbReference(GetUnitInfo(unit).symbol); v > 0.0) {
        return v / GetPrefixFactor(unit.GetPrefix());
    }
    return GetTableDbReference(unit);
}

void SetDbReferenceTable(std::map<std::wstring, double> table)
{
    auto& refs = DbReferences();
    std::unique_lock lock(refs.lock);
    refs.values = std::move(table);
}

}  // namespace k6120
