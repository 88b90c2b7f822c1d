// For test programs that install verbs: the verb table is reset after every
// test, so that no test sees what an earlier one installed and the order of
// the tests does not matter.
#pragma once

#include "../../../portlib/fmt/fmt-engine.h"

#include <gtest/gtest.h>

namespace zk::test {

class ResetInstalledVerbs : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override { zk::fmt::detail::reset_installed_verbs(); }
};

inline const bool installed_verbs_reset_registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ResetInstalledVerbs);
  return true;
}();

} // namespace zk::test
