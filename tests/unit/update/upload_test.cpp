// orvel_update_begin and orvel_update_chunk against real files under a per-test TMPDIR.
#include <glib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "update/commands.h"
#include "update/progress.h"
#include "update/upload_dir.h"
#include "update_fixture.h"

namespace {

using namespace update_test;

// Drives begin, chunk, chunk_later and after_chunks against real files, and compares the answers
// with the bytes on disk, the fields in state_ and the events in recorder_. begin chooses a
// directory from TMPDIR, creates an empty file and resets the counters; chunk decodes base64,
// appends to that file, raises received and emits progress. A chunk therefore needs an earlier
// begin. The failure tests also look at what must stay unchanged, such as received, the file's
// size or another file's content.
class Download : public UpdateTest {};

TEST_F(Download, BeginCreatesAnEmptyFileAndAnswersItsPath) {
  const auto path = update::begin(state_, "C:\\Downloads\\Panel Setup (2).exe", 600);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (dir() / "PanelSetup2.exe").string());
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(fs::file_size(*path), 0u);

  // lstat looks at the entry itself, so a symbolic link would not pass for its target. The mask
  // 07777 drops the file type and keeps the permission and special bits.
  struct stat info {};
  ASSERT_EQ(::lstat(dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  std::lock_guard lock(state_.lock);
  EXPECT_EQ(state_.fields.path, fs::path(*path));
  EXPECT_EQ(state_.fields.total, 600u);
  EXPECT_EQ(state_.fields.received, 0u);
}

TEST_F(Download, BeginMakesMissingParents) {
  ::setenv("TMPDIR", (root_ / "a" / "b").c_str(), 1);
  // Neither "a" nor "b" exists yet, so begin has to create two parents above its own directory.
  const auto path = update::begin(state_, "x.deb", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (root_ / "a" / "b" / "orvel-update" / "x.deb").string());
}

TEST_F(Download, WithoutTmpdirTheFileGoesUnderSlashTmp) {
  ::unsetenv("TMPDIR");
  // A name of this test's own, so that runs side by side do not meet.
  const std::string name = "unit-" + std::to_string(::getpid()) + ".deb";
  const auto path = update::begin(state_, name, 0);
  if (!path.ok()) GTEST_SKIP() << "/tmp/orvel-update is not usable here: " << path.error();
  EXPECT_EQ(*path, "/tmp/orvel-update/" + name);
  // TearDown deletes root_ alone, and this file lies outside it.
  fs::remove(*path);
}

TEST_F(Download, NameFailuresCreateNothing) {
  for (const auto& [filename, message] : std::vector<std::pair<std::string, std::string>>{
           {"dir/", "bad installer name"}, {"x.tar.gz", "unsupported installer kind"}}) {
    const auto path = update::begin(state_, filename, 10);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), message);
  }
  // The name is judged before anything touches the disk, so not even the directory appears.
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_FALSE(state_.fields.path.has_value());
}

TEST_F(Download, ChunksAppendAndEmitProgressBeforeAnswering) {
  ASSERT_TRUE(update::begin(state_, "x.deb", 6).ok());
  // The empty piece adds no bytes yet still emits an event, so 3 is reported twice. The last piece
  // has a space and a newline, which the decoder skips, and brings received from 3 to 6.
  for (const auto& [data, received] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"QUJD", 3}, {"", 3}, {"RE VG\n", 6}}) {
    const std::size_t events_before = recorder_->events.size();
    const auto count = update::chunk(app_, state_, data);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, received);
    // The event is already there when the chunk answers.
    ASSERT_EQ(recorder_->events.size(), events_before + 1);
  }
  EXPECT_EQ(read_file(dir() / "x.deb"), "ABCDEF");

  struct Seen {
    std::uint64_t received, total;
    int percent;
  };
  const std::vector<Seen> expected = {{3, 6, 50}, {3, 6, 50}, {6, 6, 100}};
  ASSERT_EQ(recorder_->events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& event = recorder_->events[i];
    EXPECT_EQ(event.name, "orvel://update-progress");
    // Comparing the dumped text also checks key order, which the comparisons by key below cannot
    // see.
    EXPECT_EQ(event.payload.dump(), nlohmann::ordered_json({{"received", expected[i].received},
                                                            {"total", expected[i].total},
                                                            {"percent", expected[i].percent}})
                                        .dump());
    EXPECT_EQ(event.payload.at("received"), expected[i].received);
    EXPECT_EQ(event.payload.at("total"), expected[i].total);
    EXPECT_EQ(event.payload.at("percent"), expected[i].percent);
  }
}

