// The preprocessor: arbitrary bytes through the front end, the directive
// module and zkcpp's expansion loop, as the main file read from memory and
// as a file it includes, with -D definitions and trace flags taken from the
// input's first lines.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sanitizer/asan_interface.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cc.h"
#include "zkcpp-expander.h"
#include "zkcpp-output.h"
#include "zkcpp-scanner.h"

extern "C" void __real_newfile(char *s, int f);
extern "C" ssize_t __real_write(int fd, const void *buf, size_t n);
extern "C" int __real_open(const char *path, int flags, ...);
extern "C" ssize_t __real_read(int fd, void *buf, size_t n);
extern "C" int __real_close(int fd);

namespace zk::cc::detail {
void release_arena();
}

namespace {

// Expansion and inclusion can be exponential by design (each macro using
// the next one twice, a file including itself twice); past these counts an
// input is simply abandoned. The caps leave every limit of the
// preprocessor within reach: 5,000 expansions of 3.4 KB pass the 16 MB that
// one line may expand to, 100 includes the 64 files open at once.
constexpr long kMaxExpansions = 5000;
// With traces on, each expansion's text is formatted too: a runaway there
// costs many times more, and the traces are all reached long before.
constexpr long kMaxTracedExpansions = 500;
long max_expansions;
constexpr long kMaxIncludes = 100;
long includes;
jmp_buf give_up;

// The folder searched for includes; it is never looked for on disk, as
// the harness answers every open of a name in it (see __wrap_open).
const std::string dir = "/cpp-fuzz";
bool read_included; // the text has been read as a file in this input
int devnull = -1;
// Output, traces and reports go nowhere; writing them costs no system call
// when the descriptor is known to lead to /dev/null.
bool quiet_stderr;
dev_t null_device;

// The folder holds one file, fuzz.h, whose text is the input's. A
// descriptor of it is served from the text in memory: the front end's file
// path (blocks, a last line without its newline, carriage returns cut
// between blocks) runs the same without a system call to find the file
// and one for each block, and nothing is left on disk when a run is
// killed. It is opened as a copy of a file in memory, so that closing and
// fstat work as on a file; the folder itself as a copy of one of /.
int reader = -1, folder = -1;
const std::string *text_now;
constexpr int kMaxFd = 1024;
struct Reading {
  bool on;
  size_t at;
};
Reading reading[kMaxFd];

// A copy of descriptor fd for open; one past kMaxFd is refused.
int copy_of(int fd) {
  int c = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (c >= kMaxFd) {
    __real_close(c);
    errno = EMFILE;
    return -1;
  }
  return c;
}

// Made afresh for each run, as zkcpp makes them once: a fault that needs an
// expander with no room taken yet shows on the input that has it, not only
// when that input happens to come first. They live outside preprocess so
// that the jump out of an abandoned input skips no destructor.
zk::zkcpp::Output out;
std::optional<zk::zkcpp::Expander> expander;

// Gives back what one run took: the arena and the symbol table, the
// expander and the output's copy of a #pragma line. A run whose mallocs
// outnumber its frees is run again by libFuzzer to look for a leak, so
// everything a run takes is freed within it.
void release() {
  expander.reset();
  out = zk::zkcpp::Output();
  zk::cc::detail::release_arena();
}

// Runs the loop on text as the main file, from memory.
void preprocess(const std::vector<std::string> &defs, const std::string &text, bool traces) {
  ccinit();
  memset(debug, 0, sizeof debug);
  debug[int{'m'}] = debug[int{'f'}] = traces;
  addinclude(const_cast<char *>(dir.c_str()));
  out.fd = devnull;
  expander.emplace();
  max_expansions = traces ? kMaxTracedExpansions : kMaxExpansions;
  expander->on_expand = [](long count) {
    if (count > max_expansions) longjmp(give_up, 1);
  };
  includes = 0;
  for (const std::string &one : defs) {
    auto *copy = static_cast<char *>(alloc(static_cast<int32>(one.size() + 1)));
    memcpy(copy, one.c_str(), one.size() + 1);
    dodefine(copy);
  }
  auto *buf = static_cast<char *>(alloc(static_cast<int32>(text.size() + 1)));
  memcpy(buf, text.data(), text.size());
  if (setjmp(give_up) == 0) {
    newio();
    pushio();
    newtext(const_cast<char *>("main.c"), buf, static_cast<int32>(text.size()));
    zk::zkcpp::preprocess(out, *expander);
  }
  out.flush();
  ccinit(); // closes the files still open
  release();
}

} // namespace

extern "C" void __wrap_newfile(char *s, int f) {
  if (++includes > kMaxIncludes) {
    if (f >= 0) close(f);
    longjmp(give_up, 1);
  }
  __real_newfile(s, f);
}

