// Installer names derived from the page's "filename", and the accepted kinds.
#include "update/installer_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Feeds a table of page-supplied filenames to accepted_installer_name and compares either the
// resulting name or the failure text, then checks apart from it that installer_kind ignores letter
// case in extensions. A row holds one expected string for both outcomes, and ok decides whether it
// is the value or the error. The rows cover path stripping, dropped characters, the length limit
// and the accepted kinds.
struct Case {
  std::string filename;
  std::string expected;  // the name, or the failure message
  bool ok;
};

TEST(InstallerName, Table) {
  // 124 letters plus the 4 of ".exe" make 128, the longest name accepted here; one letter more is
  // refused.
  const std::string name128 = std::string(124, 'a') + ".exe";
  const std::string name129 = std::string(125, 'a') + ".exe";
  const std::vector<Case> cases = {
      {"C:\\Users\\me\\Downloads\\Panel Setup (2).exe", "PanelSetup2.exe", true},
      {"../../x.AppImage", "x.AppImage", true},
      {"dir/mixed\\sep/last.msi", "last.msi", true},
      {"X.DEB", "X.DEB", true},
      {"..panel_1.2-amd64.deb..", "panel_1.2-amd64.deb", true},
      {"a\tb\x01"
       "c.exe",
       "abc.exe", true},
      {name128, name128, true},
      {"../" + name128, name128, true},
      {"  " + name128 + "  ", name128, true},  // dropped characters do not count
      {name129, "bad installer name", false},
      {"downloads/", "bad installer name", false},
      {"C:\\", "bad installer name", false},
      {"", "bad installer name", false},
      {" ()[]\xC3\xA9", "bad installer name", false},
      {"...", "bad installer name", false},
      {"...exe", "unsupported installer kind", false},
      {"\xD9\x86\xD8\xB5\xD8\xA8.exe", "unsupported installer kind", false},
      {"x.tar.gz", "unsupported installer kind", false},
      {"x.exe.txt", "unsupported installer kind", false},
      {"exe", "unsupported installer kind", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.filename));
    const auto name = update::accepted_installer_name(c.filename);
    // The message chooses by ok(), so the accessor that does not apply is not called.
    ASSERT_EQ(name.ok(), c.ok) << (name.ok() ? *name : name.error());
    EXPECT_EQ(name.ok() ? *name : name.error(), c.expected);
  }
}

TEST(InstallerName, KindIgnoresLetterCase) {
  using update::InstallerKind;
  EXPECT_EQ(update::installer_kind("Setup.EXE"), InstallerKind::kExe);
  EXPECT_EQ(update::installer_kind("a.Msi"), InstallerKind::kMsi);
  EXPECT_EQ(update::installer_kind("Panel-1.2.AppImage"), InstallerKind::kAppImage);
  EXPECT_EQ(update::installer_kind("X.DEB"), InstallerKind::kDeb);
  // An extension outside the known kinds yields nullopt, not a default kind.
  EXPECT_EQ(update::installer_kind("x.rpm"), std::nullopt);
}

}  // namespace
