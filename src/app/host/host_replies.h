#pragma once

// JSON forms of what the host services answer.

#include <optional>
#include <string>
#include <vector>

#include "app/host/host_services.h"

namespace korvane {

std::string point_json(const PixelPoint& point);
std::string size_json(const PixelSize& size);
std::string monitor_json(const std::optional<MonitorInfo>& monitor);
std::string monitors_json(const std::vector<MonitorInfo>& monitors);

// The monitor that holds the point, else nothing.
std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, PixelPoint point);
// The monitor the window overlaps most (the first when it overlaps none), else nothing.
std::optional<MonitorInfo> monitor_of_window(const std::vector<MonitorInfo>& monitors, const WindowFacts& window);
// The primary monitor, else the first one.
std::optional<MonitorInfo> primary_monitor(const std::vector<MonitorInfo>& monitors);

}  // namespace korvane
