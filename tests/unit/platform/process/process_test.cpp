// Child processes: these tests start real programs (/bin/sh, sleep, small scripts written to a
// temporary directory) and look at them through /proc.
#include "platform/process/process.h"
#include "platform/process/own_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ExitStatus;
using platform::run;
using platform::spawn_detached;
using platform::spawn_watched;

namespace {

// Each test gets a directory of its own, and PATH is put back afterwards: some tests overwrite it
// in this very process, and others start programs such as sleep by bare name and need the real
// one.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_dir("process-test");
    ASSERT_FALSE(dir_.empty()) << "no temporary directory";
    const char* path = std::getenv("PATH");
    // getenv() returns null for an unset variable, and a std::string must not be built from null,
    // so an unset PATH is kept as "".
    saved_path_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The stream is a temporary, so the script is written out and closed at the end of that
  // statement. That has to come before it is started: Linux refuses to execute a file that is
  // still open for writing. With `executable` false the mode is 0644, which gives the "Permission
  // denied" case.
  fs::path script(const std::string& name, const std::string& body, bool executable = true) {
    const fs::path file = dir_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    chmod(file.c_str(), executable ? 0755 : 0644);
    return file;
  }

  fs::path dir_;
  std::string saved_path_;
};

// Children of this process that have ended but were not waited for.
int zombie_children() {
  int count = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // An entry without a readable stat, such as /proc/uptime or a process collected since the
    // listing, yields no line and is skipped.
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ..."; comm may hold blanks, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // For "812 (my app) Z 700 ..." the rest is " Z 700 ...", so state becomes "Z" and ppid "700".
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self && state == "Z") ++count;
  }
  return count;
}

// Waits (bounded) until no zombie child is left.
bool no_zombie_within(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The children are looked at before the clock, so even a zero bound gets one look. The count
  // covers the whole process: a zombie left by an earlier test would hold this up as well.
  while (zombie_children() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Polls for a file that a child is to create, which is how a test learns that a detached child has
// run.
bool appears_within(const fs::path& file, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Description, then the number in brackets. The start failures further down are compared with this
// same form.
TEST(SystemErrorText, IsTheDescriptionAndTheNumber) {
  EXPECT_EQ(platform::system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::system_error_text(EACCES), "Permission denied (os error 13)");
}

// `code` has two meanings: the exit code when `exited` is true, the signal's number when it is
// false. In the last case the shell signals itself, so 15 (SIGTERM) is expected with `exited`
// false, not as an exit code.
TEST_F(ProcessTest, ReportsHowTheChildEnded) {
  struct Case {
    std::string command;
    ExitStatus expected;
  } cases[] = {
      {"exit 0", {.exited = true, .code = 0}},
      {"exit 3", {.exited = true, .code = 3}},
      {"kill -TERM $$", {.exited = false, .code = SIGTERM}},
  };
  for (const Case& c : cases) {
    auto status = run({"/bin/sh", "-c", c.command});
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->exited, c.expected.exited) << c.command;
    EXPECT_EQ(status->code, c.expected.code) << c.command;
    EXPECT_FALSE(status->timed_out) << c.command;
  }
}

TEST_F(ProcessTest, PassesTheArgumentsAsGiven) {
  const fs::path out = dir_ / "argv";
  // Every argument is printed in brackets, so an empty one shows as "[]" and one with a blank
  // stays visibly whole. Had a shell read the arguments on the way, "$HOME" and "*" would have
  // been expanded. The output path travels in OUT to keep it out of the arguments under test.
  script("record", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"");
  setenv("OUT", out.c_str(), 1);
  auto status = run({(dir_ / "record").string(), "", "two words", "$HOME", "*", "-x", "'q'"});
  unsetenv("OUT");
  ASSERT_TRUE(status) << status.error();
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "[][two words][$HOME][*][-x]['q']");
}

// Plain setenv() stands for the environment the user started the program with;
// set_own_environment() is the program's own change, which getenv() here must see and a child must
// not.
TEST_F(ProcessTest, ChildrenGetTheEnvironmentFromBeforeTheProgramSetItsOwn) {
  // One variable the program overrode, one it added, one it never touched.
  setenv("OWN_ENV_OVERRIDDEN", "the user's", 1);
  unsetenv("OWN_ENV_ADDED");
  setenv("OWN_ENV_UNTOUCHED", "kept", 1);
  platform::set_own_environment("OWN_ENV_OVERRIDDEN", "the program's");
  platform::set_own_environment("OWN_ENV_ADDED", "the program's");
  // Setting the variable a second time must not make the first call's value pass for the original:
  // the child still has to find it unset.
  platform::set_own_environment("OWN_ENV_ADDED", "the program's again");
  EXPECT_STREQ(std::getenv("OWN_ENV_OVERRIDDEN"), "the program's");
  EXPECT_STREQ(std::getenv("OWN_ENV_ADDED"), "the program's again");

  const fs::path out = dir_ / "environment";
  setenv("OUT", out.c_str(), 1);
  // "${OWN_ENV_ADDED-unset}", without a colon, prints "unset" only if the variable does not exist.
  // One that was merely emptied would print nothing and fail the comparison.
  auto status = run({"/bin/sh", "-c",
                     "printf '%s|%s|%s' \"$OWN_ENV_OVERRIDDEN\" \"${OWN_ENV_ADDED-unset}\" "
                     "\"$OWN_ENV_UNTOUCHED\" > \"$OUT\""});
  unsetenv("OUT");
  ASSERT_TRUE(status) << status.error();
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "the user's|unset|kept");
}

