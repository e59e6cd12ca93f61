/*
 * Turns monitor, point and size values into the JSON text that answers host commands, and picks
 * one monitor out of a list. The write_ helpers append to a writer their caller owns, so a monitor
 * nests its points and sizes in one document; the _json functions each start a writer and take its
 * text at the end. The pickers return copies, so a result stays valid after the list is gone, and
 * an empty list gives nothing.
 */
#include "app/host/host_replies.h"

#include <algorithm>

#include "json/writer.h"

namespace korvane {
namespace {

void write_point(json::Writer& w, const PixelPoint& point) {
  w.begin_object();
  w.key("x");
  w.i64(point.x);
  w.key("y");
  w.i64(point.y);
  w.end_object();
}

void write_size(json::Writer& w, const PixelSize& size) {
  w.begin_object();
  w.key("width");
  w.i64(size.width);
  w.key("height");
  w.i64(size.height);
  w.end_object();
}

void write_monitor(json::Writer& w, const MonitorInfo& monitor) {
  w.begin_object();
  w.key("name");
  if (monitor.name) {
    w.string(*monitor.name);
  } else {
    w.null();
  }
  w.key("position");
  write_point(w, monitor.position);
  w.key("size");
  write_size(w, monitor.size);
  w.key("workArea");
  w.begin_object();
  w.key("position");
  write_point(w, monitor.work_position);
  w.key("size");
  write_size(w, monitor.work_size);
  w.end_object();
  w.key("scaleFactor");
  w.f64(monitor.scale_factor);
  w.end_object();
}

// Length shared by two spans given as start and length: 1500 for 400 against 0 for 1600 gives
// min(1900, 1600) - 1500 = 100. Clamping at 0 matters because monitor_of_window multiplies two
// results, and two negative gaps would make a positive area.
std::int64_t overlap(std::int64_t a, std::int64_t a_length, std::int64_t b, std::int64_t b_length) {
  return std::max<std::int64_t>(0, std::min(a + a_length, b + b_length) - std::max(a, b));
}

}  // namespace

std::string point_json(const PixelPoint& point) {
  json::Writer w;
  write_point(w, point);
  return w.take();
}

std::string size_json(const PixelSize& size) {
  json::Writer w;
  write_size(w, size);
  return w.take();
}

std::string monitor_json(const std::optional<MonitorInfo>& monitor) {
  if (!monitor) return "null";
  json::Writer w;
  write_monitor(w, *monitor);
  return w.take();
}

std::string monitors_json(const std::vector<MonitorInfo>& monitors) {
  json::Writer w;
  w.begin_array();
  for (const MonitorInfo& monitor : monitors) write_monitor(w, monitor);
  w.end_array();
  return w.take();
}

std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, PixelPoint point) {
  for (const MonitorInfo& monitor : monitors) {
    // Left and top edges belong to the monitor, right and bottom do not: one at x 0 and 1600 wide
    // holds 0 to 1599, so 1600 falls to a neighbour starting there.
    if (point.x >= monitor.position.x && point.y >= monitor.position.y &&
        point.x < monitor.position.x + monitor.size.width && point.y < monitor.position.y + monitor.size.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

std::optional<MonitorInfo> monitor_of_window(const std::vector<MonitorInfo>& monitors, const WindowFacts& window) {
  const MonitorInfo* best = nullptr;
  // Below the smallest possible area, 0, so the first monitor is taken even without overlap.
  std::int64_t best_area = -1;
  for (const MonitorInfo& monitor : monitors) {
    const std::int64_t area =
        overlap(window.outer_position.x, window.outer_size.width, monitor.position.x, monitor.size.width) *
        overlap(window.outer_position.y, window.outer_size.height, monitor.position.y, monitor.size.height);
    // Strictly greater, so a tie keeps the earlier monitor.
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<MonitorInfo> primary_monitor(const std::vector<MonitorInfo>& monitors) {
  for (const MonitorInfo& monitor : monitors) {
    if (monitor.primary) return monitor;
  }
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

}  // namespace korvane
