#pragma once

#include <memory>
#include <string>
#include <variant>

#include "watch/state/watch_state.h"
#include "watch/watcher/work_channel.h"

namespace korvane {

using FileWatcherStart = std::variant<std::unique_ptr<FolderWatcher>, std::string>;

// Starts an inotify watcher on a thread of its own, forwarding what it sees to the worker
// as WatcherMessage values; stopping it (or letting it go) ends that thread and waits for
// it, so no message is sent afterwards. Watches a folder (the text as given; links
// followed), and its sub-folders when recursive. Fails with "Failed to start watching
// {folder}: {error}" when the folder itself cannot be watched.
FileWatcherStart start_file_watcher(const std::string& folder, bool recursive, WorkChannelSender sender);

}  // namespace korvane
