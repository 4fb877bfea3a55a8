// The item page extraction: one walk over the raw UTF-8 lines of a product's
// page fills its ProductRecord. Pure: no I/O, no clock.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "engine/product_record.h"
#include "web/page_lines.h"

namespace zelvo {

// Asked between page lines, between the lines of a bounded walk and between
// the pieces of the listing date search; true ends the work early.
using StopQuery = std::function<bool()>;

// Walks `page` (lines 0 to n-1, or none), handing each line to the rule that its
// head and markers select, then sets column 1 (item ID), column 54 (item page
// address) and carries out the steps after the walk (column 53 seller page
// address, column 14 listing date). A stop request ends the walk after the current line; what
// was gathered so far is still returned (the caller then writes no line).
ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view base_address, const StopQuery& stop);
ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view base_address, const std::atomic<bool>& stop);

// Column 14 from column 33: "20yy/mm/dd" from the first "/"-separated piece
// that, trimmed, is six bytes and reads as a decimal number above zero; empty
// when there is none, or when `stop` turns true before one is found.
std::string ListingDateFromAddress(std::string_view image_address, const StopQuery& stop);

}  // namespace zelvo
