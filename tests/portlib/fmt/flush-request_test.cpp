// __fmtflush: brings the record up to date, calls the sink's callback and
// hands back the cursor only when the room asked for exists.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

int calls;
char *seen_to;
int seen_nfmt;
int result;

// Empties the window (or, with result 2, leaves only 2 bytes free).
int callback(Fmt *f) {
  calls++;
  seen_to = static_cast<char *>(f->to);
  seen_nfmt = f->nfmt;
  if (result == 0) return 0;
  f->to = result == 2 ? static_cast<char *>(f->stop) - 2 : f->start;
  return 1;
}

class FlushRequest : public testing::Test {
protected:
  void SetUp() override {
    calls = 0;
    result = 1;
    std::memset(&f, 0, sizeof f);
    f.start = f.to = window;
    f.stop = window + 8;
    f.flush = callback;
    f.nfmt = 100;
  }
  Fmt f;
  char window[8];
};

TEST_F(FlushRequest, CountsTheCursorBeforeCallingTheCallback) {
  void *t = __fmtflush(&f, window + 5, 4);
  EXPECT_EQ(t, window);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_to, window + 5); // the callback sees the true end
  EXPECT_EQ(seen_nfmt, 105);
  EXPECT_EQ(f.nfmt, 105);
}

TEST_F(FlushRequest, FailsWithoutRoomOrCallback) {
  result = 2;
  EXPECT_EQ(__fmtflush(&f, window + 8, 3), nullptr); // 2 bytes free, 3 asked
  EXPECT_EQ(__fmtflush(&f, f.to, 2), window + 6);
  result = 0;
  EXPECT_EQ(__fmtflush(&f, window + 7, 1), nullptr);
  EXPECT_EQ(f.to, window + 7);
  EXPECT_EQ(f.nfmt, 109);
  f.flush = nullptr;
  EXPECT_EQ(__fmtflush(&f, window + 8, 1), nullptr);
  EXPECT_EQ(f.nfmt, 110);
}

TEST_F(FlushRequest, CountsRunesInARuneSink) {
  Rune runes[4];
  f.runes = 1;
  f.start = f.to = runes;
  f.stop = runes + 4;
  EXPECT_EQ(__fmtflush(&f, runes + 3, 4), runes);
  EXPECT_EQ(f.nfmt, 103);
}

} // namespace
