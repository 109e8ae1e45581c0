#pragma once
// A process of a test's own (a server, a tool), started with fixed
// arguments and environment, without a shell: no input, its output and
// errors to a log file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace korvane {

// The null-ended list of C strings exec and spawn take; it points into `strings`.
inline std::vector<char*> c_string_list(const std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (const auto& s : strings) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  return list;
}

// Its id, or -1 when it could not start.
inline pid_t spawn_logged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& log) {
  std::vector<char*> argv = c_string_list(args), envp = c_string_list(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

}  // namespace korvane
