// The process the duplicates benchmark measures (bench_duplicates runs it):
//
//   build/bench/bench_duplicates_child TREE THREADS MIN-SIZE [START-FILE]
//
// findDuplicates on TREE for files of at least MIN-SIZE bytes without a file cap on
// THREADS threads (0: the finder's default), its groups printed as jdupes prints them (paths one a line, groups apart by
// an empty line). It links the finder's library and Qt Core only, and makes no
// application object, so its peak memory is that of a process that looks for
// duplicates and does nothing else. With START-FILE, writes there the resident set in
// KiB it had when main() began (the libraries and static data), so that the benchmark
// can tell the finder's own share.
#include "modules/diskspace/duplicates/DuplicateFinder.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

// The resident set now, in KiB (VmRSS of /proc/self/status); 0 when unknown.
long residentKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char *argv[])
{
    const long startKiB = residentKiB();
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s TREE THREADS MIN-SIZE [START-FILE]\n", argv[0]);
        return 2;
    }
    DuplicateSearchOptions options;
    options.threads = std::atoi(argv[2]);
    const QList<DuplicateGroup> groups =
        findDuplicates(QFile::decodeName(argv[1]), std::max(1LL, std::atoll(argv[3])), std::numeric_limits<qint64>::max(), options);
    for (const DuplicateGroup &g : groups) {
        for (const DuplicateFile &f : g.files)
            std::printf("%s\n", (f.hasTextPath() ? QFile::encodeName(f.path) : f.rawPath).constData());
        std::printf("\n");
    }
    if (argc == 5) {
        if (std::FILE *out = std::fopen(argv[4], "we")) {
            std::fprintf(out, "%ld\n", startKiB);
            std::fclose(out);
        }
    }
    // Leave without the static teardown: it is not the finder's work.
    std::fflush(stdout);
    ::_exit(0);
}
