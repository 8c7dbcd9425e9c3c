#pragma once

class Instrument;

// Sends the channel settings of every hardware module slot to its front-end (the sensor supplies
// follow the settings). True when some hardware module took them; false when none was reachable
// (no FTDI driver, or no module answered).
bool SetHwChannels();
bool SetHwChannels(Instrument& instrument);
