#include "policy/policy.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/utf8.h"

namespace policy {
namespace {

// Bytes of the character at `text[at]`: a UTF-8 sequence, or the ill-formed bytes that a
// page would see as one U+FFFD.
std::size_t character_length(std::string_view text, std::size_t at) {
  bool well_formed = false;
  return base::utf8_sequence_length(text, at, &well_formed);
}

bool window_matches(const Grant& grant, std::string_view label) {
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, label); });
}

// Whether `pattern` matches `url`, remembered per pattern for the address it was last asked
// about: a page makes call after call from one origin, and parsing it is most of a test. Each
// thread keeps its own; an entry holds its pattern, so no other pattern made later at the same
// address can be taken for it.
bool pattern_matches(const std::shared_ptr<const url::URLPattern>& pattern,
                     const std::string& url) {
  struct Memo {
    std::shared_ptr<const url::URLPattern> pattern;
    std::string url;
    bool matched = false;
  };
  thread_local std::vector<Memo> memos;
  auto memo =
      std::find_if(memos.begin(), memos.end(), [&](const Memo& m) { return m.pattern == pattern; });
  if (memo != memos.end() && memo->url == url) return memo->matched;
  // A page address the pattern cannot even test is no match.
  const base::Result<bool> tested = pattern->test(url);
  const bool matched = tested.ok() && *tested;
  constexpr std::size_t kMemos = 16;
  if (memo == memos.end()) {
    if (memos.size() == kMemos) memos.erase(memos.begin());
    memo = memos.insert(memos.end(), Memo{pattern, {}, false});
  }
  memo->url = url;
  memo->matched = matched;
  return matched;
}

bool context_matches(const ExecutionContext& context, const Origin& origin) {
  if (context.local || origin.local) return context.local && origin.local;
  return context.pattern && pattern_matches(context.pattern, origin.url);
}

bool any_grant_matches(const std::vector<Grant>& grants, const Caller& caller) {
  return std::any_of(grants.begin(), grants.end(), [&](const Grant& grant) {
    // The web-view list plays no part: an empty list means any web view, and the resolved
    // policy never fills it.
    return window_matches(grant, caller.window_label) &&
           context_matches(grant.context, caller.origin);
  });
}

}  // namespace

Origin Origin::from_serialized(std::string_view serialized) {
  if (serialized == kLocalOrigin) return Origin{true, {}};
  return Origin{false, std::string(serialized)};
}

bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller) {
  if (auto denied = policy.denied.find(command); denied != policy.denied.end()) {
    if (any_grant_matches(denied->second, caller)) return false;
  }
  auto allowed = policy.allowed.find(command);
  if (allowed == policy.allowed.end()) return false;
  return any_grant_matches(allowed->second, caller);
}

bool admits_in_some_window(const AccessPolicy& policy, const Origin& origin) {
  for (const auto& [command, grants] : policy.allowed) {
    for (const Grant& grant : grants) {
      if (context_matches(grant.context, origin)) return true;
    }
  }
  return false;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching that backtracks only to the most recent "*": linear in practice, and no
  // recursion however many stars the pattern holds.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += character_length(text, t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = star_text += character_length(text, star_text);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size() && t == text.size();
}

}  // namespace policy
