// zkcpp: the compiler's preprocessor as a program. This file is its command
// line; the work is done by the scanner (zkcpp-scanner.cpp), the macro
// expander (zkcpp-expander.cpp) and the output with its line markers
// (zkcpp-output.cpp), over the compiler's input and directive module.
#include "cc.h"
#include "lex.h"
#include "zkcpp-expander.h"
#include "zkcpp-output.h"
#include "zkcpp-scanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <portlib/fmt.h>
#include <portlib/version.h>

namespace {

using zk::cc::continues_name;
using zk::cc::starts_name;

const char kUsage[] = "usage: zkcpp [-I dir]... [-D name[=value]]... [-d m] [-d f] [-o out] file.c\n"
                      "Preprocesses file.c (- for standard input) for the toolchain's C compiler.\n"
                      "  -I dir           search dir for included files: \"name\" is looked for in the\n"
                      "                   directory of file.c (also when a header includes it), then\n"
                      "                   in each -I dir in the order given; <name> only in the -I dirs\n"
                      "  -D name[=value]  define name as value, or as 1 without a value\n"
                      "  -o out           write the output to out (- for standard output, the default)\n"
                      "  -d m             trace macro definitions and expansions on standard error\n"
                      "  -d f             trace files entered and left (line history) on standard error\n"
                      "  -h, --help       print this help and exit\n"
                      "  --version        print the version and exit\n"
                      "Exit status: 0 no error, 1 errors in the input, 2 bad usage.\n"
                      "The dialect and its limits: man zkcpp (docs/zkcpp.md in the zk sources).\n";

// A mistake on the command line: says what in one line, and where to read
// more, and ends with status 2.
[[noreturn]] void usage_error(const char *fmt, const char *what) {
  fprint(2, "zkcpp: ");
  fprint(2, fmt, what);
  fprint(2, "\nTry 'zkcpp --help' for more information.\n");
  exit(2);
}

// Output that could not be written: a full disk, a closed pipe.
[[noreturn]] void write_failed(int e) {
  fprint(2, "zkcpp: write error: %s\n", strerror(e));
  exits("write");
}

// Text for standard output that ends the run: --help, --version.
[[noreturn]] void print_and_exit(const char *fmt, const char *what) {
  if (fprint(1, fmt, what) < 0) write_failed(errno);
  exits(nullptr);
}

// The value of an option: the rest of its word, or the next word.
char *option_value(int argc, char **argv, int *i) {
  if (argv[*i][2] != 0) return argv[*i] + 2;
  if (*i + 1 >= argc) usage_error("missing argument to '%s'", argv[*i]);
  return argv[++*i];
}

// A -D definition names a macro as #define does; one with parameters
// would give a name that no text can call.
void check_definition(const char *d) {
  size_t n = strcspn(d, "=");
  bool name = n > 0 && starts_name(d[0] & 0xFF);
  for (size_t i = 1; name && i < n; i++) name = continues_name(d[i] & 0xFF);
  if (name) return;
  if (memchr(d, '(', n) != nullptr) usage_error("a -D macro takes no parameters: '-D %s'", d);
  usage_error("macro names must be identifiers: '-D %s'", d);
}

// Whether the descriptor f and the status st are one regular file.
bool same_file(int f, const struct stat &st) {
  struct stat in;
  return fstat(f, &in) == 0 && S_ISREG(in.st_mode) && in.st_dev == st.st_dev && in.st_ino == st.st_ino;
}

} // namespace

