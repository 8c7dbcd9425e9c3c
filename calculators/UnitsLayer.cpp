/*
 * Converts one value between the units of a chosen quantity, with From as the hub: a typed To
 * value is first converted into From, and the other To fields are filled from there.
 * OnQuantityChanged ties the page together. It stores the units on show under the old quantity,
 * then loads the unit lists and the remembered units of the new one. The remembered map starts as
 * the defaults, is overlaid with the units file in the constructor and is written back in the
 * destructor, so the units last chosen come back in the next run.
 */
#include "calculators/UnitsLayer.hpp"

#include "calculators/StdCalculatorLayer.hpp"
#include "storage/JsonFile.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <json/value.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace k6120 {

namespace {

// Serves as the formatter of the quantity choice. Frequency is shown with the text for speed, and
// a quantity without a case gives an empty string.
std::wstring QuantityText(int quantity)
{
    switch (quantity) {
    case QUANTITY_LENGTH: return texts::Common.DisplacementLength;
    case QUANTITY_VELOCITY: return texts::Common.Velocity;
    case QUANTITY_ACCELERATION: return texts::Common.Acceleration;
    case QUANTITY_FREQUENCY: return texts::Common.Speed;
    case QUANTITY_MASS: return texts::Common.Mass;
    case QUANTITY_TIME: return texts::Common.Time;
    case QUANTITY_PRESSURE: return texts::Common.Pressure;
    case QUANTITY_FORCE: return texts::Common.Force;
    case QUANTITY_POWER: return texts::Common.Power;
    case QUANTITY_ANGLE: return texts::Common.Angle;
    case QUANTITY_AREA: return texts::Common.Area;
    case QUANTITY_VOLUME: return texts::Common.Volume;
    case QUANTITY_TORQUE: return texts::Common.Torque;
    case QUANTITY_UNBALANCE: return texts::Balancer.Unbalance;
    default: return {};
    }
}

// A unit read from the file is used only when the unit table has it for the quantity (the
// no-unit value is allowed among the To units).
bool FitsQuantity(const Unit& unit, int quantity, bool noneAllowed)
{
    if (unit.IsNone()) {
        return noneAllowed;
    }
    // The id range and the user-unit test come first, so such units are refused even before the
    // defaults or the unit table are asked.
    if (unit.GetId() < 0 || unit.GetId() >= UNIT_COUNT || unit.IsUser()) {
        return false;
    }
    // The defaults may name a unit of a related quantity (g for quantity 18).
    const std::map<int, UnitsLayer::RememberedUnits> defaults = UnitsLayer::DefaultUnits();
    if (const auto it = defaults.find(quantity); it != defaults.end()) {
        if (it->second.from == unit || std::find(it->second.to.begin(), it->second.to.end(), unit) != it->second.to.end()) {
            return true;
        }
    }
    // Both unit systems are searched, since a remembered entry may mix them, as the default for
    // quantity 2 does with µm and mil.
    std::vector<Unit> units;
    ListUnits(quantity, UNIT_SYSTEM_BOTH, units);
    for (const Unit& u : units) {
        if (u == unit) {
            return true;
        }
    }
    return false;
}

}  // namespace

const std::vector<int>& UnitsLayer::Quantities()
{
    // The order here is the order of the choice list. Quantity 22 has no entry in DefaultUnits, so
    // it starts without remembered units.
    static const std::vector<int> quantities{2, 3, 4, 7, 8, 9, 10, 11, 12, 14, 16, 17, 19, 22};
    return quantities;
}

