#include "project/recent_files.h"

#include <system_error>

#include "io/atomic_file.h"
#include "io/path_names.h"
#include "platform/folders.h"
#include "project/project_file.h"

namespace korvane {

namespace {

bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a) == std::filesystem::path(b);
}

// A name a line cannot hold (a line feed or carriage return in it, bytes
// that are not UTF-8, or this very prefix first) is written as a file URI:
// every byte but printable ASCII as "%XX".
constexpr std::string_view kUriPrefix = "file://";

bool line_holds(std::string_view path) {
  return path.find_first_of("\r\n") == std::string_view::npos && is_valid_utf8(path) &&
         !path.starts_with(kUriPrefix);
}

std::string as_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(kUriPrefix);
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      text += c;
    } else {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of a line written by as_uri; none when an escape is damaged.
std::optional<std::string> from_uri(std::string_view text) {
  text.remove_prefix(kUriPrefix.size());
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

// The list file's size is bounded by ten names of the longest path, all
// escaped; anything larger is not ours.
constexpr uint64_t kMaxRecentFileBytes = 1 << 20;

}  // namespace

std::optional<std::filesystem::path> recent_files_path() {
  auto folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder / "recent.txt";
}

std::string recent_files_text(const RecentFiles& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += '\n';
    text += line_holds(list[i]) ? list[i] : as_uri(list[i]);
  }
  return text;
}

void put_recent_file(RecentFiles& list, const std::string& path) {
  std::erase_if(list, [&](const std::string& entry) { return same_path(entry, path); });
  list.insert(list.begin(), path);
  if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
}

void write_recent_files(const RecentFiles& list, const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  (void)write_file_atomically(file->string(), recent_files_text(list));
}

void add_recent_file(RecentFiles& list, const std::string& path, const std::optional<std::filesystem::path>& file) {
  put_recent_file(list, path);
  write_recent_files(list, file);
}

void add_recent_file(RecentFiles& list, const std::string& path) { add_recent_file(list, path, recent_files_path()); }

RecentFiles read_recent_lines(std::string_view text) {
  RecentFiles list;
  size_t at = 0;
  while (at < text.size() && list.size() < kMaxRecentFiles) {
    size_t lf = text.find('\n', at);
    size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(at, (lf == std::string_view::npos ? text.size() : lf) - at);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = next;
    // A damaged line costs only itself, not the whole list.
    if (line.empty() || !is_valid_utf8(line)) continue;
    std::optional<std::string> path(line);
    if (line.starts_with(kUriPrefix)) path = from_uri(line);
    std::error_code ec;
    if (path && std::filesystem::exists(std::filesystem::path(*path), ec)) list.push_back(std::move(*path));
  }
  return list;
}

RecentFiles load_recent_files(const std::optional<std::filesystem::path>& file) {
  if (!file) return {};
  // Read as every other file: a FIFO, device or folder there is refused at
  // once, never waited on or read without end.
  auto bytes = read_file_bytes(file->string(), kMaxRecentFileBytes);
  if (!bytes) return {};
  return read_recent_lines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

RecentFiles load_recent_files() { return load_recent_files(recent_files_path()); }

}  // namespace korvane
