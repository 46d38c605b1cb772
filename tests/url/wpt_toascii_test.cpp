// Every case of the web-platform-tests toascii.json and IdnaTestV2.json (Unicode's IDNA
// conformance cases), through the host of a URL as the WPT tests do: in the URL parser and in the
// host state override.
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

// The input with ":", "/", "?", "#" and "\\" percent-encoded, as the WPT IdnaTestV2 test does so
// that they reach the host parser instead of ending the host.
std::string encode_host_ending_code_points(const std::string& input) {
  std::string output;
  for (char c : input) {
    if (c == ':' || c == '/' || c == '?' || c == '#' || c == '\\') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      output += {'%', kHex[static_cast<unsigned char>(c) >> 4], kHex[c & 0xF]};
    } else {
      output.push_back(c);
    }
  }
  return output;
}

// Runs every {input, output} case of a data file; ids are "<prefix><index>". An empty input
// cannot be a URL's host and is passed over, as in the WPT tests.
void check_data(const std::string& file_name, const std::string& prefix, bool encode_host_ending) {
  const std::vector<nlohmann::json> cases = url_test::load_cases(file_name);
  ASSERT_FALSE(cases.empty()) << file_name << " is missing or not a JSON array";

  std::map<std::string, std::string> failures;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const nlohmann::json& test_case = cases[i];
    const std::string id = prefix + std::to_string(i);
    for (const std::string& key : url_test::unknown_keys(test_case, kKnownKeys))
      ADD_FAILURE() << id << " has unknown key \"" << key << "\"";
    if (!test_case.contains("input") || !test_case.contains("output")) {
      ADD_FAILURE() << id << " lacks input or output";
      continue;
    }
    std::optional<std::string> output;
    if (!test_case.at("output").is_null()) output = test_case.at("output").get<std::string>();
    std::string input = test_case.at("input").get<std::string>();
    if (input.empty()) continue;
    if (encode_host_ending) input = encode_host_ending_code_points(input);
    const std::string problem = check_case(input, output);
    if (!problem.empty()) failures[id] = "<" + test_case.at("input").dump() + "> " + problem;
  }
  for (const std::string& difference : url_test::compare_with_expectations(prefix, failures))
    ADD_FAILURE() << difference;
}

TEST(WptToAscii, EveryCaseMatchesTheDataOrTheExpectations) {
  check_data("toascii.json", "toascii:", false);
}

TEST(WptIdnaTestV2, EveryCaseMatchesTheDataOrTheExpectations) {
  check_data("IdnaTestV2.json", "IdnaTestV2:", true);
}

}  // namespace
