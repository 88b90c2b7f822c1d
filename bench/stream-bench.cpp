// Stream cases: byte, rune and line input over a 64 MiB file against the C
// library's stdio, and byte and block output to /dev/null.
#include "bench.h"

#include <bufferedio/biobuf.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <unistd.h>

namespace zk::bench {
namespace {

// Builds the stream benchmarks as lists of named implementations, the Biobuf one first, and hands
// each list to add_case. Input bodies run through over_fd, which opens and closes the file around
// every iteration; over_file and with_stream put a stdio stream or the Biobuf on that descriptor.
// Output bodies run through to_null in the same way. Every Biobuf body uses this one object, so
// each must finish with Bterm before the next Binit, and two such cases cannot run at the same
// time.
Biobuf stream; // 8 KiB of buffer: not on the stack

// Runs body(fd) once per iteration over a fresh descriptor of the file.
template <class Body> Impl over_fd(const char *name, double target, bool mixed, Body body) {
  // The lambda captures body and mixed by value because the Impl outlives this call.
  return {name,
          [=](benchmark::State &st) {
            // Fetched ahead of the loop, so that whatever text_file costs stays out of the timing.
            const std::string &path = text_file(mixed);
            long long sum = 0;
            for (auto _ : st) {
              int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
              if (fd < 0) {
                st.SkipWithError("cannot open the input");
                // Leaves the timing loop at once, as SkipWithError requires; there is no
                // descriptor to close here.
                return;
              }
              // Adding up the results and passing the sum to DoNotOptimize keeps the compiler from
              // dropping a body whose result nobody reads.
              sum += body(fd);
              close(fd);
            }
            benchmark::DoNotOptimize(sum);
            // The size comes from the text in memory while the body reads the file, so the rate is
            // right only as long as both hold the same text for a given value of mixed.
            st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * text_memory(mixed).size());
          },
          target};
}

// The same over a stdio stream.
template <class Body> Impl over_file(const char *name, double target, bool mixed, Body body) {
  return over_fd(name, target, mixed, [=](int fd) {
    // fclose closes the descriptor it was given and over_fd closes fd afterwards, so stdio gets a
    // duplicate. The duplicate shares the file offset, which is still 0 on the fresh descriptor.
    // Setting up and closing the stream is part of the timed work.
    FILE *f = fdopen(dup(fd), "r");
    long long r = body(f);
    std::fclose(f);
    return r;
  });
}

template <class Body> long long with_stream(int fd, Body body) {
  // Binit starts the shared object afresh, so nothing buffered from the previous iteration's
  // descriptor is carried over. Bterm has to come before over_fd closes fd.
  Binit(&stream, fd, O_RDONLY);
  long long r = body(&stream);
  Bterm(&stream);
  return r;
}

void input_cases() {
  const char *sec = "Stream input (64 MiB file)";
  add_case(sec, "byte loop, ASCII text", "bytes",
           {over_fd("Bgetc", 0, false,
                    [](int fd) {
                      return with_stream(fd, [](Biobuf *b) {
                        long long s = 0;
                        // c is an int so that the negative end value stays distinct from byte 255.
                        for (int c; (c = Bgetc(b)) >= 0;) s += c;
                        return s;
                      });
                    }),
            over_file("fgetc", 1.3, false,
                      [](FILE *f) {
                        long long s = 0;
                        for (int c; (c = std::fgetc(f)) != EOF;) s += c;
                        return s;
                      }),
            over_file("getc_unlocked", 0, false, [](FILE *f) {
              long long s = 0;
              for (int c; (c = getc_unlocked(f)) != EOF;) s += c;
              return s;
            })});
  add_case(sec, "byte loop, inline fast path BGETC", "bytes",
           {over_fd("BGETC", 0, false,
                    [](int fd) {
                      return with_stream(fd, [](Biobuf *b) {
                        long long s = 0;
                        for (int c; (c = BGETC(b)) >= 0;) s += c;
                        return s;
                      });
                    }),
            over_file("getc_unlocked", 1.2, false, [](FILE *f) {
              long long s = 0;
              for (int c; (c = getc_unlocked(f)) != EOF;) s += c;
              return s;
            })});
  for (bool mixed : {false, true}) {
    add_case(sec, mixed ? "rune loop, 30 % multi-byte" : "rune loop, ASCII", "bytes",
             {over_fd("Bgetrune", 0, mixed,
                      [](int fd) {
                        return with_stream(fd, [](Biobuf *b) {
                          long long s = 0;
                          for (long r; (r = Bgetrune(b)) >= 0;) s += r;
                          return s;
                        });
                      }),
              over_file("fgetwc (C.UTF-8)", 0, mixed, [](FILE *f) {
                long long s = 0;
                for (wint_t r; (r = std::fgetwc(f)) != WEOF;) s += r;
                return s;
              })});
  }
  add_case(sec, "lines, ASCII text", "bytes",
           {over_fd("Brdline", 0, false,
                    [](int fd) {
                      return with_stream(fd, [](Biobuf *b) {
                        // Brdline returns a pointer into the stream's buffer, so nothing is
                        // copied, and Blinelen gives the length of that line with its newline. It
                        // returns null for a line that does not fit the buffer as well as at the
                        // end; the lines here are at most 120 bytes with the newline, far below 8
                        // KiB.
                        long long s = 0;
                        while (Brdline(b, '\n') != nullptr) s += Blinelen(b);
                        return s;
                      });
                    }),
            over_file("getline", 1.3, false,
                      [](FILE *f) {
                        char *line = nullptr;
                        size_t cap = 0;
                        long long s = 0;
                        // getline keeps one buffer in line and cap and grows it when needed, so a
                        // single free after the loop is enough.
                        for (ssize_t n; (n = getline(&line, &cap, f)) > 0;) s += n;
                        std::free(line);
                        return s;
                      }),
            over_fd("read 64 KiB + memchr", 0.75, false,
                    [](int fd) {
                      static char buf[64 << 10];
                      long long s = 0;
                      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                        // Counts newlines instead of adding lengths. For a block "ab\ncd\n" of 6
                        // bytes, p moves to 3 and then to 6, which is e; memchr over 0 bytes
                        // returns null and ends the loop. A line split between two reads is
                        // counted once, in the block that holds its newline, and its halves are
                        // never joined.
                        for (char *p = buf, *e = buf + n;
                             (p = static_cast<char *>(std::memchr(p, '\n', e - p)));) {
                          p++;
                          s++;
                        }
                      }
                      return s;
                    }),
            over_fd("read 8 KiB (Bsize) + memchr", 0.9, false,
                    [](int fd) {
                      // The same scan with a block of Bsize, so it makes about eight times as many
                      // read calls as the 64 KiB case.
                      static char buf[Bsize];
                      long long s = 0;
                      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                        for (char *p = buf, *e = buf + n;
                             (p = static_cast<char *>(std::memchr(p, '\n', e - p)));) {
                          p++;
                          s++;
                        }
                      }
                      return s;
                    }),
            {"memchr over memory (no I/O)",
             [](benchmark::State &st) {
               const std::string &t = text_memory(false);
               long long s = 0;
               for (auto _ : st) {
                 const char *p = t.data(), *e = p + t.size();
                 while ((p = static_cast<const char *>(std::memchr(p, '\n', e - p)))) {
                   p++;
                   s++;
                 }
               }
               benchmark::DoNotOptimize(s);
               st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * t.size());
             },
             0}});
  add_case(sec, "lines as heap strings, ASCII text", "bytes",
           {over_fd("Brdstr", 0, false,
                    [](int fd) {
                      return with_stream(fd, [](Biobuf *b) {
                        long long s = 0;
                        // The last argument 0 keeps the newline in the string, as getline does, so
                        // both sides copy the same bytes. Each string is the caller's to free.
                        for (char *l; (l = Brdstr(b, '\n', 0)) != nullptr;) {
                          s += static_cast<unsigned char>(l[0]);
                          std::free(l);
                        }
                        return s;
                      });
                    }),
            over_file("getline + strdup", 1.0, false, [](FILE *f) {
              char *line = nullptr;
              size_t cap = 0;
              long long s = 0;
              while (getline(&line, &cap, f) > 0) {
                // getline overwrites its buffer on the next call, so the copy is what gives every
                // line a heap string of its own.
                char *l = strdup(line);
                s += static_cast<unsigned char>(l[0]);
                std::free(l);
              }
              std::free(line);
              return s;
            })});
}

