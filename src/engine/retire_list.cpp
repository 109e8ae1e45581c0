#include "engine/retire_list.h"

#include <algorithm>

namespace korvane {

void RetireList::retire(std::shared_ptr<const void> ref) {
  if (!ref) return;
  std::lock_guard lock(mutex_);
  refs_.push_back(std::move(ref));
}

void RetireList::collect() {
  std::vector<std::shared_ptr<const void>> done;
  {
    std::lock_guard lock(mutex_);
    auto keep = std::stable_partition(refs_.begin(), refs_.end(), [](const auto& r) { return r.use_count() > 1; });
    done.assign(std::make_move_iterator(keep), std::make_move_iterator(refs_.end()));
    refs_.erase(keep, refs_.end());
  }
  // Freed here, outside the lock; `done` goes out of scope on this thread.
}

size_t RetireList::size() const {
  std::lock_guard lock(mutex_);
  return refs_.size();
}

}  // namespace korvane
