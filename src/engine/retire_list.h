#pragma once
// References that left a shared slot but may still be held by an audio
// thread for the buffer in progress. The window keeps them here and lets go
// only once nobody else holds them, so the audio thread never drops the last
// reference (and never frees a document). Window thread only.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane {

class RetireList {
 public:
  void retire(std::shared_ptr<const void> ref);
  // Releases every entry that only this list still holds. Once an entry has
  // left its slot no new holder can appear, so a count of 1 stays 1.
  void collect();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const void>> refs_;
};

}  // namespace korvane
