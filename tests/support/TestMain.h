#pragma once

#include "TestSandbox.h"

#include <QApplication>
#include <QTest>

// main() of a test executable: the sandboxed HOME is in place before the application
// object and before any store, then the test class runs.
#define BRINMOOR_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char *argv[])                                                   \
    {                                                                                  \
        TestSandbox sandbox;                                                           \
        QApplication app(argc, argv);                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                       \
        TestClass tc;                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&tc, argc, argv);                                          \
    }
