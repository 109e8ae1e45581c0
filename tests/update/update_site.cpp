#include "update_site.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

// Passed to posix_spawnp so the server inherits the test's environment.
extern char** environ;

namespace korvane::test {

namespace {

// Arguments are the root folder, the certificate and the key; binding port 0 lets the system
// choose a free port, which the script prints as its first line.
const char* kServer = R"PY(
import functools, http.server, ssl, sys
root, cert, key = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path.startswith('/plain/'):
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:%d/%s' % (self.server.server_address[1], self.path[7:]))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/chunked/') or self.path.startswith('/endless/'):
            self.chunked()
            return
        super().do_GET()
    # No size announced: "/chunked/{name}" sends the file in chunks,
    # "/endless/..." sends zeros until the client goes away.
    def chunked(self):
        self.protocol_version = 'HTTP/1.1'
        self.send_response(200)
        self.send_header('Transfer-Encoding', 'chunked')
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True
        def send(block):
            self.wfile.write(b'%x\r\n' % len(block) + block + b'\r\n')
        try:
            if self.path.startswith('/endless/'):
                while True:
                    send(b'\0' * 65536)
            with open(root + '/' + self.path[len('/chunked/'):], 'rb') as f:
                for block in iter(lambda: f.read(65536), b''):
                    send(block)
            self.wfile.write(b'0\r\n\r\n')
        except (OSError, ssl.SSLError):
            pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Arguments repeat as archive path and member count, then name, kind and data for each member;
// files get mode 0600, folders 0755, and any other kind becomes a symlink to its data.
const char* kTar = R"PY(
import io, sys, tarfile
args = sys.argv[1:]
while args:
  out, count, args = args[0], int(args[1]), args[2:]
  with tarfile.open(out, 'w') as t:
    for i in range(0, 3 * count, 3):
        name, kind, data = args[i:i + 3]
        info = tarfile.TarInfo(name)
        if kind == 'file':
            info.size = len(data.encode())
            info.mode = 0o600
            t.addfile(info, io.BytesIO(data.encode()))
        elif kind == 'dir':
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            t.addfile(info)
        else:
            info.type = tarfile.SYMTYPE
            info.linkname = data
            t.addfile(info)
  args = args[3 * count:]
)PY";

}  // namespace

HttpsSite::HttpsSite() {
  std::filesystem::create_directories(root());
  // The certificate signs itself, so it also serves as the CA file that clients trust.
  ca_ = dir_.file("cert.pem");
  const std::string key = dir_.file("key.pem");
  ToolRun made = run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", key, "-out", ca_, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                           "subjectAltName=IP:127.0.0.1"});
  // Every early return leaves no server running.
  if (made.status != 0) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's stdout keeps the pipe's write end, so the parent's read sees end of file if
  // the server dies before printing.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> args = {"python3", "-c", kServer, root(), ca_, key};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    // Reset so the destructor does not signal a process that never started.
    pid_ = 0;
    ::close(fds[0]);
    return;
  }
  // Reading stops at the first newline or at end of file.
  std::string line;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fds[0]);
  // An empty line, from a server that died before printing, leaves the port at 0.
  port_ = line.empty() ? 0 : std::stoi(line);
}

HttpsSite::~HttpsSite() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Retries on EINTR so the child is reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void HttpsSite::put(const std::string& name, const std::string& bytes) {
  const std::string path = root() + "/" + name;
  // `name` may contain folders; they are created below root.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void write_tars(const std::vector<std::pair<std::string, std::vector<Member>>>& archives) {
  std::vector<std::string> args = {"python3", "-c", kTar};
  for (const auto& [path, members] : archives) {
    args.push_back(path);
    args.push_back(std::to_string(members.size()));
    for (const Member& m : members) {
      args.push_back(m.name);
      // Any kind other than File or Folder is written as a link.
      args.push_back(m.kind == Member::File ? "file" : m.kind == Member::Folder ? "dir" : "link");
      args.push_back(m.data);
    }
  }
  if (run_tool(args).status != 0) throw std::runtime_error("could not write the archives");
}

std::string sha256sum(const std::string& path) {
  ToolRun r = run_tool({"sha256sum", path});
  // sha256sum prints the 64 hex digits of the digest first, then the file name.
  return r.out.substr(0, 64);
}

}  // namespace korvane::test
