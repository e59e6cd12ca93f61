/*
 * Turns the JSON arguments of host commands into typed requests, or into a refusal that names the
 * offending key. Numbers go through read_number, which checks presence, type and range in that
 * order, and are rounded only afterwards. The dialog and notification readers use the dispatcher's
 * own typed readers, with with_default filling in what was left out.
 */
#include "app/host/host_args.h"

#include <cmath>
#include <utility>

namespace korvane {
namespace {

constexpr json::Field<DialogFilter> kFilterFields[] = {
    json::field<&DialogFilter::name>("name", json::Missing::Required),
    json::field<&DialogFilter::extensions>("extensions", json::Missing::Required),
};
constexpr json::RecordSpec<DialogFilter> kFilterSpec{"DialogFilter", kFilterFields};

constexpr double kLargestSide = 100000;

double as_double(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::U64: return static_cast<double>(value.as_u64());
    case json::Value::Kind::I64: return static_cast<double>(value.as_i64());
    default: return value.as_f64();
  }
}

// A number key; `in_range` says which values are accepted, `expected` names them.
ArgResult<double> read_number(const CommandArgs& args, const json::Value& all, std::string_view key,
                              bool (*in_range)(double), std::string_view expected) {
  // A missing key and a null one are refused differently: null is found, then fails the number
  // test and gets the invalid type text.
  const json::Value* value = all.find(key);
  if (value == nullptr) return args.refuse(key, missing_key_text(key, args.command()));
  if (!value->is_number()) return args.refuse(key, json::invalid_type(json::Unexpected::of(*value), expected).message());
  const double number = as_double(*value);
  if (!std::isfinite(number) || !in_range(number)) {
    return args.refuse(key, json::invalid_value(json::Unexpected::of(*value), expected).message());
  }
  return number;
}

// Tested before rounding, so 0.6 is refused although it would round to 1, and so is 100000.4.
bool is_side(double n) { return n >= 1 && n <= kLargestSide; }
// The bound applies in both directions and keeps the later llround far from overflow.
bool is_coordinate(double n) { return std::abs(n) <= 1e9; }

constexpr std::string_view kSideExpected = "a number from 1 to 100000";

// Only a successful read without a value takes the fallback. A refused read stays refused, so a
// value of the wrong type is not hidden by the default.
template <class T>
ArgResult<T> with_default(ArgResult<std::optional<T>> read, T fallback) {
  if (!read.ok()) return std::move(read.refusal());
  return read.value().value_or(std::move(fallback));
}

}  // namespace

ArgResult<LogicalSize> read_logical_size(const CommandArgs& args) {
  KV_ARG(width, read_number(args, args.raw(), "width", is_side, kSideExpected));
  KV_ARG(height, read_number(args, args.raw(), "height", is_side, kSideExpected));
  // Halves round away from zero: a width of 800.5 becomes 801.
  return LogicalSize{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

ArgResult<std::optional<LogicalSize>> read_optional_logical_size(const CommandArgs& args) {
  const json::Value* width = args.raw().find("width");
  const json::Value* height = args.raw().find("height");
  // Only a size with both halves absent counts as none. A width of 800 without a height goes on to
  // read_logical_size, which refuses the missing half.
  if ((width == nullptr || width->is_null()) && (height == nullptr || height->is_null())) {
    return std::optional<LogicalSize>();
  }
  KV_ARG(size, read_logical_size(args));
  return std::optional<LogicalSize>(size);
}

ArgResult<PixelPoint> read_point(const CommandArgs& args) {
  constexpr std::string_view expected = "a number";
  KV_ARG(x, read_number(args, args.raw(), "x", is_coordinate, expected));
  KV_ARG(y, read_number(args, args.raw(), "y", is_coordinate, expected));
  return PixelPoint{std::llround(x), std::llround(y)};
}

ArgResult<OpenDialogRequest> read_open_dialog_request(const CommandArgs& args) {
  OpenDialogRequest request;
  KV_ARG(title, args.optional<std::string>("title"));
  KV_ARG(multiple, with_default(args.optional<bool>("multiple"), false));
  KV_ARG(directory, with_default(args.optional<bool>("directory"), false));
  KV_ARG(filters, with_default(args.optional<std::vector<DialogFilter>>("filters"), {}));
  KV_ARG(default_path, args.optional<std::string>("defaultPath"));
  request.title = std::move(title);
  request.multiple = multiple;
  request.directory = directory;
  request.filters = std::move(filters);
  request.default_path = std::move(default_path);
  return request;
}

ArgResult<SaveDialogRequest> read_save_dialog_request(const CommandArgs& args) {
  SaveDialogRequest request;
  KV_ARG(title, args.optional<std::string>("title"));
  KV_ARG(filters, with_default(args.optional<std::vector<DialogFilter>>("filters"), {}));
  KV_ARG(default_path, args.optional<std::string>("defaultPath"));
  request.title = std::move(title);
  request.filters = std::move(filters);
  request.default_path = std::move(default_path);
  return request;
}

ArgResult<NotificationRequest> read_notification_request(const CommandArgs& args) {
  // The title must be there, while the body may stay empty in the request.
  KV_ARG(title, args.required<std::string>("title"));
  KV_ARG(body, args.optional<std::string>("body"));
  return NotificationRequest{std::move(title), std::move(body)};
}

}  // namespace korvane

// The codec has to be defined in this file, because kFilterSpec lives in an unnamed namespace.
KV_JSON_DEFINE_RECORD_CODEC(korvane::DialogFilter, korvane::kFilterSpec)
