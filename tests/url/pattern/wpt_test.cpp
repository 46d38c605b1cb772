// Conformance over the web-platform-tests URL pattern data. Each case either passes or is listed,
// with a reason, in urlpattern_expectations.txt; a difference in either direction fails, and so
// does a field of the data this test does not know.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "url/url_pattern.h"

namespace {

using nlohmann::json;

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

bool is_surrogate_escape(const std::string& text, std::size_t at, bool high) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  unsigned value = std::stoul(text.substr(at + 2, 4), nullptr, 16);
  return high ? (value >= 0xD800 && value <= 0xDBFF) : (value >= 0xDC00 && value <= 0xDFFF);
}

// The data holds lone surrogates (as \uD83D escapes), which JSON readers of UTF-8 refuse. The
// pattern API takes USVStrings, which turn a lone surrogate into U+FFFD, so that is what they
// become here too.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (is_surrogate_escape(text, i, true) && is_surrogate_escape(text, i + 6, false)) {
      out += text.substr(i, 12);
      i += 11;
      continue;
    }
    if (is_surrogate_escape(text, i, true) || is_surrogate_escape(text, i, false)) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Collects what a case does differently from the data; empty when it passes.
struct Mismatch {
  std::string what;
  void note(const std::string& text) {
    if (what.empty()) what = text;
  }
};

void check_keys(const json& object, const std::set<std::string>& known, const std::string& where,
                Mismatch& unknown) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items())
    if (!known.count(key)) unknown.note("unknown key '" + key + "' in " + where);
}

