#include "project/recent_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "io/atomic_file.h"
#include "io/path_names.h"
#include "platform/folders.h"
#include "project/utf8_text.h"

namespace korvane {

namespace {

bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a) == std::filesystem::path(b);
}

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
    text += utf8_lossy(list[i]);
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
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(line), ec)) list.emplace_back(line);
  }
  return list;
}

RecentFiles load_recent_files(const std::optional<std::filesystem::path>& file) {
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return read_recent_lines(text);
}

RecentFiles load_recent_files() { return load_recent_files(recent_files_path()); }

}  // namespace korvane
