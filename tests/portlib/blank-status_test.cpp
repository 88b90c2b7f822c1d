// nulldir: every integer all ones, every text empty.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BlankStatus, FillsTheNoChangePattern) {
  Dir d;
  // Zeroing first makes the checks below decisive: a field that nulldir skipped would stay 0, or a
  // null text pointer, and fail, where leftover stack bytes might pass.
  std::memset(&d, 0, sizeof d);
  nulldir(&d);
  EXPECT_EQ(d.type, 0xFFFFu);
  EXPECT_EQ(d.dev, 0xFFFFFFFFu);
  EXPECT_EQ(d.qid.path, ~uvlong(0));
  EXPECT_EQ(d.qid.vers, 0xFFFFFFFFu);
  EXPECT_EQ(d.qid.type, 0xFFu);
  EXPECT_EQ(d.mode, 0xFFFFFFFFu);
  EXPECT_EQ(d.atime, 0xFFFFFFFFu);
  EXPECT_EQ(d.mtime, 0xFFFFFFFFu);
  // All ones in a signed 64-bit value is -1.
  EXPECT_EQ(d.length, vlong(-1));
  EXPECT_EQ(d.uidnum, 0xFFFFFFFFu);
  EXPECT_EQ(d.gidnum, 0xFFFFFFFFu);
  EXPECT_EQ(d.muidnum, 0xFFFFFFFFu);
  for (const char *text : {d.name, d.uid, d.gid, d.muid, d.ext}) EXPECT_STREQ(text, "");
}

} // namespace
