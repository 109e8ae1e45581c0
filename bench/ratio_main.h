#pragma once
#include <string>

// Prints "figure <name> <value>" after the run, for figures that are not a
// plain time pair (an error in BPM, a real-time factor, a time in ms).
void report_figure(const std::string& name, double value);
