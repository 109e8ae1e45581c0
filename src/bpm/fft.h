#pragma once
// Forward complex FFT through FFTW, single precision.
//
// FFTW's planner is not thread-safe, so plans are made under one process-wide
// lock and kept for the life of the process, one per size. Executing a plan is
// thread-safe: every ForwardFft owns its own arrays (from fftwf_malloc, so they
// have the alignment the plan was made for) and runs the shared plan on them.
#include <complex>
#include <cstddef>
#include <mutex>

namespace korvane {

// The one lock around FFTW's planner (making and destroying plans) for the
// whole process; any other code that plans with FFTW takes it too.
std::mutex& fftw_planner_lock();

class ForwardFft {
 public:
  explicit ForwardFft(size_t n);
  ~ForwardFft();
  ForwardFft(const ForwardFft&) = delete;
  ForwardFft& operator=(const ForwardFft&) = delete;

  size_t size() const { return n_; }
  // Fill input(), call run(), read output(); both hold size() values.
  std::complex<float>* input() { return in_; }
  const std::complex<float>* output() const { return out_; }
  void run();

 private:
  size_t n_;
  void* plan_;
  std::complex<float>* in_;
  std::complex<float>* out_;
};

}  // namespace korvane
