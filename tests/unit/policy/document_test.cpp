// Which documents the guards count as the panel's, and which origin an address gives them.
#include "policy/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "policy_grants.h"

namespace {

using platform_test::panel_policy;

TEST(PageAdmission, DocumentsOfThePolicysOriginsInItsWindows) {
  const policy::AccessPolicy policy = panel_policy();
  const struct {
    const char* window;
    const char* origin;
    bool admitted;
  } cases[] = {
      {"main", "https://panel.orvel.example", true},
      {"main", "https://a.b.orvel.example", true},
      {"main", "app://localhost", true},
      {"main", "https://orvel.example", false},
      {"main", "http://panel.orvel.example", false},
      {"main", "https://evilorvel.example", false},
      {"main", "https://other.example", false},
      // A sandboxed frame of the panel's own server has an opaque origin: not the panel's.
      {"main", "null", false},
      {"main", "", false},
      {"other", "https://panel.orvel.example", false},
      {"other", "app://localhost", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy::admits_document(policy, c.window, c.origin), c.admitted)
        << c.window << " " << c.origin;
  }
  EXPECT_FALSE(policy::admits_document(policy::AccessPolicy{}, "main", "app://localhost"));
}

// A judge that does not know the window (the page side before its first call) admits a
// document that any window of the policy admits, and no other.
TEST(PageAdmission, InSomeWindow) {
  const policy::AccessPolicy policy = panel_policy();
  const struct {
    const char* origin;
    bool admitted;
  } cases[] = {
      {"https://panel.orvel.example", true},
      {"app://localhost", true},
      {"https://other.example", false},
      {"http://panel.orvel.example", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy::admits_in_some_window(policy, policy::Origin::from_serialized(c.origin)),
              c.admitted)
        << c.origin;
  }
}

TEST(PageAdmission, TheOriginOfAnAddress) {
  const struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"https://panel.orvel.example/app/whiteboard?standalone=1", "https://panel.orvel.example"},
      {"https://other.example:8443/x", "https://other.example:8443"},
      // A blob names the document that made it.
      {"blob:https://panel.orvel.example/0b5e", "https://panel.orvel.example"},
      {"blob:https://other.example/0b5e", "https://other.example"},
      {"app://localhost/index.html", "app://localhost"},
      {"blob:app://localhost/0b5e", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"app://localhostx/index.html", "null"},
      {"data:application/octet-stream,x", "null"},
      {"about:blank", "null"},
      {"not a url", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy::origin_of(c.address), c.origin) << c.address;
  }
}

}  // namespace
