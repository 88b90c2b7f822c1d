// Scripted read, write and lseek64 for the stream tests; see syscall-script.h.
#include "syscall-script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
// With --wrap, the linker binds each __real_ name to the C library's own function, so calls
// through these skip the script and its counters.
ssize_t __real_read(int fd, void *buf, size_t n);
ssize_t __real_write(int fd, const void *buf, size_t n);
off64_t __real_lseek64(int fd, off64_t offset, int whence);
}

namespace biotest {
namespace {

// One queued answer for __wrap_read. Bytes uses only bytes; Cap and Fail use only value.
struct ReadStep {
  enum Kind { Bytes, Cap, Eof, Fail } kind;
  std::string bytes;
  int value; // errno of Fail, bytes of Cap
};

struct State {
  int fd = -1;
  std::deque<ReadStep> reads;
  long delivered = 0; // pattern offset for deliver(int)
  // -1 means nothing is scripted, which leaves 0 usable as a write that takes no bytes.
  int short_write = -1;
  int write_err = 0;
  int lseek_err = 0;
  int nread = 0, nwrite = 0, nlseek = 0;
  std::vector<long> write_sizes;
};

// The wrappers are plain C functions with no object to consult, so the script lives here. There is
// one slot: constructing a second Script replaces the first one's script, and destroying either
// clears it.
State state;

} // namespace

Script::Script(int fd) {
  state = State();
  state.fd = fd;
}
Script::~Script() {
  // Drops unread steps and sets fd back to -1, so later calls pass straight through.
  state = State();
}

Script &Script::deliver(std::string_view bytes) {
  state.reads.push_back({ReadStep::Bytes, std::string(bytes), 0});
  return *this;
}
Script &Script::deliver(int n) {
  std::string s;
  // The pattern runs on across calls: deliver(3) then deliver(2) queue "abc" and "de". Text queued
  // as a string does not advance it.
  for (int i = 0; i < n; i++) s += static_cast<char>(pattern(state.delivered + i));
  state.delivered += n;
  return deliver(s);
}
Script &Script::cap(int n) {
  state.reads.push_back({ReadStep::Cap, {}, n});
  return *this;
}
Script &Script::eof() {
  state.reads.push_back({ReadStep::Eof, {}, 0});
  return *this;
}
Script &Script::fail_read(int err) {
  state.reads.push_back({ReadStep::Fail, {}, err});
  return *this;
}
Script &Script::short_write(int n) {
  state.short_write = n;
  return *this;
}
Script &Script::fail_write(int err) {
  state.write_err = err;
  return *this;
}
Script &Script::fail_lseek(int err) {
  state.lseek_err = err;
  return *this;
}
int Script::reads() const {
  return state.nread;
}
int Script::writes() const {
  return state.nwrite;
}
int Script::lseeks() const {
  return state.nlseek;
}
const std::vector<long> &Script::write_sizes() const {
  return state.write_sizes;
}

StderrCapture::StderrCapture() {
  char name[] = "/tmp/biotest-stderr-XXXXXX";
  file_ = mkstemp(name);
  unlink(name);
  saved_ = dup(2);
  // Redirecting the descriptor itself also catches output that bypasses stdio.
  dup2(file_, 2);
}
StderrCapture::~StderrCapture() {
  dup2(saved_, 2);
  close(saved_);
  close(file_);
}
std::string StderrCapture::text() {
  std::string s;
  char buf[256];
  ssize_t n;
  // pread leaves the file offset alone. Descriptor 2 shares that offset, so text() can be called
  // in mid-capture and later output still lands at the end.
  for (off64_t at = 0; (n = pread(file_, buf, sizeof buf, at)) > 0; at += n) s.append(buf, n);
  return s;
}

int open_null() {
  // An empty file of our own, not /dev/null (which a machine may have
  // replaced by a regular file): reads at its end give end of input, and
  // writes leave the offset at the end, so later reads still end.
  char name[] = "/tmp/biotest-empty-XXXXXX";
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) std::abort();
  unlink(name);
  return fd;
}

TempFile::TempFile(std::string_view contents) {
  char name[] = "/tmp/biotest-file-XXXXXX";
  int fd = mkstemp(name);
  path_ = name;
  for (size_t done = 0; done < contents.size();) {
    // The unwrapped call keeps this setup out of a live script's counts and steps.
    ssize_t n = __real_write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) std::abort();
    done += n;
  }
  close(fd);
}
TempFile::~TempFile() {
  unlink(path_.c_str());
}
std::string TempFile::contents() const {
  std::string s;
  int fd = open(path_.c_str(), O_RDONLY);
  char buf[4096];
  ssize_t n;
  while ((n = __real_read(fd, buf, sizeof buf)) > 0) s.append(buf, n);
  close(fd);
  return s;
}

} // namespace biotest

using biotest::state;

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n) {
  // The second test matters when no Script lives: a call on descriptor -1 would otherwise match
  // the idle fd.
  if (fd != state.fd || state.fd < 0) return __real_read(fd, buf, n);
  state.nread++;
  if (state.reads.empty()) return __real_read(fd, buf, n);
  auto &step = state.reads.front();
  if (step.kind == biotest::ReadStep::Cap) {
    size_t m = static_cast<size_t>(step.value) < n ? step.value : n;
    state.reads.pop_front();
    return __real_read(fd, buf, m);
  }
  if (step.kind == biotest::ReadStep::Eof) {
    state.reads.pop_front();
    return 0;
  }
  if (step.kind == biotest::ReadStep::Fail) {
    // The errno must be copied before pop_front, which destroys the step that the reference names.
    errno = step.value;
    state.reads.pop_front();
    return -1;
  }
  // With "hello" queued and n of 2, this read returns "he" and "llo" stays at the front for the
  // next one.
  size_t m = step.bytes.size() < n ? step.bytes.size() : n;
  std::memcpy(buf, step.bytes.data(), m);
  if (m == step.bytes.size())
    state.reads.pop_front();
  else
    step.bytes.erase(0, m);
  return static_cast<ssize_t>(m);
}

extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n) {
  if (fd != state.fd || state.fd < 0) return __real_write(fd, buf, n);
  state.nwrite++;
  // Records the size asked for, before a scripted failure or short write changes the outcome.
  state.write_sizes.push_back(static_cast<long>(n));
  // A failure goes first and is used up once; a short write scripted with it waits for the
  // following write.
  if (state.write_err) {
    errno = state.write_err;
    state.write_err = 0;
    return -1;
  }
  if (state.short_write >= 0) {
    n = static_cast<size_t>(state.short_write) < n ? state.short_write : n;
    state.short_write = -1;
  }
  return __real_write(fd, buf, n);
}

extern "C" off64_t __wrap_lseek64(int fd, off64_t offset, int whence) {
  if (fd != state.fd || state.fd < 0) return __real_lseek64(fd, offset, whence);
  state.nlseek++;
  // The scripted failure returns without seeking, so the descriptor's position stays put, and the
  // next seek is real.
  if (state.lseek_err) {
    errno = state.lseek_err;
    state.lseek_err = 0;
    return -1;
  }
  return __real_lseek64(fd, offset, whence);
}
