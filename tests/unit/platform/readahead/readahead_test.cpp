/*
 * Exercises the read-ahead list through its whole life: text parsed into file extents and written
 * back, mappings picked out of /proc maps text, extents merged, and the ReadAhead object that
 * reads a list and records a new one. The text functions are checked on literals, while the thread
 * tests pass their results through a list file in a temporary directory. ReadAhead works on a
 * thread of its own, so those tests first wait for its reading to finish and only then ask for a
 * recording. Each object lives in a block of its own, because its destructor joins the thread and
 * the file is compared after that.
 */
#include "platform/readahead/readahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace {

using platform::FileExtent;
namespace fs = std::filesystem;

// A fresh directory under TMPDIR, removed with its contents.
class TempDir {
 public:
  TempDir() : path_(test_support::make_temp_dir("readahead-test")) {}
  ~TempDir() {
    std::error_code error;
    // The overload with an error code does not throw when removal fails; an exception leaving a
    // destructor would end the program.
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& text) {
  // The stream is a temporary and is closed when the statement ends, so the text is on file before
  // anyone reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as "", the same as an empty one, so tests check for existence separately
// where it matters.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReadAheadList, ParsesWellFormedLinesAndSkipsTheRest) {
  // The largest offset marks the overflow limit: offset 1 with this length would end past 64 bits
  // and is dropped, while this offset with length 0 ends exactly at the limit and is kept.
  const std::string max = std::to_string(std::numeric_limits<std::uint64_t>::max());
  const std::string text =
      "0 4096 /usr/lib/libfoo.so\n"
      "8192 0 /usr/lib/name with spaces.so\n"
      "\n"
      "garbage\n"
      "12 /no/length\n"
      "-1 10 /negative\n"
      "0x10 10 /hex\n"
      "1 2 relative/path\n"
      "1 2  /two-spaces\n"
      "1 " +
      max + " /overflows\n" + max +
      " 0 /at-the-end\n"
      "5 6\n"
      "\xff\xfe binary\n"
      "7 8 /last-without-newline";
  // A length of 0 is valid, and a name runs to the end of its line, blanks included. A negative
  // number is refused, not wrapped round to a huge one, and a bad line costs only itself: those
  // after it are still read.
  const std::vector<FileExtent> expected = {
      {"/usr/lib/libfoo.so", 0, 4096},
      {"/usr/lib/name with spaces.so", 8192, 0},
      {"/at-the-end", std::numeric_limits<std::uint64_t>::max(), 0},
      {"/last-without-newline", 7, 8},
  };
  EXPECT_EQ(platform::parse_read_ahead_list(text), expected);
}

TEST(ReadAheadList, FormatReadsBackAndDropsNamesWithLineBreaks) {
  // Written out, "/x\ny" would spread over two lines and read back as the different file "/x", so
  // the entry is left out.
  const std::vector<FileExtent> extents = {{"/a b/c", 0, 4096}, {"/x\ny", 1, 2}, {"/d", 8, 0}};
  const std::string text = platform::format_read_ahead_list(extents);
  EXPECT_EQ(text, "0 4096 /a b/c\n8 0 /d\n");
  EXPECT_EQ(platform::parse_read_ahead_list(text),
            (std::vector<FileExtent>{extents[0], extents[2]}));
}

TEST(ReadAheadList, FileMappingsFromMaps) {
  const std::string maps =
      "7f0000000000-7f0000002000 r--p 00000000 fe:00 123   /usr/lib/libfoo.so\n"
      "7f0000002000-7f0000005000 r-xp 00002000 fe:00 123   /usr/lib/libfoo.so\n"
      "7f0000006000-7f0000007000 rw-p 00000000 00:00 0 \n"
      "55d000000000-55d000021000 rw-p 00000000 00:00 0     [heap]\n"
      "7f0000008000-7f0000009000 r--s 00000000 fe:00 9     /tmp/old (deleted)\n"
      "7f000000a000-7f000000b000 r--p 00001000 fe:00 10    /opt/a dir/lib bar.so\n"
      "zzzz-7f000000c000 r--p 00000000 fe:00 11    /bad/start\n"
      "7f000000d000-7f000000c000 r--p 00000000 fe:00 12    /end/before/start\n";
  // Of the eight lines three remain. Memory without a file, [heap], the deleted file, the start
  // that is not hexadecimal and the range ending before it starts are all dropped.
  const auto ranges = platform::file_mappings(maps);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].path, "/usr/lib/libfoo.so");
  EXPECT_EQ(ranges[1].start, 0x7f0000002000u);
  EXPECT_EQ(ranges[1].end, 0x7f0000005000u);
  EXPECT_EQ(ranges[1].file_offset, 0x2000u);
  EXPECT_EQ(ranges[2].path, "/opt/a dir/lib bar.so");
}

