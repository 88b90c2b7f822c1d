// Prints the lines of its input in reverse order, each with its length in
// characters, then a count and the library's version.
#include <bufferedio/biobuf.h>
#include <portlib/version.h>

#include <cstdlib>
#include <string>
#include <vector>

// %W: a string and its length in characters.
static int widthfmt(Fmt *f) {
  const char *s = va_arg(f->args, const char *);
  return fmtprint(f, "%s/%d", s, utflen(s));
}

int main() {
  Biobuf in;
  std::vector<std::string> lines;
  if (fmtinstall('W', widthfmt) != 0 || Binit(&in, 0, O_RDONLY) != 0) return 1;
  // Brdline's line stays in the stream's buffer and carries no NUL.
  while (char *p = static_cast<char *>(Brdline(&in, '\n'))) lines.emplace_back(p, Blinelen(&in) - 1);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) print("%W\n", it->c_str());
  char *total = smprint("%d lines, zk %s", static_cast<int>(lines.size()), ZK_VERSION);
  if (total == nullptr) return 1;
  print("%s\n", total);
  std::free(total);
  return Bterm(&in);
}
