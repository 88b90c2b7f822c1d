// The compiler's arena, its shared name buffer and its symbol table.
#include "cc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace zk::cc {
uint32_t symbols_emptied;
}

namespace zk::cc::detail {

[[noreturn]] void out_of_memory() {
  static const char msg[] = "cc: out of memory\n";
  ssize_t r = write(2, msg, sizeof msg - 1);
  (void)r;
  abort();
}

namespace {

constexpr int32 kHunkSize = 256 * 1024;
constexpr int kNhash = 1024;
constexpr int32 kAlign = 8;

// A chunk's header: the chunk before it and its own size in bytes.
struct Chunk {
  Chunk *link;
  size_t size;
};
constexpr int32 kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

char *hunk_base; // start of the chunk that hunk points into
Chunk *chunks;   // every chunk, newest first: the arena lives to the end
char symb_static[kNsymb];
int32 nsymb = kNsymb;

// The symbol table: open addressing in a power-of-two table that doubles
// before it is half full. Each slot holds a symbol's hash and length beside
// it, so a probe reads only the slots until both agree, and the symbol (its
// name stored right behind it) only then.
struct Slot {
  uint32_t hash;
  int32 len;
  Sym *sym;
};
Slot table_static[kNhash];
Slot *table = table_static;
uint32_t tsize = kNhash;
uint32_t nsyms;

// Starts a fresh chunk of at least n bytes at the free point; the rest of
// the old chunk is left unused. Chunks are mapped from the system, whose
// fresh pages read as zero: none is cleared here, and a page costs its
// fault only once it is written.
void gethunk(int32 n) {
  uint64_t size = kHunkSize;
  if (static_cast<uint64_t>(n) * 2 > size) size = static_cast<uint64_t>(n) * 2;
  size += kHeader;
  // Room counts in int32: a block near that limit gets only its own size.
  if (size > INT32_MAX) size = static_cast<uint64_t>(n) + kHeader;
  if (size > INT32_MAX) out_of_memory();
  void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) out_of_memory();
  auto *c = static_cast<Chunk *>(m);
  c->link = chunks;
  c->size = size;
  chunks = c;
  hunk_base = hunk = static_cast<char *>(m) + kHeader;
  nhunk = static_cast<int32>(size - kHeader);
}

uint64_t load64(const char *s) {
  uint64_t v;
  memcpy(&v, s, sizeof v);
  return v;
}
uint32_t load32(const char *s) {
  uint32_t v;
  memcpy(&v, s, sizeof v);
  return v;
}

// Spreads every bit of x over the upper half of the result (a multiply,
// then the upper bits folded down and multiplied again).
uint64_t mix(uint64_t x) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
  x *= kMul;
  x ^= x >> 29;
  return x * kMul;
}

// The hash of the n bytes at s, eight at a time: a name is hashed in a few
// multiplies whatever its length up to 16. The words are read in the
// machine's byte order, which only has to be the same from one call to the
// next. Names that differ in one character (v_1, v_2, ...) spread over the
// whole table.
[[gnu::always_inline]] inline uint32_t hash_name(const char *s, size_t n) {
  uint64_t h = n;
  if (n > 8) {
    for (; n > 8; s += 8, n -= 8) h = mix(h ^ load64(s));
    h ^= load64(s + n - 8); // the last eight, overlapping the block before
  } else if (n >= 4) {
    h ^= load32(s) | static_cast<uint64_t>(load32(s + n - 4)) << 32;
  } else if (n > 0) {
    auto b = [s](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(s[i])); };
    h ^= b(0) << 32 | b(n / 2) << 40 | b(n - 1) << 48;
  }
  return static_cast<uint32_t>(mix(h) >> 32);
}