// Line boundaries of the ASCII text, found once so that no case pays for them.
const std::vector<unsigned> &line_lengths() {
  // Filled on the first call and kept for the whole run; callers hold a reference to it.
  static std::vector<unsigned> v;
  if (v.empty()) {
    const std::string &t = text_memory(false);
    size_t start = 0;
    for (size_t i = 0; i < t.size(); i++)
      if (t[i] == '\n') {
        // The length includes the newline, so the lengths laid end to end walk the text without
        // gaps: "ab\n\ncd\n" gives 3, 1, 3. Bytes after the last newline belong to no entry.
        v.push_back(static_cast<unsigned>(i + 1 - start));
        start = i + 1;
      }
  }
  return v;
}

// Output of the ASCII text to /dev/null: bytes one at a time, or lines.
template <class Body> Impl to_null(const char *name, double target, Body body) {
  return {name,
          [=](benchmark::State &st) {
            const std::string &t = text_memory(false);
            // Called for its effect alone: it builds the table before timing starts, or the first
            // iteration of a line case would pay for it.
            line_lengths();
            for (auto _ : st) {
              int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
              body(fd, t);
              close(fd);
            }
            st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * t.size());
          },
          target};
}

void output_cases() {
  const char *sec = "Stream output (64 MiB to /dev/null)";
  // Shared by both byte cases, so Bputc and BPUTC are measured against the same loop.
  auto stdio_putc = [](int fd, const std::string &t) {
    FILE *f = fdopen(dup(fd), "w");
    for (char c : t) putc_unlocked(c, f);
    std::fclose(f);
  };
  add_case(sec, "byte loop", "bytes",
           {to_null("Bputc", 0,
                    [](int fd, const std::string &t) {
                      Binit(&stream, fd, O_WRONLY);
                      for (char c : t) Bputc(&stream, c);
                      // Bterm writes out what is still buffered, so it must run before to_null
                      // closes fd.
                      Bterm(&stream);
                    }),
            to_null("putc_unlocked", 0, stdio_putc)});
  add_case(sec, "byte loop, inline fast path BPUTC", "bytes",
           {to_null("BPUTC", 0,
                    [](int fd, const std::string &t) {
                      Binit(&stream, fd, O_WRONLY);
                      for (char c : t) BPUTC(&stream, c);
                      Bterm(&stream);
                    }),
            to_null("putc_unlocked", 0, stdio_putc)});
  add_case(sec, "lines", "bytes",
           {to_null("Bwrite", 0,
                    [](int fd, const std::string &t) {
                      Binit(&stream, fd, O_WRONLY);
                      const char *p = t.data();
                      // The stored lengths give the line ends, so no search for newlines is timed
                      // and both line cases make the same sequence of writes.
                      for (unsigned n : line_lengths()) {
                        Bwrite(&stream, p, n);
                        p += n;
                      }
                      Bterm(&stream);
                    }),
            to_null("fwrite", 0, [](int fd, const std::string &t) {
              FILE *f = fdopen(dup(fd), "w");
              const char *p = t.data();
              for (unsigned n : line_lengths()) {
                std::fwrite(p, 1, n, f);
                p += n;
              }
              std::fclose(f);
            })});
}

} // namespace

// The locale is set for the whole process, so it also governs the mbstowcs calls of the UTF-8
// helper cases, which set none themselves.
void register_stream_cases() {
  // fgetwc decodes UTF-8 only under a UTF-8 locale.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The heading repeats sec in input_cases, and the next one sec in output_cases; change them
  // together.
  describe_section("Stream input (64 MiB file)",
                   "a file of lines of 0 to 119 characters, words and blanks (ASCII, or with 30 % of its "
                   "characters two to four bytes long), read from the page cache through a fresh descriptor "
                   "each time");
  describe_section("Stream output (64 MiB to /dev/null)", "the ASCII text of the input cases, byte by byte or "
                                                         "line by line");
  input_cases();
  output_cases();
}

} // namespace zk::bench
