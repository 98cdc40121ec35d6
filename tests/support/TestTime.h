#pragma once

#include <QtGlobal>

// A limit on how long something may take, given in milliseconds of an ordinary build. A
// build with the sanitizers runs several times slower; CTest hands its tests the factor
// (BRINMOOR_TEST_TIME_FACTOR, see tests/CMakeLists.txt).
inline int timeLimit(int ms)
{
    const int factor = qEnvironmentVariableIntValue("BRINMOOR_TEST_TIME_FACTOR");
    return ms * (factor > 0 ? factor : 1);
}
