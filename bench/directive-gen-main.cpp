// directive-gen [LINES] > file.c: the preprocessor benchmark's input.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zk::bench {
void write_directive_file(const std::string &path, int lines);
}

int main(int argc, char **argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  zk::bench::write_directive_file("/dev/stdout", lines);
  return 0;
}
