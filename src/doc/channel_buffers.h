#pragma once
// Per-channel float audio, each channel's buffer held by shared reference:
// copying the channels (and so a document) shares the audio, and documents
// that differ only in their marks hold one copy of it. Reading never copies;
// a buffer is changed only through write(c), which first gives the holder a
// copy of its own when anyone else still holds that buffer.
#include <atomic>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace korvane {

class ChannelBuffers {
 public:
  using Buffer = std::vector<float>;

 private:
  using Slots = std::vector<std::shared_ptr<Buffer>>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Buffer;
    using difference_type = std::ptrdiff_t;
    using pointer = const Buffer*;
    using reference = const Buffer&;

    const_iterator() = default;
    explicit const_iterator(Slots::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++it_; return t; }
    const_iterator& operator--() { --it_; return *this; }
    const_iterator operator--(int) { auto t = *this; --it_; return t; }
    const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

   private:
    Slots::const_iterator it_{};
  };
  using iterator = const_iterator;
  using value_type = Buffer;
  using size_type = size_t;
  using const_reference = const Buffer&;
  using reference = const Buffer&;

  ChannelBuffers() = default;
  // n empty channels.
  explicit ChannelBuffers(size_t n) { resize(n); }
  // n channels, each its own copy of `buf`.
  ChannelBuffers(size_t n, const Buffer& buf) { assign(n, buf); }
  ChannelBuffers(std::initializer_list<Buffer> init) {
    slots_.reserve(init.size());
    for (const Buffer& b : init) push_back(b);
  }
  // Plain per-channel vectors (read from a file, built by a test) become the
  // channels' buffers without a copy.
  ChannelBuffers(std::vector<Buffer>&& channels) {  // NOLINT(google-explicit-constructor)
    slots_.reserve(channels.size());
    for (Buffer& b : channels) push_back(std::move(b));
  }
  ChannelBuffers(const std::vector<Buffer>& channels) {  // NOLINT(google-explicit-constructor)
    slots_.reserve(channels.size());
    for (const Buffer& b : channels) push_back(b);
  }

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const Buffer& operator[](size_t c) const { return *slots_[c]; }
  const Buffer& at(size_t c) const { return *slots_.at(c); }
  const Buffer& front() const { return *slots_.front(); }
  const Buffer& back() const { return *slots_.back(); }
  const_iterator begin() const { return const_iterator(slots_.begin()); }
  const_iterator end() const { return const_iterator(slots_.end()); }

  // Whether anyone else holds channel c's buffer.
  bool shared(size_t c) const { return slots_[c].use_count() > 1; }
  // Channel c for changing: its buffer is copied first when anyone else
  // holds it, so the other holders keep what they had.
  Buffer& write(size_t c) {
    if (shared(c)) slots_[c] = std::make_shared<Buffer>(*slots_[c]);
    // Another thread that let go of the buffer last has finished with it.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *slots_[c];
  }
  // Every channel for changing, each made the holder's own first (see
  // write), as a range of buffers for a loop over them all.
  class WriteRange {
   public:
    class iterator {
     public:
      explicit iterator(Slots::iterator it) : it_(it) {}
      Buffer& operator*() const { return **it_; }
      iterator& operator++() { ++it_; return *this; }
      bool operator==(const iterator& o) const { return it_ == o.it_; }

     private:
      Slots::iterator it_;
    };
    explicit WriteRange(Slots& slots) : slots_(slots) {}
    iterator begin() const { return iterator(slots_.begin()); }
    iterator end() const { return iterator(slots_.end()); }

   private:
    Slots& slots_;
  };
  WriteRange write_all() {
    for (size_t c = 0; c < size(); ++c) write(c);
    return WriteRange(slots_);
  }
  // Replaces channel c's buffer.
  void set(size_t c, Buffer buf) { slots_[c] = std::make_shared<Buffer>(std::move(buf)); }
  // Channel c's buffer by value: moved out when nobody else holds it (the
  // channel is left empty), copied otherwise.
  Buffer release(size_t c) {
    if (shared(c)) return *slots_[c];
    std::atomic_thread_fence(std::memory_order_acquire);
    return std::move(*slots_[c]);
  }
  // The identity of channel c's buffer: equal for channels that share one.
  const void* buffer_id(size_t c) const { return slots_[c].get(); }
  // Tells, without holding it, whether channel c's buffer is still held.
  std::weak_ptr<const Buffer> watch(size_t c) const { return slots_[c]; }

  void push_back(Buffer buf) { slots_.push_back(std::make_shared<Buffer>(std::move(buf))); }
  template <class... Args>
  void emplace_back(Args&&... args) {
    slots_.push_back(std::make_shared<Buffer>(std::forward<Args>(args)...));
  }
  // Swaps the buffers of channels a and b (no sample is copied).
  void swap_channels(size_t a, size_t b) { slots_[a].swap(slots_[b]); }
  // Takes over channel c of `from`, sharing its buffer.
  void push_shared(const ChannelBuffers& from, size_t c) { slots_.push_back(from.slots_[c]); }
  void insert(size_t at, Buffer buf) {
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), std::make_shared<Buffer>(std::move(buf)));
  }
  void erase(size_t c) { slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(c)); }
  void pop_back() { slots_.pop_back(); }
  void clear() { slots_.clear(); }
  void reserve(size_t n) { slots_.reserve(n); }
  // New channels are empty.
  void resize(size_t n) {
    const size_t old = slots_.size();
    slots_.resize(n);
    for (size_t c = old; c < n; ++c) slots_[c] = std::make_shared<Buffer>();
  }
  void assign(size_t n, const Buffer& buf) {
    clear();
    reserve(n);
    for (size_t c = 0; c < n; ++c) push_back(buf);
  }
  void swap(ChannelBuffers& other) noexcept { slots_.swap(other.slots_); }

  // Equal samples in every channel.
  friend bool operator==(const ChannelBuffers& a, const ChannelBuffers& b) {
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
      if (a.slots_[c] != b.slots_[c] && *a.slots_[c] != *b.slots_[c]) return false;
    return true;
  }

 private:
  Slots slots_;
};

}  // namespace korvane
