// A temporary file is its writer's for as long as the writer holds it, wherever that
// writer runs: a recording started in another PID namespace (as in a container), whose
// file is named after a process number that means nothing here, keeps its file beside
// a screenshot run that cleans up the folder, and is completed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

TEST(Temporaries, ARecordingInAnotherPidNamespaceKeepsItsFileBesideACleaningRun) {
  testing::TempDir dir;
  std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
  if (::geteuid() != 0) unshare.push_back("--map-root-user");
  std::string probe;
  for (const std::string& word : unshare) probe += word + " ";
  if (testing::RunCommandIn(dir, probe + "true 2>/dev/null").status != 0) {
    GTEST_SKIP() << "no PID namespace can be made here";
  }
  // The recording runs there as a process whose number no process has here.
  const long pid = testing::EndedProcess();
  RunOptions stalled;
  stalled.output = Output::Stalled;  // its first console line waits: the recording is under way
  stalled.prefix = unshare;
  for (const char* word : {"sh", "-c", "echo $1 >/proc/sys/kernel/ns_last_pid && shift && \"$@\"; exit $?", "sh"}) {
    stalled.prefix.emplace_back(word);
  }
  stalled.prefix.push_back(std::to_string(pid - 1));
  Started recording =
      StartTusk(dir, {"--data", testing::BuildDir(), "--record", "clip.mkv", "--size", "64x48", "--to", "2"}, stalled);
  ASSERT_GT(recording.pid, 0);
  const fs::path temporary = dir / (".clip.mkv.tusk-" + std::to_string(pid) + "-0.part");
  while (!fs::exists(temporary)) {
    int status = 0;
    ASSERT_EQ(::waitpid(recording.pid, &status, WNOHANG), 0) << "the recording ended before it began";
    ::usleep(1000);
  }

  // A run that writes beside it takes away what runs killed left: not this file.
  const RunResult next = RunTusk(dir, {"--data", testing::BuildDir(), "--screenshot", "1", "shot.png"});
  ASSERT_TRUE(next.exited) << Describe(next);
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.err, "") << "nothing taken away";
  EXPECT_TRUE(fs::exists(temporary));

  // Let go, the recording runs to its end (its console lines lost: status 4) and its
  // file is complete where it was asked for.
  ::close(recording.held_fd);
  recording.held_fd = -1;
  const RunResult done = WaitTusk(dir, recording, stalled);
  ASSERT_TRUE(done.exited) << Describe(done);
  EXPECT_EQ(done.status, 4) << done.err;
  EXPECT_EQ(done.err.find("cannot write 'clip.mkv'"), std::string::npos) << done.err;
  EXPECT_GT(testing::ReadFile(dir / "clip.mkv").size(), 1000u);
  EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace tusk::hardening
