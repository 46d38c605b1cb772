#include "platform/readahead/readahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "base/unique_fd.h"
#include "platform/dirs/paths.h"

namespace platform {

namespace {

// ioprio_set(2)'s values, defined here because <linux/ioprio.h> is not C++: newer kernel headers
// give it an inline function whose parameter is named `class`.
constexpr int kIoprioWhoProcess = 1;   // IOPRIO_WHO_PROCESS
constexpr int kIoprioClassIdle = 3;    // IOPRIO_CLASS_IDLE
constexpr int kIoprioClassShift = 13;  // IOPRIO_CLASS_SHIFT
constexpr int ioprio_value(int priority_class, int level) {
  return (priority_class << kIoprioClassShift) | level;
}

// readahead(2) reads at most the larger of the device's read-ahead window and its largest
// request per call, whatever length it is given; asking in steps of that size covers the whole
// range with as few requests as the device allows. 128 KiB when the device does not say.
constexpr std::uint64_t kDefaultStep = 128 * 1024;
// Bounds on what any list can make the thread do: a list that names more is cut short.
constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 30;
constexpr std::size_t kMaxExtents = 65536;
constexpr std::uintmax_t kMaxListBytes = 4 << 20;
// Extents of one file that touch or overlap are read as one; no wider gap is bridged. Mapped
// pages already include the kernel's read-around of every fault, and on a slow disk every byte
// read beyond what the engine maps was measured to cost more than the seeks it saves.
constexpr std::uint64_t kMergeGap = 0;

bool parse_u64(std::string_view text, std::uint64_t& out, int base = 10) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

std::string_view next_field(std::string_view& line) {
  const auto start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const auto end = std::min(line.find(' '), line.size());
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

std::string read_small_file(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > limit) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint64_t read_kib(const std::string& path) {
  std::uint64_t value = 0;
  std::string text = read_small_file(path, std::numeric_limits<std::uintmax_t>::max());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return parse_u64(text, value) ? value : 0;
}

// The step for files on the block device `device` (a partition's queue is its disk's).
std::uint64_t step_for(dev_t device) {
  const std::string dev =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code error;
  std::filesystem::path queue = dev + "/queue";
  if (!std::filesystem::exists(queue, error)) queue = dev + "/../queue";
  const std::uint64_t kib = std::max(read_kib((queue / "read_ahead_kb").string()),
                                     read_kib((queue / "max_sectors_kb").string()));
  return kib ? std::clamp<std::uint64_t>(kib * 1024, kDefaultStep, 64 << 20) : kDefaultStep;
}

// Files the list never names: the user's own files (the engine's databases and caches, the
// page's data) and what is no file on a disk.
bool worth_listing(const std::string& path, const std::string& home) {
  for (std::string_view prefix : {"/dev/", "/proc/", "/sys/", "/run/", "/tmp/", "/memfd:"}) {
    if (path.starts_with(prefix)) return false;
  }
  if (home.size() > 1 && path.starts_with(home) && path.size() > home.size() &&
      path[home.size()] == '/') {
    return false;
  }
  return true;
}

std::vector<int> descendants_of(int root) {
  std::unordered_map<int, std::vector<int>> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      std::uint64_t pid = 0;
      if (!parse_u64(entry->d_name, pid)) continue;
      const std::string stat = read_small_file("/proc/" + std::string(entry->d_name) + "/stat",
                                               std::numeric_limits<std::uintmax_t>::max());
      // The command name may hold spaces and parentheses; the fields after its last ')' are
      // fixed: state, then the parent's pid.
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::string_view rest = std::string_view(stat).substr(close + 1);
      next_field(rest);
      std::uint64_t parent = 0;
      if (parse_u64(next_field(rest), parent)) {
        children[int(parent)].push_back(int(pid));
      }
    }
    closedir(proc);
  }
  std::vector<int> found{root};
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto it = children.find(found[i]);
    if (it == children.end()) continue;
    std::vector<int> kids = it->second;
    std::sort(kids.begin(), kids.end());
    found.insert(found.end(), kids.begin(), kids.end());
  }
  return found;
}

