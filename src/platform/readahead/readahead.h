// Start-up read-ahead: on a thread of its own, from the first moment of main, asks the kernel to
// read into the page cache the parts of files the engine is about to map (its libraries, its
// helper processes, the graphics stack), so that the first start after a boot waits on one long
// stream of reads instead of thousands of page faults one after another.
//
// What to read comes from what was really mapped: once the first page has loaded, the thread
// records the file pages that the program and its child processes (the engine's web and network
// processes) have mapped, into a small list in the application's cache directory. It records
// only when there is no usable list or the list no longer fits the files (a library was replaced
// or removed): pages that were read ahead are mapped more readily (the kernel maps cached pages
// around every fault), so recording at every start would make the list grow start by start.
// Without a list nothing is read: whole files are several times what the engine maps, and on a
// slow disk reading them costs more than it saves. The reads are made at the idle I/O priority,
// so where the disk's scheduler honours it they never hold up the engine's own reads.
//
// Every failure (no list, a garbage list, files gone or unreadable) just means less is read
// ahead; nothing here reaches the page or stops the program.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// A byte range of one file; length 0 means to the end of the file.
struct FileExtent {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  bool operator==(const FileExtent&) const = default;
};

// The list file: one extent a line, "<offset> <length> <path>" in decimal bytes. Lines that do
// not have that form, or name no absolute path, are skipped.
std::vector<FileExtent> parse_read_ahead_list(std::string_view text);
std::string format_read_ahead_list(const std::vector<FileExtent>& extents);

// One file mapping of a process, from a line of /proc/<pid>/maps; which of its pages are
// present is then read from /proc/<pid>/pagemap. Mappings of deleted files and of no file are
// left out.
struct MappedRange {
  std::string path;
  std::uint64_t start = 0;  // address
  std::uint64_t end = 0;
  std::uint64_t file_offset = 0;
};
std::vector<MappedRange> file_mappings(std::string_view maps_text);

// Merges extents of the same file that overlap or lie within `gap` bytes of each other; files
// keep the order of their first extent.
std::vector<FileExtent> merge_extents(std::vector<FileExtent> extents, std::uint64_t gap);

class ReadAhead {
 public:
  // Starts the thread; `cache_dir` holds the list.
  explicit ReadAhead(std::filesystem::path cache_dir);
  // Stops the thread between two reads and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Asks the thread to record, `delay_ms` from now, what this process and its children have
  // mapped. Only the first call counts.
  void record_after(int delay_ms);

  // For tests: waits until the thread has nothing left to do but a recording nobody asked for,
  // and tells whether it read the list without finding it stale.
  bool wait_until_read();

  static constexpr std::string_view kListName = "readahead.list";

 private:
  void run();
  // False when a file of the list is gone or no longer holds a listed range.
  bool read_all(const std::vector<FileExtent>& extents);
  void record();
  bool stopping();

  std::filesystem::path cache_dir_;
  std::string home_;  // the user's files are never listed
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool record_asked_ = false;
  bool read_done_ = false;
  bool list_fits_ = false;
  int record_delay_ms_ = 0;
  std::thread thread_;
};

// The read-ahead of the application `identifier`, its list in the application's cache directory.
std::unique_ptr<ReadAhead> start_read_ahead(std::string_view identifier);

}  // namespace platform
