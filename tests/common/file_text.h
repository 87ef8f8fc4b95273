// What a routine writes to a FILE*, as a string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vrtest {

template <class Write>
std::string writtenText(Write write)
{
    char *buf = nullptr;
    size_t len = 0;
    std::FILE *f = open_memstream(&buf, &len);
    write(f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

}  // namespace vrtest
