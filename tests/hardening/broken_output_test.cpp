// Standard output closed, full, or a pipe whose reader has gone. The show still plays
// to its end (the display is what it is for), nothing dies of SIGPIPE, and because
// its console text was lost the run does not report success: standard error says
// so and the exit status is 4. A failure to open the volume keeps its own status.
// tusk-vol's commands say the same of their output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

struct OutputCase {
  const char* name;
  Output output;
  const char* reason;
};

constexpr OutputCase kOutputs[] = {
    {"Closed", Output::Closed, "Bad file descriptor"},
    {"BrokenPipe", Output::BrokenPipe, "Broken pipe"},
    {"Full", Output::Full, "No space left on device"},
};

std::string LostNote(const char* reason) {
  return std::string("tusk: cannot write to standard output (") + reason + "): console messages were lost\n";
}

class LostOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(LostOutput, TheShowPlaysOnAndTheLossIsReported) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  RunOptions options;
  options.output = GetParam().output;
  const RunResult r = RunTusk(dir, {"--display=headless"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, LostNote(GetParam().reason));
}

TEST_P(LostOutput, WithoutAPlayerTheLostAbsentMessageIsReported) {
  testing::TempDir dir;
  RunOptions options;
  options.output = GetParam().output;
  const RunResult r = RunTusk(dir, {"--display=headless", "--no-player"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, LostNote(GetParam().reason));
}

TEST_P(LostOutput, AMissingVolumeKeepsItsOwnStatus) {
  testing::TempDir dir;
  RunOptions options;
  options.output = GetParam().output;
  options.program = testing::LoneTusk(dir);  // no volume beside it to be found instead
  const RunResult r = RunTusk(dir, {"--display=headless"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tusk: cannot open tusk.vol: No such file or directory\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(LostNote(GetParam().reason)), std::string::npos) << r.err;
}

// What tusk is asked to say (its help, its version, the scenes' times) that cannot
// be said fails, and says why.
TEST_P(LostOutput, WhatCannotBeSaidFailsAndSaysWhy) {
  testing::TempDir dir;
  RunOptions options;
  options.output = GetParam().output;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--scenes", "--data", testing::BuildDir()}}) {
    const RunResult r = RunTusk(dir, args, options);
    ASSERT_TRUE(r.exited) << args[0] << ": " << Describe(r);
    EXPECT_EQ(r.status, 4) << args[0];
    EXPECT_EQ(r.err, std::string("tusk: cannot write to standard output (") + GetParam().reason + ")\n") << args[0];
  }
}

// tusk-vol, whose standard output is what each command is for: a listing, a check, a
// report of what was made. When it is lost the status says so (4) unless the command
// failed for its own reason, which keeps its status.
TEST_P(LostOutput, TuskVolSaysItsOutputWasLost) {
  testing::TempDir dir;
  testing::WriteFile(dir / "v.vol", testing::BuildTestVolume());
  testing::WriteFile(dir / "bad.vol", {1, 2, 3});
  RunOptions made;
  made.program = TuskVolBinary();
  ASSERT_EQ(RunTusk(dir, {"extract", "v.vol", "art"}, made).status, 0);
  struct Command {
    std::vector<std::string> args;
    int status;
  };
  const Command commands[] = {
      {{"list", "v.vol"}, 4},
      {{"check", "v.vol"}, 4},
      {{"extract", "v.vol", "x"}, 4},
      {{"build", "art", "-o", "n.vol"}, 4},
      {{"--help"}, 4},
      {{"check", "bad.vol"}, 1},
  };
  RunOptions options;
  options.program = TuskVolBinary();
  options.output = GetParam().output;
  for (const Command& command : commands) {
    const RunResult r = RunTusk(dir, command.args, options);
    ASSERT_TRUE(r.exited) << command.args[0] << ": " << Describe(r);
    EXPECT_EQ(r.status, command.status) << command.args[0];
    EXPECT_EQ(r.err, std::string("tusk-vol: cannot write to standard output (") + GetParam().reason + ")\n")
        << command.args[0];
  }
  EXPECT_EQ(testing::ReadFile(dir / "n.vol"), testing::BuildTestVolume()) << "the work itself was done";
}

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tusk::hardening
