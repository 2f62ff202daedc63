/*
 * Tests FileRead, the loop that reads through any read service in chunks, and the file services
 * OpenFileForReading, SeekFile, FileSize, CloseFile, ReadService and FileErrorText. FakeService is
 * passed through std::ref, so the requests and destinations it records stay visible to the test
 * after the loop. Files that cannot be opened are parameterized cases, each checking both the
 * error code and its text.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <vector>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

// A read service over `available` bytes that records every request.
struct FakeService {
  // The call whose 0-based index is call fails with {0, false} and consumes nothing. Every other
  // call returns the smaller of count and what is left.
  explicit FakeService(uint32_t bytes, bool fail = false, size_t call = 0)
      : available(bytes), fail_at_call(fail), fail_call(call) {}
  uint32_t available;
  bool fail_at_call;
  size_t fail_call;
  std::vector<uint32_t> requests;
  std::vector<uint8_t*> destinations;
  ReadResult operator()(uint8_t* destination, uint32_t count) {
    requests.push_back(count);
    destinations.push_back(destination);
    // The request was just pushed, so size() - 1 is the index of the current call.
    if (fail_at_call && requests.size() - 1 == fail_call) return {0, false};
    const uint32_t got = count < available ? count : available;
    available -= got;
    return {got, true};
  }
};

// With three chunks available and a two-chunk buffer, FileRead asks for two full chunks, the
// second one chunk further on, and makes no third request once the buffer is full.
TEST(FileRead, ReadsInWholeChunksAndMovesOnByAChunk) {
  std::vector<uint8_t> buffer(2 * kReadChunk);
  FakeService service{3 * kReadChunk};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), 2 * kReadChunk);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.bytes, 2 * kReadChunk);
  EXPECT_EQ(service.requests, (std::vector<uint32_t>{kReadChunk, kReadChunk}));
  EXPECT_EQ(service.destinations[1], buffer.data() + kReadChunk);
}

// A read that returns fewer bytes than asked is followed by a single request for 0 bytes, which
// ends the loop. That request's destination stays within the buffer.
TEST(FileRead, AShortReadIsFollowedByAReadOfNothingThatEndsTheLoop) {
  std::vector<uint8_t> buffer(100);
  FakeService service{40};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), 100);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.bytes, 40u);
  ASSERT_EQ(service.requests.size(), 2u) << "40, then 0";
  EXPECT_EQ(service.requests[0], 100u);
  EXPECT_EQ(service.requests[1], 0u) << "the second read may not reach past the destination";
  EXPECT_LE(service.destinations[1], buffer.data() + 100);
}

// Trace: the first chunk is read in full, then the remaining 5000 are asked and 1000 come back,
// then a request for 0 ends the loop, for a total of kReadChunk + 1000.
TEST(FileRead, LongReadEndingInsideTheSecondChunk) {
  std::vector<uint8_t> buffer(kReadChunk + 5000);
  FakeService service{kReadChunk + 1000};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), kReadChunk + 5000);
  EXPECT_EQ(result.bytes, kReadChunk + 1000);
  EXPECT_EQ(service.requests, (std::vector<uint32_t>{kReadChunk, 5000, 0}));
}

// A failure at call 0 returns no bytes. A failure at call 1 keeps the chunk already read, so bytes
// is kReadChunk with ok false.
TEST(FileRead, AFailedReadReturnsWhatCameBeforeWithFailure) {
  std::vector<uint8_t> buffer(3 * kReadChunk);
  FakeService first{kReadChunk * 3, true, 0};
  ReadResult r = FileRead(std::ref(first), buffer.data(), 100);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, 0u);
  FakeService second{kReadChunk * 3, true, 1};
  r = FileRead(std::ref(second), buffer.data(), 3 * kReadChunk);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, kReadChunk);
}

// The i * 7 pattern makes a wrong offset show. The 0444 mode shows that opening for reading needs
// no write permission, and after seeking to 1000 the read must match the source from byte 1000.
TEST(FileServices, ReadRealFilesIncludingReadOnlyOnes) {
  testing::TempDir dir;
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  testing::WriteFile(dir / "data", bytes);
  ::chmod((dir / "data").c_str(), 0444);
  FileHandle handle = OpenFileForReading((dir / "data").c_str());
  ASSERT_TRUE(handle.Valid());
  ASSERT_TRUE(SeekFile(handle, 1000));
  std::vector<uint8_t> got(150000);
  const ReadResult r = FileRead(handle, got.data(), 150000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 150000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
  EXPECT_TRUE(CloseFile(handle));
  EXPECT_FALSE(CloseFile(handle)) << "closing twice fails";
}

// Each case has a name for the test, a function that puts something (or nothing) at the path, and
// the expected error code and FileErrorText.
struct UnopenableCase {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  int error;
  const char* text;
};

class UnopenableFiles : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableFiles, DoNotOpenAndSayWhy) {
  testing::TempDir dir;
  const auto path = dir / "volume";
  GetParam().make(path);
  // error starts as 12345 so the check proves that OpenFileForReading overwrote it.
  int error = 12345;
  FileHandle handle = OpenFileForReading(path.c_str(), &error);
  EXPECT_FALSE(handle.Valid());
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(FileErrorText(error), GetParam().text);
}

// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenableFiles,
    ::testing::Values(
        UnopenableCase{"Missing", [](const std::filesystem::path&) {}, ENOENT, "No such file or directory"},
        UnopenableCase{"Directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                       EISDIR, "Is a directory"},
        // Opening a named pipe normally waits for a writer; this one has none.
        UnopenableCase{"NamedPipe", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); },
                       kNotRegularFile, "not a regular file"},
        UnopenableCase{"Device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
                       kNotRegularFile, "not a regular file"}),
    [](const ::testing::TestParamInfo<UnopenableCase>& param) { return std::string(param.param.name); });

// FileSize gives the length once the file is open and fails on the closed handle.
TEST(FileServices, AnOpenedFileReportsNoErrorItsLengthAndReadsBlocking) {
  testing::TempDir dir;
  testing::WriteFile(dir / "data", std::vector<uint8_t>(1234, 7));
  int error = 12345;
  FileHandle handle = OpenFileForReading((dir / "data").c_str(), &error);
  ASSERT_TRUE(handle.Valid());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(::fcntl(handle.fd, F_GETFL) & O_NONBLOCK, 0) << "the opening's non-blocking mode is cleared";
  uint64_t bytes = 0;
  EXPECT_TRUE(FileSize(handle, bytes));
  EXPECT_EQ(bytes, 1234u);
  CloseFile(handle);
  EXPECT_FALSE(FileSize(handle, bytes));
}

// A default FileHandle is not open, so ReadService reports EBADF in error.
TEST(FileServices, AReadOnAClosedHandleFailsWithItsReason) {
  uint8_t byte = 0;
  const ReadResult r = ReadService(FileHandle{}, &byte, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, EBADF);
}

}  // namespace
}  // namespace tusk::platform
