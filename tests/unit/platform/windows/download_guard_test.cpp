// Where a download that was let through lands: a name that stays inside the download
// directory, and never one that exists already.
#include "platform/windows/download_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(DownloadName, SuggestionsBecomeOneSafeName) {
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"board.png", "board.png"},   {"../../.bashrc", "bashrc"}, {"/etc/passwd", "passwd"},
      {"dir/", "download"},         {"..", "download"},          {"", "download"},
      {"a\nb\x7f.txt", "a_b_.txt"}, {"نقشه.png", "نقشه.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::safe_file_name(c.suggested), c.name) << c.suggested;
  }
}

TEST(DownloadName, AFreeNameIsReservedBesideExistingFiles) {
  char pattern[] = "/tmp/download-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "board.png") << "mine";
  std::ofstream(dir / "board (1).png") << "mine too";
  std::ofstream(dir / "notes") << "mine";

  const struct {
    const char* name;
    const char* reserved;
  } cases[] = {
      {"board.png", "board (2).png"},
      {"board.png", "board (3).png"},
      {"notes", "notes (1)"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
  };
  for (const auto& c : cases) {
    auto path = platform::reserve_free_name(dir, c.name);
    ASSERT_TRUE(path) << c.name << ": " << path.error();
    EXPECT_EQ(path->filename(), c.reserved) << c.name;
    EXPECT_EQ(std::filesystem::file_size(*path), 0u) << c.name;
  }
  // The user's files are as they were.
  std::ifstream in(dir / "board.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");

  // A directory that is missing is made; one that cannot be is a clear failure.
  EXPECT_TRUE(platform::reserve_free_name(dir / "new", "x"));
  auto below_file = platform::reserve_free_name(dir / "notes" / "sub", "x");
  ASSERT_FALSE(below_file);
  EXPECT_NE(below_file.error().find("(os error 20)"), std::string::npos) << below_file.error();
  std::filesystem::remove_all(dir);
}

}  // namespace
