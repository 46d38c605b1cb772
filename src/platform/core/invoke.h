// One command invocation from a page, and the one-shot responder that answers it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/app_handle.h"
#include "policy/policy.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;
// The arguments of a call: a JSON value, or raw bytes (an ArrayBuffer or typed array).
using Payload = std::variant<nlohmann::json, Bytes>;

// `value` as compact JSON text; bytes that are not UTF-8 (a file name inside an error text, say)
// are written as U+FFFD rather than thrown on.
inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Answers a page's promise exactly once; later answers are ignored. An invocation dropped
// without an answer is rejected by the layer so that no promise stays pending.
class Responder {
 public:
  using Send = std::function<void(bool ok, std::string json_text)>;
  explicit Responder(Send send) : send_(std::make_shared<Send>(std::move(send))) {}

  // Resolves with a value given as JSON text.
  void resolve(std::string json_text) { answer(true, std::move(json_text)); }
  // Rejects with a JSON value (the program only ever rejects with a string).
  void reject(const nlohmann::json& value) { answer(false, json_text(value)); }
  bool answered() const { return !*send_; }

 private:
  void answer(bool ok, std::string text) {
    if (auto send = std::exchange(*send_, nullptr)) send(ok, std::move(text));
  }
  std::shared_ptr<Send> send_;
};

struct Invocation {
  std::string command;
  Payload payload;
  Responder responder;
  policy::Caller caller;
  AppHandle app;
};

// Returns true when it handled (and so answered) the invocation; false: "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace platform
