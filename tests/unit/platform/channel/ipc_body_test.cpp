// How the call bodies of the page side become payloads, framed bodies above all: their
// large strings must arrive exactly as the JSON text would have given them.
#include "platform/channel/ipc_body.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string framed(const std::string& header, const std::string& segments) {
  return segments + header + "\n" + std::to_string(header.size());
}

TEST(IpcBody, KindsAreNamedByTheirWord) {
  EXPECT_EQ(body_kind("json"), BodyKind::Json);
  EXPECT_EQ(body_kind("bytes"), BodyKind::Bytes);
  EXPECT_EQ(body_kind("framed"), BodyKind::Framed);
  EXPECT_EQ(body_kind("JSON"), std::nullopt);
  EXPECT_EQ(body_kind(""), std::nullopt);
}

TEST(IpcBody, JsonAndBytesBodies) {
  auto json = decode_body(BodyKind::Json, R"({"text":"hé","rate":7})");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(std::get<nlohmann::json>(*json), (nlohmann::json{{"text", "hé"}, {"rate", 7}}));

  // Bytes stay bytes even when they would read as JSON.
  auto bytes = decode_body(BodyKind::Bytes, std::string("{}\0\xff", 4));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(*bytes), (Bytes{'{', '}', 0, 0xff}));

  auto empty = decode_body(BodyKind::Bytes, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::get<Bytes>(*empty).empty());

  EXPECT_FALSE(decode_body(BodyKind::Json, "{\"a\":"));
  EXPECT_FALSE(decode_body(BodyKind::Json, ""));
}

// Long string values are taken out of the text before it is read and put back afterwards: the
// tree must be the one the reader alone gives, wherever they stand, and text the reader refuses
// stays refused.
TEST(IpcBody, LongStringValuesArriveAsTheReaderGivesThem) {
  const std::string big(70000, 'x');
  const std::string other(80000, 'y');
  std::string persian;
  while (persian.size() < 70000) persian += "\xd8\xb3";
  const std::string valid[] = {
      R"({"a":{"b":")" + big + R"("}})",
      R"([1,")" + big + R"(",{"k":[null,")" + other + R"("]}])",
      R"({"~/odd":")" + big + R"(", "short": "s", "x" : ")" + other + R"("})",
      R"({")" + big + R"(":")" + other + R"("})",              // a long key stays in the text
      R"({"e":")" + big + R"(\n", "s": ")" + other + R"("})",  // an escape: read as usual
      R"({"u":")" + persian + R"("}  )",
      "\"" + big + "\"",
  };
  for (const std::string& text : valid) {
    SCOPED_TRACE(text.substr(0, 40));
    auto payload = decode_body(BodyKind::Json, text);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(std::get<nlohmann::json>(*payload), nlohmann::json::parse(text));
  }
  const std::string refused[] = {
      R"({"a":")" + big + "\x01" + R"("})",  // a control character written as it is
      R"({"a":")" + big + "\xff" + R"("})",  // not UTF-8
      R"({"a":")" + big + R"(" "b":1})",     // no comma
      R"({"a":")" + big + R"("} trailing)",
      R"({"a":")" + big,  // never closed
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text.substr(text.size() > 20 ? text.size() - 20 : 0));
    EXPECT_FALSE(decode_body(BodyKind::Json, text));
  }
}

TEST(IpcBody, FramedStringsJoinTheirObject) {
  const std::string data(200000, 'Q');
  auto payload = decode_body(
      BodyKind::Framed,
      framed(R"({"args":{"n":1},"raw":[["data",200000],["text",4]]})", data + "h\xc3\xa9!"));
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(std::get<nlohmann::json>(*payload),
            (nlohmann::json{{"n", 1}, {"data", data}, {"text", "h\xc3\xa9!"}}));

  // A raw string holding JSON syntax is still only a string.
  auto quoted = decode_body(BodyKind::Framed, framed(R"({"args":{},"raw":[["s",5]]})", "\"}\\\n{"));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(std::get<nlohmann::json>(*quoted), (nlohmann::json{{"s", "\"}\\\n{"}}));
}

TEST(IpcBody, FramedStringsMustBeWellFormedUtf8) {
  // Long ASCII runs are passed over a word at a time; what follows them is read byte by byte.
  const std::string run(13, 'a');
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {run, true},
      {run + "\xd8\xaa\xd8\xae\xd8\xaa\xd9\x87", true},  // Persian across a word boundary
      {run + "\xf0\x9f\x98\x80" + run, true},            // four bytes
      {run + "\x80" + run, false},                       // a lone continuation byte
      {run + "\xc0\xaf", false},                         // overlong
      {run + "\xed\xa0\x80", false},                     // a surrogate
      {run + "\xf4\x90\x80\x80", false},                 // above U+10FFFF
      {run + "\xe2\x82", false},                         // cut short at the end
      {std::string(64, 'b') + "\xff", false},
      {std::string(40, 'b') + "\xc3\xa9" + std::string(40, 'b'), true},  // inside a 32-byte step
      {std::string(40, 'b') + "\xc3" + std::string(40, 'b'), false},
  };
  for (const auto& c : cases) {
    const std::string header = R"({"args":{},"raw":[["s",)" + std::to_string(c.text.size()) + "]]}";
    auto payload = decode_body(BodyKind::Framed, framed(header, c.text));
    if (c.ok) {
      ASSERT_TRUE(payload) << payload.error();
      EXPECT_EQ(std::get<nlohmann::json>(*payload), (nlohmann::json{{"s", c.text}}));
    } else {
      ASSERT_FALSE(payload) << c.text;
      EXPECT_EQ(payload.error(), "invalid UTF-8 in the arguments");
    }
  }
}

