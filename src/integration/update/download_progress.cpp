/*
 * Thins out a download's chunks into progress events, each with the running total serialized as
 * JSON.
 */
#include "integration/update/download_progress.h"

#include <algorithm>

#include "json/writer.h"

namespace korvane {

std::optional<std::string> DownloadProgress::on_chunk(std::uint64_t bytes, std::optional<std::uint64_t> total) {
  downloaded_ += bytes;
  const std::uint64_t step = total ? std::max<std::uint64_t>(*total / 100, 1) : 256u << 10;
  // The last test reports completion even within a step: at 1050 of 1050 bytes after an event at
  // 1045, five bytes are short of the step of 10.
  const bool due = !last_ || downloaded_ - *last_ >= step || (total && downloaded_ == *total);
  if (!due) return std::nullopt;
  last_ = downloaded_;
  return download_progress_json(downloaded_, total);
}

std::string download_progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  json::Writer w;
  w.begin_object();
  w.key("downloaded");
  w.u64(downloaded);
  w.key("total");
  if (total) {
    w.u64(*total);
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

}  // namespace korvane