TEST_F(Download, PayloadTextKeepsItsKeyOrder) {
  EXPECT_EQ(update::progress_payload(150, 600).dump(),
            R"({"received":150,"total":600,"percent":25})");
  // A total of 0 leaves no ratio to compute, so percent is -1.
  EXPECT_EQ(update::progress_payload(7, 0).dump(), R"({"received":7,"total":0,"percent":-1})");
  // Multiplying this received by 100 would overflow 64 bits; the expected result is still the cap
  // of 100.
  EXPECT_EQ(update::progress_payload(UINT64_MAX, 1).dump(),
            R"({"received":18446744073709551615,"total":1,"percent":100})");
}

TEST_F(Download, PercentOfEachChunk) {
  struct Case {
    std::uint64_t received, total;
    int percent;
  };
  // Halves round up: 1 of 8 is 12.5 and gives 13, 3 of 200 is 1.5 and gives 2. 2 of 3 rounds to
  // 67, 300 of 200 would be 150 but is capped at 100, and a zero total gives -1.
  for (const Case& c : std::vector<Case>{{1, 8, 13},
                                         {3, 200, 2},
                                         {1, 3, 33},
                                         {2, 3, 67},
                                         {300, 200, 100},
                                         {5, 0, -1},
                                         {0, 9, 0}}) {
    SCOPED_TRACE(std::to_string(c.received) + " of " + std::to_string(c.total));
    recorder_->events.clear();
    // Reusing the name works because begin resets the count; without that, the second row would
    // report 4 received bytes, not 3.
    ASSERT_TRUE(update::begin(state_, "p.deb", c.total).ok());
    ASSERT_TRUE(update::chunk(app_, state_, encode_base64(std::string(c.received, 'x'))).ok());
    ASSERT_EQ(recorder_->events.size(), 1u);
    const auto& payload = recorder_->events[0].payload;
    EXPECT_EQ(payload.at("percent"), c.percent);
    EXPECT_EQ(payload.at("received"), c.received);
    EXPECT_EQ(payload.at("total"), c.total);
  }
}

TEST_F(Download, ChunkBeforeBeginFailsWithoutAnEvent) {
  const auto count = update::chunk(app_, state_, "QUJD");
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "no download in progress");
  EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(Download, BadBase64WritesNothing) {
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  // The first four characters are valid and the bad one comes later, so an empty file afterwards
  // shows that the whole text is decoded before any byte is written.
  const auto count = update::chunk(app_, state_, "QUJDQQ-A");
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "bad base64");
  EXPECT_EQ(fs::file_size(dir() / "x.deb"), 0u);
  EXPECT_EQ(state_.fields.received, 0u);
  EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(Download, EmissionFailureDoesNotFailTheChunk) {
  const platform::AppHandle detached;  // emit fails: no application behind it
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  const auto count = update::chunk(detached, state_, "QUJD");
  // The bytes are already stored by then, so a lost progress event must not make the page send
  // them again.
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, 3u);
}

