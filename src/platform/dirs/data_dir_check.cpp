#include "platform/dirs/data_dir_check.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>

#include "base/unique_fd.h"
#include "platform/process/process.h"

namespace platform {
namespace {

// Enough for a few database pages and their journal: what the engine writes first.
constexpr std::size_t kProbeBytes = 64 * 1024;

// An unnamed file in `dir`: O_TMPFILE where the file system has it, else a named one unlinked
// at once, so even a crash leaves nothing.
base::UniqueFd unnamed_file(const std::filesystem::path& dir) {
  base::UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = (dir / ".write-check-XXXXXX").string();
  fd = base::UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd) ::unlink(name.c_str());
  return fd;
}

std::optional<std::string> probe_write(const std::filesystem::path& dir) {
  base::UniqueFd fd = unnamed_file(dir);
  if (!fd) return "writing to it fails: " + system_error_text(errno);
  static const std::array<char, kProbeBytes> zeros{};
  std::size_t done = 0;
  while (done < zeros.size()) {
    const ssize_t wrote = ::write(fd.get(), zeros.data() + done, zeros.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return "writing to it fails: " + system_error_text(errno);
    if (wrote == 0) return "writing to it fails: nothing was written";
    done += static_cast<std::size_t>(wrote);
  }
  return std::nullopt;
}

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

bool damage_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// True when the database cannot be used as it is: not a database, or the quick check finds
// damage. Trouble of any other kind (busy, unreadable, out of memory) is not damage.
bool damaged(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, DbClose> db(raw);
  if (opened != SQLITE_OK) return damage_code(opened);
  sqlite3_stmt* raw_stmt = nullptr;
  const int prepared = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw_stmt, nullptr);
  std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt(raw_stmt);
  if (prepared != SQLITE_OK) return damage_code(prepared);
  const int step = sqlite3_step(stmt.get());
  if (step != SQLITE_ROW) return damage_code(step);
  const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  return first == nullptr || std::string_view(first) != "ok";
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &parts);
  return text.data();
}

}  // namespace

std::optional<std::string> unwritable_reason(const std::filesystem::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return "it cannot be read: " + system_error_text(errno);
  if (info.st_uid != ::geteuid()) return "it belongs to another account";
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
    return "it is on a read-only file system";
  }
  return probe_write(dir);
}

base::Result<std::optional<std::filesystem::path>> set_aside_damaged_database(
    const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    return std::optional<std::filesystem::path>{};
  }
  if (!damaged(file)) return std::optional<std::filesystem::path>{};

  const std::string base = file.string() + ".damaged-" + utc_stamp();
  std::string aside = base;
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) aside = base + "-" + std::to_string(n);
  // The journal goes with its database: left beside a new one, SQLite would play the damaged
  // database's pages into it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string from = file.string() + suffix;
    if (::access(from.c_str(), F_OK) == 0) (void)::rename(from.c_str(), (aside + suffix).c_str());
  }
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    return base::fail("failed to move " + file.string() + " aside: " + system_error_text(errno));
  }
  return std::optional<std::filesystem::path>{aside};
}

}  // namespace platform
