#pragma once
#include <string>
#include <vector>

// Prints "figure <name> <value>" after the run, for figures that are not a
// plain time pair (an error in BPM, a real-time factor, a time in ms).
void report_figure(const std::string& name, double value);

// The middle value of measurements taken in turns (0 for none), and their
// mean, for pairs measured by hand rather than by the benchmark loop.
double median(std::vector<double> v);
double mean(const std::vector<double>& v);

// A "VmRSS:" or "VmHWM:" line of this process's status, in MB (-1 when
// absent).
double status_mb(const char* key);
