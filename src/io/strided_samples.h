#pragma once
// Samples of one channel, a fixed number of bytes apart in a decoded or
// read buffer, as a random-access range of floats each converted when it is
// read: a vector that appends the range constructs each sample in place,
// with no zero fill before the samples are written and no copy between.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace korvane {

template <float (*Decode)(const uint8_t*)>
class StridedSamples {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = float;
  using difference_type = std::ptrdiff_t;
  using pointer = const float*;
  using reference = float;

  StridedSamples() = default;
  StridedSamples(const uint8_t* p, difference_type stride) : p_(p), stride_(stride) {}
  float operator*() const { return Decode(p_); }
  float operator[](difference_type n) const { return Decode(p_ + n * stride_); }
  StridedSamples& operator++() { p_ += stride_; return *this; }
  StridedSamples operator++(int) { auto t = *this; p_ += stride_; return t; }
  StridedSamples& operator--() { p_ -= stride_; return *this; }
  StridedSamples operator--(int) { auto t = *this; p_ -= stride_; return t; }
  StridedSamples& operator+=(difference_type n) { p_ += n * stride_; return *this; }
  StridedSamples& operator-=(difference_type n) { p_ -= n * stride_; return *this; }
  friend StridedSamples operator+(StridedSamples a, difference_type n) { return a += n; }
  friend StridedSamples operator+(difference_type n, StridedSamples a) { return a += n; }
  friend StridedSamples operator-(StridedSamples a, difference_type n) { return a -= n; }
  friend difference_type operator-(const StridedSamples& a, const StridedSamples& b) {
    return (a.p_ - b.p_) / a.stride_;
  }
  friend bool operator==(const StridedSamples& a, const StridedSamples& b) { return a.p_ == b.p_; }
  friend auto operator<=>(const StridedSamples& a, const StridedSamples& b) { return a.p_ <=> b.p_; }

 private:
  const uint8_t* p_ = nullptr;
  difference_type stride_ = 1;
};

// Appends the n samples at p, `stride` bytes apart, each converted by
// Decode, to dst.
template <float (*Decode)(const uint8_t*)>
void append_strided(const uint8_t* p, std::size_t n, std::size_t stride, std::vector<float>& dst) {
  const StridedSamples<Decode> first(p, static_cast<std::ptrdiff_t>(stride));
  dst.insert(dst.end(), first, first + static_cast<std::ptrdiff_t>(n));
}

}  // namespace korvane
