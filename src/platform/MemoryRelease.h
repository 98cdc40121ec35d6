#pragma once

#include <QtGlobal>

// Gives memory the allocator holds but no longer uses back to the system. glibc's
// allocator keeps what a scan freed in its arenas (one per thread that allocated), so
// after a scan of a large home the program would go on holding hundreds of megabytes it
// no longer uses; a trim hands the free pages back.
namespace MemoryRelease {

// Trims now, on the calling thread; true when some memory went back to the system.
bool now();

// Trims once the main thread's event loop next runs, a few moments after the last call:
// many calls in a row (a scan's end, the screen it leaves) trim once. Callable from any
// thread; without an application object it trims at once.
void soon();

// How many trims soon() has done (for tests).
int trimsDone();

} // namespace MemoryRelease