// Each entry is a From unit and a list of To units, which may be shorter than TO_COUNT; the
// remaining To fields then show no unit. Quantities 5, 6, 13, 18 and 20 are not offered by
// Quantities, but their entries still travel through the remembered map into the file.
// FitsQuantity also accepts whatever is named here, so changing a default changes which files are
// accepted.
std::map<int, UnitsLayer::RememberedUnits> UnitsLayer::DefaultUnits()
{
    auto u = [](int id, int prefix = PREFIX_NONE) { return Unit(id, prefix); };
    return {
        {2, {UNIT_UM, {UNIT_MIL}}},
        {3, {UNIT_MM_S, {UNIT_IPS}}},
        {4, {UNIT_M_S2, {UNIT_G}}},
        {5, {UNIT_DEG_C, {UNIT_DEG_F}}},
        {6, {UNIT_MV, {UNIT_V}}},
        {7, {UNIT_HZ, {UNIT_RPM}}},
        {8, {UNIT_KG, {UNIT_OZ}}},
        {9, {UNIT_S, {UNIT_MIN}}},
        {10, {UNIT_PA, {UNIT_PSI}}},
        {11, {UNIT_N, {u(108)}}},
        {12, {UNIT_W, {u(91)}}},
        {13, {UNIT_MA, {UNIT_A}}},
        {14, {UNIT_DEGREE, {u(41)}}},
        {16, {u(79), {u(86)}}},
        {17, {u(55), {u(63)}}},
        {18, {Unit(), {UNIT_G}}},
        {19, {u(88), {u(90)}}},
        {20, {u(99), {u(103)}}},
    };
}

std::wstring UnitsLayer::UnitsFilePath() { return JoinFolder(GetPaths().dataFolder, L"units"); }

// Builds one member per quantity, keyed by the number as text, for example "2": {"from": ...,
// "to": [...]}. The order of the To array is the order of the To fields.
Json::Value UnitsLayer::ToJson(const std::map<int, RememberedUnits>& units)
{
    Json::Value root(Json::objectValue);
    for (const auto& [quantity, entry] : units) {
        Json::Value item(Json::objectValue);
        entry.from.WriteJson(item["from"]);
        Json::Value& to = item["to"] = Json::Value(Json::arrayValue);
        for (const Unit& unit : entry.to) {
            Json::Value one;
            unit.WriteJson(one);
            to.append(one);
        }
        // The root takes a copy of item, so both units must be filled in before this assignment.
        root[std::to_string(quantity)] = item;
    }
    return root;
}

void UnitsLayer::FromJson(const Json::Value& root, std::map<int, RememberedUnits>& units)
{
    if (!root.isObject()) {
        throw std::runtime_error("not an object");
    }
    // Works on a copy, so a bad entry found halfway leaves the caller's map untouched. Quantities
    // that the file does not name keep the units they had.
    std::map<int, RememberedUnits> read = units;
    for (const std::string& name : root.getMemberNames()) {
        std::istringstream in(name);
        int quantity = 0;
        // The whole name must be a number: "7" is taken, while "7x" fails because the stream has
        // not reached its end.
        if (!(in >> quantity) || !in.eof()) {
            throw std::runtime_error("bad quantity " + name);
        }
        const Json::Value& item = root[name];
        // The object test must come first, because looking up "to" in a value that is not an
        // object is itself an error. A missing "to" reads as null and is refused as not being an
        // array.
        if (!item.isObject() || !item["to"].isArray()) {
            throw std::runtime_error("bad entry " + name);
        }
        RememberedUnits entry;
        // No unit is accepted for From as well: the default of quantity 18 has none, and a file
        // holding that entry would otherwise be refused as a whole.
        if (!entry.from.ReadJson(item["from"]) || !FitsQuantity(entry.from, quantity, true)) {
            throw std::runtime_error("bad from unit " + name);
        }
        for (const Json::Value& one : item["to"]) {
            Unit unit;
            if (!unit.ReadJson(one) || !FitsQuantity(unit, quantity, true)) {
                throw std::runtime_error("bad to unit " + name);
            }
            entry.to.push_back(unit);
        }
        read[quantity] = entry;
    }
    units = std::move(read);
}

// The defaults are in place before the file is read. FromJson replaces the map only at its very
// end, so any failure below reports an error and leaves the page with the defaults.
UnitsLayer::UnitsLayer() : m_remembered(DefaultUnits())
{
    for (int i = 0; i < TO_COUNT; ++i) {
        m_to[static_cast<std::size_t>(i)] = std::make_unique<smart::ValueEntry<double>>();
        m_swap[static_cast<std::size_t>(i)] = std::make_unique<smart::Button>();
    }
    try {
        Json::Value root;
        std::string parseError;
        const int rc = ReadJsonFile(UnitsFilePath(), root, true, &parseError);
        if (rc != 0) {
            throw std::runtime_error("read error " + std::to_string(rc) + " " + parseError);
        }
        FromJson(root, m_remembered);
    } catch (const std::exception& e) {
        const std::string what = e.what();
        utils::UtilsError(L"Units Converter: Error while reading units", std::wstring(what.begin(), what.end()));
    }
}

