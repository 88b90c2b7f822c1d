// Linked into a copy of zkcpp with -Wl,--wrap=close: a descriptor open for
// writing is closed, then reported as failed with EIO, as a file system that
// writes back late may report a lost write only at the close.
#include <cerrno>
#include <fcntl.h>

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd) {
  int flags = fcntl(fd, F_GETFL);
  int r = __real_close(fd);
  if (r == 0 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EIO;
    return -1;
  }
  return r;
}
