/*
 * Tests FdSink, the descriptor-backed sink that a machine::Console writes to, along with the
 * standard-stream helpers GuardStandardStreams and SameTerminal. Pipes take the place of the
 * program's output so a test can drain what the console wrote and check OutputError, which keeps
 * the errno of the first failed write. A pipe's write end must be closed before Drain, because
 * Drain reads until end of file.
 */
#include "platform/os/fd_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "platform/os/standard_streams.h"

namespace tusk::platform {
namespace {

// Collects everything read until read returns 0 (end of file) or -1, so it blocks while any write
// end of the pipe is still open.
std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// Ignores SIGPIPE while it lives, as the program does.
struct IgnorePipeSignal {
  // The old handler is saved at construction and put back by the destructor. Without SIG_IGN,
  // writing to a pipe with no reader would kill the test process instead of failing with EPIPE.
  void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
  ~IgnorePipeSignal() { std::signal(SIGPIPE, before); }
};

// The '$' ends the string for PrintString and is not written, so "A\r\nB$C" yields "A\r\nB". Note
// goes through Diagnostics to the error sink with a "tusk: " prefix and a newline.
TEST(FdSink, WritesTheTextWithoutItsEndByteAndNotesGoToStandardError) {
  int out[2];
  int err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  FdSink out_sink(out[1]);
  FdSink err_sink(err[1]);
  const machine::Diagnostics notes(err_sink);
  machine::Console console(nullptr, out_sink, notes);
  console.PrintString("A\r\nB$C");
  console.Note("tusk.vol: 12 bytes");
  ::close(out[1]);
  ::close(err[1]);
  EXPECT_EQ(Drain(out[0]), "A\r\nB");
  EXPECT_EQ(Drain(err[0]), "tusk: tusk.vol: 12 bytes\n");
  EXPECT_EQ(console.OutputError(), 0);
  ::close(out[0]);
  ::close(err[0]);
}

// The pipe is filled until write fails with EAGAIN, so the sink cannot write at once. The reader
// then drains the filler plus the 10000 'y's, and a total of filled + 10000 shows that nothing was
// dropped while the sink waited.
TEST(FdSink, AFullNonBlockingOutputIsWaitedForNotDropped) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  // Fill the pipe until it takes no more.
  const std::string block(4096, 'x');
  size_t filled = 0;
  ssize_t n = 0;
  while ((n = ::write(fds[1], block.data(), block.size())) > 0) filled += static_cast<size_t>(n);
  ASSERT_EQ(errno, EAGAIN);
  FdSink sink(fds[1]);
  machine::NullSink nowhere;
  const machine::Diagnostics notes(nowhere);
  machine::Console console(nullptr, sink, notes);
  std::string received;
  // received is only read after join, so the thread's writes to it are finished before the checks.
  std::thread reader([&] {
    ::fcntl(fds[0], F_SETFL, 0);  // the reader blocks; the writer's end stays non-blocking
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
  });
  const std::string text(10000, 'y');
  console.PrintString((text + "$").c_str());
  ::close(fds[1]);
  // Closing the write end lets the reader's read return 0, so join can return.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(console.OutputError(), 0);
  EXPECT_EQ(received.size(), filled + text.size());
  EXPECT_EQ(received.substr(filled), text);
}

// With the read end closed, the first write fails with EPIPE. The later write on a closed
// descriptor fails differently, yet OutputError still reports EPIPE.
TEST(FdSink, TheFirstFailedWriteIsKept) {
  IgnorePipeSignal ignore;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  FdSink sink(fds[1]);
  machine::NullSink nowhere;
  const machine::Diagnostics notes(nowhere);
  machine::Console console(nullptr, sink, notes);
  console.PrintString("lost$");
  EXPECT_EQ(console.OutputError(), EPIPE);
  ::close(fds[1]);
  console.PrintString("also lost$");
  EXPECT_EQ(console.OutputError(), EPIPE) << "the first failure is the one reported";
}

// std::_Exit skips all cleanup, so the child's exit code is only the result of the checks.
TEST(StandardStreams, AClosedOutputKeepsItsNumberAndStillFails) {
  // In a child: the test process keeps its own descriptors.
  EXPECT_EXIT(
      {
        ::close(1);
        GuardStandardStreams();
        const int file = ::open("/dev/null", O_RDONLY);
        const bool number_kept = file > 2;
        const bool write_fails = ::write(1, "x", 1) == -1 && errno == EBADF;
        std::_Exit(number_kept && write_fails ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A pseudo-terminal's far end, opened twice, and a second pseudo-terminal.
TEST(StandardStreams, SameTerminalTellsOneTerminalFromAnotherAndFromAPipe) {
  // Returns the terminal end's descriptor, or -1 if any step fails, and leaves the master in the
  // given int so it can be reopened and closed later.
  auto open_terminal = [](int& master) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    return ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  };
  int master_a = -1;
  int master_b = -1;
  const int a = open_terminal(master_a);
  const int b = open_terminal(master_b);
  if (a < 0 || b < 0) GTEST_SKIP() << "no pseudo-terminals here";
  // A second open of the same terminal gives a different descriptor that SameTerminal must still
  // match.
  const int a_again = ::open(::ptsname(master_a), O_RDWR | O_NOCTTY);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(SameTerminal(a, a_again));
  EXPECT_FALSE(SameTerminal(a, b));
  EXPECT_FALSE(SameTerminal(a, fds[1]));
  EXPECT_FALSE(SameTerminal(fds[0], fds[1])) << "pipes are no terminal";
  for (const int fd : {a, a_again, b, master_a, master_b, fds[0], fds[1]}) ::close(fd);
}

// Descriptor 1 is already open here, so its status flags must come through GuardStandardStreams
// unchanged.
TEST(StandardStreams, OpenDescriptorsAreLeftAlone) {
  const int before = ::fcntl(1, F_GETFL);
  GuardStandardStreams();
  EXPECT_EQ(::fcntl(1, F_GETFL), before);
}

}  // namespace
}  // namespace tusk::platform