TEST(ReadAheadList, MergesPerFileInFirstSeenOrder) {
  // The last argument is the largest gap still joined. The /b pieces, sorted by offset, meet at
  // 4096 and 8192 and become 0 to 12288. For /a, 0 to 4096 and 2048 to 6144 give 0 to 6144; the
  // next piece starts 14336 bytes later, more than 4096, and stays separate. /b comes first
  // because it was seen first.
  const std::vector<FileExtent> merged =
      platform::merge_extents({{"/b", 8192, 4096},
                               {"/a", 0, 4096},
                               {"/b", 0, 4096},
                               {"/b", 4096, 4096},    // touches the one before: joined
                               {"/a", 2048, 4096},    // overlaps: joined
                               {"/a", 20480, 4096}},  // beyond the gap: kept apart
                              4096);
  const std::vector<FileExtent> expected = {{"/b", 0, 12288}, {"/a", 0, 6144}, {"/a", 20480, 4096}};
  EXPECT_EQ(merged, expected);
}

// What the thread does with a list it cannot use: nothing harmful, nothing that blocks, and the
// files it names stay as they are.
TEST(ReadAheadThread, BadListsDoNoHarm) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  write_file(data, std::string(10000, 'x'));
  const fs::path fifo = dir.path() / "fifo";
  // Opening a fifo for reading normally blocks until a writer comes, and there is none here: a
  // thread that did so would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "subdir");
  const fs::path list = dir.path() / std::string(platform::ReadAhead::kListName);

  struct Case {
    const char* name;
    std::string list;  // empty: no list file
    bool fits;
  };
  const std::string d = data.string();
  // One bad entry is enough for a list not to fit: 8192 + 4096 = 12288 lies past the 10000 bytes
  // of the data file, although the line before it is fine. An empty range inside the file does
  // fit.
  const Case cases[] = {
      {"no list", "", false},
      {"garbage", "\x01\x02 not a list\n\n-5 x y\n", false},
      {"file gone", "0 4096 " + (dir.path() / "gone").string() + "\n", false},
      {"a fifo, a directory and a device",
       "0 4096 " + fifo.string() + "\n0 4096 " + (dir.path() / "subdir").string() +
           "\n0 4096 /dev/zero\n",
       false},
      {"range past the end", "0 4096 " + d + "\n8192 4096 " + d + "\n", false},
      {"fits", "0 4096 " + d + "\n4096 0 " + d + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    fs::remove(list, error);
    if (!c.list.empty()) write_file(list, c.list);
    {
      platform::ReadAhead read_ahead(dir.path());
      EXPECT_EQ(read_ahead.wait_until_read(), c.fits);
    }  // stops and joins without a recording having been asked for
    EXPECT_EQ(read_file(data), std::string(10000, 'x'));
    // Without a recording asked for, a list that does not fit is neither deleted nor replaced, and
    // none is created where there was none.
    EXPECT_EQ(fs::exists(list), !c.list.empty());
    if (!c.list.empty()) {
      EXPECT_EQ(read_file(list), c.list);
    }
  }
}

TEST(ReadAheadThread, RecordsWhatThisProcessMapsAndKeepsAListThatFits) {
  TempDir dir;
  const fs::path cache = dir.path() / "cache" / "app";  // made when the list is written
  const fs::path list = cache / std::string(platform::ReadAhead::kListName);
  {
    platform::ReadAhead read_ahead(cache);
    EXPECT_FALSE(read_ahead.wait_until_read());
    read_ahead.record_after(0);
    // The list is written by the other thread, so its appearance is polled for, up to 2000 times
    // 10 ms, or 20 s.
    for (int i = 0; i < 2000 && !fs::exists(list); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(fs::exists(list));
  const std::vector<FileExtent> recorded = platform::parse_read_ahead_list(read_file(list));
  // The C library is mapped and has been run, so some of it is listed. (Not this test's own
  // executable: a checkout under the home or /tmp is left out of the list, as user files are.)
  std::string libc;
  {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
      const auto slash = line.find('/');
      if (slash != std::string::npos && line.find("/libc.so") != std::string::npos) {
        // The fields before the name hold no '/', so the first one starts the path. canonical()
        // resolves symbolic links, so that the path can be compared with the listed ones.
        libc = fs::canonical(line.substr(slash)).string();
        break;
      }
    }
  }
  ASSERT_FALSE(libc.empty());
  bool found = false;
  for (const FileExtent& extent : recorded) {
    EXPECT_GT(extent.length, 0u);
    found = found || extent.path == libc;
  }
  EXPECT_TRUE(found) << libc << " not in\n" << read_file(list);

  // The next start reads it and, since it fits, leaves it as it is.
  const std::string before = read_file(list);
  {
    platform::ReadAhead read_ahead(cache);
    EXPECT_TRUE(read_ahead.wait_until_read());
    read_ahead.record_after(0);
  }
  EXPECT_EQ(read_file(list), before);
}

}  // namespace
