#pragma once

#include "projects/ProjectBalancer.hpp"

#include <cstdint>
#include <string>
#include <vector>

// What the one- and two-plane balancer screen shows and asks, worked out from the project alone
// so that the screen only puts it on the display: run names, the texts of a run's error and
// warning bits, the trial-weight instructions after a trial run, the rows of its menus and what a
// settings change does to the runs.
namespace k6120 {

// "Initial Run"; a trial run alone in a one-plane project, else with its number; a correction run
// with its number counted from the first correction run.
std::wstring FormatBalancerRunName(int run, int planes);

// The run's error or warning bits in their display order.
inline constexpr std::uint8_t BALANCER_FLAG_ORDER[] = {0x01, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80, 0x08};

// Appends one line per set bit (in BALANCER_FLAG_ORDER); in a two-plane project each line names
// its point ("Point A: ..."). The low-effect line carries the amplitude vector change of the plane
// ("%.2f" below 1 %, "%.0f" from 1 % up) and, for errors, the line that the run cannot be used.
// True when no bit is set.
bool AppendRunFlagTexts(const ProjectBalancer& project, int run, std::uint8_t bits, int plane,
                        std::vector<std::wstring>& lines, bool warningMode);
// The percent text of the low-effect line.
std::wstring FormatVectorChange(double percent);

// The trial-weight instructions after a trial run: the lines of one OK box, or the question
// whether to keep the first plane's trial weight during the next trial run.
struct TrialInstruction {
    std::vector<std::wstring> lines;
    bool ask = false;
    std::wstring question;
};
// From the project's hints for the run (0 nothing, 1 keep, 2 remove, 3 ask).
TrialInstruction BuildTrialInstruction(const ProjectBalancer& project, int run);

// A row of a menu.
struct BalancerMenuRow {
    int id = 0;
    std::wstring text;
    bool enabled = true;
};
// The project menu of the project list: New, Copy, Rename, Delete, Clear data, Export.
std::vector<BalancerMenuRow> BuildProjectListMenu(int rowCount, bool oneSelectedNoMarks, bool anyHasData);
// The project menu of an open project; the plane rows only in the result view.
std::vector<BalancerMenuRow> BuildOpenProjectMenu(const ProjectBalancer& project, int run, bool resultView);
// The settings menu: basic, units, rotor.
std::vector<BalancerMenuRow> BuildBalancerSettingsMenu();

// Command ids of the menus.
enum BalancerCommand : int {
    BAL_CMD_NEW = 1, BAL_CMD_COPY = 5, BAL_CMD_RENAME = 6, BAL_CMD_DELETE = 7, BAL_CMD_CLEAR = 8, BAL_CMD_EXPORT = 11,
    BAL_CMD_REPORT = 35, BAL_CMD_VECTORS = 36, BAL_CMD_TOTAL_MASS = 37, BAL_CMD_SPLIT_ANGLES = 40,
    BAL_CMD_SPLIT_COMPONENTS = 42, BAL_CMD_RESET_ANGLES = 44, BAL_CMD_RESET_COMPONENTS = 46, BAL_CMD_CSV = 53,
    BAL_CMD_BASIC_SETTINGS = 11, BAL_CMD_UNITS_SETTINGS = 12, BAL_CMD_ROTOR_SETTINGS = 13,
};

// What applying edited settings does to the runs.
struct SettingsChangeEffect {
    // Every run goes ("Delete all runs?" when the initial run holds data).
    bool invalidatesAll = false;
    bool askDeleteAll = false;
    // The first run the change invalidates (-1 none); whether it and the run after it hold data.
    int firstInvalidated = -1;
    bool invalidatedHasData = false;
    bool askDeleteAfterTrial = false;
};
SettingsChangeEffect ExamineSettingsChange(const ProjectBalancer& project, const BalancerSettings& edited);

// The 23 field words of the CSV report, in their order.
const std::vector<std::string>& BalancerCsvFieldWords();
// "%04d-%02d-%02d %02d:%02d:%02d" of a local time.
std::string FormatCsvDate(int year, int month, int day, int hour, int minute, int second);

}  // namespace k6120
