/*
 * Wraps FFTW single-precision forward transforms. Plans are made once per size under the
 * process-wide planner lock and cached; each ForwardFft allocates its own input and output arrays
 * and runs the cached plan on them with fftwf_execute_dft.
 */
#include "bpm/fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

namespace korvane {

std::mutex& fftw_planner_lock() {
  static std::mutex m;
  return m;
}

namespace {

// Plans live as long as the process; every detection reuses them.
struct PlanCache {
  std::map<size_t, fftwf_plan> plans;
  ~PlanCache() {
    // Destroying plans is planner work, so the destructor takes the same lock.
    std::lock_guard<std::mutex> lock(fftw_planner_lock());
    for (auto& [n, p] : plans) fftwf_destroy_plan(p);
  }
};

fftwf_plan shared_plan(size_t n, fftwf_complex* in, fftwf_complex* out) {
  std::lock_guard<std::mutex> lock(fftw_planner_lock());
  static PlanCache cache;
  auto it = cache.plans.find(n);
  if (it != cache.plans.end()) return it->second;
  // FFTW_ESTIMATE leaves the arrays alone while planning.
  fftwf_plan p = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
  // A plan that fails to be made is reported as bad_alloc.
  if (!p) throw std::bad_alloc();
  cache.plans.emplace(n, p);
  return p;
}

template <typename T>
T* fft_alloc(size_t n) {
  void* p = fftwf_malloc(sizeof(fftwf_complex) * n);
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

ForwardFft::ForwardFft(size_t n) : n_(n), plan_(nullptr), in_(nullptr), out_(nullptr) {
  in_ = fft_alloc<std::complex<float>>(n);
  try {
    out_ = fft_alloc<std::complex<float>>(n);
    plan_ = shared_plan(n, reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(out_));
  } catch (...) {
    // Frees whatever was allocated before the failure, then rethrows.
    fftwf_free(out_);
    fftwf_free(in_);
    throw;
  }
}

ForwardFft::~ForwardFft() {
  fftwf_free(out_);
  fftwf_free(in_);
}

void ForwardFft::run() {
  // The new-array execute runs the shared plan on this object's arrays, which were allocated with
  // fftwf_malloc at the same size the plan was made for.
  fftwf_execute_dft(static_cast<fftwf_plan>(plan_), reinterpret_cast<fftwf_complex*>(in_),
                    reinterpret_cast<fftwf_complex*>(out_));
}

}  // namespace korvane
