#pragma once
// How far this process has read into a file, told by the offsets of its own
// descriptors on it (/proc/self/fdinfo): the window shows an open's
// progress without asking the reader and without touching the file's disk.
#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

struct FileIdentity {
  uint64_t mount = 0;  // the mount's id, as fdinfo names it
  uint64_t inode = 0;
  uint64_t size = 0;
};

// The file's identity; asks its file system, so off the window's thread.
std::optional<FileIdentity> file_identity(const std::string& path);

// The furthest offset of this process's descriptors on the file, as a part
// of its size in [0, 1]; none while no descriptor on it has moved (a reader
// that maps the file, or reads at offsets without moving).
std::optional<double> read_fraction(const FileIdentity& file);

}  // namespace korvane