TEST_F(Download, BeginTwiceStartsAfresh) {
  ASSERT_TRUE(update::begin(state_, "a.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  ASSERT_TRUE(update::begin(state_, "a.deb", 0).ok());
  EXPECT_EQ(fs::file_size(dir() / "a.deb"), 0u);
  EXPECT_EQ(state_.fields.received, 0u);

  // Another name: the first file stays as it is, chunks go to the new one.
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  ASSERT_TRUE(update::begin(state_, "b.deb", 0).ok());
  // The count is 1, not 4: the new begin dropped the three bytes counted for a.deb.
  const auto count = update::chunk(app_, state_, "RA==");
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(read_file(dir() / "a.deb"), "ABC");
  EXPECT_EQ(read_file(dir() / "b.deb"), "D");
}

TEST_F(Download, RemovedFileFailsUntilANewBegin) {
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  fs::remove(dir() / "x.deb");
  recorder_->events.clear();

  // The chunk opens a file that must already exist. Creating it anew would leave an installer that
  // lacks its first three bytes while received still counted them.
  const auto count = update::chunk(app_, state_, "QUJD");
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "failed to open " + (dir() / "x.deb").string() +
                               ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir() / "x.deb"));  // not created again by the chunk
  EXPECT_EQ(state_.fields.received, 3u);
  EXPECT_TRUE(recorder_->events.empty());

  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  EXPECT_EQ(read_file(dir() / "x.deb"), "ABC");
}

TEST_F(Download, TmpdirNotWritable) {
  const fs::path locked = root_ / "locked";
  if (::geteuid() == 0) {
    // Permission bits do not stop root; a read-only file system does.
    if (auto why = mount_tmpfs("locked", "size=64k", MS_RDONLY)) GTEST_SKIP() << *why;
  } else {
    fs::create_directories(locked);
    // Read and execute without write: the directory can be entered, but nothing can be created in
    // it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  ::setenv("TMPDIR", locked.c_str(), 1);
  const auto path = update::begin(state_, "x.deb", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "failed to create download directory " +
                              (locked / "orvel-update").string() + ": " +
                              (::geteuid() == 0 ? "Read-only file system (os error 30)"
                                                : "Permission denied (os error 13)"));
  // A begin that fails records no path, so state_ does not point at a file that was never made.
  EXPECT_FALSE(state_.fields.path.has_value());
}

TEST_F(Download, TmpdirThatIsAFile) {
  write_file(root_ / "file", "");
  ::setenv("TMPDIR", (root_ / "file").c_str(), 1);
  const auto path = update::begin(state_, "x.deb", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(),
            "the temporary directory " + (root_ / "file").string() + " is not a directory");
}

TEST_F(Download, EmptyOrRelativeTmpdirCountsAsUnset) {
  // A relative value would depend on the working directory, so "." is passed over just like the
  // empty one.
  for (const char* value : {"", "relative/tmp", "."}) {
    SCOPED_TRACE(value);
    ::setenv("TMPDIR", value, 1);
    EXPECT_EQ(update::download_dir_path(), "/tmp/orvel-update");
  }
}

TEST_F(Download, FullFileSystemLeavesTheFileAsItWas) {
  // The mode is given because a tmpfs root is otherwise writable by everyone.
  if (auto why = mount_tmpfs("small", "size=256k,mode=0700")) GTEST_SKIP() << *why;
  ::setenv("TMPDIR", (root_ / "small").c_str(), 1);
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  recorder_->events.clear();
  // Room for part of the chunk only, so that some of it lands before the disk is full.
  const fs::path filler = root_ / "small" / "filler";
  // 192 KiB of filler in a 256 KiB file system leaves at most 64 KiB, so the 128 KiB piece can
  // land in part but not whole.
  write_file(filler, std::string(192 * 1024, 'f'));
  const fs::path file = root_ / "small" / "orvel-update" / "x.deb";
  const std::string piece(128 * 1024, 'z');

  const auto count = update::chunk(app_, state_, encode_base64(piece));
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(),
            "failed to write " + file.string() + ": No space left on device (os error 28)");
  EXPECT_EQ(state_.fields.received, 3u);
  EXPECT_TRUE(recorder_->events.empty());
  // The part that fitted has been cut off again, back to the 3 bytes that received counts.
  // Otherwise the retry below would append after a fragment and corrupt the installer.
  EXPECT_EQ(fs::file_size(file), 3u);

  // Once there is room the same chunk goes in whole.
  fs::remove(filler);
  const auto again = update::chunk(app_, state_, encode_base64(piece));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, 3u + piece.size());
  EXPECT_EQ(read_file(file), "ABC" + piece);
}

