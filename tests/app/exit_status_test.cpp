// The exit statuses come from one table: each number has one place in the help's list,
// with every meaning it has, and the README says the same.
#include "show/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace tusk::app {
namespace {

using testing::Words;

TEST(ExitStatuses, EachNumberIsListedOnceInOrderWithEveryMeaning) {
  const std::string text = ExitStatusText();
  EXPECT_EQ(text.rfind("Exit status: 0 when the show has run", 0), 0u) << text;
  EXPECT_EQ(text.back(), '.');
  // Status 1 has two meanings, both said.
  EXPECT_NE(text.find(", 1 when the data volume cannot be opened or when the display asked for cannot be had"),
            std::string::npos)
      << text;
  size_t at = 0;
  int last = -1;
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    EXPECT_NE(text.find(row.words), std::string::npos) << row.name;
    const int number = Code(row.status);
    if (number == last) continue;
    const std::string listed = " " + std::to_string(number) + " ";
    const size_t here = text.find(listed, at);
    ASSERT_NE(here, std::string::npos) << row.name << " in order in: " << text;
    EXPECT_EQ(text.find(listed, here + 1), std::string::npos) << row.name << " listed once";
    at = here + 1;
    last = number;
  }
  EXPECT_EQ(Code(ExitStatus::NoDisplay), Code(ExitStatus::VolumeFailure));
  EXPECT_EQ(Code(ExitStatus::Usage), 2);
  EXPECT_EQ(Code(ExitStatus::Interrupted), 130);
}

TEST(ExitStatuses, TheReadmeSaysWhatTheHelpSays) {
  std::ifstream readme(TUSK_README);
  ASSERT_TRUE(readme) << TUSK_README;
  std::ostringstream text;
  text << readme.rdbuf();
  EXPECT_NE(Words(text.str()).find(Words(ExitStatusText())), std::string::npos)
      << "README.md should say, as --help does:\n"
      << ExitStatusText();
}

}  // namespace
}  // namespace tusk::app
