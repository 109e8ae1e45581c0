// Preloaded into a test to play a file system that refuses locks: flock
// always fails as where no lock service answers; with
// KORVANE_TEST_LOCKS_REFUSED=all, POSIX locks fail the same way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOLCK;
  return -1;
}

static int refuse_posix_locks(void) {
  const char* what = getenv("KORVANE_TEST_LOCKS_REFUSED");
  return what && strcmp(what, "all") == 0;
}

static int is_lock_command(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
}

typedef int (*fcntl_fn)(int, int, ...);

static int pass_on(const char* name, int fd, int cmd, void* arg) {
  fcntl_fn real = (fcntl_fn)dlsym(RTLD_NEXT, name);
  if (is_lock_command(cmd) && refuse_posix_locks()) {
    errno = ENOLCK;
    return -1;
  }
  return real(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return pass_on("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return pass_on("fcntl64", fd, cmd, arg);
}
