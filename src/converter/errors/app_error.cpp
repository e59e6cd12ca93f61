/*
 * Builds the error values that decoding and conversion hand back, and turns them into text. An
 * AppError starts in a static factory that fixes its origin and renders the origin's text at once;
 * with_context then moves it along while adding outer sentences, and the free functions pair these
 * two steps with set wording. For output, chain() puts the stored texts in order and two joining
 * functions make one string of them. The HEIF name lookups feed HeifLibError::text, so their words
 * become part of the origin text.
 */
#include "converter/errors/app_error.h"

#include <array>
#include <cstring>

#include "text/debug_quote.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace korvane {

// The text from strerror is copied into the std::string straight away, since a later strerror call
// may overwrite the buffer it points to.
IoError IoError::from_errno(int code) { return IoError{code, std::strerror(code)}; }

IoError IoError::own(std::string description) { return IoError{0, std::move(description)}; }

// Code 0 doubles as the mark for an error without a system number, so the suffix is left out for
// it; code 2 adds " (os error 2)".
std::string IoError::text() const {
  if (code == 0) return description;
  return fmt::format("{} (os error {})", description, code);
}

std::string HeifLibError::text() const {
  return fmt::format("{}({}) {}", heif_code_name(code), heif_subcode_name(subcode), message);
}

AppError AppError::message(std::string text) {
  AppError e;
  e.origin_ = Origin::Message;
  e.origin_text_ = std::move(text);
  return e;
}

// The number is stored beside the rendered text so that callers can still test os_code() without
// parsing the sentence. It stays 0 for an error made with IoError::own.
AppError AppError::io(IoError error) {
  AppError e;
  e.origin_ = Origin::Io;
  e.origin_text_ = error.text();
  e.os_code_ = error.code;
  return e;
}

// The causes stay separate from the origin text, so chain() can list them after it as entries of
// their own.
AppError AppError::image(ImageLibError error) {
  AppError e;
  e.origin_ = Origin::ImageLib;
  e.origin_text_ = std::move(error.text);
  e.causes_ = std::move(error.causes);
  return e;
}

// Code and sub-code survive only inside the rendered text; the AppError keeps no numeric copy of
// them.
AppError AppError::heif(HeifLibError error) {
  AppError e;
  e.origin_ = Origin::HeifLib;
  e.origin_text_ = error.text();
  return e;
}

AppError AppError::library(std::string text) {
  AppError e;
  e.origin_ = Origin::Library;
  e.origin_text_ = std::move(text);
  return e;
}

AppError AppError::cancelled() {
  AppError e;
  e.origin_ = Origin::Cancelled;
  e.origin_text_ = "Conversion cancelled";
  return e;
}

// Callable only on an rvalue, and returns a reference to the same object, not a new one. The
// helpers below return by value, so the error is moved out before the temporary behind that
// reference ends.
AppError&& AppError::with_context(std::string text) && {
  contexts_.push_back(std::move(text));
  return std::move(*this);
}

// Contexts are stored in the order they were added, so they are walked backwards to put the
// outermost first. Adding "a", then "b", to origin "o" with cause "c" gives b, a, o, c.
std::vector<std::string> AppError::chain() const {
  std::vector<std::string> texts;
  texts.reserve(contexts_.size() + 1 + causes_.size());
  for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) texts.push_back(*it);
  texts.push_back(origin_text_);
  for (const auto& cause : causes_) texts.push_back(cause);
  return texts;
}

AppError error_from_format_args(std::string text) { return AppError::message(std::move(text)); }
AppError io_error_to_error(IoError error) { return AppError::io(std::move(error)); }
AppError io_error_context(IoError error, std::string_view context) {
  return AppError::io(std::move(error)).with_context(std::string(context));
}
AppError io_error_text_context(IoError error, std::string context) {
  return AppError::io(std::move(error)).with_context(std::move(context));
}
AppError error_with_context(AppError error, std::string_view context) {
  return std::move(error).with_context(std::string(context));
}
AppError image_error_context(ImageLibError error, std::string_view context) {
  return AppError::image(std::move(error)).with_context(std::string(context));
}
AppError heif_error_context(HeifLibError error, std::string_view context) {
  return AppError::heif(std::move(error)).with_context(std::string(context));
}
AppError resize_error_context(std::string resizer_text) {
  return AppError::library(std::move(resizer_text)).with_context("Failed to resize image");
}
AppError avif_error_context(std::string encoder_text) {
  return AppError::library(std::move(encoder_text)).with_context("AVIF encoding failed");
}
AppError folder_error_context(AppError error, std::string context) {
  return std::move(error).with_context(std::move(context));
}

