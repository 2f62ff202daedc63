/*
 * Tests FileRead, which fills a destination through repeated calls to a read service, at most
 * kReadChunk bytes per call, and MemoryFiles, a file service kept in memory. FakeService records
 * the size and destination of each request and can be told to fail on a given call. With it the
 * tests check the chunk sizes, the step the destination moves on by, the read of nothing that
 * follows a short read, and the count returned when a call fails partway.
 */
#include "machine/file_read.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tusk::machine {
namespace {

// A read service over `available` bytes that records every request.
struct FakeService {
  // fail and call make the call numbered `call`, counting from 0, fail and return nothing.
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
    // requests.size() - 1 is this call's number, since the request was just recorded.
    if (fail_at_call && requests.size() - 1 == fail_call) return {0, false};
    // Gives min(count, available) and counts it off, so later calls see less and finally nothing.
    const uint32_t got = count < available ? count : available;
    available -= got;
    return {got, true};
  }
};

TEST(FileRead, ReadsInWholeChunksAndMovesOnByAChunk) {
  std::vector<uint8_t> buffer(2 * kReadChunk);
  FakeService service{3 * kReadChunk};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), 2 * kReadChunk);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.bytes, 2 * kReadChunk);
  EXPECT_EQ(service.requests, (std::vector<uint32_t>{kReadChunk, kReadChunk}));
  // The second call's destination is one whole chunk past the first.
  EXPECT_EQ(service.destinations[1], buffer.data() + kReadChunk);
}

TEST(FileRead, AShortReadIsFollowedByAReadOfNothingThatEndsTheLoop) {
  std::vector<uint8_t> buffer(100);
  FakeService service{40};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), 100);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.bytes, 40u);
  ASSERT_EQ(service.requests.size(), 2u) << "40, then 0";
  EXPECT_EQ(service.requests[0], 100u);
  // FileRead moves on by a chunk whatever came back, so after 40 of 100 the next request is cut to
  // what is left of the destination, which is nothing; that read of 0 ends the loop.
  EXPECT_EQ(service.requests[1], 0u) << "the second read may not reach past the destination";
  EXPECT_LE(service.destinations[1], buffer.data() + 100);
}

TEST(FileRead, LongReadEndingInsideTheSecondChunk) {
  std::vector<uint8_t> buffer(kReadChunk + 5000);
  FakeService service{kReadChunk + 1000};
  const ReadResult result = FileRead(std::ref(service), buffer.data(), kReadChunk + 5000);
  EXPECT_EQ(result.bytes, kReadChunk + 1000);
  // The first chunk comes back full; the second asks for the remaining 5000, gets 1000, and the
  // step past it leaves a request of 0.
  EXPECT_EQ(service.requests, (std::vector<uint32_t>{kReadChunk, 5000, 0}));
}

TEST(FileRead, AFailedReadReturnsWhatCameBeforeWithFailure) {
  std::vector<uint8_t> buffer(3 * kReadChunk);
  FakeService first{kReadChunk * 3, true, 0};
  // Failing on call 0 gives 0 bytes and no success.
  ReadResult r = FileRead(std::ref(first), buffer.data(), 100);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, 0u);
  FakeService second{kReadChunk * 3, true, 1};
  // Failing on call 1 still reports the chunk that call 0 read.
  r = FileRead(std::ref(second), buffer.data(), 3 * kReadChunk);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, kReadChunk);
}

TEST(MemoryFiles, OpenByNameReadSeekAndCloseLikeFiles) {
  MemoryFiles files;
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  files.Put("data", bytes);
  // Set to a value other than 0, so the test sees the open overwrite it.
  int error = 12345;
  EXPECT_EQ(files.OpenForReading("other", error), nullptr);
  EXPECT_EQ(FileErrorText(error), "No such file or directory");
  std::unique_ptr<ReadableFile> file = files.OpenForReading("data", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, 0);
  uint64_t size = 0;
  ASSERT_TRUE(file->Size(size));
  EXPECT_EQ(size, bytes.size());
  ASSERT_TRUE(file->Seek(1000));
  std::vector<uint8_t> got(150000);
  const ReadResult r = FileRead(*file, got.data(), 150000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 150000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
  // Near the end a read gives what there is, then nothing.
  ASSERT_TRUE(file->Seek(199990));
  // Seeking to 199990 of 200000 leaves 10 bytes, though 100 are asked for.
  EXPECT_EQ(FileRead(*file, got.data(), 100).bytes, 10u);
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->Close()) << "closing twice fails";
  EXPECT_FALSE(file->Read(got.data(), 1).ok);
}

}  // namespace
}  // namespace tusk::machine
