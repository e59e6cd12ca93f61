#pragma once

#include <array>
#include <string_view>

namespace korvane {

// The page's commands, by exact name.
inline constexpr std::array<std::string_view, 39> kCommandNames = {
    "cancel_conversion",      "cancel_preview",        "check_for_updates_now",      "convert_batch",
    "convert_image",          "convert_multisize",     "delete_macro",               "delete_preset",
    "estimate_size",          "get_conversion_progress", "get_image_info",           "get_initial_file",
    "get_initial_files",      "get_macros",            "get_presets",                "get_preview_image",
    "get_session_stats",      "get_settings",          "get_shell_extension_status", "get_third_party_notices",
    "get_watch_status",       "install_update_now",    "is_shell_extension_registered", "open_path",
    "pause_conversion",       "plan_batch_outputs",    "preview_conversion",         "read_import_file",
    "resume_conversion",      "run_macro",             "save_macro",                 "save_preset",
    "save_settings",          "scan_folder",           "set_shell_extension",        "start_watch_folder",
    "stop_watch_folder",      "write_export_file",     "write_ico",
};

}  // namespace korvane
