// A program on the layer for end-to-end tests and benchmarks of the invoke channel: the shell's
// own manifest and command table, plus a few "channel.*" commands, admitted where the program's
// commands are, whose handlers answer in the ways a handler may (at once, later from another
// thread, twice, never) or describe the arguments they were given.
//
//   channel-probe <address>   opens the window "main" on <address>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands/command_table.h"
#include "manifest/manifest.h"
#include "platform/app/app.h"
#include "platform/windows/window.h"
#include "update/download_state.h"
#include "url/url.h"

namespace {

// 64-bit FNV-1a: the page computes the same over the UTF-8 bytes it sent.
std::string fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The payload as received, with long strings replaced by their length and hash.
nlohmann::json describe(const nlohmann::json& value) {
  if (value.is_string() && value.get_ref<const std::string&>().size() > 256) {
    const auto& text = value.get_ref<const std::string&>();
    return {{"length", text.size()}, {"fnv", fnv1a(text)}};
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) out[key] = describe(item);
    return out;
  }
  return value;
}

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool probe_commands(platform::Invocation& call) {
  const std::string& name = call.command;
  if (name == "channel.noop") {
    call.responder.resolve("null");
  } else if (name == "channel.describe") {
    if (const auto* bytes = std::get_if<platform::Bytes>(&call.payload)) {
      call.responder.resolve(dump({{"bytes", *bytes}}));
    } else {
      call.responder.resolve(dump({{"json", describe(std::get<nlohmann::json>(call.payload))}}));
    }
  } else if (name == "channel.caller") {
    call.responder.resolve(dump({{"window", call.caller.window_label},
                                 {"local", call.caller.origin.local},
                                 {"url", call.caller.origin.url}}));
  } else if (name == "channel.twice") {
    call.responder.resolve("\"first\"");
    call.responder.resolve("\"second\"");
  } else if (name == "channel.later") {
    std::thread([responder = call.responder]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      responder.resolve("\"later\"");
    }).detach();
  } else if (name == "channel.drop") {
    // Handled, yet never answered: the layer must still settle the page's promise.
  } else if (name == "channel.unhandled") {
    return false;
  } else {
    return commands::dispatch(call);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: channel-probe <address>\n");
    return 2;
  }
  auto address = url::parse(argv[1]);
  if (!address) {
    std::fprintf(stderr, "channel-probe: bad address: %s\n", address.error().c_str());
    return 2;
  }

  platform::Manifest manifest = manifest::build_manifest();
  const auto grants = manifest.policy.allowed.at("tts_available");
  for (const char* name : {"channel.noop", "channel.describe", "channel.caller", "channel.twice",
                           "channel.later", "channel.drop", "channel.unhandled"}) {
    manifest.policy.allowed[name] = grants;
  }

  platform::Builder builder;
  builder.invoke_handler(probe_commands);
  builder.setup([url = std::move(address).value()](platform::App& app) {
    app.handle().manage<update::DownloadState>();
    return platform::WindowBuilder(app, "main", platform::ExternalUrl{url})
        .title("channel probe")
        .inner_size(800, 600)
        .build();
  });
  auto app = builder.build(std::move(manifest));
  if (!app) {
    std::fprintf(stderr, "channel-probe: %s\n", app.error().c_str());
    return 1;
  }
  return app->run();
}
