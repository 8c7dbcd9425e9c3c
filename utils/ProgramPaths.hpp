#pragma once

#include "platform/Clock.hpp"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Every folder and file name of the system, computed once at start by InitPaths from the
// program file's location and the work root, and read by all other parts of the program.
struct ProgramPaths {
    std::wstring programFile;
    std::wstring programFolder;
    std::wstring parentFolder;
    std::wstring workRoot;
    std::wstring discFolder;
    std::wstring dataFolder;
    std::wstring workRootFolder;
    std::wstring analyserFolder;
    std::wstring octaveFolder;
    std::wstring balancerFolder;
    std::wstring recorderFolder;
    std::wstring routeFolder;
    std::wstring runupFolder;
    std::wstring configFile;
    std::wstring fftwWisdomFile;  // the transform measurements kept between runs
    std::wstring colorsFolder;
    std::wstring logFolder;
    std::wstring dataPicturesFolder;
    std::wstring programPicturesFolder;
    std::wstring languageFolder;
    std::wstring brandLanguageFolder;
    std::wstring coefficientsFolder;
    std::wstring lowPassFile;
    std::wstring highPassFile;
    std::wstring integrationHighPassFile;
    std::wstring doubleIntegrationHighPassFile;
    std::wstring usbTool;
    std::wstring templateFolder;
    std::wstring userNoticesFile;
    std::wstring programTemplateFolder;
    std::wstring balancingReportFolder;
    std::wstring databaseFolder;
    std::wstring bearingDatabase;
    std::wstring bearingFile;
    std::wstring profilesFolder;
    std::wstring balancerPictures;
    std::vector<std::wstring> verdixPictures;
    std::vector<std::wstring> lubricationPictures;
    std::wstring logBaseName;
};

// The names of this run; empty until InitPaths.
const ProgramPaths& GetPaths();

// Fills every name. `commandLineWorkRoot` wins over KM7.ini [PATHS] workdir, which wins over
// the parent of the program folder. Creates the work root and the data folder when missing;
// false when either cannot be created (the names are set all the same).
bool InitPaths(const std::wstring& commandLineWorkRoot,
               const std::filesystem::path& programFile = std::filesystem::path());

// Why the work root of these names cannot hold the program's data: the first of the work root
// and the data folder that is no folder or cannot be listed, with the system's reason
// ("/w/data: Not a directory"); empty when both can be used.
std::wstring WorkRootProblem(const ProgramPaths& paths);
// Why nothing can be written into the data folder (a read-only work root: readings, settings and
// logs cannot be saved), or empty when a file can be made there. Tries with a probe file that it
// removes again.
std::wstring DataFolderWriteProblem(const ProgramPaths& paths);

// Test-only: forget the names of InitPaths.
void ResetPathsForTest();

// Writes the version file "km7ver" (the single character "2") into the folder; skipped silently
// when it cannot be written.
void WriteVersionFile(const std::wstring& folder);

// [section] key of an INI file (UTF-16 with mark, UTF-8 or ANSI); `fallback` when missing.
std::wstring ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& file,
                           const std::wstring& fallback = {});

// "%010d_%s" from one above the largest run number found in the log folder and the start time.
std::wstring MakeLogBaseName(const std::wstring& logFolder, const platform::SystemTime& localStart);

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name);

std::wstring GetAveragingPath();
std::wstring GetBrandFilePath();
std::wstring GetCalibCfgPath();
std::wstring GetSorbitProgramPath();
std::wstring GetDemoPath();
std::wstring GetGeneratorPath();
std::wstring GetGeneratorTemplatesPath();
std::wstring GetHelpPath(int interfaceStyle);
std::wstring GetTemplatePath();
std::wstring GetMeasTemplatesPath();
std::wstring GetOnlineCfgPath();
std::wstring GetRegulatorsCfgPath(const std::wstring& name);
std::wstring GetMeasLogPath();
std::wstring GetRegulatorPath();
std::wstring GetScriptExCfgPath();
std::wstring GetSensorsPath();
std::wstring GetSorbitJsonPath();
std::wstring GetSensorsJsonPath();
std::wstring GetWavPath();
std::wstring GetModelsPath();
std::wstring GetCfgPathIn(const std::wstring& folder);

namespace Tools {

std::wstring PathFromUtf8(const std::string& sensorNameUtf8);
// Last-write time as local calendar time; now when the file is missing; 0 before 1900.
std::time_t GetFileLocalTm(const std::wstring& path);
void GetFileLocalTime(const std::wstring& path, platform::FileTime& out);
bool FileTimeChanged(const std::wstring& path, platform::FileTime& stored);

}  // namespace Tools
