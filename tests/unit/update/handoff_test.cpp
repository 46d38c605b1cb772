// orvel_update_install with real children: stand-in installers and a stand-in xdg-open written
// into the test's TMPDIR, and exit requests caught by the recording handle.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "update/commands.h"
#include "update/handoff.h"
#include "update_fixture.h"

namespace {

using namespace update_test;
using namespace std::chrono_literals;

constexpr auto kDelay = 900ms;
constexpr auto kSlack = 2000ms;  // generous: loaded CI machines

class Handoff : public UpdateTest {
 protected:
  void SetUp() override {
    // The base class goes first because the paths below are built on its root_.
    UpdateTest::SetUp();
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    record_ = root_ / "record";
  }
  void TearDown() override {
    // Installers left running on purpose are ended before the base class cleans up.
    for (int pid : children_) ::kill(pid, SIGTERM);
    UpdateTest::TearDown();
  }

  // A shell script that writes its pid and arguments, one a line, to the record file.
  std::string recorder_script(bool keep_running) const {
    // The record is appended to, so a second start shows up as further lines. With keep_running,
    // exec puts sleep in the shell's place under the same pid, so the recorded pid is the one to
    // probe and to kill.
    return "#!/bin/sh\n{ echo \"$$\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" +
           record_.string() + "'\n" + (keep_running ? "exec sleep 30\n" : "");
  }

