#pragma once
#include <string>
#include <vector>
struct SpeedRatio { std::string name; double ratio; double goal; };
std::vector<SpeedRatio> measureCellEditAndAnalysis();
std::vector<SpeedRatio> measureOpenAndSave();
