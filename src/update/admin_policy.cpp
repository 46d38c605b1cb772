#include "update/admin_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/unique_fd.h"
#include "platform/dirs/system_config.h"
#include "platform/process/process.h"
#include "url/url.h"

namespace update {
namespace {

// Far above any real policy file; a bigger one is a mistake, not a policy.
constexpr std::size_t kMaxPolicySize = 1 << 20;

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The file's text, or nothing with `why` set. Only root may have written it: a policy that a
// pupil's account could edit would let that account decide what the administrator decided.
std::optional<std::string> read_trusted(const std::filesystem::path& file, std::string& why,
                                        bool& missing) {
  // Non-blocking, so a FIFO put in its place cannot hang start-up; it is then refused as no
  // regular file.
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    missing = errno == ENOENT;
    why = "cannot be opened: " + platform::system_error_text(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = "cannot be read: " + platform::system_error_text(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
    return std::nullopt;
  }
  if (st.st_uid != 0) {
    why = "is owned by uid " + std::to_string(st.st_uid) + ", not by root";
    return std::nullopt;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    why = "is writable by others than its owner (mode " + octal_mode(st.st_mode) + ")";
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPolicySize) {
    why = "is larger than 1 MiB";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = "cannot be read: " + platform::system_error_text(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxPolicySize) {
      why = "is larger than 1 MiB";
      return std::nullopt;
    }
  }
  return text;
}

// The "Proxy" policy, or why it is not taken (the whole of it then: half a proxy setting would
// send the panel somewhere the administrator did not say).
std::optional<platform::NetworkProxy> read_proxy(const nlohmann::json& value, std::string& why) {
  if (!value.is_object()) {
    why = "must be an object";
    return std::nullopt;
  }
  platform::NetworkProxy proxy;
  const auto mode = value.find("Mode");
  if (mode == value.end() || !mode->is_string()) {
    why = "needs a Mode: \"system\", \"direct\", \"manual\" or \"auto\"";
    return std::nullopt;
  }
  const std::string mode_name = mode->get<std::string>();
  if (mode_name == "system") {
    proxy.mode = platform::NetworkProxy::Mode::kSystem;
  } else if (mode_name == "direct") {
    proxy.mode = platform::NetworkProxy::Mode::kDirect;
  } else if (mode_name == "manual") {
    proxy.mode = platform::NetworkProxy::Mode::kManual;
  } else if (mode_name == "auto") {
    proxy.mode = platform::NetworkProxy::Mode::kAuto;
  } else {
    why = "Mode " + nlohmann::json(mode_name).dump() +
          " is not \"system\", \"direct\", \"manual\" or \"auto\"";
    return std::nullopt;
  }
  for (const auto& [key, item] : value.items()) {
    if (key == "Mode") continue;
    if (key == "Server") {
      if (!item.is_string()) {
        why = "Server must be a text";
        return std::nullopt;
      }
      proxy.server = item.get<std::string>();
    } else if (key == "PAC") {
      if (!item.is_string()) {
        why = "PAC must be a text";
        return std::nullopt;
      }
      proxy.pac = item.get<std::string>();
    } else if (key == "Bypass") {
      if (!item.is_array()) {
        why = "Bypass must be a list of host names";
        return std::nullopt;
      }
      for (const auto& host : item) {
        if (!host.is_string() || host.get<std::string>().empty()) {
          why = "Bypass must be a list of host names";
          return std::nullopt;
        }
        proxy.bypass.push_back(host.get<std::string>());
      }
    } else {
      why = "has an unknown key " + nlohmann::json(key).dump();
      return std::nullopt;
    }
  }
  if (proxy.mode == platform::NetworkProxy::Mode::kManual) {
    // The engine takes http, https and socks proxies; a host and nothing after it.
    const auto parsed = url::parse(proxy.server);
    const std::string scheme = parsed ? parsed->protocol() : "";
    const bool known = scheme == "http:" || scheme == "https:" || scheme == "socks:" ||
                       scheme == "socks4:" || scheme == "socks5:";
    if (!parsed || !known || parsed->hostname().empty() ||
        (parsed->pathname() != "/" && !parsed->pathname().empty()) || !parsed->search().empty() ||
        !parsed->username.empty()) {
      why = "Server must be a proxy address such as \"http://proxy.school.local:3128\"";
      return std::nullopt;
    }
  }
  if (!proxy.pac.empty()) {
    // Only "auto" finds its proxies through a file; the file comes over the web.
    const auto parsed = url::parse(proxy.pac);
    const std::string scheme = parsed ? parsed->protocol() : "";
    if (proxy.mode != platform::NetworkProxy::Mode::kAuto) {
      why = "PAC is for Mode \"auto\" only";
      return std::nullopt;
    }
    if (!parsed || (scheme != "http:" && scheme != "https:") || parsed->hostname().empty()) {
      why =
          "PAC must be the address of a proxy file such as "
          "\"https://school.local/proxy.pac\"";
      return std::nullopt;
    }
  }
  return proxy;
}

}  // namespace

AdminPolicy read_admin_policy(const std::filesystem::path& file, std::vector<std::string>& notes) {
  const std::string ignored = "administrator policy " + file.string() + " ignored: ";
  AdminPolicy policy;
  std::string why;
  bool missing = false;
  const auto text = read_trusted(file, why, missing);
  if (!text) {
    if (!missing) notes.push_back(ignored + why);
    return policy;
  }

  nlohmann::json root;
  try {
    root = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& error) {
    // what() is "[json.exception.parse_error.101] parse error at line L, column C: ...", or
    // for a number beyond a double "[json.exception.out_of_range.406] number overflow ...".
    std::string message = error.what();
    if (const auto cut = message.find("] "); message.starts_with("[") && cut != message.npos) {
      message.erase(0, cut + 2);
    }
    notes.push_back(ignored + "not JSON: " + message);
    return policy;
  }
  if (!root.is_object()) {
    notes.push_back(ignored + "not a JSON object");
    return policy;
  }

  const std::string in_file = "administrator policy " + file.string() + ": ";
  for (const auto& [key, value] : root.items()) {
    if (key == "DisableSelfUpdate") {
      if (value.is_boolean()) {
        policy.disable_self_update = value.get<bool>();
      } else {
        notes.push_back(in_file + "DisableSelfUpdate must be true or false; ignored");
      }
    } else if (key == "Proxy") {
      std::string why_not;
      if (auto proxy = read_proxy(value, why_not)) {
        policy.proxy = std::move(*proxy);
      } else {
        notes.push_back(in_file + "Proxy " + why_not + "; ignored");
      }
    } else {
      // As browsers treat policies they do not know: said once, and the rest still applies.
      // Written as JSON, so that no key can break the line.
      notes.push_back(in_file + "unknown policy " + nlohmann::json(key).dump() + " ignored");
    }
  }
  return policy;
}

const AdminPolicy& admin_policy() {
  static const AdminPolicy policy = [] {
    std::vector<std::string> notes;
    AdminPolicy read = read_admin_policy(
        platform::system_config_dir() / "orvel-whiteboard" / "policies.json", notes);
    for (const std::string& note : notes)
      std::fprintf(stderr, "orvel-whiteboard: %s\n", note.c_str());
    std::fflush(stderr);
    return read;
  }();
  return policy;
}

base::Result<void> self_update_allowed() {
  if (admin_policy().disable_self_update) {
    return base::fail("updates are managed by the administrator");
  }
  return {};
}

}  // namespace update