// The slot of the symbol with hash h and name s[0, n), or the empty slot
// where it goes; same(a, b) says whether two names of n bytes agree.
template <typename Same>
[[gnu::always_inline]] inline Slot *probe(uint32_t h, const char *s, int32 n, Same same) {
  Slot *t = table;
  uint32_t mask = tsize - 1;
  for (uint32_t i = h & mask;; i = (i + 1) & mask) {
    Slot *e = &t[i];
    if (e->sym == nullptr) return e;
    if (e->hash == h && e->len == n && same(e->sym->name, s)) return e;
  }
}

// The probe for any length, comparing through memcmp.
[[gnu::noinline]] Slot *probe_any(uint32_t h, const char *s, int32 n) {
  return probe(h, s, n,
               [n](const char *a, const char *b) { return memcmp(a, b, static_cast<size_t>(n)) == 0; });
}

// find_slot's names of 4 to 16 bytes are compared inline, in two
// overlapping words from each side, with no call inside the probe.
[[gnu::always_inline]] inline Slot *find_slot(uint32_t h, const char *s, int32 n) {
  auto k = static_cast<size_t>(n);
  if (k >= 8 && k <= 16) {
    return probe(h, s, n, [k](const char *a, const char *b) {
      return ((load64(a) ^ load64(b)) | (load64(a + k - 8) ^ load64(b + k - 8))) == 0;
    });
  }
  if (k >= 4 && k < 8) {
    return probe(h, s, n, [k](const char *a, const char *b) {
      return ((load32(a) ^ load32(b)) | (load32(a + k - 4) ^ load32(b + k - 4))) == 0;
    });
  }
  return probe_any(h, s, n);
}

// The first empty slot from h on in a table of size slots, for a name known
// to be absent.
Slot *free_slot(Slot *t, uint32_t size, uint32_t h) {
  uint32_t j = h & (size - 1);
  while (t[j].sym != nullptr) j = (j + 1) & (size - 1);
  return &t[j];
}

void grow_table() {
  if (tsize > UINT32_MAX / 2 / sizeof(Slot)) out_of_memory();
  uint32_t n = tsize * 2;
  auto *t = static_cast<Slot *>(calloc(n, sizeof(Slot)));
  if (t == nullptr) out_of_memory();
  for (uint32_t i = 0; i < tsize; i++) {
    if (table[i].sym != nullptr) *free_slot(t, n, table[i].hash) = table[i];
  }
  if (table != table_static) free(table);
  table = t;
  tsize = n;
}

} // namespace

void reset_symbols() {
  memset(table, 0, tsize * sizeof *table);
  nsyms = 0;
  symbols_emptied++;
}

// Takes s out of the table, if it is there. The entries after its slot, up
// to the next empty one, move back into the slot freed when their own probe
// passes it, so that every probe still finds its name before an empty slot.
// s itself stays valid: the arena keeps it, and it names no macro.
void forget_symbol(Sym *s) {
  uint32_t mask = tsize - 1;
  uint32_t i = hash_name(s->name, static_cast<size_t>(s->len)) & mask;
  while (table[i].sym != s) {
    if (table[i].sym == nullptr) return;
    i = (i + 1) & mask;
  }
  for (uint32_t j = (i + 1) & mask; table[j].sym != nullptr; j = (j + 1) & mask) {
    // Entry j stays when its home slot lies after i, up to j, going round.
    uint32_t home = table[j].hash & mask;
    if (((j - home) & mask) < ((j - i) & mask)) continue;
    table[i] = table[j];
    i = j;
  }
  table[i] = Slot{};
  nsyms--;
}

} // namespace zk::cc::detail

extern "C" {
char *hunk;
int32 nhunk;
char *symb = zk::cc::detail::symb_static;
}

using namespace zk::cc::detail;

