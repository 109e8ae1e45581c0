/*
 * Runs each file dialog in a child process that is this same program started with the chooser
 * argument, so the window never loads GTK itself. The window side spawns the child with both ends
 * of a socket pair on its stdin and stdout, sends an encoded request, closes its sending side,
 * reads the answer until the child closes, and then reaps the child. The child side,
 * run_file_chooser_process, decodes the request, loads the dialogs module's entries, shows the
 * dialog and writes one encoded answer before exiting. Requests and answers are sequences of
 * NUL-ended text fields, encoded and decoded by the functions here.
 */
#include "platform/gtk_file_dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

// Handed to posix_spawn so the chooser gets the window's environment, including its display
// variables.
extern char** environ;

namespace korvane {

namespace {

// Read once per dialog in ask and copied into the request, so a change takes effect at the next
// dialog.
std::atomic<bool> g_dark{false};

// Fields end with a NUL, so that any path or title passes as it is.
struct Fields {
  // Each field is followed by one NUL, so add("open") appends 5 bytes, and an empty field is a
  // lone NUL.
  std::string bytes;
  void add(std::string_view s) {
    bytes.append(s);
    bytes.push_back('\0');
  }
  // Written in decimal; 24 chars hold any 64-bit size_t, which has at most 20 digits.
  void add_number(size_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    add(std::string_view(buf, static_cast<size_t>(end - buf)));
  }
};

// Once ok is false it stays false; number then returns 0, so the decoders' loops, which test ok,
// stop early.
struct FieldReader {
  std::string_view rest;
  bool ok = true;
  std::string next() {
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) {
      ok = false;
      return {};
    }
    std::string out(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    return out;
  }
  // Accepts only plain digits filling the whole field and no more than `most`: with most 64, "12"
  // gives 12, while "65", "12x" and an empty field fail.
  size_t number(size_t most) {
    const std::string s = next();
    size_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n > most) ok = false;
    return ok ? n : 0;
  }
};

// Always the first field; bytes not starting with it are not taken as a request.
constexpr std::string_view kRequestTag = "korvane-file-chooser-1";

// MSG_NOSIGNAL makes a peer that has closed return an error instead of raising SIGPIPE; partial
// sends are resumed and EINTR retried.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Stops at end of stream or on an error. The limit is checked before each read, so the result can
// exceed `most` by up to 4095 bytes.
std::string read_all(int fd, size_t most) {
  std::string out;
  char buf[4096];
  while (out.size() < most) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A child killed by SIGKILL reads "it was ended (Killed)" where strsignal has a name; exit(2)
// reads "it ended with code 2".
std::string exit_words(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::strsignal(WTERMSIG(status));
    return std::string("it was ended (") + (name ? name : "signal " + std::to_string(WTERMSIG(status))) + ")";
  }
  return "it ended with code " + std::to_string(WEXITSTATUS(status));
}

// Every dialog is one run of the chooser process; the window waits for its
// answer as it waited for GTK's own modal loop, and never shares its fate.
class ChooserProcessDialogs final : public FileDialogs {
 public:
  // The first entry is used as the path passed to posix_spawn, which does not search PATH.
  explicit ChooserProcessDialogs(std::vector<std::string> command) : command_(std::move(command)) {}

  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& q) override {
    return ask({ChooserRequest::Kind::Save, q.title, q.filters, q.proposed_name, folder_text(q.start_folder)});
  }
  std::optional<std::filesystem::path> open_file(const OpenDialogRequest& q) override {
    return ask({ChooserRequest::Kind::Open, q.title, q.filters, {}, folder_text(q.start_folder)});
  }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& q) override {
    return ask({ChooserRequest::Kind::Folder, q.title, {}, {}, folder_text(q.start_folder)});
  }
  std::optional<std::string> take_failure() override { return std::exchange(failure_, std::nullopt); }

 private:
  static std::string folder_text(const std::optional<std::filesystem::path>& p) { return p ? p->string() : ""; }

  // failure_ is cleared first so that take_failure reports only this dialog's failure; a cancel
  // leaves it empty.
  std::optional<std::filesystem::path> ask(ChooserRequest request) {
    failure_.reset();
    request.dark = g_dark.load();
    const ChooserAnswer answer = run(encode_chooser_request(request));
    if (answer.kind == ChooserAnswer::Kind::Chosen) return std::filesystem::path(answer.text);
    if (answer.kind == ChooserAnswer::Kind::Failed) failure_ = answer.text;
    return std::nullopt;
  }

  ChooserAnswer run(const std::string& request) {
    auto failed = [](std::string why) { return ChooserAnswer{ChooserAnswer::Kind::Failed, std::move(why)}; };
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return failed(std::string("the file chooser could not start: ") + std::strerror(errno));
    // The module file this window held since its start goes with it: an
    // update that replaced the file on disk does not reach this window.
    HeldModule held = held_module_file(kFileDialogsModule);
    // A copy above the three standard ones, so that the child's 3 is always
    // a fresh descriptor, open across its exec.
    const int module = held.fd >= 0 ? ::fcntl(held.fd, F_DUPFD_CLOEXEC, 10) : -1;
    // The child's stdin and stdout are both ends[1], so the request and the answer travel over the
    // one socket.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // With no held module the child gets "-" in place of "3" below, and its descriptor 3 is left
    // as is.
    if (module >= 0) posix_spawn_file_actions_adddup2(&actions, module, 3);
    std::vector<char*> argv;
    for (const std::string& a : command_) argv.push_back(const_cast<char*>(a.c_str()));
    // The argv is the command, then "3" or "-", then the module's shown name, which the child
    // reads as argv[2] and argv[3].
    std::string given = module >= 0 ? "3" : "-";
    argv.push_back(given.data());
    argv.push_back(held.shown.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (module >= 0) ::close(module);
    if (rc != 0) {
      ::close(ends[0]);
      return failed(std::string("the file chooser could not start: ") + std::strerror(rc));
    }
    // A chooser may answer (a refusal, say) and end before it read the
    // request: the send then fails, but its answer is still there to read.
    write_all(ends[0], request);
    ::shutdown(ends[0], SHUT_WR);
    // The answer is read until the child closes its end, normally by exiting.
    const std::string reply = read_all(ends[0], 1u << 20);
    ::close(ends[0]);
    int status = 0;
    // Reaping the child after the read; the status matters only when the reply does not decode.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (auto answer = decode_chooser_answer(reply)) return *answer;
    return failed("the file chooser stopped without an answer: " + exit_words(status));
  }

  std::vector<std::string> command_;
  std::optional<std::string> failure_;
};

