// zkversion: the library's version at run time, as the headers write it.
#include <portlib/version.h>

#include <gtest/gtest.h>

#include <string>

TEST(Version, RunTimeVersionIsTheHeadersVersion) {
  EXPECT_STREQ(zkversion(), ZK_VERSION);
  EXPECT_EQ(std::string(zkversion()), std::to_string(ZK_VERSION_MAJOR) + "." + std::to_string(ZK_VERSION_MINOR) +
                                          "." + std::to_string(ZK_VERSION_PATCH));
}
