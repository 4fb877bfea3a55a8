// zelvo-fetch --check-pages on the terminal: the walk of engine/page_check_walk.h
// printed as it goes, one line per rule family (whether its marker was found,
// at which line and what it read), then the verdict.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "engine/page_check_walk.h"
#include "platform/stop_request.h"

namespace zelvo {

// Checks the pages of `setup` (its seller and panel rule are set here from
// `seller`, the seller ID as typed (UTF-8), and the category panel's rule)
// and prints the families on `out` (UTF-8). Returns 0 when every required
// family found its marker and read a value, kExitPagesChanged when one did
// not, kExitUnreachable when a page got no answer, kExitStopped after a stop
// request, kExitInvalidInput for a seller ID that is not one, and
// kExitWriteFailed when the page file could not be made.
int RunPageCheck(PageCheckSetup setup, const std::optional<std::string>& seller,
                 const StopRequest& stop, std::ostream& out, std::ostream& err);

}  // namespace zelvo