// The answer is the whole of what is written to stdout; the parent decodes it after the socket
// closes.
[[noreturn]] void answer_and_exit(const ChooserAnswer& answer) {
  write_all(1, encode_chooser_answer(answer));
  // Straight out: GTK's threads and the leak checks of a test build have
  // nothing to add to an answer given.
  ::_exit(0);
}

}  // namespace

// Field order: tag, kind, title, proposed name, start folder, "dark" or "light", filter count,
// then for each filter its name, extension count and extensions.
std::string encode_chooser_request(const ChooserRequest& r) {
  Fields f;
  f.add(kRequestTag);
  f.add(r.kind == ChooserRequest::Kind::Save ? "save" : r.kind == ChooserRequest::Kind::Open ? "open" : "folder");
  f.add(r.title);
  f.add(r.proposed_name);
  f.add(r.start_folder);
  f.add(r.dark ? "dark" : "light");
  f.add_number(r.filters.size());
  for (const FileFilter& filter : r.filters) {
    f.add(filter.name);
    f.add_number(filter.extensions.size());
    for (const std::string& e : filter.extensions) f.add(e);
  }
  return std::move(f.bytes);
}

// Up to 64 filters with up to 64 extensions each are accepted; any bytes left over refuse the
// request. Any theme field other than "dark" means light.
std::optional<ChooserRequest> decode_chooser_request(std::string_view bytes) {
  FieldReader in{bytes};
  ChooserRequest r;
  if (in.next() != kRequestTag) return std::nullopt;
  const std::string kind = in.next();
  if (kind == "save") r.kind = ChooserRequest::Kind::Save;
  else if (kind == "open") r.kind = ChooserRequest::Kind::Open;
  else if (kind == "folder") r.kind = ChooserRequest::Kind::Folder;
  else return std::nullopt;
  r.title = in.next();
  r.proposed_name = in.next();
  r.start_folder = in.next();
  r.dark = in.next() == "dark";
  const size_t filters = in.number(64);
  for (size_t i = 0; in.ok && i < filters; ++i) {
    FileFilter filter;
    filter.name = in.next();
    const size_t n = in.number(64);
    for (size_t e = 0; in.ok && e < n; ++e) filter.extensions.push_back(in.next());
    r.filters.push_back(std::move(filter));
  }
  if (!in.ok || !in.rest.empty()) return std::nullopt;
  return r;
}

