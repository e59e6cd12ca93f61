/*
 * Pins down the texts of AppError values and how cancellation is recognised. Errors are wrapped in
 * contexts from the inside out and then read in two forms, the user text and the chain text. The
 * chain text puts the outermost context first, trims each part, skips blank ones and shows a
 * repeated cause once. Other cases fix the wording for size limits, file system errors, HEIF codes
 * and quoted paths.
 */
#include "converter/errors/app_error.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// For a cancelled error the user text drops both contexts, while the chain text keeps them.
TEST(AppError, CancelledUnderContextsStaysCancelled) {
  AppError e = error_with_context(error_with_context(error_cancelled(), "Failed to encode image"), "Outer");
  EXPECT_TRUE(is_cancellation_error(e));
  EXPECT_EQ(error_user_text(e), "Conversion cancelled");
  EXPECT_EQ(error_chain_text(e), "Outer: Failed to encode image: Conversion cancelled");
}

TEST(AppError, TextLookingLikeCancellationIsNotCancellation) {
  // The words equal the user text of error_cancelled, so recognition has to rest on how the error
  // was made and not on its text.
  AppError e = error_from_format_args(std::string("Conversion cancelled"));
  EXPECT_FALSE(is_cancellation_error(e));
}

TEST(AppError, FixedMessageUnderContext) {
  AppError e = error_with_context(error_from_format_args(std::string("boom")), "Failed to encode image");
  EXPECT_EQ(error_user_text(e), "Failed to encode image: boom");
  EXPECT_EQ(error_chain_text(e), "Failed to encode image: boom");
}

TEST(AppError, RepeatedCauseShownOnceByChainText) {
  // The message already ends in its cause, so the user text repeats "bad CRC" and the chain text
  // does not.
  ImageLibError lib{"Format error decoding Png: bad CRC", {"bad CRC"}, false};
  AppError e = decode_error_to_error(std::move(lib));
  EXPECT_EQ(error_user_text(e), "Failed to decode image: Format error decoding Png: bad CRC: bad CRC");
  EXPECT_EQ(error_chain_text(e), "Failed to decode image: Format error decoding Png: bad CRC");
}

TEST(AppError, ChainTextTrimsAndSkipsBlankTexts) {
  // The middle context is an ideographic space between plain ones. It counts as blank and
  // disappears together with its separator.
  AppError e = error_with_context(error_with_context(error_from_format_args(std::string("  inner\t")), " \u3000 "),
                                  "\nouter ");
  EXPECT_EQ(error_chain_text(e), "outer: inner");
  AppError blank = error_with_context(error_from_format_args(std::string(" ")), "");
  EXPECT_EQ(error_chain_text(blank), "");
}

TEST(AppError, LimitErrorBecomesTooLargeSentence) {
  // The true flag marks a limit error, whose own message and causes give way to a fixed sentence.
  // Only when both sides are passed does it name them and advise a smaller copy.
  AppError known = decode_error_to_error(ImageLibError{"limit", {"x"}, true}, 40000u, 30000u);
  EXPECT_EQ(error_user_text(known),
            "This image is too large to open: 40000\u00d730000 pixels need more than the 1024 MB of memory "
            "Korvane allows for one picture. Export a smaller copy from a photo editor and convert that instead.");
  AppError unknown = decode_error_to_error(ImageLibError{"limit", {}, true});
  EXPECT_EQ(error_user_text(unknown),
            "This image is too large to open: it needs more than the 1024 MB of memory Korvane allows for one "
            "picture.");
}

TEST(AppError, SharedSentences) {
  EXPECT_EQ(error_user_text(error_unsupported_input_format("")), "Unsupported input format: ");
  EXPECT_EQ(error_user_text(error_heic_plane_too_short(10, 20)),
            "HEIC plane data shorter than expected (10 bytes, need 20)");
  EXPECT_EQ(error_user_text(io_error_context(IoError::from_errno(2), "Failed to open input file")),
            "Failed to open input file: No such file or directory (os error 2)");
  // The path appears in quoted form: the quote mark and the newline are escaped, and the byte
  // 0xff, which is not valid UTF-8, is written as hex.
  EXPECT_EQ(error_user_text(error_input_path_has_no_folder("a\"b\n\xff")),
            "Input path has no folder: \"a\\\"b\\n\\xFF\"");
  EXPECT_EQ(error_user_text(resize_error_context("bad")), "Failed to resize image: bad");
}

TEST(AppError, HeifErrorText) {
  AppError e = heif_error_context(HeifLibError{2, 102, "No ftyp box"}, "Failed to parse HEIF/HEIC container");
  EXPECT_EQ(error_user_text(e), "Failed to parse HEIF/HEIC container: InvalidInput(NoFtypBox) No ftyp box");
  EXPECT_EQ(HeifLibError({1, 100, "m"}).text(), "InputDoesNotExist(EndOfData) m");
  // A code without a name reads as Unknown, and subcode 0 as Unspecified.
  EXPECT_EQ(HeifLibError({99, 0, "m"}).text(), "Unknown(Unspecified) m");
  EXPECT_EQ(HeifLibError({kHeifContextCreateFailed, 0, "m"}).text(), "ContextCreateFailed(Unspecified) m");
}

TEST(PathForms, PlainAndQuoted) {
  // The bytes e2 82 begin a three-byte sequence that is cut short, and together they become one
  // replacement character; the lone ff becomes another.
  EXPECT_EQ(path_plain_text("/a/\xe2\x82/b\xff"), "/a/\xEF\xBF\xBD/b\xEF\xBF\xBD");
  // The literal is split before the A because the hex escape would otherwise take it as a further
  // digit.
  EXPECT_EQ(path_quoted_text("/a/\xe2\x82" "A"), "\"/a/\\xE2\\x82A\"");
  EXPECT_EQ(path_quoted_text("t\tr\r\\0\x01\xc3\xa9"), "\"t\\tr\\r\\\\0\\u{1}\xc3\xa9\"");
  // The explicit length is needed, since a view made from the pointer alone would end at the zero
  // byte.
  EXPECT_EQ(path_quoted_text(std::string_view("a\0b", 3)), "\"a\\0b\"");
  EXPECT_EQ(path_quoted_text("it's"), "\"it's\"");
}

}  // namespace
}  // namespace korvane
