// Scripted system calls for the stream tests. A test program links with
// -Wl,--wrap=read,--wrap=write,--wrap=lseek64 (syscall-script.cmake); calls
// on the watched descriptor are counted and follow the script, every other
// call goes to the C library unchanged.
#pragma once

#include <bufferedio/biobuf.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace biotest {

// Watches one descriptor while it lives. Scripted read results are served
// in order ("10 bytes, then 0, then 3"); when none is left, reads go to the
// descriptor itself. Writes and seeks go to the descriptor unless a failure
// or a short write is scripted for the next one.
class Script {
public:
  explicit Script(int fd);
  ~Script();
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

  // The next read delivers these bytes (what does not fit comes with the read after it).
  Script &deliver(std::string_view bytes);
  // The next read delivers n bytes of pattern(offset) for the offsets that follow the ones delivered so far.
  Script &deliver(int n);
  // The next read goes to the descriptor but asks for at most n bytes.
  Script &cap(int n);
  Script &eof();
  Script &fail_read(int err = 5 /* EIO */);
  // The next write writes only the first n bytes and reports n.
  Script &short_write(int n);
  Script &fail_write(int err = 5 /* EIO */);
  Script &fail_lseek(int err = 22 /* EINVAL */);

  int reads() const;
  int writes() const;
  int lseeks() const;
  // Sizes asked of each write on the watched descriptor.
  const std::vector<long> &write_sizes() const;
};

// The byte that deliver(int) puts at stream offset i.
inline unsigned char pattern(long i) {
  return static_cast<unsigned char>('a' + i % 23);
}

// Collects what is written to descriptor 2 while it lives.
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;
  std::string text();

private:
  int saved_;
  int file_;
};

// Opens an empty, unlinked file for reading and writing: a descriptor that is
// at its end, whose reads a Script then serves.
int open_null();

// A stream set up in mode over open_null's descriptor.
template <int Mode> class NullStream : public testing::Test {
protected:
  void SetUp() override {
    fd = open_null();
    ASSERT_EQ(Binit(&b, fd, Mode), 0);
  }
  void TearDown() override { close(fd); }
  int fd = -1;
  Biobuf b;
};

// A file in a scratch folder with the given contents; removed on destruction.
class TempFile {
public:
  explicit TempFile(std::string_view contents = {});
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }
  std::string contents() const;

private:
  std::string path_;
};

} // namespace biotest
