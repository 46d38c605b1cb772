// Loading the web-platform-tests URL data and the list of cases known not to pass.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace url_test {

// The objects of a WPT data file (comment strings dropped), in file order. Escaped lone
// surrogates read as U+FFFD, as the tests' JavaScript reads them when it makes a URL.
std::vector<nlohmann::json> load_cases(const std::string& file_name);

// Keys of `test_case` that are not in `known`; the data must not grow fields the test ignores.
std::vector<std::string> unknown_keys(const nlohmann::json& test_case,
                                      const std::set<std::string>& known);

// Case id -> reason, from url_expectations.txt ("<id> <reason>", "#" starts a comment line).
std::map<std::string, std::string> load_expectations();

// Compares what happened to the expectations: every failing case must be listed with the same
// prefix, and every listed case with that prefix must fail. Returns one line per difference.
std::vector<std::string> compare_with_expectations(
    const std::string& prefix, const std::map<std::string, std::string>& failures);

}  // namespace url_test
