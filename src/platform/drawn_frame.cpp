/*
 * Decides whether a frame would put the same pixels on screen again. It flattens everything the
 * renderer reads into bytes and compares them with the bytes kept from the last drawn frame. A
 * shared atomic counter is folded into those bytes, so a changed texture alone makes the frame
 * differ. next_ is scratch reused each call, so its capacity carries over between frames.
 */
#include "platform/drawn_frame.h"

#include <atomic>
#include <cstring>

namespace korvane {

namespace {

// Relaxed order: only the value is read, to be written into a frame's bytes; it guards no other
// data.
std::atomic<uint64_t> g_texture_generation{0};

template <class T>
void put(std::vector<std::byte>& out, const T* data, size_t count) {
  // Copies the raw object bytes of `count` values.
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

template <class T>
void put(std::vector<std::byte>& out, const T& value) {
  put(out, &value, 1);
}

}  // namespace

uint64_t gui_texture_generation() { return g_texture_generation.load(std::memory_order_relaxed); }

void note_gui_texture_change() { g_texture_generation.fetch_add(1, std::memory_order_relaxed); }

bool DrawnFrame::repeats(const ImDrawData& data, const ImVec4& clear) {
  // Everything the renderer reads, in its order: where and how large the
  // frame is, then each list's commands, indices and vertices.
  next_.clear();
  put(next_, gui_texture_generation());
  put(next_, clear);
  put(next_, data.DisplayPos);
  put(next_, data.DisplaySize);
  put(next_, data.FramebufferScale);
  put(next_, data.CmdListsCount);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    put(next_, list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      put(next_, cmd.ClipRect);
      put(next_, cmd.TextureId);
      put(next_, cmd.VtxOffset);
      put(next_, cmd.IdxOffset);
      put(next_, cmd.ElemCount);
      put(next_, cmd.UserCallback);
      put(next_, cmd.UserCallbackData);
    }
    put(next_, list.IdxBuffer.Size);
    put(next_, list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.Size));
    put(next_, list.VtxBuffer.Size);
    put(next_, list.VtxBuffer.Data, static_cast<size_t>(list.VtxBuffer.Size));
  }
  // An empty last_ (at start or after forget) never matches, since every description holds at
  // least the generation and the clear colour.
  if (next_.size() == last_.size() && std::memcmp(next_.data(), last_.data(), next_.size()) == 0) return true;
  // The swap keeps the new frame without a copy, and the old buffer becomes the next call's
  // scratch.
  last_.swap(next_);
  return false;
}

}  // namespace korvane
