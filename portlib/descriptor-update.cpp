// dirfwstat: applies a Dir's mode and modification time to a descriptor.
#include <portlib/portlib.h>

#include <sys/stat.h>
#include <sys/time.h>

extern "C" int dirfwstat(int fd, Dir *dir) {
  int result = 0;
  if (dir->mode != 0xFFFFFFFF && fchmod(fd, static_cast<mode_t>(dir->mode)) < 0) result = -1;
  // The time is applied even when the mode was refused.
  if (dir->mtime != 0xFFFFFFFF) {
    timeval tv[2];
    tv[0].tv_sec = static_cast<time_t>(dir->mtime);
    tv[0].tv_usec = 0;
    tv[1] = tv[0];
    if (futimes(fd, tv) < 0) result = -1;
  }
  return result;
}