std::string encode_chooser_answer(const ChooserAnswer& a) {
  Fields f;
  switch (a.kind) {
    case ChooserAnswer::Kind::Chosen: f.add("chosen"); f.add(a.text); break;
    case ChooserAnswer::Kind::Cancelled: f.add("cancelled"); break;
    case ChooserAnswer::Kind::Failed: f.add("failed"); f.add(a.text); break;
  }
  return std::move(f.bytes);
}

// "chosen" needs a non-empty path, "cancelled" carries no text, and any other kind or trailing
// bytes make the answer undecodable.
std::optional<ChooserAnswer> decode_chooser_answer(std::string_view bytes) {
  FieldReader in{bytes};
  const std::string kind = in.next();
  ChooserAnswer a;
  if (kind == "chosen") {
    a = {ChooserAnswer::Kind::Chosen, in.next()};
    if (a.text.empty()) return std::nullopt;
  } else if (kind == "failed") {
    a = {ChooserAnswer::Kind::Failed, in.next()};
  } else if (kind != "cancelled") {
    return std::nullopt;
  }
  if (!in.ok || !in.rest.empty()) return std::nullopt;
  return a;
}

std::unique_ptr<FileDialogs> make_gtk_file_dialogs() {
  // The chooser is this same executable, started through /proc/self/exe with the chooser argument.
  return make_chooser_process_dialogs({"/proc/self/exe", std::string(kFileChooserArgument)});
}

std::unique_ptr<FileDialogs> make_chooser_process_dialogs(std::vector<std::string> command) {
  return std::make_unique<ChooserProcessDialogs>(std::move(command));
}

void set_file_dialogs_dark(bool dark) { g_dark = dark; }
bool file_dialogs_dark() { return g_dark.load(); }

namespace {

[[noreturn]] void failed(std::string why) { answer_and_exit({ChooserAnswer::Kind::Failed, std::move(why)}); }

}  // namespace

// The steps run in order: hold the module from descriptor 3, read and decode the request, resolve
// the entries, check that GTK can start, then show the dialog; every failure becomes a "failed"
// answer.
int run_file_chooser_process(int argc, char** argv) {
  // A window that is gone takes its chooser with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The window hands over the module file it holds as descriptor 3, and
  // its place for messages.
  if (argc >= 4 && std::string_view(argv[2]) == "3" && ::fcntl(3, F_GETFD) >= 0) {
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    hold_module_file(kFileDialogsModule, 3, argv[3]);
  }
  // Blocks until the window shuts down its sending side.
  const std::optional<ChooserRequest> request = decode_chooser_request(read_all(0, 1u << 20));
  if (!request) failed("the file chooser was sent a request it cannot read");
  ModuleSymbol entry = module_symbol(kFileDialogsModule, kFileDialogsEntry);
  if (!entry.address) failed(entry.error);
  ModuleSymbol ready = module_symbol(kFileDialogsModule, kFileDialogsReadyEntry);
  if (!ready.address) failed(ready.error);
  if (!reinterpret_cast<FileDialogsReadyEntry>(ready.address)())
    failed("GTK cannot start here (no display it can reach)");
  // A module without the dark entry is not a failure; the dialog then keeps its default theme.
  if (ModuleSymbol dark = module_symbol(kFileDialogsModule, kFileDialogsDarkEntry); dark.address)
    reinterpret_cast<FileDialogsDarkEntry>(dark.address)(request->dark);
  std::unique_ptr<FileDialogs> dialogs(reinterpret_cast<FileDialogsEntry>(entry.address)());
  // An empty start folder is the "none" that folder_text sends for an absent path.
  auto folder = [&]() -> std::optional<std::filesystem::path> {
    if (request->start_folder.empty()) return std::nullopt;
    return std::filesystem::path(request->start_folder);
  };
  std::optional<std::filesystem::path> chosen;
  switch (request->kind) {
    case ChooserRequest::Kind::Save:
      chosen = dialogs->save_file({request->title, request->filters, request->proposed_name, folder()});
      break;
    case ChooserRequest::Kind::Open: chosen = dialogs->open_file({request->title, request->filters, folder()}); break;
    case ChooserRequest::Kind::Folder: chosen = dialogs->pick_folder({request->title, folder()}); break;
  }
  if (chosen) answer_and_exit({ChooserAnswer::Kind::Chosen, chosen->string()});
  answer_and_exit({ChooserAnswer::Kind::Cancelled, {}});
}

}  // namespace korvane
