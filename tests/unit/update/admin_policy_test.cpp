// The administrator's policy file as the program reads it: what it decides, and the one note
// for each file or policy it does not take. Ownership cases need root (the tests run as root in
// CI) and are skipped otherwise.
#include "update/admin_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes policy files into a fresh directory and hands them to update::read_admin_policy, then
// checks the returned settings together with the notes it adds to the caller's vector. The two
// table tests rewrite one file for each row, so a row depends on nothing but its own text. The
// last test keeps the text harmless and varies what surrounds it: presence, mode, kind of file,
// size and owner. Notes are compared as exact text, so a change of wording in the reader has to be
// made here too.
class AdminPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::make_temp_dir("admin-policy");
    // With an empty dir_ the file path would be relative and land in the working directory. A
    // fatal failure here keeps the test body from running.
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "policies.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file, so rows can share one path. The mode is set by chmod because the
  // umask would strip bits such as 0020 from a newly created file, and an existing file would keep
  // its old mode. The temporary stream is closed at the end of its statement, so the text is on
  // disk before anyone reads it.
  void write(const std::string& text, mode_t mode = 0644) {
    std::ofstream(file_, std::ios::binary) << text;
    ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
  }

  fs::path dir_, file_;
};

TEST_F(AdminPolicyTest, ContentDecidesAndNamesWhatItSkips) {
  // Two prefixes for two outcomes: in_file starts a note about one policy while the rest of the
  // file still applies, ignored starts a note about a file refused as a whole. The 1e999 row shows
  // the second: its valid DisableSelfUpdate is dropped as well.
  const std::string in_file = "administrator policy " + file_.string() + ": ";
  const std::string ignored = "administrator policy " + file_.string() + " ignored: ";
  struct Case {
    std::string text;
    bool disabled;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {R"({"DisableSelfUpdate": true})", true, {}},
      {R"({"DisableSelfUpdate": false})", false, {}},
      {"{}", false, {}},
      // Unknown policies are named; the known one still applies.
      {R"({"Homepage": "x", "DisableSelfUpdate": true, "a\nb": 1})",
       true,
       {in_file + "unknown policy \"Homepage\" ignored",
        in_file + "unknown policy \"a\\nb\" ignored"}},
      {R"({"DisableSelfUpdate": "yes"})",
       false,
       {in_file + "DisableSelfUpdate must be true or false; ignored"}},
      {R"({"DisableSelfUpdate": 1})",
       false,
       {in_file + "DisableSelfUpdate must be true or false; ignored"}},
      // Malformed: the note says where.
      {"{\n  \"DisableSelfUpdate\": true,\n}",
       false,
       {ignored + "not JSON: parse error at line 3, column 1: syntax error while parsing object "
                  "key - unexpected '}'; expected string literal"}},
      {"",
       false,
       {ignored + "not JSON: parse error at line 1, column 1: syntax error while "
                  "parsing value - unexpected end of input; expected '[', '{', or a "
                  "literal"}},
      {"[true]", false, {ignored + "not a JSON object"}},
      {R"({"DisableSelfUpdate": true, "Limit": 1e999})",
       false,
       {ignored + "not JSON: number overflow parsing '1e999'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    std::vector<std::string> notes;
    EXPECT_EQ(update::read_admin_policy(file_, notes).disable_self_update, c.disabled);
    // The whole list is compared, so a surplus note or a different order fails too.
    EXPECT_EQ(notes, c.notes);
  }
}

// An unknown key inside Proxy voids the whole proxy, whereas an unknown policy at the top level is
// only named and skipped.
TEST_F(AdminPolicyTest, ProxyIsTakenWholeOrNotAtAll) {
  using Mode = platform::NetworkProxy::Mode;
  const std::string in_file = "administrator policy " + file_.string() + ": Proxy ";
  struct Case {
    std::string text;
    Mode mode;
    std::string server;
    std::vector<std::string> bypass;
    std::string note;  // empty: none
    // The default lets rows without a PAC address leave this last member out.
    std::string pac = "";
  };
  const std::vector<Case> cases = {
      {R"({"Proxy": {"Mode": "manual", "Server": "http://proxy.school.local:3128",
                     "Bypass": ["*.school.local", "10.0.0.0/8"]}})",
       Mode::kManual,
       "http://proxy.school.local:3128",
       {"*.school.local", "10.0.0.0/8"},
       ""},
      {R"({"Proxy": {"Mode": "direct"}})", Mode::kDirect, "", {}, ""},
      {R"({"Proxy": {"Mode": "system"}})", Mode::kSystem, "", {}, ""},
      {R"({"Proxy": {"Mode": "auto", "PAC": "https://school.local/proxy.pac"}})",
       Mode::kAuto,
       "",
       {},
       "",
       "https://school.local/proxy.pac"},
      {R"({"Proxy": {"Mode": "auto"}})", Mode::kAuto, "", {}, ""},
      // Each fault leaves the system's setting, with one line that says what is wrong.
      {R"({"Proxy": "http://proxy:3128"})", Mode::kSystem, "", {}, "must be an object"},
      {R"({"Proxy": {"Server": "http://proxy:3128"}})",
       Mode::kSystem,
       "",
       {},
       R"(needs a Mode: "system", "direct", "manual" or "auto")"},
      {R"({"Proxy": {"Mode": "Manual", "Server": "http://proxy:3128"}})",
       Mode::kSystem,
       "",
       {},
       R"(Mode "Manual" is not "system", "direct", "manual" or "auto")"},
      {R"({"Proxy": {"Mode": "manual"}})",
       Mode::kSystem,
       "",
       {},
       R"(Server must be a proxy address such as "http://proxy.school.local:3128")"},
      {R"({"Proxy": {"Mode": "manual", "Server": "proxy:3128"}})",
       Mode::kSystem,
       "",
       {},
       R"(Server must be a proxy address such as "http://proxy.school.local:3128")"},
      {R"({"Proxy": {"Mode": "manual", "Server": "http://proxy:3128/x"}})",
       Mode::kSystem,
       "",
       {},
       R"(Server must be a proxy address such as "http://proxy.school.local:3128")"},
      {R"({"Proxy": {"Mode": "manual", "Server": 3128}})",
       Mode::kSystem,
       "",
       {},
       "Server must be a text"},
      {R"({"Proxy": {"Mode": "manual", "Server": "http://p:1", "Bypass": "*.local"}})",
       Mode::kSystem,
       "",
       {},
       "Bypass must be a list of host names"},
      {R"({"Proxy": {"Mode": "manual", "Server": "http://p:1", "Bypass": [""]}})",
       Mode::kSystem,
       "",
       {},
       "Bypass must be a list of host names"},
      {R"({"Proxy": {"Mode": "direct", "Sever": "http://p:1"}})",
       Mode::kSystem,
       "",
       {},
       R"(has an unknown key "Sever")"},
      {R"({"Proxy": {"Mode": "manual", "Server": "http://p:1", "PAC": "https://s/p.pac"}})",
       Mode::kSystem,
       "",
       {},
       R"(PAC is for Mode "auto" only)"},
      {R"({"Proxy": {"Mode": "auto", "PAC": "file:///etc/proxy.pac"}})",
       Mode::kSystem,
       "",
       {},
       R"(PAC must be the address of a proxy file such as "https://school.local/proxy.pac")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    std::vector<std::string> notes;
    const auto proxy = update::read_admin_policy(file_, notes).proxy;
    EXPECT_EQ(proxy.mode, c.mode);
    EXPECT_EQ(proxy.server, c.server);
    EXPECT_EQ(proxy.bypass, c.bypass);
    EXPECT_EQ(proxy.pac, c.pac);
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{in_file + c.note + "; ignored"});
  }
}

// The steps share one notes vector, which must be cleared before each read because the reader's
// notes are compared as a complete list. The text used would turn self-update off if it were
// accepted, so a false result shows the refusal.
TEST_F(AdminPolicyTest, FileThatOthersCouldWriteIsIgnored) {
  const std::string ignored = "administrator policy " + file_.string() + " ignored: ";
  const std::string disabling = R"({"DisableSelfUpdate": true})";
  std::vector<std::string> notes;

  // Missing: the defaults, silently.
  EXPECT_FALSE(update::read_admin_policy(file_, notes).disable_self_update);
  EXPECT_EQ(notes, std::vector<std::string>{});

  // 0664 lets the group write, 0646 lets others write, and 0622 lets both. The text beside each
  // mode is the four-digit form expected in the note.
  for (const auto& [mode, text] : std::vector<std::pair<mode_t, std::string>>{
           {0664, "0664"}, {0646, "0646"}, {0622, "0622"}}) {
    write(disabling, mode);
    notes.clear();
    EXPECT_FALSE(update::read_admin_policy(file_, notes).disable_self_update) << text;
    EXPECT_EQ(notes, std::vector<std::string>{ignored +
                                              "is writable by others than its owner "
                                              "(mode " +
                                              text + ")"});
  }

  // Nobody writes to this FIFO, so a reader that opened it in blocking mode would hang here
  // instead of failing.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  notes.clear();
  EXPECT_FALSE(update::read_admin_policy(dir_ / "fifo", notes).disable_self_update);
  ASSERT_EQ(notes.size(), 1u);
  // Only the ending is compared, since the prefix built above names file_ and not the FIFO.
  EXPECT_TRUE(notes[0].ends_with(" ignored: is not a regular file")) << notes[0];

  // 2 << 20 is 2097152 blanks, or 2 MiB. Leading blanks are valid JSON, so only the size can be
  // the reason for the refusal.
  write(std::string(2 << 20, ' ') + disabling);
  notes.clear();
  EXPECT_FALSE(update::read_admin_policy(file_, notes).disable_self_update);
  EXPECT_EQ(notes, std::vector<std::string>{ignored + "is larger than 1 MiB"});

  // The skip returns from the test, so this part has to stay last for the checks above to run
  // without root.
  if (::geteuid() != 0) GTEST_SKIP() << "ownership needs root";
  // Puts back a short text and mode 0644, which leaves the owner as the only reason to refuse.
  write(disabling);
  ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
  notes.clear();
  EXPECT_FALSE(update::read_admin_policy(file_, notes).disable_self_update);
  EXPECT_EQ(notes, std::vector<std::string>{ignored + "is owned by uid 65534, not by root"});
}

}  // namespace
