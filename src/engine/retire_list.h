#pragma once
// References that left a shared slot but may still be held by an audio
// thread for the buffer in progress. The window keeps them here and lets go
// once no audio pass can hold them any more, so the audio thread never drops
// the last reference (and never frees a document). Window thread only; the
// mutex only guards against misuse, the audio side never touches the list.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace korvane {

template <class T>
class RetireList {
 public:
  // Room for one more entry, made before a slot lets go of its reference:
  // retiring that reference then allocates nothing and cannot fail.
  void make_room() {
    std::lock_guard lock(mutex_);
    if (refs_.size() == refs_.capacity()) refs_.reserve(std::max<size_t>(8, 2 * refs_.size()));
  }

  // One entry per object: a second one would keep the count above 1 for
  // good (A, B, A published in turn).
  void retire(std::shared_ptr<T> ref) {
    if (!ref) return;
    std::lock_guard lock(mutex_);
    for (const auto& r : refs_)
      if (r == ref) return;  // dropped here, on this thread; the entry still holds one
    refs_.push_back(std::move(ref));
  }

  // Hands back every entry that only this list still holds; the caller
  // frees or reuses them on its own thread. Once an entry has left its slot
  // no new holder can appear, so a count of 1 stays 1. With `unread` (no
  // audio pass holds any of them) the list lets go of the others too: the
  // rest of their holders are the window's own.
  // Running out of memory leaves the list as it was: no entry is dropped
  // on the way, where an audio pass might still hold it.
  std::vector<std::shared_ptr<T>> collect(bool unread = false) {
    std::vector<std::shared_ptr<T>> done, keep;
    std::lock_guard lock(mutex_);
    done.reserve(refs_.size());
    keep.reserve(refs_.size());
    for (auto& r : refs_) {
      if (r.use_count() == 1)
        done.push_back(std::move(r));
      else if (!unread)
        keep.push_back(std::move(r));
    }
    refs_.swap(keep);
    return done;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return refs_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<T>> refs_;
};

}  // namespace korvane
