/*
 * Reads a small JSON text file for import and replies with its content as one quoted string.
 * Checks on the path text come first, then those on the file's type and size, then a bounded read,
 * and last the text checks. The JSON itself is not parsed here, so malformed content is returned
 * like any other text.
 */
#include "converter/commands/read_import_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <utility>

#include "converter/decode/file_reader.h"
#include "converter/output/import_export.h"
#include "json/writer.h"

namespace korvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Result<std::string> read_import(const std::string& path_text) {
  const std::filesystem::path path(path_text);
  const std::string shown = path_plain_text(path_text);
  if (path_text.empty() || path_text.front() != '/') return error_from_format_args("Import path must be absolute: {}", shown);
  const std::string extension = lowercase_extension(path);
  if (extension != "json") {
    return error_from_format_args("Cannot import a \".{}\" file. Only .json files can be imported.", extension);
  }
  struct stat st;
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0) return AppError::message(read_error_text(path, IoError::from_errno(errno)));
  if (!S_ISREG(st.st_mode)) return error_from_format_args("{} is not a file.", shown);
  const auto reported = static_cast<std::uint64_t>(st.st_size);
  if (reported > kImportLimitBytes) return AppError::message(import_too_large_text(reported));

  IoError opened_error;
  std::optional<FileReader> reader = FileReader::try_open(path, &opened_error);
  if (!reader) return AppError::message(read_error_text(path, opened_error));
  // One byte past the limit shows a file that grew since it was measured.
  reader->limit_to(kImportLimitBytes + 1);
  // Starts at the measured size, which is only a first guess: the loop below reads until the end
  // of the file or the limit.
  std::string bytes(static_cast<std::size_t>(reported), '\0');
  std::size_t have = 0;
  for (;;) {
    // A full buffer must grow before the end can be seen. A 100-byte file fills its 100 bytes, the
    // buffer grows to 4096, and the next read returns 0 and ends the loop. An empty file starts
    // with the same growth.
    if (have == bytes.size()) {
      if (have > kImportLimitBytes) break;
      bytes.resize(std::min<std::size_t>(std::max<std::size_t>(have * 2, 4096), kImportLimitBytes + 1));
    }
    Result<std::size_t> got = reader->read_some(bytes.data() + have, bytes.size() - have);
    if (!got.ok()) return AppError::message(read_error_text(path, io_error_of(got.error())));
    if (got.value() == 0) break;
    have += got.value();
  }
  // Cuts off the unused zero bytes, which would otherwise become part of the text.
  bytes.resize(have);
  if (have > kImportLimitBytes) return AppError::message(import_too_large_text(have));

  KV_ASSIGN_OR_RETURN(text, require_utf8_text(std::move(bytes), path));
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace

ConversionOutcome read_import_file_body(const std::string& path) {
  Result<std::string> text = read_import(path);
  if (!text.ok()) return CommandReply::error(error_into_user_text(std::move(text).error()));
  std::string reply;
  // Quoting escapes the text, so the file's own quotes and line breaks cannot end the reply string
  // early.
  json::append_quoted(reply, text.value());
  return CommandReply::value(std::move(reply));
}

CommandReply read_import_file(const std::string& path) {
  return run_blocking_command([&] { return read_import_file_body(path); });
}

}  // namespace korvane
