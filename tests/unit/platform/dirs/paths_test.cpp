/*
 * Checks where the app's directories lie and how they are made. The location tests change the
 * process environment through a guard that puts it back, because later tests share it. The
 * creation tests work on real files below a temporary root and read back modes, contents and error
 * texts.
 */
#include "platform/dirs/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace {

using platform::paths::UserDir;

// Sets or unsets one variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // returned. An empty optional records that the variable was unset, which differs from set but
    // empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps after someone else had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

struct DirCase {
  UserDir kind;
  const char* variable;
  const char* value;  // nullptr: unset
  const char* expected;
};

TEST(Paths, UserDirectoriesFollowTheXdgVariables) {
  // An empty or relative value is treated like an unset one, and the default below HOME is used
  // instead.
  const DirCase cases[] = {
      {UserDir::Data, "XDG_DATA_HOME", "/xdg/data", "/xdg/data/io.example.app"},
      {UserDir::Data, "XDG_DATA_HOME", nullptr, "/home/user/.local/share/io.example.app"},
      {UserDir::Data, "XDG_DATA_HOME", "", "/home/user/.local/share/io.example.app"},
      {UserDir::Data, "XDG_DATA_HOME", "relative/dir", "/home/user/.local/share/io.example.app"},
      {UserDir::Config, "XDG_CONFIG_HOME", "/xdg/config", "/xdg/config/io.example.app"},
      {UserDir::Config, "XDG_CONFIG_HOME", nullptr, "/home/user/.config/io.example.app"},
      {UserDir::Cache, "XDG_CACHE_HOME", "/xdg/cache/", "/xdg/cache/io.example.app"},
      {UserDir::Cache, "XDG_CACHE_HOME", nullptr, "/home/user/.cache/io.example.app"},
  };
  ScopedEnv home("HOME", "/home/user");
  for (const auto& c : cases) {
    ScopedEnv variable(c.variable, c.value);
    // Normalising removes any doubled slash that a value ending in one, such as /xdg/cache/, could
    // leave.
    EXPECT_EQ(platform::paths::app_dir(c.kind, "io.example.app").lexically_normal().string(),
              c.expected)
        << c.variable << "=" << (c.value ? c.value : "<unset>");
  }
}

TEST(Paths, DataDirIsTheDataKind) {
  ScopedEnv home("HOME", "/home/user");
  // Unset, so that both calls have to take the default below HOME.
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(platform::paths::data_dir("io.example.app"),
            platform::paths::app_dir(UserDir::Data, "io.example.app"));
}

class CreateDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::make_temp_dir("paths-test");
    ASSERT_FALSE(root_.empty()) << "no temporary directory";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(CreateDirs, MakesEveryMissingParent) {
  const auto dir = root_ / "a" / "b" / "c";
  ASSERT_TRUE(platform::paths::create_dirs(dir).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // An existing directory is fine.
  EXPECT_TRUE(platform::paths::create_dirs(dir).ok());
}

TEST_F(CreateDirs, FailsBelowARegularFileWithTheSystemError) {
  const auto file = root_ / "file";
  std::ofstream(file) << "x";
  const auto result = platform::paths::create_dirs(file / "app");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find((file / "app").string()), std::string::npos) << result.error();
  // Error 20 is ENOTDIR on Linux: a component of the path is a regular file.
  EXPECT_NE(result.error().find("(os error 20)"), std::string::npos) << result.error();
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat is reported and gives 0, as info starts zeroed.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(CreateDirs, PrivateDirsAndFilesAreTheOwnersAloneUnderAnyUmask) {
  // The umask belongs to the whole process. With 022, ordinary new directories get 0777 less 022,
  // which is the 0755 expected of the parents below.
  const mode_t old_umask = umask(022);
  const struct {
    const char* name;
    std::optional<mode_t> existing;  // none: created here
  } cases[] = {{"new", std::nullopt}, {"wide", 0755}, {"group", 0750}, {"narrow", 0500}};
  for (const auto& c : cases) {
    const auto dir = root_ / c.name / "parent" / "app";
    const auto file = root_ / c.name / "file";
    if (c.existing) {
      std::filesystem::create_directories(dir);
      // Set explicitly because the umask shapes what creation gives; only the last directory
      // changes. For narrow, the directory gets 0500 and the file 0500 & 0666 = 0400, and both
      // must stay so. For wide, the file starts at 0644 and must end at 0600.
      chmod(dir.c_str(), *c.existing);
      std::ofstream(file) << "kept";
      chmod(file.c_str(), *c.existing & 0666);
    }
    // The directory has to come first: in the new case this call also creates the parent that the
    // file is then placed in.
    ASSERT_TRUE(platform::paths::create_private_dir(dir).ok()) << c.name;
    ASSERT_TRUE(platform::paths::create_private_file(file).ok()) << c.name;
    // Bits are only ever taken away: a narrower directory stays as narrow as it was.
    EXPECT_EQ(mode_of(dir), c.existing ? (*c.existing & 0700) : 0700) << c.name;
    EXPECT_EQ(mode_of(file), c.existing ? (*c.existing & 0600) : 0600) << c.name;
    // The parents are ordinary directories; an existing file keeps what it holds.
    EXPECT_EQ(mode_of(dir.parent_path()), mode_t{0755}) << c.name;
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, c.existing ? "kept" : "") << c.name;
  }
  umask(old_umask);
}

TEST_F(CreateDirs, PrivateDirFailsBelowARegularFile) {
  const auto file = root_ / "file";
  std::ofstream(file) << "x";
  // The private variant must report the same system error as the ordinary one when a parent is a
  // regular file.
  const auto result = platform::paths::create_private_dir(file / "app");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("(os error 20)"), std::string::npos) << result.error();
}

}  // namespace