// Zeroed, as cc.h promises: chunks are fresh pages, and the free point only
// moves forward, so no byte is handed out twice.
extern "C" void *alloc(int32 n) {
  if (n < 0) out_of_memory();
  int32 pad = static_cast<int32>(reinterpret_cast<uintptr_t>(hunk) & (kAlign - 1));
  if (pad != 0) pad = kAlign - pad;
  if (hunk == nullptr || nhunk < n + pad) {
    gethunk(n);
    pad = 0;
  }
  char *p = hunk + pad;
  hunk += n + pad;
  nhunk -= n + pad;
  return p;
}

// The block [p, p+n) grows in place when it ends at the free point of the
// current chunk; otherwise it is copied to a new block.
extern "C" void *allocn(void *p, int32 n, int32 d) {
  if (n < 0 || d < 0 || n > INT32_MAX - d) out_of_memory();
  auto *cp = static_cast<char *>(p);
  if (cp != nullptr && hunk != nullptr && cp >= hunk_base && cp + n == hunk && nhunk >= d) {
    hunk += d;
    nhunk -= d;
    return p;
  }
  auto *q = static_cast<char *>(alloc(n + d));
  if (n > 0) memmove(q, p, n);
  return q;
}

namespace zk::cc::detail {

// Empties the arena and the symbol table, for a process that runs one
// compilation after another (the fuzzer), which would otherwise keep the
// memory of all of them: the chunks are freed but the last, whose used part
// is zeroed again, and a grown table goes back to the first one. Every block
// that alloc handed out, and so every symbol, is gone.
void release_arena() {
  if (chunks != nullptr) {
    Chunk *next = chunks->link;
    while (next != nullptr) {
      Chunk *after = next->link;
      munmap(next, next->size);
      next = after;
    }
    chunks->link = nullptr;
    memset(hunk_base, 0, static_cast<size_t>(hunk - hunk_base));
    nhunk += static_cast<int32>(hunk - hunk_base);
    hunk = hunk_base;
  }
  if (table != table_static) {
    free(table);
    table = table_static;
    tsize = kNhash;
  }
  reset_symbols();
}

} // namespace zk::cc::detail

extern "C" void ensuresymb(int32 n) {
  if (n <= nsymb) return;
  int32 size = nsymb;
  while (size < n) size = size > INT32_MAX / 2 ? n : size * 2;
  auto *s = static_cast<char *>(malloc(size));
  if (s == nullptr) out_of_memory();
  memcpy(s, symb, nsymb);
  if (symb != symb_static) free(symb);
  symb = s;
  nsymb = size;
}

namespace {

// Enters the name symb[0, len) with hash h at the empty slot e.
[[gnu::noinline]] Sym *enter(uint32_t h, int32 len, Slot *e) {
  if (2 * (nsyms + 1) > tsize) {
    grow_table();
    e = free_slot(table, tsize, h);
  }
  // One block: the name follows its symbol, on the same cache line as a rule.
  auto *s = static_cast<Sym *>(alloc(static_cast<int32>(sizeof(Sym)) + len + 1));
  s->name = reinterpret_cast<char *>(s + 1);
  memcpy(s->name, symb, static_cast<size_t>(len) + 1);
  s->len = len;
  e->hash = h;
  e->len = len;
  e->sym = s;
  nsyms++;
  return s;
}

} // namespace

Sym *lookup_symb(int32 len) {
  uint32_t h = hash_name(symb, static_cast<size_t>(len));
  Slot *e = find_slot(h, symb, len);
  return e->sym != nullptr ? e->sym : enter(h, len, e);
}

Sym *find_name(const char *s, int32 len) {
  return find_slot(hash_name(s, static_cast<size_t>(len)), s, len)->sym;
}

Sym *find_symb(int32 len) {
  return find_name(symb, len);
}

extern "C" Sym *lookup(void) {
  return lookup_symb(static_cast<int32>(strlen(symb)));
}

extern "C" Sym *slookup(const char *text) {
  size_t len = strlen(text);
  ensuresymb(static_cast<int32>(len + 1));
  memcpy(symb, text, len + 1);
  return lookup_symb(static_cast<int32>(len));
}
