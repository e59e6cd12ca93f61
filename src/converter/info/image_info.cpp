/*
 * Turns one picture record into JSON: one function writes the object into a writer the caller
 * owns, so it can sit inside a larger document, and the other wraps that in a compact writer of
 * its own and returns the text.
 */
#include "converter/info/image_info.h"

namespace korvane {

void write_json(json::Writer& w, const ImageInfo& info) {
  w.begin_object();
  w.key("path");
  w.string(info.path);
  w.key("name");
  w.string(info.name);
  w.key("width");
  w.u64(info.width);
  w.key("height");
  w.u64(info.height);
  w.key("size");
  w.u64(info.size);
  w.key("format");
  w.string(info.format);
  w.key("hasAlpha");
  w.boolean(info.hasAlpha);
  w.key("bitDepth");
  w.u64(info.bitDepth);
  w.end_object();
}

std::string write_image_info_json(const ImageInfo& info) {
  json::Writer w(json::Layout::Compact);
  write_json(w, info);
  return w.take();
}

}  // namespace korvane
