// Every case of the web-platform-tests toascii.json, through the host of a URL as the WPT
// toascii test does: in the URL parser and in the host state override.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

const std::set<std::string> kKnownKeys = {"comment", "input", "output", "urlStandardOnly"};

std::string check_case(const std::string& input, const std::optional<std::string>& output) {
  std::string problems;
  // The host of "https://" + input + "/x".
  url::Result<url::Url> parsed = url::parse("https://" + input + "/x");
  if (!output) {
    if (parsed) problems += "URL parses with host " + parsed->hostname() + "; ";
  } else if (!parsed) {
    problems += "URL fails with " + parsed.error() + "; ";
  } else {
    const std::string expected_href = "https://" + *output + "/x";
    if (parsed->host_with_port() != *output || parsed->hostname() != *output ||
        parsed->pathname() != "/x" || parsed->href() != expected_href)
      problems += "URL is " + parsed->href() + "; ";
  }

  // The host setter: a failure leaves the URL as it was.
  url::Result<url::Url> target = url::parse("https://x/x");
  if (!target) return "https://x/x fails";
  url::Url changed = *target;
  const bool set = url::basic_parse(input, changed, url::State::Host).ok();
  const std::string expected_host = output.value_or("x");
  const std::string host = set ? changed.host_with_port() : target->host_with_port();
  if (host != expected_host) problems += "host setter gives " + host + "; ";
  return problems;
}

TEST(WptToAscii, EveryCaseMatchesTheDataOrTheExpectations) {
  const std::vector<nlohmann::json> cases = url_test::load_cases("toascii.json");
  ASSERT_FALSE(cases.empty()) << "toascii.json is missing or not a JSON array";

  std::map<std::string, std::string> failures;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const nlohmann::json& test_case = cases[i];
    const std::string id = "toascii:" + std::to_string(i);
    for (const std::string& key : url_test::unknown_keys(test_case, kKnownKeys))
      ADD_FAILURE() << id << " has unknown key \"" << key << "\"";
    if (!test_case.contains("input") || !test_case.contains("output")) {
      ADD_FAILURE() << id << " lacks input or output";
      continue;
    }
    std::optional<std::string> output;
    if (!test_case.at("output").is_null()) output = test_case.at("output").get<std::string>();
    const std::string problem = check_case(test_case.at("input").get<std::string>(), output);
    if (!problem.empty()) failures[id] = "<" + test_case.at("input").dump() + "> " + problem;
  }
  for (const std::string& difference : url_test::compare_with_expectations("toascii:", failures))
    ADD_FAILURE() << difference;
}

}  // namespace
