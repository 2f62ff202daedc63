// The whole show, headless, under valgrind's memcheck: no invalid access, no use of
// uninitialised memory, and nothing left allocated at the end that the program could
// have freed. Built only where valgrind is installed (and not under the sanitizers).
#include <gtest/gtest.h>

#include <string>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

#ifdef TUSK_VALGRIND

namespace tusk::hardening {
namespace {

TEST(Memory, TheWholeShowRunsCleanUnderMemcheck) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  RunOptions options;
  // Lost blocks count as errors. Blocks still reachable at exit are shown but not
  // counted: the system libraries (the media libraries pull in GLib) keep some from
  // their own start-up that no program can free; valgrind.supp lists known ones.
  options.prefix = {TUSK_VALGRIND,           "--tool=memcheck",
                    "--error-exitcode=99",   "--leak-check=full",
                    "--show-leak-kinds=all", "--errors-for-leak-kinds=definite,indirect,possible",
                    "--track-origins=yes",   "--suppressions=" TUSK_VALGRIND_SUPPRESSIONS};
  const RunResult r = RunTusk(dir, {"--display=headless"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  EXPECT_NE(r.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tusk::hardening

#endif
