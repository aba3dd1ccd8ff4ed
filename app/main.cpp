// lumiro-wizard: the program's entry. Without arguments it is the wizard in its window; --discover
// runs one search and prints what it found; --help and --version answer and end.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/discover_command.h"
#include "pagekit/startup_report.h"
#include "platform/a11y/a11y.h"
#include "platform/display/display.h"
#include "platform/gdi/fonts.h"
#include "platform/os/program_folder.h"
#include "update/version_check.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_DISPLAY = 1;

void PrintUsage(FILE* to) {
    std::fputs("usage: lumiro-wizard [--discover [--json]] | --help | --version\n"
               "  (no argument) the wizard: find the printer-server boxes and add a printer\n"
               "  --discover    search every wired or wireless adapter that is up for printer-server boxes\n"
               "                and print what each one found\n"
               "  --json        print the result as one JSON document instead of a table\n"
               "  --help        print this text and end\n"
               "  --version     print the program's version and end\n"
               "The wizard and the search need root or the CAP_NET_RAW capability.\n",
               to);
}

int RunWizard() {
    NoteStartupMilestone("main");
    lumiro::platform::PrepareFontsInBackground();
    if (!lumiro::display::StartDisplayOrExplain("lumiro-wizard")) return EXIT_NO_DISPLAY;
    NoteStartupMilestone("display-open");
    // The packet driver file is looked for in the current folder, which is the program's own when
    // a launcher starts it; a start from a shell elsewhere finds it all the same.
    lumiro::platform::EnterProgramFolder();
    // On the accessibility bus once an assistive technology asks; costs nothing until then.
    lumiro::a11y::StartAccessibility();
    int code = 0;
    {
        CVODiriApp app;
        code = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW);
    }
    lumiro::a11y::StopAccessibility();
    lumiro::display::StopDisplay();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // the locale's character set is the ANSI code page
    bool discover = false;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--discover") == 0) {
            discover = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            discover = json = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            // The version the update check compares with the download server's (ASCII digits).
            std::printf("lumiro-wizard %ls\n", APP_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "lumiro-wizard: unknown argument '%s'\n", argv[i]);
            PrintUsage(stderr);
            return EXIT_USAGE;
        }
    }
    if (!discover) return RunWizard();
    return RunDiscoverCommand(json ? DiscoverOutput::Json : DiscoverOutput::Table, stdout, stderr);
}