TEST_F(ProcessTest, FindsNamesWithoutSlashThroughPath) {
  script("only-here", "exit 7");
  // The test's directory comes first in PATH, and exit code 7 shows that the script found there is
  // what ran.
  setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
  auto found = run({"only-here"});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->code, 7);

  // A name with a slash is a path, relative to the working directory, and not searched for.
  auto not_searched = run({"./only-here"});
  // The directory holding only-here is still in PATH, so a search would have found it and
  // succeeded. The error shows that none was made.
  ASSERT_FALSE(not_searched);
  EXPECT_EQ(not_searched.error(), "No such file or directory (os error 2)");
}

TEST_F(ProcessTest, StartFailuresAreSystemErrorTexts) {
  script("not-executable", "exit 0", /*executable=*/false);
  // PATH holds nothing but the test's directory, so the bare name cannot turn up anywhere else.
  setenv("PATH", dir_.c_str(), 1);
  struct Case {
    std::string program;
    std::string error;
  } cases[] = {
      {"no-such-program-anywhere", "No such file or directory (os error 2)"},
      {(dir_ / "missing").string(), "No such file or directory (os error 2)"},
      {(dir_ / "not-executable").string(), "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    // A program that cannot be started has to come back as an error, not as a status with some
    // exit code, so callers can tell it from a program that ran and failed.
    auto status = run({c.program});
    ASSERT_FALSE(status) << c.program;
    EXPECT_EQ(status.error(), c.error) << c.program;
    // The detached start must report the same error, although nobody waits for its child.
    auto detached = spawn_detached({c.program});
    ASSERT_FALSE(detached) << c.program;
    EXPECT_EQ(detached.error(), c.error) << c.program;
  }
}

TEST_F(ProcessTest, ArgumentWithNulIsRefusedBeforeStarting) {
  const fs::path marker = dir_ / "started";
  const std::string touch = "touch " + marker.string();
  // The lengths are given because a string built from the literal alone would end at the nul. Cut
  // off there, both lists would still be working commands ("a" is just a spare argument, "/bin/sh"
  // a real program) and would create the marker, so its absence shows that nothing was started.
  for (const auto& argv : {std::vector<std::string>{"/bin/sh", "-c", touch, std::string("a\0b", 3)},
                           std::vector<std::string>{std::string("/bin/sh\0x", 9), "-c", touch}}) {
    auto status = run(argv);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "nul byte found in provided data");
    auto detached = spawn_detached(argv);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error(), "nul byte found in provided data");
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, OnlyTheStandardDescriptorsReachTheChild) {
  // Descriptors opened without O_CLOEXEC, low and high.
  const int low = open("/dev/null", O_RDONLY);
  // Were one of 0, 1 and 2 closed in the test itself, open() would return it, and the check below
  // would mistake a standard descriptor for a leaked one.
  ASSERT_GE(low, 3);
  // dup2() leaves close-on-exec off in the copy, so this one too would be inherited by default.
  // The process's descriptor limit must be above 1000, or this assertion fails.
  ASSERT_EQ(dup2(low, 1000), 1000);
  // Exits with 1 at the first listed descriptor the shell does not have, with 0 if it has them
  // all. The "sh" passed after the script becomes $0, so the numbers start at $1.
  const std::string check = "for fd in \"$@\"; do [ -e /proc/$$/fd/$fd ] || exit 1; done; exit 0";
  // One descriptor per run: given together, the absence of one would end the script with 1 and
  // hide a leak of the other.
  for (int fd : {low, 1000}) {
    auto open_there = run({"/bin/sh", "-c", check, "sh", std::to_string(fd)});
    ASSERT_TRUE(open_there) << open_there.error();
    EXPECT_EQ(open_there->code, 1) << "descriptor " << fd << " leaked into the child";
  }
  auto standard = run({"/bin/sh", "-c", check, "sh", "0", "1", "2"});
  ASSERT_TRUE(standard) << standard.error();
  EXPECT_EQ(standard->code, 0);
  close(low);
  close(1000);
}

