// lumiro-wizard: the program's entry. For now it runs the discovery command; the window arrives later.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/discover_command.h"

namespace {

// The exit status for an unknown argument, and for a run without --discover or --json.
constexpr int EXIT_USAGE = 2;

void PrintUsage(FILE* to) {
    std::fputs("usage: lumiro-wizard --discover [--json]\n"
               "  --discover  search every wired or wireless adapter that is up for printer-server boxes\n"
               "              and print what each one found\n"
               "  --json      print the result as one JSON document instead of a table\n",
               to);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // the locale's character set is the ANSI code page
    bool discover = false;
    bool json = false;
    // Arguments are read in order. --help prints usage and exits 0 at once, and an unknown
    // argument exits before any later argument is looked at.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--discover") == 0) {
            discover = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            // --json alone is enough: it implies --discover.
            discover = json = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "lumiro-wizard: unknown argument '%s'\n", argv[i]);
            PrintUsage(stderr);
            return EXIT_USAGE;
        }
    }
    // A run with no arguments ends here with the usage status.
    if (!discover) {
        std::fputs("lumiro-wizard: the wizard's window arrives later; for now use --discover [--json]\n", stderr);
        return EXIT_USAGE;
    }
    // The command's own return value becomes the program's exit status.
    return RunDiscoverCommand(json ? DiscoverOutput::Json : DiscoverOutput::Table, stdout, stderr);
}
