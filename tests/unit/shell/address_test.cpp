#include <gtest/gtest.h>

#include "shell/setup.h"

namespace {

// Addresses that are not taken as URLs: the placeholder page.
TEST(PanelAddress, WithoutLowerCaseHttpPrefixIsThePlaceholder) {
  const char* cases[] = {"",
                         "ab",
                         "htt",
                         "HTTP://panel.example/",
                         "Https://panel.example/",
                         "ftp://panel.example/",
                         " https://panel.example/",
                         "file:///tmp/x"};
  for (const char* text : cases) {
    const auto address = shell::panel_address(text);
    const auto* app = std::get_if<platform::AppUrl>(&address);
    ASSERT_NE(app, nullptr) << '"' << text << '"';
    EXPECT_EQ(app->path, "index.html") << '"' << text << '"';
  }
}

TEST(PanelAddress, HttpPrefixIsParsedAsAUrl) {
  struct Case {
    const char* text;
    const char* href;
  };
  const Case cases[] = {
      {"https://panel.orvel.example/app/whiteboard?standalone=1",
       "https://panel.orvel.example/app/whiteboard?standalone=1"},
      {"http://Panel.Example:80/a/../b", "http://panel.example/b"},
      {"https://example.com", "https://example.com/"},
  };
  for (const auto& c : cases) {
    const auto address = shell::panel_address(c.text);
    const auto* external = std::get_if<platform::ExternalUrl>(&address);
    ASSERT_NE(external, nullptr) << c.text;
    EXPECT_EQ(external->url.href(), c.href) << c.text;
  }
}

// No fallback: an http-looking address that does not parse ends the process.
TEST(PanelAddressDeathTest, InvalidHttpAddressAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(shell::panel_address("http"),
               "^invalid ORVEL_PANEL_URL: missing-scheme-non-relative-URL\n$");
  EXPECT_DEATH(shell::panel_address("https://panel.example:99999/"),
               "^invalid ORVEL_PANEL_URL: port-out-of-range\n$");
  EXPECT_DEATH(shell::panel_address("https://"), "^invalid ORVEL_PANEL_URL: host-missing\n$");
}

}  // namespace