TEST_F(ProcessTest, DiscardedOutputGoesToTheNullDevice) {
  // Inside $(...) standard output is a pipe, but $$ remains the id of the outer shell, so readlink
  // looks at the descriptors that shell was started with.
  const std::string same =
      "[ \"$(readlink /proc/$$/fd/1)\" = \"$1\" ] && "
      "[ \"$(readlink /proc/$$/fd/2)\" = \"$2\" ]";
  auto discarded =
      run({"/bin/sh", "-c", same, "sh", "/dev/null", "/dev/null"}, {.discard_output = true});
  ASSERT_TRUE(discarded) << discarded.error();
  EXPECT_EQ(discarded->code, 0);

  // Without discard_output the child shares the test's own output, whatever that is. The link text
  // of a terminal, a file or a pipe is the same in both processes, so it can be compared.
  const std::string out = fs::read_symlink("/proc/self/fd/1").string();
  const std::string err = fs::read_symlink("/proc/self/fd/2").string();
  auto inherited = run({"/bin/sh", "-c", same, "sh", out, err});
  ASSERT_TRUE(inherited) << inherited.error();
  EXPECT_EQ(inherited->code, 0);
}

TEST_F(ProcessTest, BoundedWaitReturnsTheStatusOfAQuickChild) {
  // The bound is only an upper limit: a child that ends within it gives its ordinary status.
  auto status = run({"/bin/sh", "-c", "exit 4"}, {}, 5000ms);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 4);
  EXPECT_FALSE(status->timed_out);
}

TEST_F(ProcessTest, BoundedWaitGivesUpOnAHungChildAndReapsItLater) {
  const auto started = std::chrono::steady_clock::now();
  // Running out of time is a result with `timed_out` set, not an error, so the status holds a
  // value here.
  auto status = run({"sleep", "1.5"}, {}, 50ms);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->timed_out);
  // Far below the child's own run time: the wait did not last until its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
  // 50 ms of waiting plus these 1500 ms pass the child's 1.5 s. Checked earlier, the child could
  // still be running, and a running child is no zombie, so the check would prove nothing.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(no_zombie_within(3000ms));
}

TEST_F(ProcessTest, DetachedChildRunsAndLeavesNoZombie) {
  const fs::path marker = dir_ / "ran";
  for (int i = 0; i < 5; ++i) {
    auto started = spawn_detached({"/bin/sh", "-c", "touch \"$1\"", "sh", marker.string()},
                                  {.discard_output = true});
    ASSERT_TRUE(started) << started.error();
  }
  // All five children touch the same file, so it shows that at least one of them ran.
  ASSERT_TRUE(appears_within(marker, 5000ms));
  EXPECT_TRUE(no_zombie_within(2000ms));
}

// The name of this process's thread `tid`, or "" once it is gone.
std::string thread_name(pid_t tid) {
  std::string name;
  // A thread that is gone has no comm file; the failed read leaves the name empty.
  std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), name);
  return name;
}

// Threads of this process named `name`: counted by name, since other threads (the test
// runner's, a library's) may come and go meanwhile.
int threads_named(const std::string& name) {
  // Linux keeps at most 15 characters of a thread's name, so a longer `name` would never match;
  // "child-reaper" has 12.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    // The entries are named by thread id. A thread that ended since the listing reads as "" and is
    // not counted.
    if (thread_name(std::stoi(entry.path().filename().string())) == name) ++count;
  }
  return count;
}

