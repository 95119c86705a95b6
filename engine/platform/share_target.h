#pragma once
// What a share request hands on: its link when it has one, otherwise its file, checked like any
// target the desktop is asked to open.
#include "engine/platform/open_target.h"
#include "engine/platform/share_sheet.h"

namespace engine {

OpenTarget CheckShareTarget(const ShareRequest& request);

}  // namespace engine
