// Runs the program's benchmarks and then prints one line per pair:
//   ratio <what> <ours / base>
// for every pair of benchmarks named "<what>/ours" and "<what>/base"
// (an argument suffix such as "/iterations:3" after either is ignored).
// A benchmark may also publish a figure of its own with report_figure().
#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A side not yet measured stays at -1; main prints a ratio only when both sides are above zero.
struct Pair {
  double ours = -1;
  double base = -1;
};

// Keyed by the name before "/ours" or "/base"; a std::map, so the ratio lines come out sorted by
// that name.
std::map<std::string, Pair>& pairs() {
  static std::map<std::string, Pair> p;
  return p;
}

std::vector<std::pair<std::string, double>>& figures() {
  static std::vector<std::pair<std::string, double>> f;
  return f;
}

std::mutex& figure_lock() {
  static std::mutex m;
  return m;
}

class PairingReporter : public benchmark::ConsoleReporter {
 public:
  // Prints each run as the console reporter does, then keeps the adjusted real time of plain
  // iteration runs without error, so aggregate rows such as mean or median are skipped;
  // "scroll/ours/iterations:3" finds "/ours" at 6 and sets pairs()["scroll"].ours, a later run of
  // the same name replacing it.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      for (const char* role : {"/ours", "/base"}) {
        auto at = name.find(role);
        if (at == std::string::npos) continue;
        Pair& p = pairs()[name.substr(0, at)];
        double t = run.GetAdjustedRealTime();
        (role[1] == 'o' ? p.ours : p.base) = t;
      }
    }
  }
};

}  // namespace

void report_figure(const std::string& name, double value) {
  std::lock_guard<std::mutex> lock(figure_lock());
  figures().emplace_back(name, value);
}

// nth_element puts the middle element in place without a full sort; for an even count this is the
// upper middle, so {4, 1, 3, 2} gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Matches the key as a prefix; strtod skips the blanks and stops at " kB", so "VmHWM:   20480 kB"
// gives 20.
double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
  return -1.0;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, value] : figures()) std::printf("figure %s %.6g\n", name.c_str(), value);
  for (const auto& [name, p] : pairs()) {
    if (p.ours > 0 && p.base > 0) std::printf("ratio %s %.4f\n", name.c_str(), p.ours / p.base);
  }
  return 0;
}
