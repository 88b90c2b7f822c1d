// The bounded and descriptor paths never allocate: every conversion is run
// through snprint, seprint, fprint and a caller's descriptor sink while each
// malloc and realloc is counted and refused, and must still give the output
// it gives with allocation allowed.
#include "alloc-wrap.h"

#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

namespace alloc = zk::test::alloc;

// Text read back from a pipe that a descriptor front wrote into.
class Pipe {
public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string drain() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) s.append(buf, n);
    return s;
  }

private:
  int fds_[2];
};

// Runs every front on fmt and args with allocation refused, and compares
// with snprint's output while allocation is allowed.
template <class... A> void check(const char *fmt, A... args) {
  SCOPED_TRACE(fmt);
  static char want[4096], got[4096], got2[4096];
  int n = snprint(want, sizeof want, fmt, args...);
  ASSERT_GE(n, 0);
  Pipe p;

  alloc::arm(0, 0); // the first malloc and the first realloc fail
  // Nothing in here may allocate: results stay in fixed buffers.
  int n1 = snprint(got, sizeof got, fmt, args...);
  char small[6];
  int n2 = snprint(small, sizeof small, fmt, args...); // cut by the buffer's end
  char *e = seprint(got2, got2 + sizeof got2, fmt, args...);
  int n4 = fprint(p.fd(), fmt, args...);
  Fmt f;
  char buf[16]; // a small window: many flushes
  fmtfdinit(&f, p.fd(), buf, sizeof buf);
  int n5 = fmtprint(&f, fmt, args...);
  int n6 = fmtfdflush(&f);
  alloc::disarm();

  EXPECT_EQ(alloc::mallocs, 0);
  EXPECT_EQ(alloc::reallocs, 0);
  EXPECT_EQ(n1, n);
  EXPECT_STREQ(got, want);
  EXPECT_LE(n2, 5);
  EXPECT_EQ(std::string(small, n2), std::string(want).substr(0, n2));
  EXPECT_EQ(std::string(got2, e), want);
  EXPECT_EQ(n4, n);
  EXPECT_EQ(n5, 0);
  EXPECT_EQ(n6, n);
  EXPECT_EQ(p.drain(), std::string(want) + want);
}

TEST(NoAllocation, BoundedAndDescriptorPaths) {
  check("plain literal text, longer than the small window");
  check("%d %i %u %x %X %o %b", -2023406815, INT_MAX, 42u, 0xdeadbeefu, 0xCAFEu, 8u, 5u);
  check("%08d|%-8d|%+d|% d|%.12d|%#x|%#o", 4711, -3, 5, 6, 7, 255u, 8u);
  check("%lld %llx %ld %hd %hhd", -9007199254740993LL, ~0ULL, -1L, 70000, 300);
  check("%'d %'lld %'0*d", 1234567, 9223372036854775807LL, 20, -42);
  check("%s|%-20s|%.3s|%10s|%s", "epsilon", "gamma", "ab\xc3\xa9z", "\xe2\x82\xac",
        static_cast<char *>(nullptr));
  check("%c%C%%", 'x', 0x263A);
  check("%g %e %f %.18g %G %E", 3.14159, 1e-300, 12345.678, 0.1, 6.02214076e23, -2.5);
  check("%f %.0f %#g %'.2f %012.3e", 1e300, 2.5, 100.0, 1234567.891, -1.5);
  check("%g %g %g", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0);
  check("%2$s %1$d %3$*4$d", 7, "two", 3, 9);
  check("%500d|%-300s|%.400f", 1, "x", 1.0); // wider than every window
  check("%z %q unknown verbs");
}

} // namespace