// Appends the present pages of `pid`'s file mappings to `out`.
void mapped_extents(int pid, const std::string& home, std::vector<FileExtent>& out) {
  const std::string dir = "/proc/" + std::to_string(pid);
  // /proc files report a size of 0, so they are read without the size check.
  std::ifstream maps_in(dir + "/maps");
  std::ostringstream maps;
  maps << maps_in.rdbuf();
  base::UniqueFd pagemap(::open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC));
  if (!pagemap) return;
  const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
  std::vector<std::uint64_t> entries(4096);
  for (const MappedRange& range : file_mappings(maps.str())) {
    if (!worth_listing(range.path, home)) continue;
    std::uint64_t run_start = 0, run_pages = 0;
    auto flush = [&] {
      if (run_pages) out.push_back({range.path, run_start, run_pages * page});
      run_pages = 0;
    };
    for (std::uint64_t address = range.start; address < range.end;) {
      const std::uint64_t count =
          std::min<std::uint64_t>(entries.size(), (range.end - address) / page);
      if (count == 0) break;
      const ssize_t got =
          ::pread(pagemap.get(), entries.data(), count * 8, off_t(address / page * 8));
      if (got <= 0) break;
      for (std::uint64_t i = 0; i < std::uint64_t(got) / 8; ++i) {
        const std::uint64_t offset = range.file_offset + (address - range.start) + i * page;
        if (entries[i] >> 63) {  // present in the process
          if (run_pages && run_start + run_pages * page == offset) {
            ++run_pages;
          } else {
            flush();
            run_start = offset;
            run_pages = 1;
          }
        }
      }
      address += std::uint64_t(got) / 8 * page;
    }
    flush();
  }
}

// Writes `text` to `path` through a temporary file and a rename, so a reader never sees half a
// list; an unchanged list is not written again.
void write_list(const std::filesystem::path& path, const std::string& text) {
  if (read_small_file(path, kMaxListBytes) == text) return;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary =
      path.parent_path() / (path.filename().string() + "." + std::to_string(getpid()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace

std::vector<FileExtent> parse_read_ahead_list(std::string_view text) {
  std::vector<FileExtent> extents;
  while (!text.empty() && extents.size() < kMaxExtents) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    FileExtent extent;
    if (!parse_u64(next_field(line), extent.offset) ||
        !parse_u64(next_field(line), extent.length)) {
      continue;
    }
    if (extent.length > std::numeric_limits<std::uint64_t>::max() - extent.offset) continue;
    if (line.size() < 2 || line[0] != ' ' || line[1] != '/') continue;
    line.remove_prefix(1);
    if (line.find('\0') != std::string_view::npos) continue;
    extent.path = std::string(line);
    extents.push_back(std::move(extent));
  }
  return extents;
}

std::string format_read_ahead_list(const std::vector<FileExtent>& extents) {
  std::string text;
  for (const FileExtent& extent : extents) {
    // A name with a line break could not be read back as one line.
    if (extent.path.find('\n') != std::string::npos) continue;
    text += std::to_string(extent.offset) + " " + std::to_string(extent.length) + " " +
            extent.path + "\n";
  }
  return text;
}

std::vector<MappedRange> file_mappings(std::string_view maps_text) {
  std::vector<MappedRange> ranges;
  while (!maps_text.empty()) {
    const auto end = std::min(maps_text.find('\n'), maps_text.size());
    std::string_view line = maps_text.substr(0, end);
    maps_text.remove_prefix(std::min(end + 1, maps_text.size()));
    // start-end perms offset dev inode path
    const std::string_view span = next_field(line);
    next_field(line);  // perms
    const std::string_view offset = next_field(line);
    next_field(line);  // device
    next_field(line);  // inode
    const auto path_start = line.find_first_not_of(' ');
    if (path_start == std::string_view::npos || line[path_start] != '/') continue;
    std::string_view path = line.substr(path_start);
    if (path.ends_with(" (deleted)")) continue;
    const auto dash = span.find('-');
    MappedRange range;
    range.path = std::string(path);
    if (dash == std::string_view::npos || !parse_u64(span.substr(0, dash), range.start, 16) ||
        !parse_u64(span.substr(dash + 1), range.end, 16) ||
        !parse_u64(offset, range.file_offset, 16) || range.end <= range.start) {
      continue;
    }
    ranges.push_back(std::move(range));
  }
  return ranges;
}

std::vector<FileExtent> merge_extents(std::vector<FileExtent> extents, std::uint64_t gap) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<FileExtent>> by_file;
  for (FileExtent& extent : extents) {
    auto [it, added] = by_file.try_emplace(extent.path);
    if (added) order.push_back(extent.path);
    it->second.push_back(std::move(extent));
  }
  std::vector<FileExtent> merged;
  for (const std::string& path : order) {
    std::vector<FileExtent>& list = by_file[path];
    std::sort(list.begin(), list.end(),
              [](const FileExtent& a, const FileExtent& b) { return a.offset < b.offset; });
    const std::size_t first = merged.size();
    for (FileExtent& extent : list) {
      if (merged.size() > first) {
        FileExtent& last = merged.back();
        const std::uint64_t last_end = last.offset + last.length;
        if (extent.offset <= last_end + gap) {
          last.length = std::max(last_end, extent.offset + extent.length) - last.offset;
          continue;
        }
      }
      merged.push_back(std::move(extent));
    }
  }
  return merged;
}

ReadAhead::ReadAhead(std::filesystem::path cache_dir)
    // The environment is read here, on the calling thread: getenv is not safe against a setenv
    // on another thread.
    : cache_dir_(std::move(cache_dir)), home_(paths::home_dir().string()) {
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReadAhead::record_after(int delay_ms) {
  {
    std::lock_guard lock(mutex_);
    if (record_asked_) return;
    record_asked_ = true;
    record_delay_ms_ = delay_ms;
  }
  wake_.notify_all();
}

bool ReadAhead::stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool ReadAhead::wait_until_read() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return read_done_; });
  return list_fits_;
}

