#pragma once
// Plain per-channel vectors, for audio a test builds sample by sample before
// it becomes a document's channels (ChannelBuffers takes them over as they
// are).
#include <vector>

namespace korvane {

using ChannelVectors = std::vector<std::vector<float>>;

}  // namespace korvane
