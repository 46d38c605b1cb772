// What the update tests share: a fresh TMPDIR per test, a handle whose events and exit requests
// are recorded, and small file helpers.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/app_handle.h"
#include "temp_dir.h"
#include "update/download_state.h"

namespace update_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Events and exit requests seen through an AppHandle. Shared, because exit timers outlive the
// test that started them.
struct Recorder {
  // ordered_json keeps keys in insertion order, which tests rely on when they compare dump() text.
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };

  // Held by both callbacks of recording_handle while they append to events or exits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  std::vector<std::pair<int, Clock::time_point>> exits;

  // Waits until at least `count` exit requests arrived or `bound` passed.
  bool wait_exits(std::size_t count, std::chrono::milliseconds bound) {
    // wait_for releases the mutex while it sleeps, so the exit callback can append. The predicate
    // is tested first, so requests that came earlier count too; false means the bound passed with
    // too few.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [&] { return exits.size() >= count; });
  }
};

// Both callbacks capture the shared_ptr by value, which keeps the Recorder alive for a late timer
// after the fixture is gone.
inline platform::AppHandle recording_handle(const std::shared_ptr<Recorder>& recorder) {
  return platform::AppHandle(
      [recorder](std::string_view name,
                 const nlohmann::ordered_json& payload) -> base::Result<void> {
        std::lock_guard lock(recorder->mutex);
        recorder->events.push_back({std::string(name), payload});
        return {};
      },
      [recorder](int status) {
        std::lock_guard lock(recorder->mutex);
        recorder->exits.emplace_back(status, Clock::now());
        recorder->changed.notify_all();
      });
}

// Packs three bytes into 24 bits and emits four 6-bit digits, so "ABC" becomes "QUJD". A tail of
// one byte gives two digits and "==", as "D" gives "RA=="; a tail of two gives three digits and
// "=".
inline std::string encode_base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to unsigned char stops a byte of 0x80 or more from sign-extending over its
    // neighbours.
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[n >> shift & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes can be read back on the
// next line.
inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets its own TMPDIR (and PATH back afterwards); mounts it made are undone.
class UpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMPDIR", "PATH"}) {
      const char* value = std::getenv(name);
      // Copied at once, because a later setenv may invalidate the pointer from getenv; nullopt
      // records that the variable was unset.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    root_ = test_support::make_temp_dir("update-test");
    ASSERT_FALSE(root_.empty()) << "no temporary directory";
    ::setenv("TMPDIR", root_.c_str(), 1);
  }

  void TearDown() override {
    // Newest first, so a nested mount goes before its parent, and ahead of remove_all, which
    // cannot delete a mount point.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    // Adds the owner's rights to root_ itself, so its entries can be removed even if a test took
    // them away.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // Mounts a tmpfs of `options` on a new directory `name` under the test's root, or says why not.
  std::optional<std::string> mount_tmpfs(const std::string& name, const std::string& options,
                                         unsigned long flags = 0) {
    const fs::path target = root_ / name;
    fs::create_directories(target);
    // Mounting usually needs privileges, so callers skip their test with the returned reason.
    if (::mount("tmpfs", target.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    // Recorded after success alone, so TearDown unmounts just what was mounted here.
    mounts_.push_back(target);
    return std::nullopt;
  }

  fs::path dir() const { return root_ / "orvel-update"; }

  fs::path root_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // Must stay declared after recorder_, which its initializer reads.
  platform::AppHandle app_ = recording_handle(recorder_);
  update::DownloadState state_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<fs::path> mounts_;
};

}  // namespace update_test