TEST_F(ProcessTest, WatchedChildTellsHowItEnded) {
  struct Case {
    const char* command;
    bool exited;
    int code;
  } cases[] = {{"exit 0", true, 0}, {"exit 3", true, 3}, {"kill -9 $$", false, 9}};
  for (const Case& c : cases) {
    auto child = spawn_watched({"/bin/sh", "-c", c.command});
    ASSERT_TRUE(child) << child.error();
    const auto ended = child->wait_for(5000ms);
    ASSERT_TRUE(ended) << c.command;
    EXPECT_EQ(ended->exited, c.exited) << c.command;
    EXPECT_EQ(ended->code, c.code) << c.command;
    EXPECT_FALSE(ended->timed_out) << c.command;
    // Asked again after the reaper collected it: the same answer.
    const auto again = child->status();
    ASSERT_TRUE(again) << c.command;
    EXPECT_EQ(again->code, c.code) << c.command;
  }
  EXPECT_TRUE(no_zombie_within(2000ms));
}

TEST_F(ProcessTest, WatchedChildIsSeenEndedBeforeTheReaperCollectsIt) {
  // The child ends on its own while a sibling keeps the reaper busy; status() must see the end
  // as soon as the kernel does, not only once it has been collected.
  for (int i = 0; i < 20; ++i) {
    // Repeated, since the moment between a child's end and its collection is short and one round
    // could easily miss it.
    auto child = spawn_watched({"/bin/sh", "-c", "exit 5"});
    ASSERT_TRUE(child) << child.error();
    std::optional<ExitStatus> ended;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Asks without sleeping, to hit that short moment. The loop stops at the first answer, so an
    // end reported with a wrong or made-up status fails the checks below.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      ended = child->status();
      // Either running (nothing) or ended with its own status: never "gone" without a status.
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 5);
  }
}

TEST_F(ProcessTest, WatchedChildIsKilledAtItsBoundAndTheReaperThreadEnds) {
  std::mutex mutex;
  std::set<std::pair<pid_t, std::string>> reapers;  // threads the ends were reported on, by name
  std::atomic<int> reported{0};
  std::atomic<bool> timed_out{false};
  const auto started = std::chrono::steady_clock::now();
  std::vector<platform::Child> children;
  for (int i = 0; i < 10; ++i) {
    // The callback runs on the reaper's thread, hence the mutex around the set and the atomics.
    // `reported` is raised last, so once it reads 10 the set and `timed_out` hold all ten reports.
    auto child = spawn_watched({"sleep", "30"}, {},
                               {.kill_after = 200ms, .on_exit = [&](const ExitStatus& status) {
                                  {
                                    std::lock_guard lock(mutex);
                                    reapers.emplace(gettid(), thread_name(gettid()));
                                  }
                                  timed_out = status.timed_out;
                                  ++reported;
                                }});
    ASSERT_TRUE(child) << child.error();
    children.push_back(*child);
  }
  for (const auto& child : children) {
    const auto ended = child.wait_for(5000ms);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->code, SIGKILL);
    EXPECT_TRUE(ended->timed_out);
  }
  // No child may be killed before its 200 ms are over, and all must be gone long before their 30 s
  // of sleep.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Having a child's status does not show that its callback has run, so the reports are waited for
  // separately.
  while (reported < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(reported, 10);
  EXPECT_TRUE(timed_out);
  // One reaper for all of them, on a thread of its own, named so it can be found ...
  pid_t reaper = 0;
  {
    std::lock_guard lock(mutex);
    // Ten reports from one thread collapse into one entry; a second thread, or the same one under
    // another name, would add another.
    ASSERT_EQ(reapers.size(), 1u);
    reaper = reapers.begin()->first;
    EXPECT_EQ(reapers.begin()->second, "child-reaper");
  }
  EXPECT_NE(reaper, gettid());
  // ... and gone once nothing is left to wait for.
  while ((!thread_name(reaper).empty() || threads_named("child-reaper") != 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // The first check is for the very thread that reported, the second for any other reaper started
  // under a different id.
  EXPECT_EQ(thread_name(reaper), "");
  EXPECT_EQ(threads_named("child-reaper"), 0);
  EXPECT_TRUE(no_zombie_within(2000ms));
}

}  // namespace