int zkmain(int argc, char **argv) {
#ifdef M_MMAP_THRESHOLD
  // The tables double as they fill; from the heap, the room an old one
  // leaves is taken by later blocks, where each doubling past 128 KiB would
  // otherwise map fresh pages: every page first touched costs more than a
  // microsecond (a quarter fewer page faults on a large file, 2 % of the run).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
  ccinit();
  // The branches on these lines are the compiler's guard of a first use,
  // which coverage counts leave out.
  static zk::zkcpp::Output out;         // GCOVR_EXCL_BR_LINE
  static zk::zkcpp::Expander expander;  // GCOVR_EXCL_BR_LINE
  char **dirs = static_cast<char **>(calloc(argc, sizeof *dirs));
  char **defs = static_cast<char **>(calloc(argc, sizeof *defs));
  if (dirs == nullptr || defs == nullptr) exits("out of memory");
  int ndirs = 0, ndefs = 0;
  const char *outname = nullptr;
  char *file = nullptr;
  for (int i = 1; i < argc; i++) {
    char *a = argv[i];
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) print_and_exit("%s", kUsage);
    if (strcmp(a, "--version") == 0) print_and_exit("zkcpp %s\n", ZK_VERSION);
    if (a[0] != '-' || a[1] == 0) {
      if (file != nullptr) usage_error("more than one input file: %s", a);
      file = a;
      continue;
    }
    switch (a[1]) {
    case 'I':
      dirs[ndirs++] = option_value(argc, argv, &i);
      break;
    case 'D':
      defs[ndefs] = option_value(argc, argv, &i);
      check_definition(defs[ndefs++]);
      break;
    case 'o':
      outname = option_value(argc, argv, &i);
      break;
    case 'd':
      for (const char *p = option_value(argc, argv, &i); *p; p++) {
        if (*p != 'm' && *p != 'f') {
          char flag[2] = {*p, 0};
          usage_error("unknown trace '-d %s' (m: macros, f: files)", flag);
        }
        debug[static_cast<unsigned char>(*p)] = 1;
      }
      break;
    default:
      usage_error("unknown option '%s'", a);
    }
  }
  if (file == nullptr) usage_error("%s", "no input file");
  bool in_stdin = strcmp(file, "-") == 0;
  bool out_stdout = outname == nullptr || strcmp(outname, "-") == 0;

  int f = in_stdin ? 0 : zkopen(file, 0);
  if (f < 0) {
    fprint(2, "zkcpp: cannot open %s: %s\n", file, strerror(errno));
    exits("open");
  }
  // Writing over the file being read would lose it, and appending to it
  // would read back the output without end.
  struct stat st;
  if (out_stdout ? fstat(1, &st) == 0 : stat(outname, &st) == 0) {
    if (same_file(f, st)) {
      fprint(2, "zkcpp: input file '%s' is the same as output file\n", file);
      exits("same file");
    }
  }
  if (!out_stdout) {
    out.fd = open(outname, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
      fprint(2, "zkcpp: cannot create %s: %s\n", outname, strerror(errno));
      exits("create");
    }
  }
  // The directive module prints its traces on descriptor 1: point it at
  // standard error, keeping the output on a descriptor of its own.
  if (debug[int{'m'}] || debug[int{'f'}]) {
    if (out_stdout) out.fd = dup(1);
    if (out.fd < 0 || dup2(2, 1) < 0) {
      fprint(2, "zkcpp: cannot set up the traces: %s\n", strerror(errno));
      exits("dup");
    }
  }

  // The file's own directory comes first; the <> form skips it.
  const char *slash = in_stdin ? nullptr : strrchr(file, '/');
  if (slash == nullptr) {
    addinclude(const_cast<char *>("."));
  } else {
    size_t n = slash == file ? 1 : static_cast<size_t>(slash - file);
    auto *dir = static_cast<char *>(alloc(static_cast<int32>(n + 1)));
    memcpy(dir, file, n);
    addinclude(dir);
  }
  for (int i = 0; i < ndirs; i++) addinclude(dirs[i]);
  for (int i = 0; i < ndefs; i++) dodefine(defs[i]);

  newio();
  pushio();
  newfile(in_stdin ? const_cast<char *>("<stdin>") : file, f);
  zk::zkcpp::preprocess(out, expander);
  out.flush();
  if (out.failed) write_failed(out.error);
  if (out.fd != 1 && close(out.fd) < 0) write_failed(errno);
  exits(nerrors ? "errors" : nullptr);
}
