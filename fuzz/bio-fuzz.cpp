// Buffered input: fuzzed file contents delivered by a wrapped read in fuzzed
// sizes, driven by a fuzzed sequence of input, push-back, line and seek
// operations. A model of the logical position says which bytes each
// operation must deliver and where the stream must stand afterwards.
#include <bufferedio/biobuf.h>
#include <portlib/fmt.h>
#include <portlib/utf.h>

#include "utf-reference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

using namespace zk::fuzz;

constexpr int kFd = 1000; // a descriptor number no real file has here

// The file behind kFd and how its reads go.
struct File {
  std::string data;
  long long pos = 0;
  FuzzedDataProvider *sizes = nullptr; // chooses each read's size; 0 ends the choices
  bool fail_next = false;              // the next read inside Bgetc fails
  bool in_getc = false;
  int reads = 0;
};
File file;

[[noreturn]] void fail(const char *what, long long at) {
  fprintf(stderr, "%s (logical position %lld, file of %zu bytes)\n", what, at, file.data.size());
  abort();
}

} // namespace

extern "C" ssize_t __real_read(int fd, void *buf, size_t n);
extern "C" off64_t __real_lseek64(int fd, off64_t off, int whence);

// Delivers at most n bytes of the file, fewer when the fuzz data says so.
extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n) {
  if (fd != kFd) return __real_read(fd, buf, n);
  file.reads++;
  if (file.fail_next && file.in_getc) {
    file.fail_next = false;
    errno = EIO;
    return -1;
  }
  long long left = static_cast<long long>(file.data.size()) - file.pos;
  if (left <= 0 || n == 0) return 0;
  size_t k = n < static_cast<size_t>(left) ? n : static_cast<size_t>(left);
  if (file.sizes->remaining_bytes() > 0 && file.sizes->ConsumeBool())
    k = file.sizes->ConsumeIntegralInRange<size_t>(1, k);
  memcpy(buf, file.data.data() + file.pos, k);
  file.pos += static_cast<long long>(k);
  return static_cast<ssize_t>(k);
}

extern "C" off64_t __wrap_lseek64(int fd, off64_t off, int whence) {
  if (fd != kFd) return __real_lseek64(fd, off, whence);
  long long base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? file.pos
                                        : static_cast<long long>(file.data.size());
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  if (base + off < 0) {
    errno = EINVAL;
    return -1;
  }
  file.pos = base + off;
  return file.pos;
}

namespace {

// The stream, the logical position it must be at, and how far back the
// push-back contract lets the harness go.
struct Model {
  Biobuf bp;
  long long pos = 0;
  int back = 0;            // bytes that may be pushed back now
  bool after_rune = false; // the last operation was a Bgetrune that gave a rune
  bool dead = false;       // a read failed: the stream is inactive
  const std::string &d = file.data;

  void reset() { pos = 0, back = 0, after_rune = false, dead = false; }

  // After a refill only Bungetsize bytes from before it can still be pushed back.
  void refilled(int reads_before) {
    if (file.reads != reads_before && back > Bungetsize) back = Bungetsize;
  }

  long long len() const { return static_cast<long long>(d.size()); }
  int at(long long p) const { return p < len() ? static_cast<unsigned char>(d[p]) : Beof; }

  // The record's own invariants while reading.
  void check_record() {
    if (dead) {
      if (bp.state != Binactive) fail("a failed read left the stream active", pos);
      return;
    }
    if (bp.state != Bractive && bp.state != Bracteof) fail("reading stream left the reading states", pos);
    if (bp.ebuf != bp.bbuf + bp.bsize || bp.icount > 0 || bp.gbuf < bp.bbuf || bp.gbuf > bp.ebuf)
      fail("record out of shape", pos);
    if (bp.offset != file.pos) fail("offset is not the descriptor's position", pos);
    if (Boffset(&bp) != pos) fail("Boffset", pos);
    if (Bbuffered(&bp) != -bp.icount) fail("Bbuffered", pos);
  }

