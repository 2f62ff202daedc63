// Whether a stop could be undone: a process group is orphaned when no member has a
// parent in another group of the same session, one that could continue it.
#include "platform/os/job_control.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tusk::platform {
namespace {

// Runs `arrange` in a child, then asks there; gives the answer.
template <typename Arrange>
bool OrphanedIn(Arrange arrange) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!arrange()) ::_exit(2);
    ::_exit(ProcessGroupOrphaned() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "could not arrange the groups";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(JobControl, AGroupWhoseParentCanContinueItIsNotOrphaned) {
  // A group of its own under this process, in this session: as a shell with job
  // control starts a program.
  EXPECT_FALSE(OrphanedIn([] { return ::setpgid(0, 0) == 0; }));
  // Its child, whose own parent is in the group: the member before it keeps it.
  EXPECT_FALSE(OrphanedIn([] {
    if (::setpgid(0, 0) != 0) return false;
    const pid_t child = ::fork();
    if (child != 0) {
      int status = 0;
      ::waitpid(child, &status, 0);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    return true;
  }));
}

TEST(JobControl, ASessionOfItsOwnIsOrphaned) {
  // Its parent is in another session: nobody there could continue it.
  EXPECT_TRUE(OrphanedIn([] { return ::setsid() >= 0; }));
}

}  // namespace
}  // namespace tusk::platform