TEST(IpcBody, ArgumentsNestedTooDeeplyAreRefused) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const struct {
    std::size_t depth;
    bool accepted;
  } cases[] = {
      {3, true}, {kMaxArgumentDepth, true}, {kMaxArgumentDepth + 1, false}, {200000, false}};
  for (const auto& c : cases) {
    const std::string deep = nested(c.depth);
    // As the whole body, below a key, and below a key of a framed body's header.
    const std::pair<BodyKind, std::string> bodies[] = {
        {BodyKind::Json, deep},
        {BodyKind::Json, R"({"payload":)" + nested(c.depth - 1) + "}"},
        {BodyKind::Framed, framed(R"({"args":{"p":)" + nested(c.depth - 2) + R"(},"raw":[]})", "")},
    };
    for (const auto& [kind, body] : bodies) {
      auto payload = decode_body(kind, body);
      EXPECT_EQ(payload.ok(), c.accepted) << c.depth << " levels";
      if (!c.accepted && !payload) {
        EXPECT_EQ(payload.error(), "arguments nested too deeply");
      }
    }
  }
}

TEST(IpcBody, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string deep(kMaxArgumentDepth + 10, '[');
  // Brackets in a string, after an escaped quote and after an escaped backslash.
  for (const std::string& text :
       {"{\"s\":\"" + deep + "\"}", "[\"\\\"" + deep + "\"]", "[\"\\\\\",\"" + deep + "\"]"}) {
    auto payload = decode_body(BodyKind::Json, text);
    EXPECT_TRUE(payload) << text.substr(0, 12) << ": " << (payload ? "" : payload.error());
  }
  // A string that ends with an escaped backslash does not hide the brackets after it.
  EXPECT_FALSE(
      decode_body(BodyKind::Json, "[\"\\\\\"," + deep + std::string(deep.size(), ']') + "]"));
}

TEST(IpcBody, FramedBodiesWithManyStringsDecode) {
  // Every key is checked against the earlier ones; a page may send a great many of them.
  constexpr int kCount = 160000;
  std::string header = R"({"args":{},"raw":[)";
  std::string segments;
  for (int i = 0; i < kCount; ++i) {
    if (i) header += ',';
    header += "[\"k" + std::to_string(i) + "\",1]";
    segments += 'v';
  }
  auto payload = decode_body(BodyKind::Framed, framed(header + "]}", segments));
  ASSERT_TRUE(payload) << payload.error();
  const auto& args = std::get<nlohmann::json>(*payload);
  EXPECT_EQ(args.size(), std::size_t{kCount});
  EXPECT_EQ(args.at("k159999"), "v");
  // The last key repeating the first is still caught.
  auto repeated = decode_body(BodyKind::Framed, framed(header + R"(,["k0",1]]})", segments + "v"));
  EXPECT_FALSE(repeated);
}

TEST(IpcBody, MalformedFramesAreRefused) {
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"no newline", "12"},
      {"no length", "{}\n"},
      {"length not a number", "{}\n1x"},
      {"length past the start", "{\"args\":{},\"raw\":[]}\n99"},
      {"header not JSON", framed("{args}", "")},
      {"args not an object", framed(R"({"args":[],"raw":[]})", "")},
      {"raw missing", framed(R"({"args":{}})", "")},
      {"segment past the end", framed(R"({"args":{},"raw":[["s",3]]})", "ab")},
      {"bytes left over", framed(R"({"args":{},"raw":[["s",1]]})", "ab")},
      {"negative length", framed(R"({"args":{},"raw":[["s",-1]]})", "a")},
      {"key given twice", framed(R"({"args":{"s":1},"raw":[["s",1]]})", "a")},
      {"raw key given twice", framed(R"({"args":{},"raw":[["s",1],["s",1]]})", "ab")},
      {"second segment not UTF-8", framed(R"({"args":{},"raw":[["s",1],["t",1]]})", "a\xff")},
      {"segment not UTF-8", framed(R"({"args":{},"raw":[["s",1]]})", "\xff")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decode_body(BodyKind::Framed, c.body)) << c.name;
  }
}

}  // namespace
}  // namespace platform
