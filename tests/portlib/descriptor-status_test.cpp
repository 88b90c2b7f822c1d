// dirfstat: a record for an open file or directory in one heap block, null
// for a descriptor that is not open.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DescriptorStatus, DescribesAnOpenFile) {
  char path[] = "/tmp/dirfstat-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "hello", 5), 5);
  ASSERT_EQ(fchmod(fd, 0640), 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);

  Dir *d = dirfstat(fd);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->qid.path, uvlong(st.st_ino));
  EXPECT_EQ(d->mode, 0640u);
  EXPECT_EQ(d->length, 5);
  EXPECT_EQ(d->mtime, ulong(st.st_mtime));
  EXPECT_EQ(d->uidnum, ulong(st.st_uid));
  EXPECT_EQ(d->name, std::to_string(fd));
  // Every text lies in the block right after the record; the asan preset's
  // leak check proves that the one free below releases them all.
  const char *texts = reinterpret_cast<const char *>(d + 1);
  for (const char *t : {d->name, d->uid, d->gid, d->muid, d->ext}) {
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t, texts);
    EXPECT_LT(t, texts + 4096);
  }
  std::free(d);
  close(fd);
  unlink(path);
}

TEST(DescriptorStatus, MarksADirectory) {
  int fd = open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  Dir *d = dirfstat(fd);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->mode & 0x80000000u, 0u);
  EXPECT_EQ(d->qid.type, 0x80);
  std::free(d);
  close(fd);
}

TEST(DescriptorStatus, NullForADescriptorThatIsNotOpen) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(dirfstat(fd), nullptr);
}

} // namespace
