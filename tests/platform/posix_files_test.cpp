// The operating system's files as the show reads them.
#include "platform/os/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

TEST(FileServices, ReadRealFilesIncludingReadOnlyOnes) {
  testing::TempDir dir;
  std::vector<uint8_t> bytes(200000);
  // i * 7 repeats every 256 bytes, so a read that starts at an offset not equal to 1000 modulo 256
  // would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  testing::WriteFile(dir / "data", bytes);
  ::chmod((dir / "data").c_str(), 0444);
  PosixFiles files;
  int error = 0;
  std::unique_ptr<machine::ReadableFile> file = files.OpenForReading((dir / "data").string(), error);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->Seek(1000));
  std::vector<uint8_t> got(150000);
  // 150000 bytes from offset 1000 end at 151000, inside the 200000 written, so the full count is
  // expected.
  const machine::ReadResult r = machine::FileRead(*file, got.data(), 150000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 150000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->Close()) << "closing twice fails";
}

// One way a path fails to open: make builds it (or nothing, for a missing file), and error and
// text are the code and message expected.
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
  // A value no case expects, so the test sees that the code is written on failure.
  int error = 12345;
  PosixFiles files;
  EXPECT_EQ(files.OpenForReading(path.string(), error), nullptr);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(machine::FileErrorText(error), GetParam().text);
}

// Lets gtest print the case's name instead of its raw bytes.
void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenableFiles,
    ::testing::Values(
        UnopenableCase{"Missing", [](const std::filesystem::path&) {}, ENOENT, "No such file or directory"},
        UnopenableCase{"Directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                       EISDIR, "Is a directory"},
        // Opening a named pipe normally waits for a writer; this one has none.
        UnopenableCase{"NamedPipe", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); },
                       machine::kNotRegularFile, "not a regular file"},
        UnopenableCase{"Device",
                       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
                       machine::kNotRegularFile, "not a regular file"}),
    [](const ::testing::TestParamInfo<UnopenableCase>& param) { return std::string(param.param.name); });

TEST(FileServices, AnOpenedFileReportsNoErrorItsLengthAndAClosedOneFailsWithItsReason) {
  testing::TempDir dir;
  testing::WriteFile(dir / "data", std::vector<uint8_t>(1234, 7));
  int error = 12345;
  PosixFiles files;
  std::unique_ptr<machine::ReadableFile> file = files.OpenForReading((dir / "data").string(), error);
  ASSERT_NE(file, nullptr);
  // A successful open writes 0 over the 12345 set before.
  EXPECT_EQ(error, 0);
  uint64_t bytes = 0;
  EXPECT_TRUE(file->Size(bytes));
  EXPECT_EQ(bytes, 1234u);
  file->Close();
  // After Close, Size fails and a read reports EBADF, the code for a descriptor that is not open.
  EXPECT_FALSE(file->Size(bytes));
  uint8_t byte = 0;
  const machine::ReadResult r = file->Read(&byte, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, EBADF);
}

}  // namespace
}  // namespace tusk::platform
