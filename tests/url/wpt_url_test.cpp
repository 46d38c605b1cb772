// Every case of the web-platform-tests urltestdata.json against the parser and the getters.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

// A key outside this set fails the test. Listing a key here only makes it accepted; to be compared
// it must also be in the map that check_case builds.
const std::set<std::string> kKnownKeys = {
    "comment",  "input",    "base",         "href",     "origin",    "protocol",
    "username", "password", "host",         "hostname", "port",      "pathname",
    "search",   "hash",     "searchParams", "failure",  "relativeTo"};

// https://url.spec.whatwg.org/#concept-urlencoded-parser followed by
// https://url.spec.whatwg.org/#concept-urlencoded-serializer: what URLSearchParams's
// stringifier gives for a URL's query.
std::string search_params_string(const std::optional<std::string>& query) {
  std::string output;
  if (!query) return output;
  std::string_view rest = *query;
  // "+" is replaced before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes
  // "a b+c".
  auto decode = [](std::string_view s) {
    std::string plus_as_space(s);
    for (char& c : plus_as_space)
      if (c == '+') c = ' ';
    return url::percent_decode(plus_as_space);
  };
  // An empty query enters once, adds nothing and leaves at the break below, which ends the loop as
  // soon as no text remains.
  while (!rest.empty() || output.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view sequence = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty sequences are dropped: "a=1&&b=2" gives "a=1&b=2".
    if (!sequence.empty()) {
      // Only the first "=" separates name and value, so "a=b=c" gives "a=b%3Dc". Without one the
      // value is empty, and "a" gives "a=".
      const std::size_t eq = sequence.find('=');
      const std::string name = decode(sequence.substr(0, eq));
      const std::string value =
          eq == std::string_view::npos ? std::string() : decode(sequence.substr(eq + 1));
      // Each pair writes at least "=", so a non-empty output means that a pair came before this
      // one.
      if (!output.empty()) output.push_back('&');
      output += url::percent_encode(name, url::EncodeSet::ApplicationXWwwFormUrlencoded, true);
      output.push_back('=');
      output += url::percent_encode(value, url::EncodeSet::ApplicationXWwwFormUrlencoded, true);
    }
    if (rest.empty()) break;
  }
  return output;
}

// What is wrong with the parse of one case, or "" when it matches the data.
std::string check_case(const nlohmann::json& test_case) {
  const std::string input = test_case.at("input").get<std::string>();
  // Cases without the key are expected to parse.
  const bool expect_failure = test_case.value("failure", false);

  // Declared outside the if because the parse below takes a pointer to it.
  std::optional<url::Url> base;
  if (test_case.contains("base") && !test_case.at("base").is_null()) {
    url::Result<url::Url> parsed_base = url::parse(test_case.at("base").get<std::string>());
    // A base that does not parse satisfies a case that expects failure.
    if (!parsed_base) return expect_failure ? "" : "base fails: " + parsed_base.error();
    base = std::move(*parsed_base);
  }
  url::Result<url::Url> parsed = url::parse(input, base ? &*base : nullptr);
  if (expect_failure) return parsed ? "parses as " + parsed->href() + ", expected failure" : "";
  if (!parsed) return "fails with " + parsed.error();

  const url::Url& u = *parsed;
  // The keys are the data's own field names, which lets the loop below look up each expected value
  // by the same key.
  const std::map<std::string, std::string> actual = {
      {"href", u.href()},         {"origin", u.origin()},
      {"protocol", u.protocol()}, {"username", u.username},
      {"password", u.password},   {"host", u.host_with_port()},
      {"hostname", u.hostname()}, {"port", u.port_string()},
      {"pathname", u.pathname()}, {"search", u.search()},
      {"hash", u.hash()},         {"searchParams", search_params_string(u.query)},
  };
  std::string problems;
  for (const auto& [key, value] : actual) {
    // A getter the case gives no value for is not compared.
    if (!test_case.contains(key)) continue;
    const std::string expected = test_case.at(key).get<std::string>();
    if (value != expected)
      problems += key + " is \"" + value + "\", expected \"" + expected + "\"; ";
  }
  return problems;
}

TEST(WptUrlTestData, EveryCaseMatchesTheDataOrTheExpectations) {
  const std::vector<nlohmann::json> cases = url_test::load_cases("urltestdata.json");
  // Without this an unreadable file would leave no cases to run, and so no failures of its own to
  // report.
  ASSERT_FALSE(cases.empty()) << "urltestdata.json is missing or not a JSON array";

  std::map<std::string, std::string> failures;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const nlohmann::json& test_case = cases[i];
    const std::string id = "urltestdata:" + std::to_string(i);
    for (const std::string& key : url_test::unknown_keys(test_case, kKnownKeys))
      ADD_FAILURE() << id << " has unknown key \"" << key << "\"";
    // check_case reads "input" with at(), which throws when the key is absent.
    if (!test_case.contains("input")) {
      ADD_FAILURE() << id << " has no input";
      continue;
    }
    const std::string problem = check_case(test_case);
    // A mismatch is only recorded here. It fails the test below if its id is not in the
    // expectations, and a listed id that is not recorded fails it too. dump() escapes control
    // characters, which keeps them readable in the message.
    if (!problem.empty()) failures[id] = "<" + test_case.at("input").dump() + "> " + problem;
  }
  for (const std::string& difference :
       url_test::compare_with_expectations("urltestdata:", failures))
    ADD_FAILURE() << difference;
}

}  // namespace
