#include "platform/channel/ipc_body.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "protocol/channel.h"

namespace platform {

namespace {

// Whether the JSON text `text` opens arrays and objects deeper than `limit`, told from the text
// alone in one pass, before anything is built: a body of nothing but "[" would otherwise cost
// the reader a value and a container per byte (16 MiB of it, over a gigabyte) only to be
// refused afterwards. Copying or writing a value also recurses once a level, so deep arguments
// could end the process later on. Invalid text is the reader's to refuse.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

base::Result<nlohmann::json> parse_json(std::string_view text) {
  // The parser's exceptions stay inside this function.
  if (nested_deeper_than(text, kMaxArgumentDepth)) return base::fail("arguments nested too deeply");
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return base::fail("invalid JSON in the arguments");
  return value;
}

base::Result<Payload> decode_framed(std::string body) {
  const std::size_t newline = body.rfind('\n');
  if (newline == std::string::npos || body.size() - newline - 1 == 0 ||
      body.size() - newline - 1 > 20) {
    return base::fail("malformed framed arguments");
  }
  std::size_t header_size = 0;
  const char* digits_end = body.data() + body.size();
  if (auto [end, error] = std::from_chars(body.data() + newline + 1, digits_end, header_size);
      error != std::errc() || end != digits_end) {
    return base::fail("malformed framed arguments");
  }
  if (header_size > newline) return base::fail("malformed framed arguments");
  // The segments fill the body up to the header.
  const std::size_t segments_end = newline - header_size;

  auto header = parse_json(std::string_view(body).substr(segments_end, header_size));
  if (!header) return base::fail(header.error());
  auto args_it = header->find("args");
  auto raw_it = header->find("raw");
  if (!header->is_object() || args_it == header->end() || !args_it->is_object() ||
      raw_it == header->end() || !raw_it->is_array()) {
    return base::fail("malformed framed arguments");
  }
  nlohmann::json args = std::move(*args_it);

  struct Segment {
    const std::string* key;  // inside the header, which outlives the segments
    std::size_t offset, size;
  };
  std::vector<Segment> segments;
  segments.reserve(raw_it->size());
  // Keys seen so far, so that each is checked once and not against every earlier one: a page
  // may send hundreds of thousands of them.
  std::unordered_set<std::string_view> keys;
  keys.reserve(raw_it->size());
  std::size_t offset = 0;
  for (nlohmann::json& entry : *raw_it) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
        !entry[1].is_number_unsigned()) {
      return base::fail("malformed framed arguments");
    }
    const auto& key = entry[0].get_ref<const std::string&>();
    const auto size = entry[1].get<std::uint64_t>();
    if (size > segments_end - offset || args.contains(key)) {
      return base::fail("malformed framed arguments");
    }
    if (!base::is_well_formed_utf8(std::string_view(body.data() + offset, size))) {
      return base::fail("invalid UTF-8 in the arguments");
    }
    if (!keys.insert(key).second) return base::fail("malformed framed arguments");
    segments.push_back({&key, offset, size});
    offset += size;
  }
  if (offset != segments_end) return base::fail("malformed framed arguments");

  // The first string starts the body, so the body itself becomes it, cut to length: the usual
  // single large string is never copied.
  for (std::size_t i = 1; i < segments.size(); ++i) {
    args[*segments[i].key] = body.substr(segments[i].offset, segments[i].size);
  }
  if (!segments.empty()) {
    body.resize(segments.front().size);
    args[*segments.front().key] = std::move(body);
  }
  return Payload(std::move(args));
}

}  // namespace

std::optional<BodyKind> body_kind(std::string_view name) {
  if (name == protocol::kJsonBody) return BodyKind::Json;
  if (name == protocol::kBytesBody) return BodyKind::Bytes;
  if (name == protocol::kFramedBody) return BodyKind::Framed;
  return std::nullopt;
}

base::Result<Payload> decode_body(BodyKind kind, std::string body) {
  switch (kind) {
    case BodyKind::Bytes:
      return Payload(Bytes(body.begin(), body.end()));
    case BodyKind::Json: {
      auto value = parse_json(body);
      if (!value) return base::fail(value.error());
      return Payload(std::move(*value));
    }
    case BodyKind::Framed:
      return decode_framed(std::move(body));
  }
  return base::fail("unknown argument encoding");
}

}  // namespace platform
