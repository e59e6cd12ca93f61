#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace korvane {

// An operating-system I/O error, or one the file layer makes itself (no number then).
struct IoError {
  int code = 0;             // errno; 0 when the file layer made the error itself
  std::string description;  // the system's description, or the file layer's own text

  static IoError from_errno(int code);
  static IoError own(std::string description);
  // "No such file or directory (os error 2)", or the own description alone.
  std::string text() const;
};

// An error of a picture library (decoder, encoder, limits, unsupported format).
struct ImageLibError {
  std::string text;
  std::vector<std::string> causes;  // further causes the library reports, in order
  bool is_limit = false;            // an allocation or dimension limit was exceeded
};

// An error of the HEIF library: its code, sub-code and message.
struct HeifLibError {
  int code = 0;
  int subcode = 0;
  std::string message;
  // "InvalidInput(NoFtypBox) message"
  std::string text() const;
};

// Marker of a cancelled conversion: recognised by identity, never by its text.
struct Cancelled {};

// The one error value of decoding and of the conversion pipeline: an origin wrapped in
// context sentences, outermost first. Moved, never copied.
class AppError {
 public:
  enum class Origin : std::uint8_t { Message, Io, ImageLib, HeifLib, Library, Cancelled };

  AppError() = default;
  AppError(AppError&&) noexcept = default;
  AppError& operator=(AppError&&) noexcept = default;
  AppError(const AppError&) = delete;
  AppError& operator=(const AppError&) = delete;

  static AppError message(std::string text);
  static AppError io(IoError error);
  static AppError image(ImageLibError error);
  static AppError heif(HeifLibError error);
  // An error of the resizer, the AV1/AVIF encoder or the folder walk: the library's text.
  static AppError library(std::string text);
  static AppError cancelled();

  // Wraps one more context layer around the error (the new text comes first).
  AppError&& with_context(std::string text) &&;

  Origin origin() const { return origin_; }
  // errno of an I/O origin, 0 otherwise.
  int os_code() const { return os_code_; }
  // The texts of the chain: contexts outermost first, the origin, then its causes.
  std::vector<std::string> chain() const;
  // The origin's own text (no contexts, no causes).
  const std::string& origin_text() const { return origin_text_; }
  bool is_cancelled() const { return origin_ == Origin::Cancelled; }

 private:
  std::vector<std::string> contexts_;  // innermost last
  Origin origin_ = Origin::Message;
  std::string origin_text_;
  std::vector<std::string> causes_;
  int os_code_ = 0;
};

// --- making errors ---
AppError error_from_format_args(std::string text);
template <typename... Args>
AppError error_from_format_args(fmt::format_string<Args...> pattern, Args&&... args) {
  return AppError::message(fmt::format(pattern, std::forward<Args>(args)...));
}
AppError io_error_to_error(IoError error);
AppError io_error_context(IoError error, std::string_view context);
AppError io_error_text_context(IoError error, std::string context);
AppError error_with_context(AppError error, std::string_view context);
AppError image_error_context(ImageLibError error, std::string_view context);
AppError heif_error_context(HeifLibError error, std::string_view context);
AppError resize_error_context(std::string resizer_text);
AppError avif_error_context(std::string encoder_text);
AppError folder_error_context(AppError error, std::string context);
// A decoder's error; a limit error becomes the too-large sentence (with the size when known).
AppError decode_error_to_error(ImageLibError error, const std::uint32_t* width = nullptr,
                               const std::uint32_t* height = nullptr);
AppError decode_error_to_error(ImageLibError error, std::uint32_t width, std::uint32_t height);
AppError error_cancelled();

// --- the shared sentences ---
inline constexpr std::uint32_t kPictureMemoryCeilingMb = 1024;
AppError error_image_too_large(std::uint64_t width, std::uint64_t height);
AppError error_image_too_large_unknown_size();
AppError error_heic_plane_too_short(std::uint64_t plane_len, std::uint64_t needed);
AppError error_unsupported_input_format(std::string_view lowercase_extension);
AppError error_jpeg_encoding_failed(std::string_view encoder_text);
AppError error_webp_encoding_failed(std::string_view libwebp_error_name);
AppError error_couldnt_create_folder(std::string_view folder_path_bytes, const IoError& io);
AppError error_input_path_has_no_folder(std::string_view input_path_bytes);

// --- reading errors ---
bool is_cancellation_error(const AppError& error);
std::string error_user_text(const AppError& error);
std::string error_into_user_text(AppError error);
std::string error_chain_text(const AppError& error);

// --- paths in messages ---
// The path as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string path_plain_text(std::string_view path_bytes);
// The path between double quotes with backslash escapes; invalid bytes as \xNN.
std::string path_quoted_text(std::string_view path_bytes);

// The HEIF error code for "no HEIF context could be made" (not one of libheif's own codes).
inline constexpr int kHeifContextCreateFailed = 1000;

// Names of libheif's error codes and sub-codes as the HEIF error text shows them.
std::string heif_code_name(int code);
std::string heif_subcode_name(int subcode);

}  // namespace korvane
