#pragma once

#include "sources/SignalSourceHw.hpp"
#include "utils/Thread.hpp"

#include <cstdint>
#include <mutex>
#include <string>

// What a status page asks of the instrument: the tacho measurement, else strobo flashes at a
// frequency (Hz, 0 none), else plain status values.
struct StatRequest {
    std::uint8_t tacho = 0;
    float frequency = 0.0f;
};

// The status values as the instrument reports them (raw); `count` is the number of answers read
// since the start of the run.
struct StatValues {
    std::uint32_t count = 0;
    std::uint32_t period = 0;
    std::uint16_t battery = 0;
    std::uint16_t tempIn = 0;
    std::uint16_t tempOut = 0;
};

// Raw status values in their units.
double StatBatteryVolts(std::uint16_t raw);
double StatTemperatureCelsius(std::uint16_t raw);
// "%.1f °C", or the error texts of raw values that are no temperature.
std::wstring StatTemperatureText(std::uint16_t raw);
std::wstring StatBatteryText(std::uint16_t raw);
// 12582912 / period; 0 for a period of 0.
double StatTachoFrequency(std::uint32_t period);

// The worker of the status pages: connects to the instrument, starts its status reporting in the
// requested mode, reads the values over and over and publishes them, and sends a new mode whenever
// the request changes. Request and values are copied whole under their own locks.
class StatEngine : public Thread {
public:
    StatEngine();
    ~StatEngine() override;

    void SetRequest(const StatRequest& request);
    StatValues GetValues() const;
    std::wstring GetErrorText() const;
    // Alive while the thread runs.
    bool IsAlive() const { return GetControl().IsRunning(); }

protected:
    void Run() override;

private:
    void Fail(const wchar_t* text);

    SignalSourceHw m_source;
    mutable std::mutex m_errorLock;
    std::wstring m_errorText;
    mutable std::mutex m_requestLock;
    StatRequest m_request;
    mutable std::mutex m_valuesLock;
    StatValues m_values;
};
