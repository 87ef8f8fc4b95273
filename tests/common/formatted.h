// A printf-formatted std::string, for building expected report lines from
// the formats a report promises.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vrtest {

inline std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string formatted(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace vrtest
