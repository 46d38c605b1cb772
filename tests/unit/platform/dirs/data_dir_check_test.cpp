// The data directory's checks against real files: SQLite databases made here and damaged in
// the ways a power cut or a full disk leaves them.
#include "platform/dirs/data_dir_check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory. The database file is only named here; a test
// creates it when it needs one.
class DataDirCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_dir("data-dir-check");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "cookies.sqlite";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A database of a few pages, as the engine's cookie store is after some use.
  void make_database() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    // The page size must be set before the first table is written, since it is fixed from then on.
    // The 200 rows of some 80 characters each spread over many 1024-byte pages, so there is a body
    // to damage beyond the first page.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "PRAGMA page_size=1024; CREATE TABLE moz_cookies(name, value);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                     "WHERE i<200) INSERT INTO moz_cookies SELECT 'c'||i, hex(randomblob(40)) "
                     "FROM n;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }

  // Opening for both reading and writing keeps the rest of the file; writing alone would truncate
  // it. The fixed seed gives the same noise on every run.
  void overwrite(std::uintmax_t from, std::uintmax_t count) {
    std::mt19937 random(7);
    std::string noise(count, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::fstream out(file_, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(from));
    out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(DataDirCheck, DamagedDatabasesAreSetAside) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
    bool damaged;
  };
  // A file of zero length counts as a valid, empty database. Half the size plus 100 bytes ends in
  // the middle of a page. The last case spares the first 1024 bytes, so the header still looks
  // right and only a look at the later pages can find the damage.
  const std::vector<Case> cases = {
      {"sound", [] {}, false},
      {"empty", [this] { fs::resize_file(file_, 0); }, false},
      {"random bytes", [this] { overwrite(0, fs::file_size(file_)); }, true},
      {"cut short", [this] { fs::resize_file(file_, fs::file_size(file_) / 2 + 100); }, true},
      {"damaged body", [this] { overwrite(1024, fs::file_size(file_) - 1024); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A sound database stays in place after its case, and creating the table again in it would
    // fail. Old copies go too, as one made in the same second would already hold the name expected
    // next.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    make_database();
    c.spoil();
    // Written after the database is closed, so SQLite does not handle it while the rows go in. The
    // temporary stream closes at the end of the statement, before the check runs.
    std::ofstream(dir_ / "cookies.sqlite-journal") << "hot";
    const auto size = fs::file_size(file_);

    // The outer result tells whether the check could be carried out; the optional inside holds the
    // new path only if the file was moved.
    const auto aside = platform::set_aside_damaged_database(file_);
    ASSERT_TRUE(aside.ok()) << aside.error();
    if (!c.damaged) {
      EXPECT_FALSE(aside->has_value());
      EXPECT_EQ(fs::file_size(file_), size);
      continue;
    }
    ASSERT_TRUE(aside->has_value());
    EXPECT_TRUE(std::regex_match((*aside)->filename().string(),
                                 std::regex(R"(cookies\.sqlite\.damaged-\d{8}-\d{6})")))
        << **aside;
    EXPECT_FALSE(fs::exists(file_));
    // An equal size shows that the damaged file was kept whole for a later rescue, not cut or
    // replaced.
    EXPECT_EQ(fs::file_size(**aside), size);
    // No journal is left beside the new database, which it would be played into.
    EXPECT_FALSE(fs::exists(dir_ / "cookies.sqlite-journal"));
  }
}

TEST_F(DataDirCheck, ADatabaseInUseIsNotDamaged) {
  make_database();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
  // The exclusive lock keeps other connections from reading the file, and that failure must not be
  // taken for damage.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto aside = platform::set_aside_damaged_database(file_);
  sqlite3_close(holder);
  ASSERT_TRUE(aside.ok()) << aside.error();
  EXPECT_FALSE(aside->has_value());
  EXPECT_TRUE(fs::exists(file_));
}

TEST_F(DataDirCheck, TwoDamagesInOneSecondKeepBothCopies) {
  std::vector<fs::path> asides;
  for (int i = 0; i < 2; ++i) {
    // The first round moves the file away, so each round writes a new one. Should the clock tick
    // between rounds, the names differ anyway and the test still holds.
    std::ofstream(file_) << "not a database, not even close to one: " << std::string(600, 'x');
    auto aside = platform::set_aside_damaged_database(file_);
    ASSERT_TRUE(aside.ok() && aside->has_value());
    asides.push_back(**aside);
  }
  EXPECT_NE(asides[0], asides[1]);
  EXPECT_TRUE(fs::exists(asides[0]));
  EXPECT_TRUE(fs::exists(asides[1]));
}

TEST_F(DataDirCheck, UnwritableReasons) {
  EXPECT_EQ(platform::unwritable_reason(dir_), std::nullopt);
  // A fresh directory iterator equals the end iterator only when the directory is empty.
  EXPECT_EQ(fs::directory_iterator(dir_), fs::directory_iterator()) << "the probe left a file";
  // Only root may give a directory to another account, so other users skip this part.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::unwritable_reason(dir_), "it belongs to another account");
  }
  EXPECT_EQ(platform::unwritable_reason(dir_ / "missing"),
            "it cannot be read: No such file or directory (os error 2)");
}

}  // namespace