  void getc() {
    int reads = file.reads;
    file.in_getc = true;
    int c = Bgetc(&bp);
    file.in_getc = false;
    refilled(reads);
    if (dead) {
      if (c != Beof) fail("Bgetc on a dead stream", pos);
      return;
    }
    if (c == Beof && bp.state == Binactive) {
      dead = true; // the injected failure
      return;
    }
    if (c != at(pos)) fail("Bgetc delivered the wrong byte", pos);
    if (c != Beof) pos++, back++;
  }

  void ungetc() {
    if (back == 0 || dead) return;
    if (Bungetc(&bp) != 1) fail("Bungetc", pos);
    pos--, back--;
  }

  void getrune() {
    after_rune = false;
    if (dead) return;
    int reads = file.reads;
    // What Bgetrune must gather: bytes until fullrune says whole.
    long long p = pos;
    int c = at(p);
    int32 r = Bgetrune(&bp);
    if (file.reads != reads) back = 0; // the rune's own bytes are always fine
    if (c == Beof || c < Runeself) {
      if (r != c) fail("Bgetrune of a single byte", pos);
      if (c != Beof) pos++, back++;
      after_rune = c != Beof;
      return;
    }
    unsigned char buf[UTFmax + 1] = {};
    int count = 0;
    buf[count++] = static_cast<unsigned char>(c);
    for (;;) {
      int b = at(p + count);
      if (b == Beof) {
        if (r != Beof) fail("Bgetrune of a cut sequence", pos);
        pos = len(); // the gathered bytes stay taken
        back = 0;
        return;
      }
      buf[count++] = static_cast<unsigned char>(b);
      if (fullrune(reinterpret_cast<char *>(buf), count)) break;
    }
    Rune want;
    int n = ref_decode(buf, &want);
    if (r != static_cast<int32>(want) || bp.runesize != n) fail("Bgetrune", pos);
    pos += n, back += n;
    after_rune = true;
  }

  void ungetrune() {
    if (!after_rune || dead) return;
    int n = bp.runesize;
    if (Bungetrune(&bp) != 1) fail("Bungetrune", pos);
    pos -= n, back -= n;
  }

  // The number's extent by the scanner's rules; whether the input ran out in it.
  void getd() {
    if (dead) return;
    long long p = pos;
    auto digits = [&]() {
      while (at(p) >= '0' && at(p) <= '9') p++;
    };
    while (at(p) == ' ' || at(p) == '\t') p++;
    if (at(p) == '+' || at(p) == '-') p++;
    digits();
    if (at(p) == '.') p++;
    digits();
    if (at(p) == 'e' || at(p) == 'E') {
      p++;
      if (at(p) == '+' || at(p) == '-') p++;
      digits();
    }
    double v = -12345.0;
    int r = Bgetd(&bp, &v);
    if (at(p) == Beof) {
      // A number that ends the input is kept when a digit came before the end.
      bool digit = false;
      for (long long i = pos; i < len(); i++) digit = digit || (d[i] >= '0' && d[i] <= '9');
      if (digit ? r != 1 : r != -1 || v != -12345.0) fail("Bgetd at end of input", pos);
      if (pos < len()) pos = len();
    } else {
      if (r != 1) fail("Bgetd", pos);
      pos = p;
    }
    back = 0;
  }

  void rdline(int delim) {
    if (dead) return;
    void *line = Brdline(&bp, delim);
    int n = Blinelen(&bp);
    size_t k = d.find(static_cast<char>(delim), static_cast<size_t>(pos < len() ? pos : len()));
    long long left = pos < len() ? len() - pos : 0;
    if (k != std::string::npos && static_cast<long long>(k) - pos + 1 <= bp.bsize) {
      long long want = static_cast<long long>(k) - pos + 1;
      if (line == nullptr || n != want || memcmp(line, d.data() + pos, want) != 0) fail("Brdline", pos);
      pos += want;
    } else {
      long long want = left >= bp.bsize ? bp.bsize : left;
      if (line != nullptr || n != want) fail("Brdline without a line", pos);
    }
    back = 0;
  }

