// dirfstat: the status of an open descriptor as one heap block.
#include "status-convert.h"

#include <portlib/fmt.h>

#include <cstdlib>
#include <cstring>

extern "C" Dir *dirfstat(int fd) {
  struct stat64 st;
  if (fstat64(fd, &st) < 0) return nullptr;
  char name[100];
  snprint(name, sizeof name, "/dev/fd/%d", fd);

  int nstr = _zkdir(&st, &st, name, nullptr, nullptr, nullptr);
  size_t size = sizeof(Dir) + static_cast<size_t>(nstr);
  auto d = static_cast<Dir *>(std::malloc(size));
  if (d == nullptr) return nullptr;
  std::memset(d, 0, size);
  // The texts follow the record, so one free releases everything.
  char *str = reinterpret_cast<char *>(d + 1);
  _zkdir(&st, &st, name, d, &str, str + nstr);
  return d;
}