// A limit error is replaced outright: the library's text and causes are dropped and the origin
// becomes Message. The size is quoted only if both pointers are non-null; one alone counts as
// unknown. Other errors keep their text and causes under the decode context.
AppError decode_error_to_error(ImageLibError error, const std::uint32_t* width,
                               const std::uint32_t* height) {
  if (error.is_limit) {
    if (width != nullptr && height != nullptr) return error_image_too_large(*width, *height);
    return error_image_too_large_unknown_size();
  }
  return image_error_context(std::move(error), "Failed to decode image");
}

// Passing addresses of the by-value parameters is sound because the pointer overload reads them
// during the call and doesn't store them.
AppError decode_error_to_error(ImageLibError error, std::uint32_t width, std::uint32_t height) {
  return decode_error_to_error(std::move(error), &width, &height);
}

AppError error_cancelled() { return AppError::cancelled(); }

AppError error_image_too_large(std::uint64_t width, std::uint64_t height) {
  return AppError::message(fmt::format(
      "This image is too large to open: {}\u00d7{} pixels need more than the {} MB of memory "
      "Korvane allows for one picture. Export a smaller copy from a photo editor and convert "
      "that instead.",
      width, height, kPictureMemoryCeilingMb));
}

AppError error_image_too_large_unknown_size() {
  return AppError::message(fmt::format(
      "This image is too large to open: it needs more than the {} MB of memory Korvane allows "
      "for one picture.",
      kPictureMemoryCeilingMb));
}

AppError error_heic_plane_too_short(std::uint64_t plane_len, std::uint64_t needed) {
  return AppError::message(
      fmt::format("HEIC plane data shorter than expected ({} bytes, need {})", plane_len, needed));
}

AppError error_unsupported_input_format(std::string_view lowercase_extension) {
  return AppError::message(fmt::format("Unsupported input format: {}", lowercase_extension));
}

AppError error_jpeg_encoding_failed(std::string_view encoder_text) {
  return AppError::message(fmt::format("JPEG encoding failed: {}", encoder_text));
}

AppError error_webp_encoding_failed(std::string_view libwebp_error_name) {
  return AppError::message(fmt::format("WebP encoding failed: {}", libwebp_error_name));
}

AppError error_couldnt_create_folder(std::string_view folder_path_bytes, const IoError& io) {
  return AppError::message(
      fmt::format("Couldn't create the folder {}: {}", path_plain_text(folder_path_bytes), io.text()));
}

AppError error_input_path_has_no_folder(std::string_view input_path_bytes) {
  return AppError::message(
      fmt::format("Input path has no folder: {}", path_quoted_text(input_path_bytes)));
}

bool is_cancellation_error(const AppError& error) { return error.is_cancelled(); }

std::string error_user_text(const AppError& error) {
  // Tested by origin before the chain is joined, so contexts added to a cancelled error don't show
  // up in the user's text.
  if (is_cancellation_error(error)) return "Conversion cancelled";
  std::string out;
  // A flag rather than out.empty() decides on the separator, so an empty first text still counts
  // as an entry: "" and "b" give ": b".
  bool first = true;
  for (const auto& text : error.chain()) {
    if (!first) out += ": ";
    out += text;
    first = false;
  }
  return out;
}

std::string error_into_user_text(AppError error) { return error_user_text(error); }

// Unlike error_user_text, this trims each text, skips blank ones and has no special case for
// cancellation, whose contexts therefore appear.
std::string error_chain_text(const AppError& error) {
  std::string out;
  for (const auto& text : error.chain()) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) continue;
    // Drops a text that already occurs anywhere in the output so far, even as part of a longer
    // sentence. With "Failed to decode image", "decode", "bad header" the result is "Failed to
    // decode image: bad header". Order matters: a short text followed by a longer one containing
    // it keeps both.
    if (out.find(trimmed) != std::string::npos) continue;
    if (!out.empty()) out += ": ";
    out += trimmed;
  }
  return out;
}

std::string path_plain_text(std::string_view path_bytes) { return text::utf8_lossy(path_bytes); }

std::string path_quoted_text(std::string_view bytes) {
  return text::debug_quoted(bytes, text::InvalidUtf8::Escaped);
}

