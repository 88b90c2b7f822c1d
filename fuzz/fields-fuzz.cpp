// getfields in both modes with fuzzed max and separator sets, and the
// decimal scanner fmtcharstod through a reader, each against the steps of
// its algorithm written out here.
#include <portlib/fmt.h>
#include <portlib/portlib.h>

#include "utf-reference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zk::fuzz;

[[noreturn]] void fail(const char *what, const std::string &text) {
  fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  abort();
}

// The split, done on a copy: the field count and where each field starts.
int ref_getfields(std::vector<char> &str, std::vector<long> &args, int max, int mflag, const char *set) {
  if (max <= 0) return 0;
  args[0] = 0;
  int narg = mflag == 0 ? 1 : 0;
  bool intok = false;
  for (size_t i = 0;;) {
    Rune r;
    int nr = ref_decode(reinterpret_cast<const unsigned char *>(str.data() + i), &r);
    if (r == 0) return narg;
    if (ref_utfrune(reinterpret_cast<const unsigned char *>(set), r) != nullptr) {
      if (narg >= max) return narg;
      str[i] = 0;
      intok = false;
      args[narg] = static_cast<long>(i + nr);
      if (mflag == 0) narg++;
    } else {
      if (mflag != 0 && !intok) narg++;
      intok = true;
    }
    i += nr;
  }
}

void check_getfields(FuzzedDataProvider &in) {
  std::string set = in.ConsumeRandomLengthString(6);
  set.resize(strlen(set.c_str()));
  int max = in.ConsumeIntegralInRange(-1, 40);
  int mflag = in.ConsumeIntegralInRange(0, 2);
  std::string text = in.ConsumeRandomLengthString(400);
  text.resize(strlen(text.c_str()));

  std::vector<char> mine(text.begin(), text.end()), theirs(text.begin(), text.end());
  mine.resize(text.size() + UTFmax + 1, 0);
  theirs.resize(text.size() + UTFmax + 1, 0);
  std::vector<long> want(max > 0 ? max + 1 : 1, -1);
  int n = ref_getfields(mine, want, max, mflag, set.c_str());

  // Guard entries after args[max - 1] must stay untouched.
  const int kGuard = 3;
  int slots = max > 0 ? max : 0;
  std::vector<char *> args(slots + kGuard, nullptr);
  char sentinel;
  for (int i = slots; i < slots + kGuard; i++) args[i] = &sentinel;
  int got = getfields(theirs.data(), args.data(), max, mflag, set.c_str());
  if (got != n) fail("getfields: field count", text);
  if (mine != theirs) fail("getfields: text after splitting", text);
  for (int i = 0; i < n; i++)
    if (args[i] != theirs.data() + want[i]) fail("getfields: field start", text);
  for (int i = slots; i < slots + kGuard; i++)
    if (args[i] != &sentinel) fail("getfields: wrote past args[max - 1]", text);
}

// A reader over a string that counts its calls.
struct Reader {
  const std::string *s;
  size_t pos;
  int calls;
};

int next(void *vp) {
  auto *r = static_cast<Reader *>(vp);
  r->calls++;
  if (r->pos >= r->s->size()) {
    r->pos++;
    return -1;
  }
  return static_cast<unsigned char>((*r->s)[r->pos++]);
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The scan step by step; *stop is the index of the character that ended it
// (the text's length when the source ran out). Exponents of any length are
// defined: strtod reads them as the scanner must.
double ref_charstod(const std::string &s, size_t *stop) {
  size_t i = 0;
  auto c = [&]() -> int { return i < s.size() ? static_cast<unsigned char>(s[i]) : -1; };
  while (c() == ' ' || c() == '\t') i++;
  bool neg = false;
  if (c() == '-' || c() == '+') neg = c() == '-', i++;
  bool digits = false; // a digit before any exponent
  while (is_digit(c())) digits = true, i++;
  if (c() == '.') i++;
  while (is_digit(c())) digits = true, i++;
  size_t number = i; // the text that strtod reads as the value
  if (c() == 'e' || c() == 'E') {
    i++;
    if (c() == '+' || c() == '-') i++;
    while (is_digit(c())) {
      i++;
      number = i;
    }
  }
  *stop = i;
  // The nearest double to the text scanned, as strtod gives it in the C
  // locale; a bare sign or point reads as zero.
  if (!digits) return neg ? -0.0 : 0.0;
  return strtod(s.substr(0, number).c_str(), nullptr);
}

void check_charstod(FuzzedDataProvider &in) {
  std::string text = in.ConsumeRandomLengthString(60);
  Reader r = {&text, 0, 0};
  double got = fmtcharstod(next, &r);
  size_t stop;
  double want = ref_charstod(text, &stop);
  if (r.calls != static_cast<int>(stop) + 1) fail("fmtcharstod: characters read", text);
  if (std::isnan(want) ? !std::isnan(got) : memcmp(&want, &got, sizeof got) != 0) {
    fprintf(stderr, "want %.17g, got %.17g\n", want, got);
    fail("fmtcharstod: value", text);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Powers of ten that a double holds exactly must be exact.
  double p = 1;
  for (int n = 0; n <= 22; n++, p *= 10)
    if (__fmtpow10(n) != p) fail("__fmtpow10", std::to_string(n));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool())
    check_getfields(in);
  else
    check_charstod(in);
  return 0;
}
