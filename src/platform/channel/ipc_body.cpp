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

// String values at least this long, written without escapes, are taken out of the JSON text
// before it is parsed and put back into the tree afterwards: parsed, each would cost its own
// size three times over at once (the text, the reader's growing token buffer, the value).
constexpr std::size_t kLiftedStringSize = 64 * 1024;

struct LiftedString {
  std::size_t ordinal;  // among the text's string values (keys not counted), in text order
  std::size_t offset;   // of its first byte inside the quotes
  std::size_t size;
};

// The long string values of `text` that can be lifted: no escape in them (the reader would
// have to decode those). A literal is a key when a colon follows it.
std::vector<LiftedString> long_string_values(std::string_view text) {
  std::vector<LiftedString> found;
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    const std::size_t start = i + 1;
    bool escaped = false;
    std::size_t end = start;
    while (end < text.size() && text[end] != '"') {
      if (text[end] == '\\') {
        escaped = true;
        ++end;
      }
      ++end;
    }
    if (end >= text.size()) break;  // unterminated: the reader refuses it
    std::size_t next = end + 1;
    while (next < text.size() &&
           (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r')) {
      ++next;
    }
    const bool key = next < text.size() && text[next] == ':';
    if (!key) {
      if (!escaped && end - start >= kLiftedStringSize)
        found.push_back({ordinal, start, end - start});
      ++ordinal;
    }
    i = end;
  }
  return found;
}

// Builds the tree as the engine's own reader does, and notes where each lifted value goes.
class LiftingReader {
 public:
  using json = nlohmann::json;
  LiftingReader(json& result, const std::vector<LiftedString>& lifted)
      : dom_(result, /*allow_exceptions=*/false), lifted_(lifted) {}

  bool null() { return value(), dom_.null(); }
  bool boolean(bool v) { return value(), dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return value(), dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(), dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return value(), dom_.number_float(v, s);
  }
  bool binary(json::binary_t& v) { return value(), dom_.binary(v); }
  bool string(json::string_t& v) {
    value();
    if (next_lifted_ < lifted_.size() && lifted_[next_lifted_].ordinal == ordinal_) {
      places_.push_back(pointer());
      ++next_lifted_;
    }
    ++ordinal_;
    return dom_.string(v);
  }
  bool start_object(std::size_t n) {
    value();
    frames_.push_back({false, 0, {}});
    return dom_.start_object(n);
  }
  bool key(json::string_t& k) {
    frames_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    value();
    frames_.push_back({true, 0, {}});
    return dom_.start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    return dom_.parse_error(position, token, e);
  }

  // Where each lifted value goes, in the order of `lifted`.
  std::vector<json::json_pointer>& places() { return places_; }

 private:
  struct Frame {
    bool array;
    std::size_t index;  // of the value being read, in an array
    std::string key;    // of the value being read, in an object
  };
  // A value starts: in an array it takes the next index.
  void value() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  json::json_pointer pointer() const {
    json::json_pointer place;
    for (const Frame& frame : frames_) {
      place = frame.array ? place / (frame.index - 1) : place / frame.key;
    }
    return place;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  const std::vector<LiftedString>& lifted_;
  std::size_t ordinal_ = 0;
  std::size_t next_lifted_ = 0;
  std::vector<Frame> frames_;
  std::vector<json::json_pointer> places_;
};

// Parses `body`, its long string values lifted out first (see kLiftedStringSize): the longest
// of them takes the body's own buffer, so the usual single large value costs its size once.
base::Result<nlohmann::json> parse_json_lifting(std::string body) {
  std::vector<LiftedString> lifted = long_string_values(body);
  if (lifted.empty()) return parse_json(body);
  if (nested_deeper_than(body, kMaxArgumentDepth)) return base::fail("arguments nested too deeply");
  // Written without escapes, the value is its bytes, which must be UTF-8 with no control
  // character (JSON text carries those only escaped).
  for (const LiftedString& l : lifted) {
    const std::string_view bytes(body.data() + l.offset, l.size);
    if (!base::is_well_formed_utf8(bytes) || std::any_of(bytes.begin(), bytes.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20;
        })) {
      return base::fail("invalid JSON in the arguments");
    }
  }
  std::string skeleton;
  std::size_t from = 0;
  for (const LiftedString& l : lifted) {
    skeleton.append(body, from, l.offset - from);
    from = l.offset + l.size;
  }
  skeleton.append(body, from, std::string::npos);
  const auto longest = std::max_element(
      lifted.begin(), lifted.end(),
      [](const LiftedString& a, const LiftedString& b) { return a.size < b.size; });
  std::vector<std::string> values(lifted.size());
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    if (&lifted[i] != &*longest) values[i] = body.substr(lifted[i].offset, lifted[i].size);
  }
  body.erase(0, longest->offset);
  body.resize(longest->size);
  values[static_cast<std::size_t>(longest - lifted.begin())] = std::move(body);

  nlohmann::json result;
  LiftingReader reader(result, lifted);
  if (!nlohmann::json::sax_parse(skeleton, &reader) || result.is_discarded() ||
      reader.places().size() != lifted.size()) {
    return base::fail("invalid JSON in the arguments");
  }
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    result.at(reader.places()[i]) = std::move(values[i]);
  }
  return result;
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
      auto value = parse_json_lifting(std::move(body));
      if (!value) return base::fail(value.error());
      return Payload(std::move(*value));
    }
    case BodyKind::Framed:
      return decode_framed(std::move(body));
  }
  return base::fail("unknown argument encoding");
}

}  // namespace platform
