// One libFuzzer program: the entry named FUZZ_ENTRY, fed every input.
#include "FuzzEntries.h"
#include "FuzzScratch.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const FuzzEntries::Entry *entry = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // This runs ahead of find(), and so before the first input reaches a reader.
    FuzzScratch::pointHomeHere();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the application object outlives this function and is still there while inputs
    // run.
    static QCoreApplication app(*argc, *argv);
    entry = FuzzEntries::find(QString::fromLatin1(FUZZ_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "no fuzz entry %s\n", FUZZ_ENTRY);
        // Stops the program here, because LLVMFuzzerTestOneInput uses entry without testing it for
        // null.
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    entry->run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
