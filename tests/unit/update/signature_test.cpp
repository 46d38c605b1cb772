// Installer signatures, with a key pair made by the test.
#include "update/signature.h"

#include <nettle/eddsa.h>

#include <random>
#include <string>
#include <vector>

#include "update/commands.h"
#include "update/handoff.h"
#include "update_fixture.h"

namespace {

using namespace update_test;

// Signs content with an Ed25519 key pair made in SetUp and checks verify_signature directly, then
// as a step of install_with_key. sign yields raw signature bytes and key_text the base64 form of
// the public key, which the code under test takes as text. The install tests put a script named
// xdg-open first on PATH, so a started installer reaches that script and not the desktop.
class Signature : public UpdateTest {
 protected:
  void SetUp() override {
    // The base class must run first: it creates root_ and saves PATH, which the install tests
    // overwrite.
    UpdateTest::SetUp();
    // A fixed seed gives the same key on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& byte : private_key_) byte = static_cast<std::uint8_t>(random());
    ed25519_sha512_public_key(public_key_, private_key_);
  }

  std::string key_text() const {
    return encode_base64(
        std::string(reinterpret_cast<const char*>(public_key_), sizeof public_key_));
  }

  std::string sign(const std::string& message) const {
    std::uint8_t signature[ED25519_SIGNATURE_SIZE];
    ed25519_sha512_sign(public_key_, private_key_, message.size(),
                        reinterpret_cast<const std::uint8_t*>(message.data()), signature);
    // The explicit length matters because signature bytes may include zeros.
    return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
  }

  std::uint8_t private_key_[ED25519_KEY_SIZE];
  std::uint8_t public_key_[ED25519_KEY_SIZE];
};

TEST_F(Signature, Table) {
  // The heading is 16 bytes long, so byte 5000, flipped below, lies well inside the filler.
  const std::string content = "installer bytes\n" + std::string(100000, '\x5a');
  const std::string good = sign(content);
  std::string flipped_signature = good;
  flipped_signature[10] ^= 1;
  std::string flipped_content = content;
  flipped_content[5000] ^= 1;

  struct Case {
    std::string what;
    std::string file;
    // nullopt stands for no signature at all, a separate row from an empty one.
    std::optional<std::string> signature;
    bool ok;
  };
  // The 64 signature bytes encode to 88 characters, so a newline at 40 falls inside the text.
  // Cutting to 63 bytes gives 84 characters without padding: well-formed base64 whose decoded
  // length is wrong.
  const std::vector<Case> cases = {
      {"good", content, encode_base64(good), true},
      {"good, wrapped in lines", content, encode_base64(good).insert(40, "\n"), true},
      {"flipped file byte", flipped_content, encode_base64(good), false},
      {"flipped signature byte", content, encode_base64(flipped_signature), false},
      {"missing", content, std::nullopt, false},
      {"empty", content, "", false},
      {"malformed base64", content, "-" + encode_base64(good), false},
      {"too short", content, encode_base64(good.substr(0, 63)), false},
      {"too long", content, encode_base64(good + "x"), false},
  };
  const fs::path file = root_ / "installer";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, c.file);
    const auto verified = update::verify_signature(file, c.signature, key_text());
    ASSERT_EQ(verified.ok(), c.ok) << (verified.ok() ? "" : verified.error());
    if (!c.ok) {
      EXPECT_EQ(verified.error(), "bad signature");
    }
  }
}

TEST_F(Signature, MalformedKeyIsNamed) {
  write_file(root_ / "installer", "x");
  // The signature does match the file, so the key is the one thing left to fail, and it has its
  // own message.
  const auto verified =
      update::verify_signature(root_ / "installer", encode_base64(sign("x")), "c2hvcnQ=");
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "bad update public key");
}

TEST_F(Signature, InstallChecksAfterTheSizesAndBeforeTheStart) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  write_file(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (root_ / "record").string() + "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

  const std::string content = "deb content";
  // 999 bytes are announced but the chunk brings 11, so the size check fails before the absent
  // signature matters.
  ASSERT_TRUE(update::begin(state_, "x.deb", 999).ok());
  ASSERT_TRUE(update::chunk(app_, state_, encode_base64(content)).ok());
  // A wrong size is still reported as such, signature or not.
  auto path = update::install_with_key(app_, state_, std::nullopt, key_text());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "size mismatch");

  ASSERT_TRUE(update::begin(state_, "x.deb", content.size()).ok());
  ASSERT_TRUE(update::chunk(app_, state_, encode_base64(content)).ok());
  path = update::install_with_key(app_, state_, encode_base64(sign("other")), key_text());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "bad signature");
  EXPECT_FALSE(fs::exists(root_ / "record"));

  // No new begin is needed: the refused signature left the file and the download state usable.
  path = update::install_with_key(app_, state_, encode_base64(sign(content)), key_text());
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_TRUE(recorder_->wait_exits(1, std::chrono::milliseconds(3000)));
  EXPECT_EQ(read_file(root_ / "record"), (dir() / "x.deb").string() + "\n");
}

TEST_F(Signature, EmptyKeyChecksNothing) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  write_file(bin / "xdg-open", "#!/bin/sh\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  ::setenv("PATH", bin.c_str(), 1);
  // A total of 0 means the size is unknown: three bytes arrive and the install still reports no
  // mismatch.
  ASSERT_TRUE(update::begin(state_, "x.deb", 0).ok());
  ASSERT_TRUE(update::chunk(app_, state_, "QUJD").ok());
  const auto path = update::install_with_key(app_, state_, std::nullopt, "");
  ASSERT_TRUE(path.ok()) << path.error();
}

}  // namespace
