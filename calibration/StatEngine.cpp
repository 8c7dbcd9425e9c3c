/*
 * Turns raw status words into volts, degrees and hertz, and runs the worker loop that reads them.
 * Run owns the dialogue with the instrument: connect, start, then read, publish and pass on a
 * changed request until a stop or an error, and finally stop and disconnect. Other threads touch
 * only the request, the values and the error text, each copied under its own mutex, so no lock is
 * held during instrument traffic.
 */
#include "calibration/StatEngine.hpp"

#include "instrument/Instrument.hpp"
#include "utils/Logger.hpp"

#include <cstdio>

double StatBatteryVolts(std::uint16_t raw) { return raw / 65536.0 * 8.55; }

// The raw value counts steps of 0.02 kelvin: 14908 gives 298.16 K, which is 25.01 °C.
double StatTemperatureCelsius(std::uint16_t raw) { return raw * 0.02 - 273.15; }

std::wstring StatTemperatureText(std::uint16_t raw)
{
    wchar_t text[64];
    // Must be tested before the range check, because 0xE12C also lies above 0x7FFF and would get
    // the general error text.
    if (raw == 0xE12C) {
        std::swprintf(text, 64, L"error I2C (0x%x)", raw);
    } else if (raw > 0x7FFF) {
        std::swprintf(text, 64, L"error (0x%x)", raw);
    } else {
        std::swprintf(text, 64, L"%.1f \u00B0C", StatTemperatureCelsius(raw));
    }
    return text;
}

std::wstring StatBatteryText(std::uint16_t raw)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.2f V", StatBatteryVolts(raw));
    return text;
}

double StatTachoFrequency(std::uint32_t period) { return period == 0 ? 0.0 : 12582912.0 / period; }

StatEngine::StatEngine() = default;

StatEngine::~StatEngine()
{
    // The thread has to end here: Run uses m_source and the mutexes, which are destroyed before
    // the base class destructor runs.
    SignalStop();
    Stop();
}

void StatEngine::SetRequest(const StatRequest& request)
{
    std::lock_guard lock(m_requestLock);
    m_request = request;
}

StatValues StatEngine::GetValues() const
{
    std::lock_guard lock(m_valuesLock);
    return m_values;
}

std::wstring StatEngine::GetErrorText() const
{
    std::lock_guard lock(m_errorLock);
    return m_errorText;
}

void StatEngine::Fail(const wchar_t* text)
{
    appLog.WriteFormatted(0, L"StatEngine: %s", text);
    std::lock_guard lock(m_errorLock);
    m_errorText = text;
}

void StatEngine::Run()
{
    Instrument& instrument = GetInstrument();
    ModuleSlot* slot = instrument.GetModuleCount() > 0 ? instrument.GetModule(0) : nullptr;
    if (slot == nullptr || !m_source.Configure(slot) || !m_source.Connect()) {
        Fail(L"Error while connecting.");
        return;
    }
    // Holds the mode the instrument was last given, so the loop can tell when the request differs.
    StatRequest sent;
    {
        std::lock_guard lock(m_requestLock);
        sent = m_request;
    }
    if (!m_source.StatusStart(sent.tacho != 0, sent.frequency)) {
        Fail(L"Error while starting.");
        // A start that failed half-way may have left the strobe flashing.
        m_source.StatusStop();
        m_source.Disconnect();
        return;
    }
    StatValues values;
    while (KeepRunning()) {
        // Counted before the read but published only after it succeeds, so a failed read never
        // shows up in the count.
        ++values.count;
        std::int32_t battery = 0, tempIn = 0, tempOut = 0, period = 0;
        if (!m_source.StatusRead(battery, tempIn, tempOut, period)) {
            Fail(L"Error while reading values.");
            break;
        }
        values.battery = static_cast<std::uint16_t>(battery);
        values.tempIn = static_cast<std::uint16_t>(tempIn);
        values.tempOut = static_cast<std::uint16_t>(tempOut);
        values.period = static_cast<std::uint32_t>(period);
        {
            std::lock_guard lock(m_valuesLock);
            m_values = values;
        }
        StatRequest wanted;
        {
            std::lock_guard lock(m_requestLock);
            wanted = m_request;
        }
        // Checked once per read, so of several requests set in between only the last is sent.
        if (wanted.tacho != sent.tacho || wanted.frequency != sent.frequency) {
            if (!m_source.StatusSet(wanted.tacho != 0, wanted.frequency)) {
                Fail(L"Error while setting.");
                break;
            }
            sent = wanted;
        }
    }
    // Reached after a stop request and after a failed read or set alike.
    m_source.StatusStop();
    m_source.Disconnect();
}
