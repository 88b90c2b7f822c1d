// Inputs made at run time: a private temporary directory and 64 MiB texts.
#include "bench.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace zk::bench {
namespace {

std::string dir;

void remove_dir() {
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

// xorshift64: the same text on every run, whatever the C library's rand does.
struct Random {
  std::uint64_t s = 0x9E3779B97F4A7C15u;
  unsigned next(unsigned n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<unsigned>((s >> 11) % n);
  }
};

// Lines of 0 to 119 characters made of words; in the mixed text 30 % of the
// characters are multi-byte (two, three and four bytes long).
std::string make_text(bool mixed) {
  static const char *const kWide[] = {"é", "ü", "ß", "ñ", "ж", "λ", "€", "☺", "中", "語", "😀"};
  std::string t;
  t.reserve(kTextSize + 1);
  Random rnd;
  while (t.size() < kTextSize - 256) {
    unsigned len = rnd.next(120);
    for (unsigned i = 0; i < len; i++) {
      unsigned k = rnd.next(100);
      if (mixed && k < 30)
        t += kWide[rnd.next(sizeof kWide / sizeof kWide[0])];
      else if (k >= 84)
        t += ' ';
      else
        t += static_cast<char>('a' + rnd.next(26));
    }
    t += '\n';
  }
  return t;
}

} // namespace

const std::string &temp_dir() {
  if (dir.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zkbench.XXXXXX";
    std::unique_ptr<char[]> buf(new char[tmpl.size() + 1]);
    tmpl.copy(buf.get(), tmpl.size());
    buf[tmpl.size()] = 0;
    if (mkdtemp(buf.get()) == nullptr) {
      std::perror("zkbench: mkdtemp");
      std::exit(1);
    }
    dir = buf.get();
    std::atexit(remove_dir);
  }
  return dir;
}

const std::string &text_memory(bool mixed) {
  static std::string texts[2];
  std::string &t = texts[mixed];
  if (t.empty()) t = make_text(mixed);
  return t;
}

const std::string &text_file(bool mixed) {
  static std::string paths[2];
  std::string &p = paths[mixed];
  if (p.empty()) {
    p = temp_dir() + (mixed ? "/mixed.txt" : "/ascii.txt");
    const std::string &t = text_memory(mixed);
    FILE *f = std::fopen(p.c_str(), "w");
    if (f == nullptr || std::fwrite(t.data(), 1, t.size(), f) != t.size() || std::fclose(f) != 0) {
      std::perror(p.c_str());
      std::exit(1);
    }
  }
  return p;
}

} // namespace zk::bench
