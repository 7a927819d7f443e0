#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace segmentation {

// Reads a field's text as a number. Never fails: every text gives a value.
// Leading blanks are skipped, then one optional sign, then an optional
// hexadecimal prefix ($, x, X, 0x, 0X). When the rest is all digits the value
// is that number, negated for a minus sign; otherwise reading stops at the
// first character that does not fit and the sign is dropped. Decimal reading
// takes a further digit only while the number is at most 214748364, hexadecimal
// only while it is at most FFFFFFF; the result wraps to 32 bits.
std::int32_t readInteger(std::string_view text);

// Whether readInteger reads the whole text and finds a digit in it: false
// for "", "abc", "12a", "1.5", "-" and "12 ", whose values come from a part
// of the text or from none of it.
bool isWholeNumber(std::string_view text);

// Plain decimal: leading minus for negative values, nothing else.
std::string writeInteger(std::int32_t value);

}  // namespace segmentation
