#pragma once
// The parts of a path that become a sample's title and file name. Paths are
// byte strings; a part that is not valid UTF-8 counts as missing.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The last component of the path (trailing slashes ignored); none for an
// empty path, "/", or a last component of "." or "..".
std::optional<std::string> path_file_name(std::string_view path);

// The text after the last '.' of the file name; none when the file name has
// no '.', or its only '.' is its first character (".wav" has none). The
// extension of "name." is empty.
std::optional<std::string> path_extension(std::string_view path);

// The file name without its extension: "take.1.wav" gives "take.1",
// "name." gives "name", ".wav" gives ".wav".
std::optional<std::string> path_stem(std::string_view path);

bool is_valid_utf8(std::string_view text);

}  // namespace korvane
