// UTF-8 codec and string helpers on arbitrary bytes, checked against a
// small decoder written out here from the encoding's definition.
#include <portlib/utf.h>

#include "utf-reference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zk::fuzz;

[[noreturn]] void fail(const char *what, size_t at) {
  fprintf(stderr, "%s (at byte %zu)\n", what, at);
  abort();
}

// Checks the codec at every offset of the NUL-terminated bytes s[0, len).
void check_codec(const unsigned char *s, size_t len) {
  for (size_t i = 0; i <= len; i++) {
    Rune want, got;
    int wn = ref_decode(s + i, &want);
    int gn = chartorune(&got, reinterpret_cast<const char *>(s + i));
    if (wn != gn || want != got) {
      fprintf(stderr, "chartorune: want %#x/%d, got %#x/%d\n", want, wn, got, gn);
      fail("chartorune", i);
    }
    // fullrune: whatever it calls full decodes the same whatever follows;
    // a whole sequence, and any UTFmax bytes, are full.
    for (int n = 0; n <= UTFmax + 1; n++) {
      unsigned char a[8] = {}, b[8];
      memset(b, 0x80, sizeof b);
      size_t have = len - i < static_cast<size_t>(n) ? len - i : n;
      memcpy(a, s + i, have);
      memcpy(b, s + i, have);
      b[7] = 0;
      int full = fullrune(reinterpret_cast<const char *>(s + i), static_cast<int>(have));
      if (have >= static_cast<size_t>(UTFmax) && !full) fail("fullrune: UTFmax bytes not full", i);
      if (have >= static_cast<size_t>(wn) && want != Runeerror && !full)
        fail("fullrune: whole sequence not full", i);
      if (full && have > 0) {
        Rune ra, rb;
        int na = ref_decode(a, &ra), nb = ref_decode(b, &rb);
        if (na != nb || ra != rb || na > static_cast<int>(have)) fail("fullrune: full too early", i);
      }
    }
  }
}

// runelen and runetochar agree, and the bytes decode back.
void check_encode(Rune r) {
  char buf[UTFmax + 1] = {};
  int n = runelen(r);
  int m = runetochar(buf, &r);
  if (n != m || n < 1 || n > UTFmax) fail("runelen and runetochar disagree", 0);
  Rune back;
  int k = ref_decode(reinterpret_cast<unsigned char *>(buf), &back);
  bool valid = r <= Runemax && !(r >= 0xD800 && r <= 0xDFFF);
  // NUL encodes as one zero byte, which the reference decodes as 0 too.
  if (k != n || back != (valid ? r : Runeerror)) {
    fprintf(stderr, "rune %#x: %d bytes, back %#x/%d\n", r, n, back, k);
    fail("runetochar does not decode back", 0);
  }
}

void check_helpers(const unsigned char *s, FuzzedDataProvider &in) {
  const char *cs = reinterpret_cast<const char *>(s);
  size_t slen = strlen(cs);
  int n = ref_utflen(s);
  if (utflen(cs) != n) fail("utflen", 0);

  // utfnlen: 0 for no bytes, the whole count once fullrune sees UTFmax bytes
  // past every position, never more than the whole, growing with m.
  if (utfnlen(cs, 0) != 0) fail("utfnlen of 0 bytes", 0);
  if (utfnlen(cs, static_cast<long>(slen + UTFmax)) != n) fail("utfnlen of the whole", 0);
  // Every cut near the start and the end (each call walks the text once).
  int prev = 0;
  for (long m = 1; m <= static_cast<long>(slen) + 1;
       m = m == 64 && slen > 128 ? static_cast<long>(slen) - 63 : m + 1) {
    int k = utfnlen(cs, m);
    if (k < prev || k > n) fail("utfnlen", m);
    prev = k;
  }

  // utfrune: a rune from the text, Runeerror, NUL, any value from the input
  // and one from the input that has an encoding of two bytes or more.
  Rune cands[5] = {Runeerror, 0, in.ConsumeIntegral<Rune>(), 'a',
                   in.ConsumeIntegralInRange<Rune>(Runeself, Runemax)};
  if (slen > 0) ref_decode(s + in.ConsumeIntegralInRange<size_t>(0, slen - 1), &cands[3]);
  for (Rune c : cands) {
    const char *got = utfrune(cs, c);
    const unsigned char *want = ref_utfrune(s, c);
    if (reinterpret_cast<const unsigned char *>(got) != want) fail("utfrune", want ? want - s : slen);
  }

  // utfutf: a needle cut from the text or from the input.
  std::string needle;
  if (slen > 0 && in.ConsumeBool()) {
    size_t from = in.ConsumeIntegralInRange<size_t>(0, slen - 1);
    needle.assign(cs + from, in.ConsumeIntegralInRange<size_t>(0, slen - from));
  } else {
    needle = in.ConsumeRandomLengthString(8);
    needle.resize(strlen(needle.c_str()));
  }
  const unsigned char *want = ref_utfutf(s, reinterpret_cast<const unsigned char *>(needle.c_str()));
  if (reinterpret_cast<const unsigned char *>(utfutf(cs, needle.c_str())) != want) fail("utfutf", 0);

  // utfecpy into buffers of every size up to the text and a bit: the longest
  // prefix of whole characters that leaves room for the NUL.
  for (size_t size = 0; size <= slen + 2; size = size == 64 && slen > 128 ? slen - 62 : size + 1) {
    std::vector<char> buf(size + 1, '\x55');
    char *end = utfecpy(buf.data(), buf.data() + size, cs);
    if (buf[size] != '\x55') fail("utfecpy wrote past its end", size);
    if (size == 0) {
      if (end != buf.data()) fail("utfecpy into no room", 0);
      continue;
    }
    size_t k;
    if (slen < size) {
      k = slen;
    } else {
      k = size - 1;
      while (k > 0 && cont(s[k])) k--;
    }
    if (end != buf.data() + k || *end != 0 || memcmp(buf.data(), cs, k) != 0) fail("utfecpy", size);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The bytes as a string with room after its NUL, so decoding near the end
  // stays inside the copy.
  std::vector<unsigned char> s(data, data + size);
  s.resize(size + UTFmax + 1, 0);
  check_codec(s.data(), size);
  for (size_t i = 0; i + 4 <= size; i += 4) {
    Rune r;
    memcpy(&r, data + i, 4);
    check_encode(r);
    check_encode(r & 0x1FFFFF);
    check_encode(r & 0xFFFF);
  }
  FuzzedDataProvider in(data, size);
  check_helpers(s.data(), in);
  return 0;
}
