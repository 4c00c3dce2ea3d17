/*
 * Turns a file time into its local calendar day through the platform's reentrant localtime call.
 */
#include "core/platform/local_date.h"

#include <cstdio>
#include <ctime>

namespace quorvel {

std::string LocalDateOf(const TFileTime& time) {
  const auto seconds = static_cast<std::time_t>(time.seconds);
  std::tm local{};
#if defined(_WIN32)
  const bool known = localtime_s(&local, &seconds) == 0;
#else
  const bool known = localtime_r(&seconds, &local) != nullptr;
#endif
  if (!known) return "0000-00-00";
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

}  // namespace quorvel