TEST_F(Download, PlantedSymlinkIsRefused) {
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  const fs::path elsewhere = root_ / "elsewhere";
  write_file(elsewhere, "keep");
  // The swap happens after begin, so chunk has to examine the file anew and cannot rely on what
  // begin saw.
  fs::remove(dir() / "x.deb");
  fs::create_symlink(elsewhere, dir() / "x.deb");

  const auto count = update::chunk(app_, state_, "QUJD");
  ASSERT_FALSE(count.ok());
  const std::string planted = (dir() / "x.deb").string();
  EXPECT_EQ(count.error(), "failed to open " + planted + ": it is a symbolic link");
  const auto path = update::begin(state_, "x.deb", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "failed to create " + planted + ": it is a symbolic link");
  // Following the link would have appended to this file in chunk or emptied it in begin.
  EXPECT_EQ(read_file(elsewhere), "keep");
}

TEST_F(Download, UnsafeDownloadDirectoryIsRefused) {
  struct Case {
    std::string what;
    std::string reason;
  };
  std::vector<Case> cases = {{"open to all", "it is writable by group or others"},
                             {"group-writable", "it is writable by group or others"},
                             {"symlink", "it is a symbolic link"},
                             {"file", "it is not a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows leave different kinds of entry under one name. For a symbolic link remove_all deletes
    // the link, not its target, so "real" is removed separately.
    fs::remove_all(dir());
    fs::remove_all(root_ / "real");
    if (c.what == "open to all" || c.what == "group-writable") {
      // The mode is set by the chmod that follows, because the umask could strip the write bits
      // this row needs.
      fs::create_directory(dir());
      ::chmod(dir().c_str(), c.what == "open to all" ? 0777 : 0770);
    } else if (c.what == "symlink") {
      // The target is a private directory that would be accepted by itself, which leaves the link
      // as the one reason to refuse.
      fs::create_directory(root_ / "real", root_);
      ::chmod((root_ / "real").c_str(), 0700);
      fs::create_directory_symlink(root_ / "real", dir());
    } else {
      write_file(dir(), "");
    }
    const auto path = update::begin(state_, "x.deb", 0);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "unsafe download directory " + dir().string() + ": " + c.reason);
    // For the symlink row, a file here would mean that begin had gone through the link.
    EXPECT_FALSE(fs::exists(root_ / "real" / "x.deb"));
  }
  EXPECT_FALSE(state_.fields.path.has_value());
}