UnitsLayer::~UnitsLayer()
{
    // The key bar may still refer to these callbacks, which are freed with the members after this
    // body, so it has to forget them first.
    for (const auto& callback : m_callbacks) {
        widgets::FnKeyBar::ForgetHandler(callback.get());
    }
    // If the page was never created, its fields hold no chosen units, and storing them would
    // replace the remembered ones.
    if (m_from.Number().IsLive()) {
        RememberUnits();
    }
    // An exception leaving a destructor would end the program, so a failed write is caught and
    // reported here.
    try {
        const int rc = WriteJsonFile(UnitsFilePath(), ToJson(m_remembered));
        if (rc != 0) {
            throw std::runtime_error("write error " + std::to_string(rc));
        }
    } catch (const std::exception& e) {
        const std::string what = e.what();
        utils::UtilsError(L"Units Converter: Error while writing units", std::wstring(what.begin(), what.end()));
    }
}

// Returns a bare pointer to an object that m_callbacks owns for the life of the layer. The vector
// holds pointers, so its growth does not move the callbacks already handed out.
widgets::Ftion* UnitsLayer::Callback(void (UnitsLayer::*method)())
{
    m_callbacks.push_back(std::make_unique<widgets::FtionVoid<UnitsLayer>>(this, method));
    return m_callbacks.back().get();
}

ChangeCall* UnitsLayer::Listener(std::function<void()> call)
{
    // The listener refers to the call just stored, so the call is created first. As m_callbacks is
    // declared before m_listeners, the listeners are also destroyed before the calls they point
    // to.
    m_callbacks.push_back(std::make_unique<KeyCall>(std::move(call), false));
    m_listeners.push_back(std::make_unique<ChangeCall>(m_callbacks.back().get()));
    return m_listeners.back().get();
}

int UnitsLayer::OnCreate()
{
    m_layout = widgets::PercentLayout();
    widgets::PercentGrid grid = FormGrid({2, 1.5f, 0.5f, 1, 0.5f, 2, 1.5f});
    if (!MakeDisplay(m_title, grid.CellRange(0, 0, 7, 1), TitleStyle(), texts::Calculator.UnitsConverter, true)) {
        return -1;
    }
    // The quantity choice.
    smart::Display::Colors choice = ChoiceStyle();
    if (!m_quantityChoice.Create(this, {}, choice, L"")) {
        return -1;
    }
    Place(m_quantityChoice, grid.CellRange(0, 2, 4, 3));
    m_quantityChoice.SetList(Quantities().data(), static_cast<int>(Quantities().size()));
    m_quantityChoice.SetFormatters([](const int& q) { return QuantityText(q); }, {});
    m_quantityChoice.SetChevron(true);
    m_quantityChoice.SetChangeListener(Listener([this] { OnQuantityChanged(); }));
    m_quantityChoice.SetValue(QUANTITY_LENGTH, false);

    // One callback serves the unit choice of every value field. Whichever unit changes, the To
    // fields are recomputed from From.
    widgets::Ftion* unitChanged = Callback(&UnitsLayer::CopyToAll);
    const widgets::PercentRect caption = grid.CellRange(0, 4, 1, 5);
    const widgets::PercentRect unitRect = grid.CellRange(1, 5, 2, 6);
    if (!MakeValueEntry(m_from, &caption, grid.CellRange(0, 5, 1, 6), &unitRect, Unit(), texts::Calculator.From,
                        Listener([this] { FromChanged(); }), unitChanged)) {
        return -1;
    }
    m_from.SetDigits(8);
    for (int i = 0; i < TO_COUNT; ++i) {
        // Each To field takes two grid rows, one for the caption and one for the value: field 0 is
        // on row 5, level with From, and field 5 is on row 15.
        const int row = 5 + 2 * i;
        const widgets::PercentRect toCaption = grid.CellRange(5, row - 1, 6, row);
        const widgets::PercentRect toUnit = grid.CellRange(6, row, 7, row + 1);
        smart::ValueEntry<double>& to = To(i);
        if (!MakeValueEntry(to, &toCaption, grid.CellRange(5, row, 6, row + 1), &toUnit, Unit(),
                            i == 0 ? texts::Calculator.To : std::wstring(), Listener([this, i] { ToChanged(i); }),
                            unitChanged)) {
            return -1;
        }
        to.SetDigits(8);
        if (i == 0) {
            to.SetShortName(texts::Calculator.To);
        }
        smart::Display::Colors swapStyle = ChoiceStyle();
        swapStyle.alignment = 1 | 4;
        swapStyle.margin = 0;
        smart::Button& swap = Swap(i);
        if (!MakeDisplay(swap, grid.CellRange(3, row, 4, row + 1), swapStyle, L"\u21C4", true)) {
            return -1;
        }
        // The index is captured by value, because the listener runs long after the loop variable
        // is gone.
        swap.SetChangeListener(Listener([this, i] { SwapUnits(i); }));
    }
    // Fills the unit lists for the first time. As m_quantity is still -1, RememberUnits stores
    // nothing, and the empty units of the new fields do not overwrite the remembered ones.
    OnQuantityChanged();
    return 0;
}

