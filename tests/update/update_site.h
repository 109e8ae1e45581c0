#pragma once
// An HTTPS update site on 127.0.0.1 for the tests: python3's http.server
// behind TLS with a certificate made by openssl when the site starts, which
// only the tests trust (curl's --cacert). Paths under "/plain/" redirect to
// plain http; under "/chunked/" a file comes without an announced size, and
// under "/endless/" zeros come without end. Archives are built with python3's tarfile so that they can
// hold names tar itself would never write.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "io/io_test_support.h"

namespace korvane::test {

class HttpsSite {
 public:
  HttpsSite();
  ~HttpsSite();
  HttpsSite(const HttpsSite&) = delete;
  HttpsSite& operator=(const HttpsSite&) = delete;

  bool running() const { return port_ != 0; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_; }
  // A file served at "/{name}".
  void put(const std::string& name, const std::string& bytes);
  std::string root() const { return dir_.file("www"); }

 private:
  TempDir dir_;
  std::string ca_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// One member of a test archive: a file with its bytes, a folder, or a
// symbolic link to `data`.
struct Member {
  std::string name;
  enum Kind { File, Folder, Link } kind = File;
  std::string data;
};
// Writes each archive (path, members) with one run of python3.
void write_tars(const std::vector<std::pair<std::string, std::vector<Member>>>& archives);

// SHA-256 of a file as sha256sum prints it.
std::string sha256sum(const std::string& path);

}  // namespace korvane::test