  void rdstr(int delim, int nulldelim) {
    if (dead) return;
    char *s = Brdstr(&bp, delim, nulldelim);
    long long left = pos < len() ? len() - pos : 0;
    size_t k = d.find(static_cast<char>(delim), static_cast<size_t>(pos < len() ? pos : len()));
    long long want = k == std::string::npos ? left : static_cast<long long>(k) - pos + 1;
    if (want == 0) {
      if (s != nullptr) fail("Brdstr at end of input", pos);
    } else {
      std::string w = d.substr(pos, want);
      if (k != std::string::npos && nulldelim) w.back() = 0;
      if (s == nullptr || memcmp(s, w.data(), want) != 0 || s[want] != 0) {
        long long diff = 0;
        while (s != nullptr && diff < want && s[diff] == w[diff]) diff++;
        fprintf(stderr, "Brdstr: want %lld bytes, first difference at %lld\n", want, diff);
        for (int i = 0; s && i < 8; i++) fprintf(stderr, "%02x/%02x ", s[i] & 255, w[i] & 255);
        fail("Brdstr", pos);
      }
      pos += want;
    }
    free(s);
    back = 0;
  }

  void seek(FuzzedDataProvider &in) {
    if (dead) return;
    int base = in.ConsumeIntegralInRange(0, 2);
    long long target;
    vlong off;
    if (base == 0) {
      target = off = in.ConsumeIntegralInRange<long long>(0, len() + 10);
    } else if (base == 1) {
      target = in.ConsumeIntegralInRange<long long>(0, len() + 10);
      off = target - pos;
    } else {
      target = in.ConsumeIntegralInRange<long long>(0, len() + 10);
      off = target - len();
    }
    vlong r = Bseek(&bp, off, base);
    if (r != target) fail("Bseek", pos);
    pos = target;
    back = 0;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The file: a piece of the input, repeated, so lines longer than the
  // buffer and refills at every offset are reachable from small inputs.
  std::string piece = in.ConsumeRandomLengthString(64);
  int repeat =
      in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, static_cast<int>(20000 / (piece.size() + 1)));
  file = File();
  for (int i = 0; i < repeat; i++) file.data += piece;
  size_t nsizes = in.ConsumeIntegralInRange<size_t>(0, 64);
  std::vector<uint8_t> size_bytes = in.ConsumeBytes<uint8_t>(nsizes);
  FuzzedDataProvider sizes(size_bytes.data(), size_bytes.size());
  file.sizes = &sizes;

  static const bool trace = getenv("BIO_FUZZ_TRACE") != nullptr;
  static Model m; // the record is 8 KiB: keep it off the stack
  m.reset();
  if (Binit(&m.bp, kFd, O_RDONLY) != 0) fail("Binit", 0);
  for (int steps = 0; steps < 200 && in.remaining_bytes() > 0; steps++) {
    bool keep_rune = false; // a Bungetrune may follow
    int op = in.ConsumeIntegralInRange(0, 11);
    if (trace) fprintf(stderr, "op %d at %lld, reads %d\n", op, m.pos, file.reads);
    switch (op) {
    case 0:
    case 1:
      m.getc();
      break;
    case 2:
      m.ungetc();
      break;
    case 3:
      m.getrune();
      keep_rune = true;
      break;
    case 4:
      m.ungetrune();
      break;
    case 5:
      m.getd();
      break;
    case 6:
      m.rdline(in.ConsumeBool() ? '\n' : in.ConsumeIntegral<uint8_t>());
      break;
    case 7:
      m.rdstr(in.ConsumeBool() ? '\n' : in.ConsumeIntegral<uint8_t>(), in.ConsumeBool());
      break;
    case 8:
      m.seek(in);
      break;
    case 9:
      for (int i = in.ConsumeIntegralInRange(1, 9000); i > 0 && !m.dead; i--) m.getc();
      break;
    case 10:
      if (!m.dead) {
        if (Bflush(&m.bp) != 0) fail("Bflush on a reading stream", m.pos);
        m.pos = file.pos;
        m.back = 0;
      }
      break;
    default:
      file.fail_next = in.ConsumeIntegralInRange(0, 7) == 0;
      break;
    }
    if (!keep_rune) m.after_rune = false;
    m.check_record();
  }
  return 0;
}