void UnitsLayer::SelectQuantity(int quantity)
{
    m_quantityChoice.SetValue(quantity, true);
    OnQuantityChanged();
}

// Stores under m_quantity, not under the value of the choice, which may already be the new
// quantity.
void UnitsLayer::RememberUnits()
{
    if (m_quantity < 0) {
        return;
    }
    RememberedUnits entry;
    entry.from = m_from.GetUnit();
    for (int i = 0; i < TO_COUNT; ++i) {
        entry.to.push_back(To(i).GetUnit());
    }
    m_remembered[m_quantity] = entry;
}

void UnitsLayer::OnQuantityChanged()
{
    m_from.Clear();
    for (int i = 0; i < TO_COUNT; ++i) {
        To(i).Clear();
    }
    // Must run before m_quantity and the unit lists change; otherwise the old units would be filed
    // under the new quantity.
    RememberUnits();
    m_quantity = m_quantityChoice.GetValue();
    m_fromUnits.clear();
    ListUnits(m_quantity, UNIT_SYSTEM_BOTH, m_fromUnits);
    m_toUnits = m_fromUnits;
    // Only the To lists offer the empty unit, so a To field can be left unused while From has just
    // real units to pick from.
    m_toUnits.push_back(Unit());
    m_from.SetUnitList(m_fromUnits.data(), static_cast<int>(m_fromUnits.size()));
    // Indexing creates an empty entry when the quantity has none, as for 22 at first, and all
    // fields then start without a unit.
    const RememberedUnits& entry = m_remembered[m_quantity];
    m_from.SetUnit(entry.from);
    for (int i = 0; i < TO_COUNT; ++i) {
        To(i).SetUnitList(m_toUnits.data(), static_cast<int>(m_toUnits.size()));
        // For quantity 2 the defaults give To field 0 mil and fields 1 to 5 no unit. Units beyond
        // the sixth in a file are ignored.
        To(i).SetUnit(i < static_cast<int>(entry.to.size()) ? entry.to[static_cast<std::size_t>(i)] : Unit());
    }
    RefitDisplays();
}

void UnitsLayer::CopyToAll()
{
    for (int i = 0; i < TO_COUNT; ++i) {
        smart::CopyConverted(m_from, To(i));
    }
    RefitDisplays();
}

void UnitsLayer::FromChanged() { CopyToAll(); }

void UnitsLayer::ToChanged(int i)
{
    // From has to be updated first, because the loop reads it as the source. The typed field is
    // skipped, so the user's entry is not rewritten by its own round trip through From.
    smart::CopyConverted(To(i), m_from);
    for (int j = 0; j < TO_COUNT; ++j) {
        if (j != i) {
            smart::CopyConverted(m_from, To(j));
        }
    }
    RefitDisplays();
}

void UnitsLayer::SwapUnits(int i)
{
    // Kept aside because the next line overwrites it. After the exchange From stays the source,
    // and all To fields are converted afresh from it.
    const Unit from = m_from.GetUnit();
    m_from.SetUnit(To(i).GetUnit());
    To(i).SetUnit(from);
    CopyToAll();
}

}  // namespace k6120