// Opens only what the folder holds: fuzz.h, and the folder itself (which
// zkopen refuses as a directory). Every other name, in the folder or not,
// is not found: the current folder's files, /dev/stdin or /dev/zero would
// make a run depend on where the fuzzer stands, or never end. The
// preprocessor opens for reading only; nothing is created.
extern "C" int __wrap_open(const char *path, int flags, ...) {
  // The name within the folder, without "." parts and repeated slashes.
  size_t n = dir.size();
  std::string name;
  if (strncmp(path, dir.c_str(), n) == 0 && (path[n] == '/' || path[n] == 0)) {
    for (const char *p = path + n; *p != 0;) {
      while (*p == '/') p++;
      const char *e = p;
      while (*e != 0 && *e != '/') e++;
      std::string part(p, e);
      if (part == "..") {
        name = "?";
        break;
      }
      if (!part.empty() && part != ".") name += (name.empty() ? "" : "/") + part;
      p = e;
    }
    size_t len = strlen(path);
    if (name.empty() && (flags & O_ACCMODE) == O_RDONLY) return copy_of(folder);
    if (name == "fuzz.h" && path[len - 1] != '/' && (flags & O_ACCMODE) == O_RDONLY) {
      int fd = copy_of(reader);
      if (fd >= 0) reading[fd] = {true, 0};
      read_included = true;
      return fd;
    }
  }
  errno = ENOENT;
  return -1;
}

// Whether AddressSanitizer lets n bytes at p be read: a write from a bad
// buffer is still seen when the write itself is dropped.
void check_readable(const void *p, size_t n) {
  if (n > 0 && __asan_region_is_poisoned(const_cast<void *>(p), n) != nullptr) {
    // Reads them, for the report of the first bad byte.
    const auto *b = static_cast<const volatile unsigned char *>(p);
    for (size_t i = 0; i < n; i++) (void)b[i];
  }
}

extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n) {
  if (fd == devnull || fd == 1 || (fd == 2 && quiet_stderr)) {
    check_readable(buf, n);
    return static_cast<ssize_t>(n);
  }
  return __real_write(fd, buf, n);
}

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n) {
  if (fd >= 0 && fd < kMaxFd && reading[fd].on) {
    size_t at = reading[fd].at, k = at < text_now->size() ? text_now->size() - at : 0;
    if (k > n) k = n;
    memcpy(buf, text_now->data() + at, k);
    reading[fd].at = at + k;
    return static_cast<ssize_t>(k);
  }
  return __real_read(fd, buf, n);
}

extern "C" int __wrap_close(int fd) {
  if (fd >= 0 && fd < kMaxFd) reading[fd].on = false;
  return __real_close(fd);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  reader = memfd_create("fuzz.h", MFD_CLOEXEC);
  folder = __real_open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reader < 0 || folder < 0) abort();
  devnull = __real_open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Traces go to standard output; the fuzzer reports on standard error.
  if (devnull < 0 || dup2(devnull, 1) < 0) abort();
  struct stat st;
  if (fstat(devnull, &st) == 0) null_device = st.st_rdev;
  return 0;
}

// Input: optional lines "-Dname[=value]" (and "-dm", "-df" for traces) at the
// start, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // With -close_fd_mask=2 the fuzzer has pointed standard error at
  // /dev/null by the first input; replaying one input shows the reports.
  static bool checked = false;
  if (!checked) {
    struct stat st;
    quiet_stderr = fstat(2, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_device;
    checked = true;
  }
  std::string in(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> defs;
  bool traces = false;
  size_t at = 0;
  while (in.compare(at, 2, "-D") == 0 || in.compare(at, 2, "-d") == 0) {
    size_t nl = in.find('\n', at);
    if (nl == std::string::npos) nl = in.size();
    std::string line = in.substr(at, nl - at);
    if (line[1] == 'D') {
      defs.push_back(line.substr(2));
      defs.back().resize(strlen(defs.back().c_str()));
    } else {
      traces = true;
    }
    at = nl < in.size() ? nl + 1 : nl;
  }
  std::string text = in.substr(at);

  // The text is also the file that #include "fuzz.h" finds, so the main
  // text can include itself.
  text_now = &text;
  read_included = false;
  preprocess(defs, text, traces);
  // The same text as an included file, read by the front end's file path,
  // unless the text has included itself, which read it so already (nested
  // up to the limit of open files, the costliest part of a run).
  if (!read_included) preprocess(defs, "#define BEFORE 1\n#include \"fuzz.h\"\nafter BEFORE\n", traces);
  return 0;
}
