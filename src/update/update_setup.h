#pragma once
// What the check and the install work with: the update site, the program
// file they replace and the way they run curl and tar.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hidden_command.h"

namespace korvane {

using CommandRunner = std::function<CommandOutput(const std::string& program, const std::vector<std::string>& args,
                                                  const CommandLimits& limits)>;

struct UpdateSetup {
  std::string site;                // https base address, no trailing slash
  std::filesystem::path program;   // the running program's file; empty: unknown
  CommandRunner run;               // empty: run_hidden_command
  std::optional<std::string> ca_file;  // a certificate to trust instead of the system's (tests)
  std::filesystem::path temp_folder;   // empty: the system's
  uint64_t max_download = 512ull << 20;
  uint64_t max_info = 1u << 20;
};

// The build's update site.
std::string default_update_site();

// The certificates curl trusts unless a test names its own: the system's
// bundle, named outright so that neither ~/.curlrc nor CURL_CA_BUNDLE can
// change it.
inline constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// curl's arguments that every request shares, "-q" first (no ~/.curlrc):
// https only, also after a redirect, a size limit curl applies when the
// server announces a size, and a fixed certificate file.
std::vector<std::string> curl_safety_args(const UpdateSetup& setup, uint64_t max_bytes);

// Runs through setup.run, else run_hidden_command.
CommandOutput run_update_command(const UpdateSetup& setup, const std::string& program,
                                 const std::vector<std::string>& args, const CommandLimits& limits = {});

}  // namespace korvane