  void install_xdg_open() {
    write_file(bin_ / "xdg-open", recorder_script(false));
    ::chmod((bin_ / "xdg-open").c_str(), 0755);
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  // Begins a download of `name` and delivers `content` in one chunk.
  void deliver(const std::string& name, const std::string& content, std::uint64_t total = 0) {
    // A total of 0 turns the size check off, so callers need not count the bytes of their script.
    ASSERT_TRUE(update::begin(state_, name, total).ok());
    ASSERT_TRUE(update::chunk(app_, state_, encode_base64(content)).ok());
  }

  // The record's lines once it holds at least `count` of them (or after a bound).
  std::vector<std::string> record_lines(std::size_t count) {
    std::vector<std::string> lines;
    // After five seconds the lines found so far are returned, so a child that never started fails
    // the caller's count instead of hanging the test.
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      // Each round reads the file from its beginning, so lines of the round before must go.
      lines.clear();
      std::istringstream in(read_file(record_));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  fs::path bin_;
  fs::path record_;
  std::vector<int> children_;
};

TEST_F(Handoff, AppImageIsMadeExecutableAndStartedWithoutArguments) {
  deliver("Panel-1.2.AppImage", recorder_script(true));
  const fs::path file = dir() / "Panel-1.2.AppImage";
  // Taken before the install, so the time spent in it can only lengthen the measured gap and never
  // makes the delay look too short.
  const auto started_at = Clock::now();
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, file.string());

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  const auto lines = record_lines(1);
  ASSERT_EQ(lines.size(), 1u) << "the AppImage got arguments or did not start";
  children_.push_back(std::stoi(lines[0]));
  // Signal 0 delivers nothing and only reports whether the process exists.
  EXPECT_EQ(::kill(children_.back(), 0), 0) << "the installer should keep running";

  ASSERT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
  // The exit is recorded by another thread, so the list is read under its mutex.
  std::lock_guard lock(recorder_->mutex);
  EXPECT_EQ(recorder_->exits[0].first, 0);
  EXPECT_GE(recorder_->exits[0].second - started_at, kDelay);
}

// Unlike an AppImage, this file is not made executable by the install, so the start fails with
// EACCES, which is 13. The upper-case extension is still taken as a program to start.
TEST_F(Handoff, ProgramWithoutExecutePermissionIsRefused) {
  deliver("Setup.EXE", "MZ not really a program");
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "failed to start " + (dir() / "Setup.EXE").string() +
                              ": Permission denied (os error 13)");
  // Waiting past the delay shows that a failed start schedules no exit.
  EXPECT_FALSE(recorder_->wait_exits(1, kDelay + 300ms));
}

TEST_F(Handoff, ExeGetsTheInstallerArguments) {
  deliver("Setup.msi", recorder_script(false));
  ::chmod((dir() / "Setup.msi").c_str(), 0755);  // as if the desktop allowed it
  ASSERT_TRUE(update::install(app_, state_, std::nullopt).ok());
  // Four lines are the pid and three arguments; the comparison below skips the pid.
  const auto lines = record_lines(4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
  EXPECT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
}

TEST_F(Handoff, DebGoesToXdgOpenOnPath) {
  install_xdg_open();
  deliver("panel_1.2_amd64.deb", "!<arch>\n");
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_TRUE(path.ok()) << path.error();
  const auto lines = record_lines(2);
  // One line for the pid and one for the path, so the package is the only argument.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], (dir() / "panel_1.2_amd64.deb").string());
  EXPECT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
}

TEST_F(Handoff, NoXdgOpenOnPath) {
  ::setenv("PATH", bin_.c_str(), 1);  // empty directory
  deliver("panel_1.2_amd64.deb", "!<arch>\n");
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "xdg-open is not installed");
  EXPECT_FALSE(recorder_->wait_exits(1, kDelay + 300ms));
}

TEST_F(Handoff, OneInstallAtATime) {
  install_xdg_open();
  deliver("x.deb", "deb");
  // As many calls as a page can queue, from several threads at once: one starts, the rest are
  // refused without starting anything or leaving a thread behind.
  std::atomic<int> started = 0;
  std::atomic<int> refused = 0;
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    // Eight threads with 125 calls each make 1000 calls, hence one start and 999 refusals. A call
    // that failed with another message would be missing from both counts.
    callers.emplace_back([&] {
      for (int i = 0; i < 125; ++i) {
        const auto path = update::install(app_, state_, std::nullopt);
        if (path.ok()) ++started;
        if (!path.ok() && path.error() == "an install is already under way") ++refused;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(refused.load(), 999);
  // /proc/self/task has one entry for each thread of the process. The bound leaves room for the
  // few that belong there, but not for one thread per refused call.
  EXPECT_LE(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()), 8);

  ASSERT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
  // A single run writes two lines, its pid and the path; a second run would make four.
  EXPECT_EQ(record_lines(2).size(), 2u) << "xdg-open ran more than once";
  // The program is ending: nothing more is started meanwhile.
  EXPECT_FALSE(update::install(app_, state_, std::nullopt).ok());
}

TEST_F(Handoff, AnInstallerThatFailedAtOnceLetsALaterInstallTry) {
  // The script records its start and then fails, so the record shows that it ran although no exit
  // follows.
  write_file(bin_ / "xdg-open", recorder_script(false) + "exit 4\n");
  ::chmod((bin_ / "xdg-open").c_str(), 0755);
  ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  deliver("x.deb", "deb");
  ASSERT_TRUE(update::install(app_, state_, std::nullopt).ok());
  // The install counts as under way until the delay is over, even if the script has already ended.
  const auto again = update::install(app_, state_, std::nullopt);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "an install is already under way");
  // Past the exit delay the failure is known, no exit was asked for, and the way is free.
  std::this_thread::sleep_for(kDelay + 300ms);
  EXPECT_FALSE(recorder_->wait_exits(1, 0ms));
  ASSERT_TRUE(update::install(app_, state_, std::nullopt).ok());
  // Two runs with two lines each, so the second install really started the program again.
  EXPECT_EQ(record_lines(4).size(), 4u);
}

TEST_F(Handoff, ChecksBeforeAnythingStarts) {
  struct Case {
    std::string what;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no begin", "no download in progress"},
      {"no chunk", "incomplete download"},
      {"removed", "incomplete download"},
      {"truncated", "incomplete download"},
      {"grown", "incomplete download"},
      {"grown, total differs", "incomplete download"},  // the first failing check decides
      {"short of total", "size mismatch"},
  };
  install_xdg_open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new state for each case, so nothing carries over from the case before.
    update::DownloadState state;
    const fs::path file = dir() / "x.deb";
    if (c.what != "no begin") {
      const std::uint64_t total =
          c.what == "short of total" || c.what == "grown, total differs" ? 1000 : 0;
      ASSERT_TRUE(update::begin(state, "x.deb", total).ok());
    }
    if (c.what != "no begin" && c.what != "no chunk") {
      ASSERT_TRUE(update::chunk(app_, state, encode_base64(std::string(600, 'd'))).ok());
    }
    if (c.what == "removed") fs::remove(file);
    // 600 bytes were received, so a file of 599 no longer matches the count.
    if (c.what == "truncated") fs::resize_file(file, 599);
    // Covers both grown cases: 604 bytes on disk against 600 received. With a total of 1000 the
    // size would be wrong too, but the comparison with the received count comes first. In "short
    // of total" disk and count agree on 600, so only the total can fail.
    if (c.what.starts_with("grown")) std::ofstream(file, std::ios::app) << "more";

    const auto path = update::install(app_, state, std::nullopt);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), c.message);
    // Without a begin there is no path and no count to look at. In the other cases a refused
    // install must leave the received count as it was.
    if (state.fields.path) {
      EXPECT_EQ(state.fields.received, c.what == "no chunk" ? 0u : 600u);
    }
  }
  // Looked at once after the loop, since the record would hold a start from any of the cases.
  EXPECT_FALSE(fs::exists(record_)) << "something was started";
  EXPECT_FALSE(recorder_->wait_exits(1, kDelay + 300ms));
}

