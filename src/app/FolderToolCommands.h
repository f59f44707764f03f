#pragma once
// The Tools menu's commands that are tools of their own (AutoSelect, Duplicates, the PAR
// Resolver, Rename to true names), which the application adds to every folder list: the
// list knows nothing of the tools, and the tools nothing of the list's widget.

#include <span>

#include "tools/ToolCommands.h"
#include "view/CFernhollowView.h"

namespace fh {

std::span<const CFernhollowView::CEntry> FolderToolCommands();

// What a tool run from a list works on: the list's folder, rows, settings and operations.
CToolContext ToolContextOf(CFernhollowView& list);

}  // namespace fh
