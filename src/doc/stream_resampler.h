#pragma once
// Linear resampling of audio that arrives a block at a time (a recording at
// another rate than its document). Every output has the value resample_linear
// gives it when the whole input is resampled at once: output i reads input
// position i / x between the two samples around it. The read position runs on
// across blocks, so no block is rounded to a length of its own and a signal
// crosses the block boundaries unchanged.
#include <cstdint>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

class StreamResampler {
 public:
  // x = output rate / input rate, finite and above 0.
  StreamResampler(double x, size_t channels);

  double ratio() const { return x_; }
  size_t channels() const { return last_.size(); }

  // Takes a block (every channel the same number of frames; channels past
  // the block's are read as silence) and appends to out[c] each output that
  // the input so far settles. An output that needs the next block waits.
  void push(const ChannelBuffers& in, ChannelBuffers& out);
  // The same for n frames of silence.
  void push_silence(uint64_t n, ChannelBuffers& out);
  // Appends the outputs still waiting: n input frames give round(n × x) in
  // all (one more at most for ratios below 1/2), as the whole input would.
  void finish(ChannelBuffers& out);

  uint64_t frames_in() const { return in_; }
  uint64_t frames_out() const { return out_; }

 private:
  // Read positions of the outputs [out_, end) into pos_; end is where the
  // read needs input from beyond frame `total`.
  uint64_t settle(uint64_t total);
  template <class Sample>
  void write(uint64_t end, uint64_t base, ChannelBuffers& out, Sample sample);

  double x_;
  uint64_t in_ = 0;          // input frames taken
  uint64_t out_ = 0;         // outputs given
  std::vector<float> last_;  // the last input frame, per channel
  std::vector<double> pos_;  // scratch: read positions of one block's outputs
};

}  // namespace korvane