TEST_F(Download, SharedDirectoryOfAnotherAccountLeadsToAPrivateOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another account";
  // It has to differ from the effective user, which is 0 once the skip above is passed.
  constexpr uid_t other = 65534;
  // The fallback is the shared name with the effective user id appended, so it ends in "-0" here.
  const fs::path own = root_ / ("orvel-update-" + std::to_string(::geteuid()));
  // What another account may have put under the shared name; none of it is touched.
  const std::vector<std::string> squats = {"directory", "symlink", "file"};
  for (const std::string& squat : squats) {
    SCOPED_TRACE(squat);
    fs::remove_all(dir());
    fs::remove_all(own);
    if (squat == "directory") {
      fs::create_directory(dir());
      ::chmod(dir().c_str(), 0700);
      // Same file name as begin will use, so a write into this directory would replace the text.
      write_file(dir() / "x.deb", "theirs");
    } else if (squat == "symlink") {
      fs::create_directory_symlink(root_, dir());
    } else {
      write_file(dir(), "theirs");
    }
    // lchown changes the link itself; chown would follow it and give root_ to the other account.
    ASSERT_EQ(::lchown(dir().c_str(), other, other), 0);

    const auto path = update::begin(state_, "x.deb", 0);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, (own / "x.deb").string());
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
    EXPECT_EQ(read_file(own / "x.deb"), "ABC");
    if (squat == "directory") {
      EXPECT_EQ(read_file(dir() / "x.deb"), "theirs");
    }
    if (squat == "file") {
      EXPECT_EQ(read_file(dir()), "theirs");
    }
    ASSERT_EQ(::lstat(dir().c_str(), &info), 0);
    // Still owned by the other account: begin neither took the entry over nor replaced it.
    EXPECT_EQ(info.st_uid, other);
  }

  // The private name taken by the other account as well: a fresh directory of this account,
  // the same one for every later begin of the process.
  fs::remove_all(own);
  // Points at root_, so following it would put x.deb there, which the last check of this test
  // rules out.
  fs::create_directory_symlink(root_, own);
  ASSERT_EQ(::lchown(own.c_str(), other, other), 0);
  const auto first = update::begin(state_, "x.deb", 0);
  ASSERT_TRUE(first.ok()) << first.error();
  const fs::path fresh = fs::path(*first).parent_path();
  EXPECT_EQ(fresh.parent_path(), root_);
  // The second fallback extends the private name with "-" and a further part.
  EXPECT_TRUE(fresh.filename().string().starts_with(own.filename().string() + "-"));
  struct stat info {};
  ASSERT_EQ(::lstat(fresh.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A different file name shows that the directory is what the process remembers, not the full
  // path.
  const auto second = update::begin(state_, "y.deb", 0);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(fs::path(*second).parent_path(), fresh);
  EXPECT_FALSE(fs::exists(root_ / "x.deb"));
}

TEST_F(Download, AnswerPathIsUtf8WithReplacements) {
  ::setenv("TMPDIR", (root_ / "t\xFFmp").c_str(), 1);
  const auto path = update::begin(state_, "x.deb", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  // The answer is text for the page, so the invalid byte 0xFF becomes U+FFFD. The name on disk
  // keeps the raw byte, as the next check shows, so this answer would not open the file.
  EXPECT_EQ(*path, root_.string() + "/t\xEF\xBF\xBDmp/orvel-update/x.deb");
  EXPECT_TRUE(fs::exists(root_ / "t\xFFmp" / "orvel-update" / "x.deb"));
}

}  // namespace

// The program's path: pieces handed over without waiting are written in call order off the UI
// thread, each answered (after its event) on the main loop with what chunk() answers, and what
// after_chunks runs comes after all of them.
TEST_F(Download, LaterChunksAnswerInCallOrderAndBeginWaitsForThem) {
  // Declares 6 bytes, which the two valid pieces fill with 3 each; the malformed one between them
  // adds nothing.
  ASSERT_TRUE(update::begin(state_, "x.deb", 6).ok());
  std::vector<std::string> seen;
  const auto note = [&](std::string what) {
    // Notes how many events exist at the moment of the answer, which shows that a piece's event
    // came before its answer.
    seen.push_back(what + " events=" + std::to_string(recorder_->events.size()));
  };
  for (const std::string data : {"QUJD", "QUJDQQ-A", "RE VG\n"}) {
    // Capturing note by reference works because the loop below runs until four notes are in, while
    // note and seen are still in scope.
    update::chunk_later(app_, state_, data, [&note](base::Result<std::uint64_t> count) {
      note(count ? std::to_string(*count) : count.error());
    });
  }
  update::after_chunks(state_, [&] {
    // Reads the file before begin empties it, so it sees "ABCDEF" only if both valid pieces were
    // written by then.
    note("after file=" + read_file(dir() / "x.deb"));
    ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  });
  while (seen.size() < 4) g_main_context_iteration(nullptr, TRUE);
  // The failed piece emits nothing, so the count stays at 1, and it does not stop the piece behind
  // it, which still reaches 6.
  EXPECT_EQ(seen, (std::vector<std::string>{"3 events=1", "bad base64 events=1", "6 events=2",
                                            "after file=ABCDEF events=2"}));
  // The begin inside after_chunks reused the name and truncated the file; a piece written after it
  // would show up here.
  EXPECT_EQ(read_file(dir() / "x.deb"), "");

  // With nothing outstanding, after_chunks runs at once.
  bool ran = false;
  update::after_chunks(state_, [&] { ran = true; });
  EXPECT_TRUE(ran);
}
