// PLACEHOLDER, to be replaced by the open and save measurements: until then
// it measures nothing, and the run prints no open or save figure.
#include "speed_ratios.h"

std::vector<SpeedRatio> measureOpenAndSave() { return {}; }
