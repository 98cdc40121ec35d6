#pragma once

class QQmlEngine;

// Starts the program: the application object, the launch sequence, the event loop.
int runBrinmoor(int argc, char *argv[]);

// Prepares a QML engine to find the program's own module (the app and tests use it).
void setupQmlEngine(QQmlEngine &engine);
