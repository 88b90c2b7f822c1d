// readn: reads until n bytes arrived or the input stopped.
#include <portlib/portlib.h>

#include <unistd.h>

extern "C" long readn(int f, void *av, long n) {
  auto buf = static_cast<char *>(av);
  long t = 0;
  while (t < n) {
    ssize_t m = read(f, buf + t, static_cast<size_t>(n - t));
    if (m <= 0) {
      if (t == 0) return static_cast<long>(m);
      break;
    }
    t += static_cast<long>(m);
  }
  return t;
}
