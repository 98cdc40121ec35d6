#pragma once

#include <cstdio>

// The child processes of the interruption tests tell the test how far they got, one
// line at a time, flushed at once: the test may kill them right after reading it.
inline void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
