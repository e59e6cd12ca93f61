#pragma once

#include <filesystem>
#include <string_view>

namespace korvane::platform {

// The user's home folder: HOME when set and not empty, else the account's home folder in
// the user database; empty when neither is known.
std::filesystem::path home_folder();

// An XDG base folder: the variable when it holds an absolute path, else `home/fallback`;
// empty when no home folder is known. For example xdg_base_folder("XDG_DATA_HOME", ".local/share").
std::filesystem::path xdg_base_folder(const char* variable, std::string_view fallback_under_home);

// The application's identifier, the name of its data folders.
inline constexpr std::string_view kAppIdentifier = "com.ravelostudio.korvane";

// `${XDG_DATA_HOME:-~/.local/share}/com.ravelostudio.korvane` (not created here).
std::filesystem::path app_data_folder();
// `${XDG_CACHE_HOME:-~/.cache}/com.ravelostudio.korvane` (not created here).
std::filesystem::path app_cache_folder();
// `${XDG_STATE_HOME:-~/.local/state}/Korvane`, where the log lives (not created here).
std::filesystem::path log_folder();

// The system's temporary folder as GLib names it (TMPDIR, else /tmp; read once per process).
std::filesystem::path temporary_folder();

// The folder for the start-up lock and other runtime files: XDG_RUNTIME_DIR when it is an
// absolute path, else a folder of our own in the temporary folder, named with the user id,
// created with mode 0700 and used only when it is a real folder owned by this user with
// no access for others. Empty when no safe folder can be had.
std::filesystem::path runtime_folder();

// The application's own runtime folder, for the single-instance lock and socket and the tray
// icon: `$XDG_RUNTIME_DIR/korvane` when XDG_RUNTIME_DIR is an absolute path, else
// runtime_folder(). Created with mode 0700 and used only under the same checks. Empty when
// no safe folder can be had.
std::filesystem::path app_runtime_folder();

// Creates `folder` with mode 0700 when missing; answers it when it is a real folder (not a
// link) owned by this user with no access for others, else the empty path.
std::filesystem::path private_folder(const std::filesystem::path& folder);

}  // namespace korvane::platform
