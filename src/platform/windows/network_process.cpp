/*
 * Finds the network processes this program has started by scanning /proc, asks them to end with
 * SIGTERM, and then watches them from a GLib timer so that the main loop is never blocked. One
 * heap-allocated record carries the context, the process ids and the callback from the request to
 * the last poll. The poll that ends the wait applies the test hooks to the context again before it
 * runs the callback, so a load started there already meets them.
 */
#include "platform/windows/network_process.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gobject_ptr.h"
#include "platform/testing/test_hooks.h"

namespace platform {

namespace {

constexpr int kPollMs = 50;
// 2000 / 50 = 40 polls, the first of them 50 ms after the request.
constexpr int kMostPolls = 2000 / kPollMs;

// The kernel keeps 15 characters of the name ("WebKitNetworkProcess").
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

struct Stat {
  std::string name;
  char state = '?';
  pid_t parent = 0;
};

// Gives nothing when the file cannot be read, as for a process that has ended, or when the text is
// cut short.
std::optional<Stat> stat_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const auto open = text.find('('), close = text.rfind(')');
  // The last ")" ends the name: in "42 (a) b) S 7" the name is "a) b", the state stands two
  // characters after that parenthesis and the parent's id four.
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size())
    return std::nullopt;
  Stat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  stat.state = text[close + 2];
  stat.parent = static_cast<pid_t>(std::atol(text.c_str() + close + 4));
  return stat;
}

// Takes direct children of this program only, so another program's process of the same name is
// never signalled.
std::vector<pid_t> network_processes() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    const auto stat = stat_of(pid);
    if (stat && stat->parent == getpid() && stat->name == kNetworkProcessName) found.push_back(pid);
  }
  return found;
}

// A zombie counts as gone: it has ended, but its /proc entry stays until the parent reaps it.
bool gone(pid_t pid) {
  const auto stat = stat_of(pid);
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

// Holds a reference to the context, so that it outlives the wait. The ids are those found at the
// start; a process started later is not waited for.
struct Waiting {
  GRef<WebKitWebContext> context;
  std::vector<pid_t> pids;
  std::function<void()> done;
  int polls = 0;
};

gboolean on_poll(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  bool all_gone = true;
  for (pid_t pid : waiting->pids) all_gone = all_gone && gone(pid);
  // With no ids the first poll finishes; otherwise the 40th does, even if a process is still
  // there.
  if (!all_gone && ++waiting->polls < kMostPolls) return G_SOURCE_CONTINUE;
  // What a test build told the engine's first process (a trusted certificate) it tells the
  // next one too; the proxy setting the engine keeps itself.
  WebKitWebsiteDataManager* manager =
      webkit_web_context_get_website_data_manager(waiting->context.get());
  // A hook that fails is only reported; the callback still runs.
  if (auto hooked = test_hooks::apply_to_context(waiting->context.get(), manager); !hooked) {
    std::fprintf(stderr, "%s\n", hooked.error().c_str());
    std::fflush(stderr);
  }
  waiting->done();
  return G_SOURCE_REMOVE;
}

}  // namespace

void restart_network_process(WebKitWebContext* context, std::function<void()> done) {
  auto waiting = std::make_unique<Waiting>();
  waiting->context = GRef<WebKitWebContext>::ref(context);
  waiting->done = std::move(done);
  waiting->pids = network_processes();
  for (pid_t pid : waiting->pids) kill(pid, SIGTERM);
  // The record now belongs to the timer and is released through its destroy notification, after
  // the last poll has returned.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMs, on_poll, handed_to_glib(std::move(waiting)),
                     &destroy_handed<Waiting>);
}

}  // namespace platform
