#pragma once

// The arguments of the host commands, read with the dispatcher's readers so that a call of
// the wrong shape gets the dispatcher's text.

#include <optional>
#include <string>

#include "app/dispatch/command_args.h"
#include "app/host/host_services.h"
#include "json/record.h"

KV_JSON_DECLARE_CODEC(korvane::DialogFilter)

namespace korvane {

// {width, height}, each a number from 1 to 100000 (rounded to whole pixels).
ArgResult<LogicalSize> read_logical_size(const CommandArgs& args);
// The same, or nothing when both are null or left out.
ArgResult<std::optional<LogicalSize>> read_optional_logical_size(const CommandArgs& args);
// {x, y}, each a finite number (rounded).
ArgResult<PixelPoint> read_point(const CommandArgs& args);

ArgResult<OpenDialogRequest> read_open_dialog_request(const CommandArgs& args);
ArgResult<SaveDialogRequest> read_save_dialog_request(const CommandArgs& args);
ArgResult<NotificationRequest> read_notification_request(const CommandArgs& args);

}  // namespace korvane
