#pragma once

#include "calculators/CalculatorLayer.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The units converter: one value of a quantity in a From field, shown at once in the units of
// six To fields; typing a To field converts the other way, a swap button exchanges the units of
// From and that To field. The page remembers per quantity the From unit and the To units and
// keeps them across runs in the file "units" of the data folder.
namespace k6120 {

class UnitsLayer : public CalculatorLayer {
public:
    static constexpr int TO_COUNT = 6;

    struct RememberedUnits {
        Unit from;
        std::vector<Unit> to;
    };

    // Reads the remembered units (the defaults when the file is missing or damaged).
    UnitsLayer();
    // Remembers the shown units and writes the file.
    ~UnitsLayer() override;

    std::wstring ClassName() const override { return L"UnitsLayer"; }

    // The quantities offered, in order.
    static const std::vector<int>& Quantities();
    static std::map<int, RememberedUnits> DefaultUnits();
    static std::wstring UnitsFilePath();
    // The map as the file holds it and back; reading throws on a damaged file.
    static Json::Value ToJson(const std::map<int, RememberedUnits>& units);
    static void FromJson(const Json::Value& root, std::map<int, RememberedUnits>& units);

    void SelectQuantity(int quantity);
    int GetQuantity() const { return m_quantity; }
    smart::SelectEntry<int>& QuantityChoice() { return m_quantityChoice; }
    smart::ValueEntry<double>& From() { return m_from; }
    smart::ValueEntry<double>& To(int i) { return *m_to[static_cast<std::size_t>(i)]; }
    smart::Button& Swap(int i) { return *m_swap[static_cast<std::size_t>(i)]; }
    const std::map<int, RememberedUnits>& Remembered() const { return m_remembered; }

protected:
    int OnCreate() override;

private:
    void OnQuantityChanged();
    void RememberUnits();
    void FromChanged();
    void ToChanged(int i);
    void SwapUnits(int i);
    void CopyToAll();

    smart::Display m_title;
    smart::SelectEntry<int> m_quantityChoice;
    smart::ValueEntry<double> m_from;
    std::array<std::unique_ptr<smart::ValueEntry<double>>, TO_COUNT> m_to;
    std::array<std::unique_ptr<smart::Button>, TO_COUNT> m_swap;
    std::vector<Unit> m_fromUnits;
    std::vector<Unit> m_toUnits;
    std::map<int, RememberedUnits> m_remembered;
    int m_quantity = -1;

    std::vector<std::unique_ptr<widgets::Ftion>> m_callbacks;
    std::vector<std::unique_ptr<ChangeCall>> m_listeners;
    widgets::Ftion* Callback(void (UnitsLayer::*method)());
    ChangeCall* Listener(std::function<void()> call);
};

}  // namespace k6120
