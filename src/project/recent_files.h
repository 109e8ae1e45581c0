#pragma once
// The window's recent files, most recent first, at most ten, kept in
// "recent.txt" in the settings folder: one path a line, lines separated by a
// line feed, no line feed after the last. A path a line cannot hold (a line
// feed or carriage return in it, bytes that are not UTF-8) is written as a
// "file://" URI with its other bytes escaped as "%XX", and read back whole.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using RecentFiles = std::vector<std::string>;

inline constexpr size_t kMaxRecentFiles = 10;

// The list file in the settings folder; none when that folder is unknown.
std::optional<std::filesystem::path> recent_files_path();

// Puts `path` first, dropping every equal entry (equal component by
// component; doubled "/" count as one) and anything past the tenth.
void put_recent_file(RecentFiles& list, const std::string& path);
// Rewrites `file` with the list (created with its folders, replaced
// atomically). Failures to write are ignored.
void write_recent_files(const RecentFiles& list, const std::optional<std::filesystem::path>& file);
// Both: the list in memory is changed even when the write fails.
void add_recent_file(RecentFiles& list, const std::string& path, const std::optional<std::filesystem::path>& file);
// The same with the list file at recent_files_path().
void add_recent_file(RecentFiles& list, const std::string& path);

// The list from the file's bytes: lines split at line feeds (a carriage
// return right before one is dropped), each whole line a path, kept when
// something exists there. A line that is not valid UTF-8, or a damaged URI,
// is skipped alone.
// Stops at ten entries.
RecentFiles read_recent_lines(std::string_view text);

// The list from `file`, empty when there is no such regular file (opened
// without waiting) or it is far larger than any list.
RecentFiles load_recent_files(const std::optional<std::filesystem::path>& file);
RecentFiles load_recent_files();

// The text written for the list.
std::string recent_files_text(const RecentFiles& list);

}  // namespace korvane
