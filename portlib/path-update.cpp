// dirwstat: applies a Dir's modification time to a named file.
#include <portlib/portlib.h>

#include <utime.h>

extern "C" int dirwstat(const char *file, Dir *dir) {
  if (dir->mtime == 0xFFFFFFFF) return 0;
  utimbuf times;
  times.actime = static_cast<time_t>(dir->mtime);
  times.modtime = times.actime;
  return utime(file, &times);
}