TEST_F(Handoff, WithoutTotalTheSizeCheckIsSkipped) {
  install_xdg_open();
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, encode_base64(std::string(600, 'd'))).ok());
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(record_lines(2).size(), 2u);
  // The record is left as it was.
  EXPECT_EQ(state_.fields.path, dir() / "x.deb");
  EXPECT_EQ(state_.fields.received, 600u);
  EXPECT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
}

// An empty handler is needed because a signal set to SIG_IGN would not interrupt a sleeping call.
void ignore_signal(int) {}

TEST_F(Handoff, ExitTimerSleepsThroughSignals) {
  // A handler without SA_RESTART makes every sleeping system call return early with EINTR.
  struct sigaction action {};
  action.sa_handler = ignore_signal;
  struct sigaction previous {};
  // Must be in place before the first signal is sent, as the default action of SIGUSR1 ends the
  // process.
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  install_xdg_open();
  deliver("x.deb", "deb");
  const auto started_at = Clock::now();
  ASSERT_TRUE(update::install(app_, state_, std::nullopt).ok());
  // Interrupt every thread of the process, the exit timer among them, until it fires.
  while (!recorder_->wait_exits(1, 20ms) && Clock::now() - started_at < kDelay + kSlack) {
    // Listed anew in each round because threads come and go; each entry is named after its thread
    // id.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      ::syscall(SYS_tgkill, ::getpid(), std::stoi(task.path().filename()), SIGUSR1);
    }
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
  std::lock_guard lock(recorder_->mutex);
  ASSERT_EQ(recorder_->exits.size(), 1u);
  // A sleep that gave up at the first interruption would ask for the exit well before the 900 ms
  // are over.
  EXPECT_GE(recorder_->exits[0].second - started_at, kDelay);
}

TEST_F(Handoff, AppImageChmodFailureIsIgnored) {
  if (auto why = mount_tmpfs("fs", "size=1m,mode=0700")) GTEST_SKIP() << *why;
  ::setenv("TMPDIR", (root_ / "fs").c_str(), 1);
  // Downloads go to orvel-update under TMPDIR, so TMPDIR has to point at the new mount before the
  // download begins.
  const fs::path file = root_ / "fs" / "orvel-update" / "Panel.AppImage";
  deliver("Panel.AppImage", recorder_script(false));
  ::chmod(file.c_str(), 0750);
  // Read-only from now on: the change to 755 fails, the start goes ahead with the bits as they are.
  ASSERT_EQ(::mount(nullptr, (root_ / "fs").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  const auto path = update::install(app_, state_, std::nullopt);
  ASSERT_TRUE(path.ok()) << path.error();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 0750 lets the owner run the file yet differs from 0755, so a change of mode that went through
  // would be seen here.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  // The record lies outside the read-only mount, so the script can still write to it.
  EXPECT_EQ(record_lines(1).size(), 1u);
  EXPECT_TRUE(recorder_->wait_exits(1, kDelay + kSlack));
}

}  // namespace
