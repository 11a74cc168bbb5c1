#pragma once
// Time cells as spreadsheets write them into CSV files: "08:45:00 AM", "2:05 PM", "14:05:00".
// Only the CSV import reads these forms; the typed-length reader and the time-of-day reader that
// "until", the line editor and the tick share stay as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::Rundown {

// A clock time with seconds or AM/PM, in the 24-hour form "HH:MM" (seconds dropped); none for
// any other text, which is then read as typed.
std::optional<std::string> spreadsheetTimeOfDay(std::string_view cell);

// A length that a spreadsheet wrote as a clock time with AM/PM ("12:15:00 AM" for a cell holding
// 0:15:00): the seconds after midnight that it shows. None for any other text.
std::optional<std::int64_t> spreadsheetLength(std::string_view cell);

} // namespace velmora::Rundown
