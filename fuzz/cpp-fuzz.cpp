// The preprocessor: arbitrary bytes through the front end, the directive
// module and zkcpp's expansion loop, as the main file read from memory and
// as a file it includes, with -D definitions and trace flags taken from the
// input's first lines.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// zkcpp's own loop, with its entry point renamed: the fuzzer has the main.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#define zkmain zkcpp_main
#include "../cmd/cc/zkcpp.cpp"
#undef zkmain
#pragma clang diagnostic pop

extern "C" void __real_macexpand(Sym *s, char *b);
extern "C" void __real_macexpandn(Sym *s, char *b, int32 nb);
extern "C" void __real_newfile(char *s, int f);

namespace {

// Expansion and inclusion can be exponential by design (each macro using
// the next one twice, a file including itself twice); past these counts an
// input is simply abandoned.
constexpr long kMaxExpansions = 20000;
constexpr long kMaxIncludes = 500;
long expansions;
long includes;
jmp_buf give_up;

std::string dir; // holds the file that the main text includes
int devnull = -1;

// Makes a file whose text is included; false if it cannot be written.
bool put_file(const std::string &name, const std::string &text) {
  std::string path = dir + "/" + name;
  int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (f < 0) return false;
  bool ok = write(f, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(f);
  return ok;
}

// Runs the loop on text as the main file, from memory.
void preprocess(const std::vector<std::string> &defs, const std::string &text, bool traces) {
  ccinit();
  memset(debug, 0, sizeof debug);
  debug[int{'m'}] = debug[int{'f'}] = traces;
  addinclude(const_cast<char *>(dir.c_str()));
  out = Out();
  out.fd = devnull;
  budget_line = -1;
  expansions = 0;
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
    scan();
  }
  out.flush();
}

} // namespace

extern "C" void __wrap_macexpand(Sym *s, char *b) {
  if (++expansions > kMaxExpansions) longjmp(give_up, 1);
  __real_macexpand(s, b);
}

extern "C" void __wrap_macexpandn(Sym *s, char *b, int32 nb) {
  if (++expansions > kMaxExpansions) longjmp(give_up, 1);
  __real_macexpandn(s, b, nb);
}

extern "C" void __wrap_newfile(char *s, int f) {
  if (++includes > kMaxIncludes) {
    if (f >= 0) close(f);
    longjmp(give_up, 1);
  }
  __real_newfile(s, f);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/cpp-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  dir = tmpl;
  devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Traces go to standard output; the fuzzer reports on standard error.
  if (devnull < 0 || dup2(devnull, 1) < 0) abort();
  return 0;
}

// Input: optional lines "-Dname[=value]" (and "-dm", "-df" for traces) at the
// start, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
  if (!put_file("fuzz.h", text)) abort();
  preprocess(defs, text, traces);
  // The same text as an included file, read by the front end's file path.
  preprocess(defs, "#define BEFORE 1\n#include \"fuzz.h\"\nafter BEFORE\n", traces);
  return 0;
}