std::optional<std::string>* member(url::URLPatternInit& init, const std::string& name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

url::URLPatternInput to_input(const json& value, Mismatch& unknown) {
  if (value.is_string()) return value.get<std::string>();
  url::URLPatternInit init;
  for (const auto& [key, field] : value.items()) {
    // A dictionary ignores members it does not define, as WebIDL dictionaries do.
    auto* target = member(init, key);
    if (!target) continue;
    if (!field.is_string()) {
      unknown.note("dictionary field '" + key + "' is not a string");
      continue;
    }
    *target = field.get<std::string>();
  }
  return init;
}

const std::string* component_result(const url::URLPattern& pattern, const std::string& name) {
  if (name == "protocol") return &pattern.protocol();
  if (name == "username") return &pattern.username();
  if (name == "password") return &pattern.password();
  if (name == "hostname") return &pattern.hostname();
  if (name == "port") return &pattern.port();
  if (name == "pathname") return &pattern.pathname();
  if (name == "search") return &pattern.search();
  return &pattern.hash();
}

const url::URLPatternComponentResult& match_component(const url::URLPatternResult& result,
                                                      const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// The component a base URL gives, as the URL API getters spell it without their separators.
std::string base_component(const url::Url& base, const std::string& name) {
  if (name == "protocol") return base.scheme;
  if (name == "hostname") return base.hostname();
  if (name == "port") return base.port_string();
  if (name == "pathname") return base.pathname();
  if (name == "search") {
    std::string search = base.search();
    return search.empty() ? search : search.substr(1);
  }
  std::string hash = base.hash();
  return hash.empty() ? hash : hash.substr(1);
}

bool is_truthy_string(const json& object, const std::string& key) {
  return object.is_object() && object.contains(key) && object[key].is_string() &&
         !object[key].get<std::string>().empty();
}

bool listed(const json& list, const std::string& name) {
  if (!list.is_array()) return false;
  for (const json& item : list)
    if (item == name) return true;
  return false;
}

std::string describe(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "undefined";
}

// Runs one case the way the web-platform-tests harness does.
std::string run_case(const json& entry, Mismatch& unknown) {
  Mismatch mismatch;
  check_keys(
      entry,
      {"pattern", "inputs", "expected_obj", "expected_match", "exactly_empty_components", "//"},
      "case", unknown);
  const json& pattern_args = entry.at("pattern");
  const json empty_list = json::array();
  const json& exactly_empty =
      entry.contains("exactly_empty_components") ? entry["exactly_empty_components"] : empty_list;

  // The constructor's arguments: (input, baseURL, options) or (input, options).
  url::URLPatternInput input = url::URLPatternInit{};
  std::optional<std::string> base_url;
  url::URLPatternOptions options;
  if (!pattern_args.empty()) {
    input = to_input(pattern_args[0], unknown);
  }
  const json* options_arg = nullptr;
  if (pattern_args.size() > 1) {
    if (pattern_args[1].is_string()) {
      base_url = pattern_args[1].get<std::string>();
      if (pattern_args.size() > 2) options_arg = &pattern_args[2];
    } else {
      options_arg = &pattern_args[1];
    }
  }
  if (options_arg) {
    check_keys(*options_arg, {"ignoreCase"}, "options", unknown);
    options.ignore_case = options_arg->value("ignoreCase", false);
  }

  auto created = url::URLPattern::create(input, base_url, options);
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    if (created) mismatch.note("constructor succeeded, expected a TypeError");
    return mismatch.what;
  }
  if (!created) return "constructor failed: " + created.error();
  const url::URLPattern& pattern = *created;

  // Component pattern strings.
  json expected_obj = entry.contains("expected_obj") ? entry["expected_obj"] : json::object();
  check_keys(expected_obj,
             {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"},
             "expected_obj", unknown);
  std::optional<url::Url> expected_base;
  if (!pattern_args.empty() && is_truthy_string(pattern_args[0], "baseURL")) {
    auto parsed = url::parse(pattern_args[0]["baseURL"].get<std::string>());
    if (parsed) expected_base = *parsed;
  } else if (pattern_args.size() > 1 && pattern_args[1].is_string()) {
    auto parsed = url::parse(pattern_args[1].get<std::string>());
    if (parsed) expected_base = *parsed;
  }
  const std::map<std::string, std::vector<std::string>> earlier_components = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  for (const std::string component : kComponents) {
    std::string expected;
    if (expected_obj.contains(component)) {
      expected = expected_obj[component].get<std::string>();
    } else if (listed(exactly_empty, component)) {
      expected = "";
    } else if (!pattern_args.empty() && is_truthy_string(pattern_args[0], component)) {
      expected = pattern_args[0][component].get<std::string>();
    } else if (!pattern_args.empty() && pattern_args[0].is_object() && [&] {
                 for (const std::string& earlier : earlier_components.at(component))
                   if (pattern_args[0].contains(earlier)) return true;
                 return false;
               }()) {
      expected = "*";
    } else if (expected_base && component != "username" && component != "password") {
      expected = base_component(*expected_base, component);
    } else {
      expected = "*";
    }
    const std::string& actual = *component_result(pattern, component);
    if (actual != expected)
      mismatch.note("pattern " + component + " is \"" + actual + "\", expected \"" + expected +
                    "\"");
  }
  if (!mismatch.what.empty()) return mismatch.what;

  // Arguments of test() and exec(): (input, baseURL); no input is an empty dictionary.
  const json inputs = entry.contains("inputs") ? entry["inputs"] : json::array();
  url::URLPatternInput match_input = url::URLPatternInit{};
  std::optional<std::string> match_base;
  if (!inputs.empty()) {
    match_input = to_input(inputs[0], unknown);
    if (inputs[0].is_object())
      check_keys(inputs[0],
                 {"protocol", "username", "password", "hostname", "port", "pathname", "search",
                  "hash", "baseURL"},
                 "input", unknown);
  }
  if (inputs.size() > 1) match_base = inputs[1].get<std::string>();
  if (!entry.contains("expected_match")) return mismatch.what;
  const json& expected_match = entry["expected_match"];

  auto tested = pattern.test(match_input, match_base);
  auto executed = pattern.exec(match_input, match_base);
  if (expected_match == "error") {
    if (tested) mismatch.note("test() succeeded, expected a TypeError");
    if (executed) mismatch.note("exec() succeeded, expected a TypeError");
    return mismatch.what;
  }
  if (!tested) return "test() failed: " + tested.error();
  if (!executed) return "exec() failed: " + executed.error();
  bool expect_match = expected_match.is_object();
  if (*tested != expect_match) return std::string("test() gave ") + (*tested ? "true" : "false");
  if (!expect_match) {
    if (executed->has_value()) mismatch.note("exec() matched, expected null");
    return mismatch.what;
  }
  if (!executed->has_value()) return "exec() gave null";
  const url::URLPatternResult& result = **executed;
  check_keys(expected_match,
             {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash",
              "inputs"},
             "expected_match", unknown);

  // result.inputs
  json expected_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
  if (result.inputs.size() != expected_inputs.size()) return "exec() inputs differ in length";
  for (std::size_t i = 0; i < result.inputs.size(); ++i) {
    const json& expected_input = expected_inputs[i];
    if (const auto* text = std::get_if<std::string>(&result.inputs[i])) {
      if (!expected_input.is_string() || expected_input.get<std::string>() != *text)
        mismatch.note("exec() inputs[" + std::to_string(i) + "] differs");
      continue;
    }
    url::URLPatternInit actual = std::get<url::URLPatternInit>(result.inputs[i]);
    for (const std::string component : kComponents) {
      std::optional<std::string> want;
      if (expected_input.is_object() && expected_input.contains(component))
        want = expected_input[component].get<std::string>();
      if (*member(actual, component) != want)
        mismatch.note("exec() inputs[" + std::to_string(i) + "]." + component + " differs");
    }
  }

  // One component result per component.
  for (const std::string component : kComponents) {
    json expected_component;
    if (expected_match.contains(component)) {
      expected_component = expected_match[component];
      check_keys(expected_component, {"input", "groups"}, "component result", unknown);
    } else {
      expected_component = {{"input", ""}, {"groups", json::object()}};
      if (!listed(exactly_empty, component)) expected_component["groups"]["0"] = "";
    }
    const url::URLPatternComponentResult& actual = match_component(result, component);
    if (actual.input != expected_component.value("input", ""))
      mismatch.note("exec() " + component + ".input is \"" + actual.input + "\"");
    std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(),
                                                                    actual.groups.end());
    std::map<std::string, std::optional<std::string>> expected_groups;
    for (const auto& [name, value] : expected_component["groups"].items())
      expected_groups[name] =
          value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
    if (actual_groups != expected_groups) {
      std::string text = "exec() " + component + ".groups are {";
      for (const auto& [name, value] : actual_groups) text += name + ": " + describe(value) + ", ";
      mismatch.note(text + "}");
    }
  }
  return mismatch.what;
}

// Key of a case, stable across reorderings of the data: its arguments, as the upstream harness
// names its tests.
std::string case_key(const json& entry) {
  return "Pattern: " + entry.at("pattern").dump() +
         " Inputs: " + (entry.contains("inputs") ? entry["inputs"].dump() : "undefined");
}

// "<key>\t<reason>" per line; '#' starts a comment line.
std::map<std::string, std::string> load_expectations() {
  std::map<std::string, std::string> expectations;
  std::ifstream file(URLPATTERN_EXPECTATIONS_FILE);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    expectations[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  return expectations;
}

TEST(UrlPatternWpt, EveryCaseMatchesTheDataOrItsExpectation) {
  json data = json::parse(replace_lone_surrogates(read_file(URLPATTERN_WPT_DATA)));
  ASSERT_TRUE(data.is_array());
  auto expectations = load_expectations();
  std::set<std::string> seen;
  int passed = 0, expected_failures = 0;
  for (const json& entry : data) {
    if (entry.is_string()) continue;
    std::string key = case_key(entry);
    seen.insert(key);
    Mismatch unknown;
    std::string failure = run_case(entry, unknown);
    EXPECT_TRUE(unknown.what.empty()) << key << ": " << unknown.what;
    auto listed_case = expectations.find(key);
    if (failure.empty()) {
      ++passed;
      EXPECT_EQ(listed_case, expectations.end())
          << key << ": passes now; remove it from urlpattern_expectations.txt";
    } else if (listed_case != expectations.end()) {
      ++expected_failures;
    } else {
      ADD_FAILURE() << key << ": " << failure;
    }
  }
  for (const auto& [key, reason] : expectations)
    EXPECT_TRUE(seen.count(key)) << "expectation for a case not in the data: " << key;
  std::cout << "[ wpt      ] " << passed << " cases pass, " << expected_failures
            << " listed as expected failures\n";
}

}  // namespace