std::string heif_code_name(int code) {
  static constexpr std::array<const char*, 11> kNames = {
      "InputDoesNotExist", "InvalidInput",          "UnsupportedFileType",      "UnsupportedFeature",
      "UsageError",        "MemoryAllocationError", "DecoderPluginError",       "EncoderPluginError",
      "EncodingError",     "ColorProfileDoesNotExist", "PluginLoadingError"};
  // Codes start at 1 while the array starts at 0: code 1 reads index 0, code 11 reads index 10.
  // Code 0 and negative values fail the range check and don't reach the array.
  if (code >= 1 && code <= 11) return kNames[static_cast<std::size_t>(code - 1)];
  if (code == kHeifContextCreateFailed) return "ContextCreateFailed";
  return "Unknown";
}

namespace {

// One table row. The lookup takes the first row whose code matches, so codes must stay unique, and
// snake must be a null-terminated string because the conversion loop runs until '\0'.
struct SubcodeName {
  int code;
  const char* snake;  // libheif's name without its prefix
};

// libheif's sub-error codes; the shown name runs the capitalised words together.
constexpr SubcodeName kSubcodes[] = {
    {0, "Unspecified"},
    {100, "End_of_data"},
    {101, "Invalid_box_size"},
    {102, "No_ftyp_box"},
    {103, "No_idat_box"},
    {104, "No_meta_box"},
    {105, "No_hdlr_box"},
    {106, "No_hvcC_box"},
    {107, "No_pitm_box"},
    {108, "No_ipco_box"},
    {109, "No_ipma_box"},
    {110, "No_iloc_box"},
    {111, "No_iinf_box"},
    {112, "No_iprp_box"},
    {113, "No_iref_box"},
    {114, "No_pict_handler"},
    {115, "Ipma_box_references_nonexisting_property"},
    {116, "No_properties_assigned_to_item"},
    {117, "No_item_data"},
    {118, "Invalid_grid_data"},
    {119, "Missing_grid_images"},
    {120, "Invalid_clean_aperture"},
    {121, "Invalid_overlay_data"},
    {122, "Overlay_image_outside_of_canvas"},
    {123, "Auxiliary_image_type_unspecified"},
    {124, "No_or_invalid_primary_item"},
    {125, "No_infe_box"},
    {126, "Unknown_color_profile_type"},
    {127, "Wrong_tile_image_chroma_format"},
    {128, "Invalid_fractional_number"},
    {129, "Invalid_image_size"},
    {130, "Invalid_pixi_box"},
    {131, "No_av1C_box"},
    {132, "Wrong_tile_image_pixel_depth"},
    {133, "Unknown_NCLX_color_primaries"},
    {134, "Unknown_NCLX_transfer_characteristics"},
    {135, "Unknown_NCLX_matrix_coefficients"},
    {1000, "Security_limit_exceeded"},
    {2000, "Nonexisting_item_referenced"},
    {2001, "Null_pointer_argument"},
    {2002, "Nonexisting_image_channel_referenced"},
    {2003, "Unsupported_plugin_version"},
    {2004, "Unsupported_writer_version"},
    {2005, "Unsupported_parameter"},
    {2006, "Invalid_parameter_value"},
    {3000, "Unsupported_codec"},
    {3001, "Unsupported_image_type"},
    {3002, "Unsupported_data_version"},
    {3003, "Unsupported_color_conversion"},
    {3004, "Unsupported_item_construction_method"},
    {3005, "Unsupported_header_compression_method"},
    {4000, "Unsupported_bit_depth"},
    {5000, "Cannot_write_output_data"},
    {6000, "Plugin_loading_error"},
    {6001, "Plugin_is_not_loaded"},
    {6002, "Cannot_read_plugin_directory"},
};

}  // namespace

// Searches the table in order and builds the shown name from the underscored one: "No_ftyp_box"
// becomes "NoFtypBox".
std::string heif_subcode_name(int subcode) {
  for (const auto& entry : kSubcodes) {
    if (entry.code != subcode) continue;
    std::string name;
    bool upper_next = true;
    for (const char* p = entry.snake; *p != '\0'; ++p) {
      if (*p == '_') {
        upper_next = true;
        continue;
      }
      // Only a lower-case ASCII letter at the start of a word is changed; digits and existing
      // capitals pass through. So "No_hvcC_box" gives "NoHvcCBox" and
      // "Unknown_NCLX_color_primaries" gives "UnknownNCLXColorPrimaries".
      name += upper_next && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
      upper_next = false;
    }
    return name;
  }
  // A sub-code missing from the table reads the same as sub-code 0, so the text alone can't tell
  // the two apart.
  return "Unspecified";
}

}  // namespace korvane