void ReadAhead::run() {
  // Idle priority: the engine's own reads come first wherever the scheduler knows classes.
  syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, ioprio_value(kIoprioClassIdle, 0));
  const std::filesystem::path list = cache_dir_ / kListName;
  const std::vector<FileExtent> extents =
      parse_read_ahead_list(read_small_file(list, kMaxListBytes));
  const bool fits = !extents.empty() && read_all(extents);

  std::unique_lock lock(mutex_);
  read_done_ = true;
  list_fits_ = fits;
  wake_.notify_all();
  if (fits) return;  // the list stands; nothing to record
  wake_.wait(lock, [this] { return stop_ || record_asked_; });
  if (stop_) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(record_delay_ms_);
  if (wake_.wait_until(lock, deadline, [this] { return stop_; })) return;
  lock.unlock();
  record();
}

bool ReadAhead::read_all(const std::vector<FileExtent>& extents) {
  bool fits = true;
  std::uint64_t budget = kMaxBytes;
  std::map<dev_t, std::uint64_t> steps;
  for (const FileExtent& extent : extents) {
    if (budget == 0 || stopping()) return fits;
    // O_NONBLOCK: a list naming a FIFO must not block the open; only regular files are read.
    base::UniqueFd fd(::open(extent.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      fits = false;
      continue;
    }
    const std::uint64_t size = std::uint64_t(info.st_size);
    if (extent.offset + extent.length > size) fits = false;
    if (extent.offset >= size) continue;
    std::uint64_t end = extent.length ? std::min(size, extent.offset + extent.length) : size;
    end = std::min(end, extent.offset + budget);
    budget -= end - extent.offset;
    auto [known, added] = steps.try_emplace(info.st_dev, 0);
    if (added) known->second = step_for(info.st_dev);
    const std::uint64_t step = known->second;
    for (std::uint64_t at = extent.offset; at < end; at += step) {
      const std::uint64_t length = std::min(step, end - at);
      if (::readahead(fd.get(), off64_t(at), std::size_t(length)) != 0) {
        // A file system without read-ahead: plain reads fill the cache as well.
        std::vector<char> buffer(std::min<std::uint64_t>(length, 1 << 20));
        for (std::uint64_t done = 0; done < length;) {
          const ssize_t got =
              ::pread(fd.get(), buffer.data(),
                      std::min<std::uint64_t>(buffer.size(), length - done), off_t(at + done));
          if (got <= 0) break;
          done += std::uint64_t(got);
        }
      }
      if (stopping()) return fits;
    }
  }
  return fits;
}

void ReadAhead::record() {
  std::vector<FileExtent> extents;
  for (int pid : descendants_of(getpid())) {
    if (stopping()) return;
    mapped_extents(pid, home_, extents);
  }
  // A mapping's last page reaches past the end of its file; the list holds file ranges only, so
  // that a list which no longer fits its files tells of a file that changed.
  std::vector<FileExtent> merged = merge_extents(std::move(extents), kMergeGap);
  std::vector<FileExtent> clipped;
  std::string last_path;
  std::uint64_t last_size = 0;
  for (FileExtent& extent : merged) {
    if (extent.path != last_path) {
      struct stat info {};
      last_path = extent.path;
      last_size = ::stat(extent.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                      ? std::uint64_t(info.st_size)
                      : 0;
    }
    if (extent.offset >= last_size) continue;
    extent.length = std::min(extent.length, last_size - extent.offset);
    clipped.push_back(std::move(extent));
  }
  if (clipped.empty()) return;
  write_list(cache_dir_ / kListName, format_read_ahead_list(clipped));
}

std::unique_ptr<ReadAhead> start_read_ahead(std::string_view identifier) {
  return std::make_unique<ReadAhead>(paths::cache_dir(identifier));
}

}  // namespace platform
