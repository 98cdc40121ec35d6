#pragma once

#include <QFuture>
#include <QString>
#include <optional>

class MachineName;

// The name the pop-up's header gives the machine.
namespace ProcessorName {

// The processor's name, else the computer's name, else none (the caller then shows
// "This computer"). Never an empty text.
std::optional<QString> read(MachineName &source);

// read() on the shared adapter, run once per process on a worker thread; every later
// call returns the same (finished) future.
QFuture<std::optional<QString>> shared();
// Tests only: the next shared() reads again.
void resetShared();

} // namespace ProcessorName
