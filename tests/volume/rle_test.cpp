/*
 * Tests DecodeRle against a table of hand-made streams and checks exactly how far each one writes.
 * As the cases show, byte 0 is the marker, bytes 1 and 2 give the stream length L little-endian,
 * header included, and in the body the marker followed by a value and a count is a run while every
 * other byte is a literal. Each case decodes into a destination pre-filled with 0xEE, so any write
 * past the expected bytes shows up.
 */
#include "volume/rle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tusk::volume {
namespace {

using Bytes = std::vector<uint8_t>;

// One table row: the stream, how many bytes of destination it gets, the status DecodeRle must
// return, and the bytes it must leave.
struct DecodeCase {
  const char* name;
  Bytes stream;
  // Destination size; 0 checks that a run with nothing to write still reports its status.
  size_t room;
  RleStatus status;
  Bytes expected;  // the destination's first bytes afterwards
};

// Lets googletest print a failing case by its name instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeRleCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRleCases, DecodesExactlyAndStopsSafely) {
  const DecodeCase& c = GetParam();
  // 0xEE is a sentinel: any byte still holding it afterwards was never written.
  Bytes destination(c.room, 0xEE);
  const RleResult result = DecodeRle(c.stream, destination);
  EXPECT_EQ(result.status, c.status) << RleStatusText(result.status);
  EXPECT_EQ(result.written, c.expected.size());
  // The written count and the prefix must both match, so a decoder that writes the right bytes but
  // reports the wrong count still fails.
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + static_cast<long>(c.expected.size())), c.expected);
  // Everything past the written prefix must keep the sentinel, including when decoding stops with
  // an error.
  for (size_t i = c.expected.size(); i < destination.size(); ++i) ASSERT_EQ(destination[i], 0xEE) << "byte " << i;
}

// The last argument turns each case's name into the test name, so the names must stay unique and
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeRleCases,
    ::testing::Values(
        DecodeCase{"Example",
                   {0xFF, 8, 0, 0x41, 0xFF, 0x42, 3, 0x43},
                   16,
                   RleStatus::Complete,
                   {0x41, 0x42, 0x42, 0x42, 0x43}},
        DecodeCase{"MarkerIsAnyValue",
                   {0x41, 8, 0, 0x42, 0x41, 0x43, 3, 0x44},
                   16,
                   RleStatus::Complete,
                   {0x42, 0x43, 0x43, 0x43, 0x44}},
        DecodeCase{"MarkerZero",
                   {0x00, 10, 0, 0x05, 0x00, 0x00, 2, 0x00, 0x07, 1},
                   16,
                   RleStatus::Complete,
                   {0x05, 0x00, 0x00, 0x07}},
        DecodeCase{"EmptyStream", {0xFF, 3, 0}, 4, RleStatus::Complete, {}},
        DecodeCase{"RunOfZeroWritesNothing", {0xFF, 7, 0, 0xFF, 0x11, 0, 0x22}, 4, RleStatus::Complete, {0x22}},
        DecodeCase{"NoMarkerInBody", {0xFF, 6, 0, 1, 2, 3}, 4, RleStatus::Complete, {1, 2, 3}},
        DecodeCase{"MarkerPixelAsRunOfOne", {0xFF, 6, 0, 0xFF, 0xFF, 1}, 4, RleStatus::Complete, {0xFF}},
        DecodeCase{"BytesPastLengthAreIgnored", {0xFF, 4, 0, 9, 8, 7}, 4, RleStatus::Complete, {9}},
        DecodeCase{"LengthBelowHeader", {0xFF, 2, 0, 9, 9}, 4, RleStatus::LengthTooSmall, {}},
        DecodeCase{"RunReachesPastLength", {0xFF, 5, 0, 0xFF, 0x10, 4, 0}, 8, RleStatus::RunPastLength, {}},
        DecodeCase{"LengthPastLoadedBytes", {0xFF, 10, 0, 1, 2}, 8, RleStatus::PastLoaded, {1, 2}},
        DecodeCase{"RunCutByTheLoadedBytes", {0xFF, 10, 0, 1, 0xFF, 2}, 8, RleStatus::PastLoaded, {1}},
        DecodeCase{"HeaderCut", {0xFF, 10}, 8, RleStatus::PastLoaded, {}},
        DecodeCase{"LiteralsOverflow", {0xFF, 7, 0, 1, 2, 3, 4}, 3, RleStatus::OutputFull, {1, 2, 3}},
        DecodeCase{"RunIntoNoRoom", {0xFF, 6, 0, 0xFF, 5, 2}, 0, RleStatus::OutputFull, {}},
        DecodeCase{"EmptyRunIntoNoRoom", {0xFF, 6, 0, 0xFF, 5, 0}, 0, RleStatus::Complete, {}},
        DecodeCase{"RunOverflowFillsWhatFits", {0xFF, 7, 0, 1, 0xFF, 5, 200}, 4, RleStatus::OutputFull, {1, 5, 5, 5}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

// Decoding into a buffer that already holds another picture must touch only the first `written`
// bytes.
TEST(DecodeRle, DecodingOverAnotherPictureChangesOnlyTheDecodedBytes) {
  Bytes destination(64004, 0x77);
  // L is 9, and the stream holds a run of 255 ones and a run of 45 twos, so 255 + 45 = 300 bytes
  // come out: ones at 0..254 and twos at 255..299.
  const Bytes stream{0xFF, 9, 0, 0xFF, 1, 255, 0xFF, 2, 45};
  const RleResult result = DecodeRle(stream, destination);
  EXPECT_EQ(result.status, RleStatus::Complete);
  EXPECT_EQ(result.written, 300u);
  EXPECT_EQ(destination[254], 1);
  EXPECT_EQ(destination[255], 2);
  EXPECT_EQ(destination[299], 2);
  // The byte right after the decoded ones keeps the old picture's value.
  EXPECT_EQ(destination[300], 0x77);
}

}  // namespace
}  // namespace tusk::volume
