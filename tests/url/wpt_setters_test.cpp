// The host and hostname cases of the web-platform-tests setters_tests.json. The library has no
// URL API object with setters; these two setters are, in the URL Standard, a state-override run
// of the basic URL parser, which is what the library offers, so their cases test the host parser
// as pages reach it through `url.host = ...`. The other setters' cases do not touch host names.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

const std::set<std::string> kKnownKeys = {"comment", "href", "new_value", "expected"};

// The getter of the URL API named by the data, or nullopt for a name this does not know.
std::optional<std::string> getter(const url::Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username;
  if (name == "password") return url.password;
  if (name == "host") return url.host_with_port();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_string();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  return std::nullopt;
}

// https://url.spec.whatwg.org/#dom-url-host and #dom-url-hostname: nothing for an opaque path,
// otherwise a basic URL parse of the value with the URL and the state as state override. The
// parse changes the URL as it goes, and a failure keeps what it changed ("example.com:invalid"
// sets the host and leaves the port).
std::string check_case(const nlohmann::json& test_case, url::State state) {
  url::Result<url::Url> parsed = url::parse(test_case.at("href").get<std::string>());
  if (!parsed) return "href fails with " + parsed.error();
  url::Url result = *parsed;
  if (!result.has_opaque_path())
    (void)url::basic_parse(test_case.at("new_value").get<std::string>(), result, state);
  std::string problems;
  for (const auto& [name, value] : test_case.at("expected").items()) {
    const std::optional<std::string> actual = getter(result, name);
    if (!actual)
      problems += "unknown getter " + name + "; ";
    else if (*actual != value.get<std::string>())
      problems += name + " is \"" + *actual + "\"; ";
  }
  return problems;
}

TEST(WptSetters, HostAndHostnameCasesMatchTheDataOrTheExpectations) {
  std::ifstream in(std::string(URL_WPT_DATA_DIR) + "/setters_tests.json");
  const nlohmann::json data = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(data.is_object()) << "setters_tests.json is missing or not a JSON object";

  std::map<std::string, std::string> failures;
  for (const auto& [setter, state] :
       {std::pair{"host", url::State::Host}, std::pair{"hostname", url::State::Hostname}}) {
    ASSERT_TRUE(data.contains(setter) && data.at(setter).is_array()) << setter << " is missing";
    const nlohmann::json& cases = data.at(setter);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const nlohmann::json& test_case = cases[i];
      const std::string id = std::string("setters:") + setter + ":" + std::to_string(i);
      for (const std::string& key : url_test::unknown_keys(test_case, kKnownKeys))
        ADD_FAILURE() << id << " has unknown key \"" << key << "\"";
      if (!test_case.contains("href") || !test_case.contains("new_value") ||
          !test_case.contains("expected")) {
        ADD_FAILURE() << id << " lacks href, new_value or expected";
        continue;
      }
      const std::string problem = check_case(test_case, state);
      if (!problem.empty())
        failures[id] = "<" + test_case.at("href").get<std::string>() + "> set to <" +
                       test_case.at("new_value").dump() + ">: " + problem;
    }
  }
  for (const std::string& difference : url_test::compare_with_expectations("setters:", failures))
    ADD_FAILURE() << difference;
}

}  // namespace
