/*
 * Reads the JSON test cases and compares test outcomes with a list of known failures. load_cases
 * repairs the raw text with replace_lone_surrogates before parsing it. A test then collects its
 * failures by case id and hands them to compare_with_expectations, which reads the list itself.
 * Unreadable files give empty results, not errors, so callers of load_cases must check for an
 * empty vector.
 */
#include "wpt_data.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace url_test {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape at text[at], or -1.
int escaped_unit(const std::string& text, std::size_t at) {
  // The length test comes first because callers may pass a position at or past the end of the
  // text.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// JSON text with each escaped lone surrogate replaced by "\ufffd": what the test's JavaScript
// does when it turns such a string into a URL, and what a strict JSON reader needs.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      // Another escape, or one outside the surrogates: two characters as they are.
      out.append(text, i, std::min<std::size_t>(2, text.size() - i));
      i += 2;
      continue;
    }
    const int next = escaped_unit(text, i + 6);
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += "\\ufffd";
      // Only this escape is skipped; the next one may itself begin a valid pair.
      i += 6;
    }
  }
  return out;
}

}  // namespace

std::vector<nlohmann::json> load_cases(const std::string& file_name) {
  std::ifstream in(std::string(URL_WPT_DATA_DIR) + "/" + file_name);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json data = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr,
                                                    /*allow_exceptions=*/false);
  // Tests build case ids from positions in this vector, so an object added in the middle of the
  // data shifts the ids after it.
  std::vector<nlohmann::json> cases;
  if (!data.is_array()) return cases;
  for (const nlohmann::json& item : data)
    if (item.is_object()) cases.push_back(item);
  return cases;
}

std::vector<std::string> unknown_keys(const nlohmann::json& test_case,
                                      const std::set<std::string>& known) {
  std::vector<std::string> unknown;
  for (const auto& [key, value] : test_case.items())
    if (!known.contains(key)) unknown.push_back(key);
  return unknown;
}

std::map<std::string, std::string> load_expectations() {
  std::map<std::string, std::string> expectations;
  // If the file cannot be opened the map stays empty, and every failure then counts as unlisted.
  std::ifstream in(URL_EXPECTATIONS_FILE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Without a space, substr(0, npos) takes the whole line as the id and the reason is empty.
    const std::size_t space = line.find(' ');
    const std::string id = line.substr(0, space);
    expectations[id] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return expectations;
}

std::vector<std::string> compare_with_expectations(
    const std::string& prefix, const std::map<std::string, std::string>& failures) {
  std::vector<std::string> differences;
  const std::map<std::string, std::string> expected = load_expectations();
  for (const auto& [id, what] : failures)
    if (!expected.contains(id)) differences.push_back(id + " fails: " + what);
  // The list is shared by several tests, so a run for "toascii:" must pass over entries such as
  // "setters:3".
  for (const auto& [id, reason] : expected)
    if (id.starts_with(prefix) && !failures.contains(id))
      differences.push_back(id + " is listed as failing (" + reason +
                            ") but passes; remove it from url_expectations.txt");
  return differences;
}

}  // namespace url_test
