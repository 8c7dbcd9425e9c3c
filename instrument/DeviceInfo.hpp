#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The device information document "info": a small JSON object naming the model, serial number
// and program version ("About") and the hardware counts and texts ("Hardware") of the
// instrument, with the list of its apps ("Modules"). Written at start-up to the instrument disc
// (vibdesk) or the work root (acqcore) only when it differs from the file already there.

// File error codes of the document's file operations.
inline constexpr int DEVICE_INFO_OK = 0;
inline constexpr int DEVICE_INFO_WRITE_ERROR = 24;
inline constexpr int DEVICE_INFO_READ_ERROR = 25;
inline constexpr int DEVICE_INFO_OPEN_ERROR = 26;
inline constexpr int DEVICE_INFO_PARSE_ERROR = 27;

inline constexpr const wchar_t* DEVICE_INFO_FILE_NAME = L"info";

struct DeviceInfo {
    std::string type;
    std::string serialNumber;
    std::string firmware;
    std::int32_t acChannelsOnBoard = 0;
    std::int32_t dcChannelsOnBoard = 0;
    std::int32_t boards = 0;
    std::int32_t mpx = 0;
    std::string cpu;
    std::string hwVersion;
    std::string charger;
    std::vector<std::string> modules;

    bool Equals(const DeviceInfo& other) const;
    // Fills "About", "Hardware" and "Modules" of the value.
    void ToJson(Json::Value& value) const;
    // Takes the members that are present with the right type; the other fields keep their values.
    void FromJson(const Json::Value& value);
    // Resets the record and reads the file: 0, 25 read failure, 26 missing or not openable,
    // 27 not JSON.
    int Load(const std::wstring& path);
    // Writes "info" into the folder unless the file there already holds this record: 0 when
    // written or unchanged, 24 or 26 when the write failed. The file is replaced crash-safe.
    int SaveIfChanged(const std::wstring& folder) const;
};

// Fills the record from the instrument and writes it into the folder (SaveIfChanged); a failure
// becomes the file error of its code inside "Error while writing info file", which is logged
// and then dropped; the code is returned. A user's abort passes on unchanged.
// An empty folder (no instrument disc) writes nothing.
int WriteDeviceInfo(const std::wstring& folder);
