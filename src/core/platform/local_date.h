#pragma once
// The calendar day of a point in time where the user lives.

#include <string>

#include "core/file_time.h"

namespace quorvel {

// The day of time in the local time zone, as "YYYY-MM-DD": the day a file
// manager shows for a file of that modification time. "0000-00-00" when the
// system cannot tell (a time beyond its calendar).
std::string LocalDateOf(const TFileTime& time);

}  // namespace quorvel
