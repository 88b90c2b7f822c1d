// The compiler's arena, its shared name buffer and its symbol table.
#include "cc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace zk::cc::detail {

[[noreturn]] void out_of_memory() {
  static const char msg[] = "cc: out of memory\n";
  ssize_t r = write(2, msg, sizeof msg - 1);
  (void)r;
  abort();
}

namespace {

constexpr int32 kHunkSize = 64 * 1024;
constexpr int kNhash = 1024;
constexpr int32 kAlign = 8;

char *hunk_base; // start of the chunk that hunk points into
void *chunks;    // every chunk, linked through its first word: the arena lives to the end
char symb_static[kNsymb];
int32 nsymb = kNsymb;

// The symbol table: chains in a power-of-two table that doubles when it
// holds more symbols than buckets, so chains stay about one symbol long
// however many names a file brings.
Sym *hash_static[kNhash];
Sym **hash = hash_static;
uint32_t nbuckets = kNhash;
uint32_t nsyms;

// Starts a fresh zeroed chunk of at least n bytes at the free point; the
// rest of the old chunk is left unused.
void gethunk(int32 n) {
  size_t size = kHunkSize;
  if (static_cast<size_t>(n) * 2 > size) size = static_cast<size_t>(n) * 2;
  size += kAlign;
  auto *h = static_cast<char *>(calloc(1, size));
  if (h == nullptr) out_of_memory();
  *reinterpret_cast<void **>(h) = chunks;
  chunks = h;
  hunk_base = hunk = h + kAlign;
  nhunk = static_cast<int32>(size - kAlign);
}

// FNV-1a: names that differ in one character (v_1, v_2, ...) spread over
// the whole table.
uint32_t hash_name(const char *s) {
  uint32_t h = 2166136261u;
  for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

void grow_table() {
  uint32_t n = nbuckets * 2;
  auto **t = static_cast<Sym **>(calloc(n, sizeof(Sym *)));
  if (t == nullptr) out_of_memory();
  for (uint32_t i = 0; i < nbuckets; i++) {
    for (Sym *s = hash[i], *next; s != nullptr; s = next) {
      next = s->link;
      Sym **b = &t[hash_name(s->name) & (n - 1)];
      s->link = *b;
      *b = s;
    }
  }
  if (hash != hash_static) free(hash);
  hash = t;
  nbuckets = n;
}

} // namespace

void reset_symbols() {
  memset(hash, 0, nbuckets * sizeof *hash);
  nsyms = 0;
}

} // namespace zk::cc::detail

extern "C" {
char *hunk;
int32 nhunk;
char *symb = zk::cc::detail::symb_static;
}

using namespace zk::cc::detail;

// Zeroed, as cc.h promises: chunks come from calloc, and the free point only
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

extern "C" Sym *lookup(void) {
  uint32_t h = hash_name(symb);
  for (Sym *s = hash[h & (nbuckets - 1)]; s != nullptr; s = s->link)
    if (strcmp(s->name, symb) == 0) return s;
  if (nsyms >= nbuckets && nbuckets <= UINT32_MAX / 2 / sizeof(Sym *)) grow_table();
  auto *s = static_cast<Sym *>(alloc(sizeof(Sym)));
  size_t len = strlen(symb);
  s->name = static_cast<char *>(alloc(static_cast<int32>(len + 1)));
  memcpy(s->name, symb, len + 1);
  Sym **b = &hash[h & (nbuckets - 1)];
  s->link = *b;
  *b = s;
  nsyms++;
  return s;
}

extern "C" Sym *slookup(const char *text) {
  size_t len = strlen(text);
  ensuresymb(static_cast<int32>(len + 1));
  memcpy(symb, text, len + 1);
  return lookup();
}
