#include "wpt_data.h"

#include <fstream>
#include <sstream>

namespace url_test {

std::vector<nlohmann::json> load_cases(const std::string& file_name) {
  std::ifstream in(std::string(URL_WPT_DATA_DIR) + "/" + file_name);
  if (!in) return {};
  const nlohmann::json data = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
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
  std::ifstream in(URL_EXPECTATIONS_FILE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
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
  for (const auto& [id, reason] : expected)
    if (id.starts_with(prefix) && !failures.contains(id))
      differences.push_back(id + " is listed as failing (" + reason +
                            ") but passes; remove it from url_expectations.txt");
  return differences;
}

}  // namespace url_test
