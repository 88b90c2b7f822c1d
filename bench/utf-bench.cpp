// UTF-8 helper cases over 64 MiB in memory: utflen against strlen,
// mbstowcs and a plain counting loop; utfrune against a plain decoding loop,
// memchr and strchr; utfutf against strstr.
#include "bench.h"

#include <portlib/utf.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace zk::bench {
namespace {

// Runs body(text) once per iteration over one of the texts.
template <class Body> Impl over(const char *name, double target, bool mixed, Body body) {
  return {name,
          [=](benchmark::State &st) {
            const std::string &t = text_memory(mixed);
            long long sum = 0;
            for (auto _ : st) {
              // The text is the same every time: keep the call from being hoisted.
              const char *p = t.c_str();
              benchmark::DoNotOptimize(p);
              sum += body(p);
            }
            benchmark::DoNotOptimize(sum);
            st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * t.size());
          },
          target};
}

// Runes counted a byte at a time: every byte that is not a continuation byte.
long long count_loop(const char *s) {
  long long n = 0;
  for (auto p = reinterpret_cast<const unsigned char *>(s); *p; p++) n += (*p & 0xC0) != 0x80;
  return n;
}

// A plain search for rune r: decodes every sequence by its lead byte.
const char *decode_find(const char *s, Rune r) {
  auto p = reinterpret_cast<const unsigned char *>(s);
  for (;;) {
    unsigned c = *p;
    if (c < 0x80) {
      if (c == 0) return nullptr;
      p++;
      continue;
    }
    Rune x;
    int n;
    if (c < 0xE0) {
      x = (c & 0x1F) << 6 | (p[1] & 0x3F);
      n = 2;
    } else if (c < 0xF0) {
      x = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      n = 3;
    } else {
      x = (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
      n = 4;
    }
    if (x == r) return reinterpret_cast<const char *>(p);
    p += n;
  }
}

constexpr Rune kAbsent = 0x2603; // a snowman: in neither text
const char kAbsentNeedle[] = "\xE2\x98\x83x";
constexpr char kAbsentAscii = '#';

// A reference that does no work and reports the given rate, for a case whose
// target is a throughput rather than a ratio.
Impl fixed_rate(const char *name, double bytes_per_second, double target) {
  Impl i{name,
         [=](benchmark::State &st) {
           size_t n = text_memory(true).size();
           for (auto _ : st) st.SetIterationTime(static_cast<double>(n) / bytes_per_second);
           st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(n));
         },
         target};
  i.manual_time = true;
  return i;
}

} // namespace

void register_utf_cases() {
  const char *sec = "UTF-8 helpers (64 MiB in memory)";
  describe_section(sec, "the texts of the stream cases, in memory");
  add_case(sec, "rune count, ASCII", "bytes",
           {over("utflen", 0, false, [](const char *s) { return utflen(s); }),
            over("strlen", 0.35, false, [](const char *s) { return static_cast<long long>(std::strlen(s)); }),
            over("mbstowcs(NULL) (C.UTF-8)", 0, false,
                 [](const char *s) { return static_cast<long long>(std::mbstowcs(nullptr, s, 0)); }),
            over("counting byte loop", 0, false, count_loop)});
  add_case(sec, "rune count, 30 % multi-byte", "bytes",
           {over("utflen", 0, true, [](const char *s) { return utflen(s); }),
            over("counting byte loop", 1.5, true, count_loop),
            over("mbstowcs(NULL) (C.UTF-8)", 0, true,
                 [](const char *s) { return static_cast<long long>(std::mbstowcs(nullptr, s, 0)); }),
            over("strlen", 0, true, [](const char *s) { return static_cast<long long>(std::strlen(s)); })});
  for (bool mixed : {false, true}) {
    std::vector<Impl> impls = {
        over("utfrune", 0, mixed, [](const char *s) { return utfrune(s, kAbsent) != nullptr; }),
        over("decoding loop", 0, mixed, [](const char *s) { return decode_find(s, kAbsent) != nullptr; })};
    if (mixed) {
      impls.push_back(fixed_rate("1 GB/s", 1e9, 1));
    } else {
      // memchr is given the length that utfrune has to find as it goes:
      // the bound for any search of this text.
      size_t n = text_memory(false).size();
      impls.push_back(over("memchr of its lead byte", 0.8, false, [n](const char *s) {
        return std::memchr(s, static_cast<unsigned char>(kAbsentNeedle[0]), n) != nullptr;
      }));
    }
    add_case(sec, mixed ? "rune above 127 not found, 30 % multi-byte" : "rune above 127 not found, ASCII",
             "bytes", std::move(impls));
  }
  add_case(
      sec, "rune below 128 not found, 30 % multi-byte", "bytes",
      {over("utfrune", 0, true, [](const char *s) { return utfrune(s, kAbsentAscii) != nullptr; }),
       over("strchr", 0.8, true, [](const char *s) { return std::strchr(s, kAbsentAscii) != nullptr; })});
  add_case(
      sec, "substring starting above 127 not found, 30 % multi-byte", "bytes",
      {over("utfutf", 0, true, [](const char *s) { return utfutf(s, kAbsentNeedle) != nullptr; }),
       over("strstr", 0.5, true, [](const char *s) { return std::strstr(s, kAbsentNeedle) != nullptr; })});
}

} // namespace zk::bench
