// The preprocessor: arbitrary bytes through the front end, the directive
// module and zkcpp's expansion loop, as the main file read from memory and
// as a file it includes, with -D definitions and trace flags taken from the
// input's first lines.
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sanitizer/asan_interface.h>
#include <string>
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
constexpr long kMaxIncludes = 100;
long includes;
jmp_buf give_up;

std::string dir;      // holds the file that the main text includes
std::string included_path;
bool read_included; // the text has been read as a file in this input
int devnull = -1;
// Output, traces and reports go nowhere; writing them costs no system call
// when the descriptor is known to lead to /dev/null.
bool quiet_stderr;
dev_t null_device;

int included = -1; // the file that #include "fuzz.h" finds, kept open for writing

// A descriptor of the included file is served from the text in memory: the
// front end's file path (blocks, a last line without its newline, carriage
// returns cut between blocks) runs the same without a system call to find
// the file and one for each block. It is opened as a copy of one
// descriptor kept open, so that closing and fstat work as on the file.
int reader = -1;
const std::string *text_now;
constexpr int kMaxFd = 1024;
struct Reading {
  bool on;
  size_t at;
};
Reading reading[kMaxFd];

// Makes text the included file's; false if it cannot be written.
bool put_file(const std::string &text) {
  return pwrite(included, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
         ftruncate(included, static_cast<off_t>(text.size())) == 0;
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
  expander->on_expand = [](long count) {
    if (count > kMaxExpansions) longjmp(give_up, 1);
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
  if (f >= 0 && included_path == s) read_included = true;
  __real_newfile(s, f);
}

// Only the harness's folder is opened: a name outside it (the current
// folder's files, /dev/stdin, /dev/zero) would make a run depend on where
// the fuzzer stands, or never end. Such a name is simply not found.
extern "C" int __wrap_open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  size_t n = dir.size();
  if (strncmp(path, dir.c_str(), n) != 0 || path[n] != '/' || strstr(path + n, "/..") != nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (included_path == path && (flags & O_ACCMODE) == O_RDONLY) {
    int fd = fcntl(reader, F_DUPFD_CLOEXEC, 0);
    if (fd >= kMaxFd) {
      __real_close(fd);
      errno = EMFILE;
      return -1;
    }
    if (fd >= 0) reading[fd] = {true, 0};
    return fd;
  }
  return __real_open(path, flags, mode);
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
  // The included file is rewritten for every input: in memory where there is a place for it.
  char shm[] = "/dev/shm/cpp-fuzz-XXXXXX", tmp[] = "/tmp/cpp-fuzz-XXXXXX";
  const char *made = mkdtemp(shm);
  if (made == nullptr) made = mkdtemp(tmp);
  if (made == nullptr) abort();
  dir = made;
  included_path = dir + "/fuzz.h";
  included = __real_open(included_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  reader = __real_open(included_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (included < 0 || reader < 0) abort();
  atexit([] {
    unlink((dir + "/fuzz.h").c_str());
    rmdir(dir.c_str());
  });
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
  if (!put_file(text)) abort();
  text_now = &text;
  read_included = false;
  preprocess(defs, text, traces);
  // The same text as an included file, read by the front end's file path,
  // unless the text has included itself, which read it so already (nested
  // up to the limit of open files, the costliest part of a run).
  if (!read_included) preprocess(defs, "#define BEFORE 1\n#include \"fuzz.h\"\nafter BEFORE\n", traces);
  return 0;
}
