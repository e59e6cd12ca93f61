// The record toolkit on a small record of its own: the three reader paths from one table.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/record.h"
#include "json/tagged_union.h"

namespace korvane::json::toolkit_test {

// The numeric values follow the order of declaration, and the texts in EnumTraits follow the same
// order; a new colour has to be added at the same place in both.
enum class Color { Red, Green, Blue };

// One flat struct for all three kinds. A circle keeps its radius in a, a box its width in a and
// its height in b, and a dot uses neither. The value of Kind is also the position of the variant
// in the two tables further down.
struct Shape {
  enum class Kind { Dot, Circle, Box } kind = Kind::Dot;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

// The initial values are what a missing field is left with, so {"name":"x"} gives level 5 and on =
// true. The narrow type of level makes range errors easy to reach: 300 is an integer, but no u8.
struct Sample {
  std::string name;
  std::uint8_t level = 5;
  bool on = true;
  std::optional<std::uint32_t> limit;
  std::vector<std::string> tags;
  Color color = Color::Red;
  Shape shape;
};

}  // namespace korvane::json::toolkit_test

using korvane::json::toolkit_test::Color;
using korvane::json::toolkit_test::Sample;
using korvane::json::toolkit_test::Shape;

template <>
struct korvane::json::EnumTraits<Color> {
  // The match is exact: "Green" is refused, and the message lists these texts in this order.
  static constexpr std::array<std::string_view, 3> texts{"red", "green", "blue"};
};

// The codecs are declared before the tables and defined after them, because the definitions take
// the specs that are built from the tables. These macros stand outside the namespaces, which is
// why the using declarations bring in the bare type names.
KV_JSON_DECLARE_CODEC(Shape)
KV_JSON_DECLARE_CODEC(Sample)

namespace korvane::json::toolkit_test {
namespace {

// The first name is the one that is written, and the second is also accepted when reading:
// {"r":2,"kind":"circle"} is written back with "radius":2. Both names count as the same member, so
// a text that has both is refused as a duplicate of `radius`.
constexpr UnionMember<Shape> kCircleMembers[] = {
    {"radius", "r", [](const Value& v, Shape& s) { return Codec<std::uint32_t>::read_value(v, s.a); },
     [](Writer& w, const Shape& s) { w.u64(s.a); }},
};
// The number of entries is also the length of the sequence form after the tag: ["box",1] is
// refused with length 1 and ["box",1,2,3] with length 3, since both members are needed and no more
// are taken.
constexpr UnionMember<Shape> kBoxMembers[] = {
    {"width", "", [](const Value& v, Shape& s) { return Codec<std::uint32_t>::read_value(v, s.a); },
     [](Writer& w, const Shape& s) { w.u64(s.a); }},
    {"height", "", [](const Value& v, Shape& s) { return Codec<std::uint32_t>::read_value(v, s.b); },
     [](Writer& w, const Shape& s) { w.u64(s.b); }},
};
constexpr std::string_view kShapeTags[] = {"dot", "circle", "box"};
// The tags here are in the order of kShapeTags and of Shape::Kind. The capitalised name appears in
// messages, as in `struct variant Shape::Box`.
constexpr UnionVariant<Shape> kShapeVariants[] = {
    {"dot", "Dot", {}},
    {"circle", "Circle", kCircleMembers},
    {"box", "Box", kBoxMembers},
};
// The two functions convert between the kind and the variant's position by a plain cast, so Box,
// with value 2, has to be entry 2 of both tables. Choosing a variant replaces the whole shape, so
// no number of an earlier one is left in a or b.
constexpr UnionSpec<Shape> kShapeSpec{
    "Shape", "kind", kShapeTags, kShapeVariants,
    [](const Shape& s) { return static_cast<std::size_t>(s.kind); },
    [](Shape& s, std::size_t v) { s = Shape{static_cast<Shape::Kind>(v), 0, 0}; }};

// The order of the entries is the order of writing and the order of the elements in the array
// form. There ["x",1,false,7] fills name, level, on and limit, and the rest keep their defaults.
// ObjectOptional lets limit be absent from an object but not from an array: ["x"] passes over
// level and on, then fails at limit, whose index gives the "invalid length 3".
constexpr Field<Sample> kSampleFields[] = {
    field<&Sample::name>("name", Missing::Required),
    field<&Sample::level>("level"),
    field<&Sample::on>("on"),
    field<&Sample::limit>("limit", Missing::ObjectOptional),
    field<&Sample::tags>("tags"),
    field<&Sample::color>("color"),
    field<&Sample::shape>("shape"),
};
constexpr RecordSpec<Sample> kSampleSpec{"Sample", kSampleFields};

}  // namespace
}  // namespace korvane::json::toolkit_test

KV_JSON_DEFINE_UNION_CODEC(Shape, korvane::json::toolkit_test::kShapeSpec)
KV_JSON_DEFINE_RECORD_CODEC(Sample, korvane::json::toolkit_test::kSampleSpec)

namespace korvane::json::toolkit_test {
namespace {

// Reads a Sample straight from the text and writes it back, so one string comparison covers all
// its fields, the defaults included.
std::string text_path(const std::string& text) {
  const ReadResult<Sample> r = from_text<Sample>(text);
  return r.ok() ? to_text(r.value()) : "error: " + r.error().text();
}

// Goes through a Value first, then reads the record twice, once from the shared value and once
// from a copy that is handed over. Both must agree on success, on the written result and on the
// error. A syntax error has its own prefix, so it cannot pass for an error of the record.
std::string value_path(const std::string& text) {
  const ReadResult<Value> parsed = parse(text);
  if (!parsed.ok()) return "parse error: " + parsed.error().text();
  const ReadResult<Sample> r = from_value<Sample>(parsed.value());
  const ReadResult<Sample> owned = from_owned_value<Sample>(Value(parsed.value()));
  EXPECT_EQ(r.ok(), owned.ok());
  if (r.ok() && owned.ok()) {
    EXPECT_EQ(to_text(r.value()), to_text(owned.value()));
  } else if (!r.ok() && !owned.ok()) {
    EXPECT_EQ(r.error().text(), owned.error().text());
  }
  return r.ok() ? to_text(r.value()) : "error: " + r.error().text();
}

// An empty limit is written as null rather than left out, and a dot is written with nothing but
// its tag.
constexpr const char* kDefaultX =
    R"({"name":"x","level":5,"on":true,"limit":null,"tags":[],"color":"red","shape":{"kind":"dot"}})";

TEST(RecordToolkit, TextPath) {
  struct Case {
    std::string text, out;
  };
  // Type errors point at the end of the offending value: in {"name":"x","level":300} the first
  // member and its comma take 12 bytes, the key and colon 8 and the number 3, which makes column
  // 23. An unknown key's value is checked for syntax but not converted, so 1e999 passes under "zz"
  // while [1,] does not. A shape may name its kind last, so its members are judged after its
  // object was read: the missing `height` is reported at the closing brace, column 44.
  const Case cases[] = {
      {R"({"name":"x"})", kDefaultX},
      {R"({"name":"x","level":300})", "error: invalid value: integer `300`, expected u8 at line 1 column 23"},
      {R"({"name":"x","name":"y"})", "error: duplicate field `name` at line 1 column 18"},
      {R"({"name":"x","name" :"y"})", "error: duplicate field `name` at line 1 column 19"},
      {"{}", "error: missing field `name` at line 1 column 2"},
      {"{ }\n", "error: missing field `name` at line 1 column 3"},
      {"null", "error: invalid type: null, expected struct Sample at line 1 column 4"},
      {"[\"x\"]", "error: invalid length 3, expected struct Sample with 7 elements at line 1 column 5"},
      {R"(["x",1,false,7])", R"({"name":"x","level":1,"on":false,"limit":7,"tags":[],"color":"red","shape":{"kind":"dot"}})"},
      {R"(["x",1,false,7,[],"red",["dot"],8])", "error: trailing characters at line 1 column 33"},
      {R"(["x",1,false,7,[],"red",["dot"],])", "error: trailing comma at line 1 column 33"},
      {R"({"zz":[1,],"name":"a"})", "error: expected value at line 1 column 10"},
      {R"({"zz":{"a":[{"b":1e999}]},"name":"a","level":1})",
       R"({"name":"a","level":1,"on":true,"limit":null,"tags":[],"color":"red","shape":{"kind":"dot"}})"},
      {R"({"name":"x","color":{"green":null}})",
       R"({"name":"x","level":5,"on":true,"limit":null,"tags":[],"color":"green","shape":{"kind":"dot"}})"},
      {R"({"name":"x","color":"Green"})", "error: unknown variant `Green`, expected one of `red`, `green`, `blue` at line 1 column 27"},
      {R"({"name":"x","color":{"green":0}})", "error: invalid type: integer `0`, expected unit at line 1 column 30"},
      {R"({"name":"x","color":{"green":null,"red":null}})", "error: expected value at line 1 column 33"},
      {R"({"name":"x","color":{}})", "error: expected value at line 1 column 22"},
      {R"({"name":"x","color":["green"]})", "error: expected value at line 1 column 21"},
      {R"({"name":"x","color":null})", "error: expected value at line 1 column 21"},
      {R"({"name":"x","on":1})", "error: invalid type: integer `1`, expected a boolean at line 1 column 18"},
      {R"({"name":"x","tags":"a"})", "error: invalid type: string \"a\", expected a sequence at line 1 column 22"},
      {R"({"name":"x","tags":["a",2]})", "error: invalid type: integer `2`, expected a string at line 1 column 25"},
      {R"({"name":"x","level":80.0})", "error: invalid type: floating point `80.0`, expected u8 at line 1 column 24"},
      {R"({"name":"x","level":1e2})", "error: invalid type: floating point `100.0`, expected u8 at line 1 column 23"},
      {R"({"name":"x","level":-1})", "error: invalid value: integer `-1`, expected u8 at line 1 column 22"},
      {R"({"name":"x","level":[1]})", "error: invalid type: sequence, expected u8 at line 1 column 20"},
      {R"({"name":"x","shape":{"r":2,"kind":"circle"}})",
       R"({"name":"x","level":5,"on":true,"limit":null,"tags":[],"color":"red","shape":{"kind":"circle","radius":2}})"},
      {R"({"name":"x","shape":{"kind":"circle","r":2,"radius":3}})", "error: duplicate field `radius` at line 1 column 55"},
      {R"({"name":"x","shape":{"kind":"box","width":2}, "on":true})", "error: missing field `height` at line 1 column 44"},
      {R"({"name":"x","shape":{"kind":"box","kind":"box"}})", "error: duplicate field `kind` at line 1 column 40"},
      {R"({"name":"x","shape":{"width":2}})", "error: missing field `kind` at line 1 column 31"},
      {R"({"name":"x","shape":"dot"})", "error: invalid type: string \"dot\", expected internally tagged enum Shape at line 1 column 25"},
      {R"({"name":"x","shape":{"kind":5}})", "error: invalid type: integer `5`, expected variant identifier at line 1 column 29"},
      {R"({"name":"x","shape":["box",1]})", "error: invalid length 1, expected struct variant Shape::Box with 2 elements at line 1 column 30"},
      {R"({"name":"x","shape":["box",1,2,3]})", "error: invalid length 3, expected 2 elements in sequence at line 1 column 34"},
      {R"({"name":"x","shape":["dot",1]})", "error: invalid length 1, expected 0 elements in sequence at line 1 column 30"},
      {R"({"name":"x","shape":[]})", "error: missing field `kind` at line 1 column 22"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_path(c.text), c.out) << c.text;
}

TEST(RecordToolkit, ValuePath) {
  struct Case {
    std::string text, out;
  };
  // These errors have no position, since a Value does not keep one. The parser has already settled
  // duplicates, so the second "name" wins here while the text path refuses it; "r" with "radius"
  // is still refused, as those are two different keys to the parser. Members come in byte order,
  // so level is read before on and its error is the one reported, although on stands first in the
  // text.
  const Case cases[] = {
      {R"({"name":"x"})", kDefaultX},
      {R"({"name":"x","name":"y"})", R"({"name":"y","level":5,"on":true,"limit":null,"tags":[],"color":"red","shape":{"kind":"dot"}})"},
      {R"({"on":1,"level":300,"name":"x"})", "error: invalid value: integer `300`, expected u8"},
      {"{}", "error: missing field `name`"},
      {"[\"x\"]", "error: invalid length 3, expected struct Sample with 7 elements"},
      {R"(["x",1,false,7,[],"red",["dot"],8])", "error: invalid length 8, expected fewer elements in array"},
      {R"({"name":"x","color":["green"]})", "error: invalid type: sequence, expected string or map"},
      {R"({"name":"x","color":null})", "error: invalid type: null, expected string or map"},
      {R"({"name":"x","color":{}})", "error: invalid value: map, expected map with a single key"},
      {R"({"name":"x","color":{"green":null,"red":null}})", "error: invalid value: map, expected map with a single key"},
      {R"({"name":"x","color":{"green":0}})", "error: invalid type: integer `0`, expected unit"},
      {R"({"name":"x","shape":{"kind":"circle","r":2,"radius":3}})", "error: duplicate field `radius`"},
      {R"({"name":"x","shape":["box",1]})", "error: invalid length 1, expected struct variant Shape::Box with 2 elements"},
      {"7", "error: invalid type: integer `7`, expected struct Sample"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_path(c.text), c.out) << c.text;
}

TEST(RecordToolkit, SkippedValuesHaveNoNestingLimit) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The value under "zz" is only stepped over, so 5000 levels are accepted where parse stops at
  // 127.
  EXPECT_EQ(text_path(R"({"zz":)" + deep + R"(,"name":"x"})"), kDefaultX);
  // A value that is read (not skipped) keeps the limit.
  const std::string shape = R"({"name":"x","shape":{"kind":"dot","zz":)" + deep + "}}";
  // The first 31 characters are exactly the prefix and the message, 7 + 24; the position behind
  // them is left out of the comparison.
  EXPECT_EQ(text_path(shape).substr(0, 31), "error: recursion limit exceeded");
}

}  // namespace
}  // namespace korvane::json::toolkit_test
