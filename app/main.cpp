// lumiro-wizard: the program's entry. Without arguments it is the wizard in its window; --discover
// runs one search and prints what it found; --add adds one box's printer and --test-page prints a
// test page and follows it (app/admin_commands.h); --help and --version answer and end.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/admin_commands.h"
#include "app/application.h"
#include "app/discover_command.h"
#include "appkit/startup_report.h"
#include "platform/a11y/a11y.h"
#include "platform/display/display.h"
#include "platform/gdi/fonts.h"
#include "platform/os/debug_trace.h"
#include "platform/os/program_folder.h"
#include "printing/printer_connect.h"
#include "update/update_trust.h"
#include "update/version_check.h"

LUMIRO_TRACE_CHANNEL(app);

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_DISPLAY = 1;

void PrintUsage(FILE* to) {
    std::fputs("usage: lumiro-wizard [--discover [--json] | --add MAC|IP [--json] | --test-page QUEUE] | --help | --version\n"
               "  (no argument)     the wizard: find the printer-server boxes and add a printer\n"
               "  --discover        search every wired or wireless adapter that is up for printer-server boxes\n"
               "                    and print what each one found; a queue the wizard added for a box that\n"
               "                    now answers at another address is pointed there, and a line says so\n"
               "  --add MAC|IP      search, then add the printer of the box with that MAC or IP address as the\n"
               "                    wizard's double click does (or reuse its queue); print the queue and its\n"
               "                    device. Exit 1 when no such box answers or CUPS refuses\n"
               "  --test-page QUEUE print CUPS's test page on QUEUE and follow the job for up to two minutes:\n"
               "                    exit 0 once printed, 1 with the reason when it does not print\n"
               "  --json            with --discover or --add: one JSON document instead of text\n"
               "  --debug CHANNELS  write a trace of what the program does to standard error, or with the word\n"
               "                    'file' to a trace-*.log file in the state folder; CHANNELS is a comma-\n"
               "                    separated list of link,adapters,discovery,printing,update,pages,a11y,display,\n"
               "                    app or all (LUMIRO_DEBUG=CHANNELS does the same)\n"
               "  --help            print this text and end\n"
               "  --version         print the program's version (and, in a build for the test lab, that it\n"
               "                    trusts the repository's test update key) and end\n"
               "The wizard and the search (--discover, --add) need root or the CAP_NET_RAW capability on the\n"
               "capture helper next to the program (lumiro-capture); adding a printer needs the right to\n"
               "administer CUPS.\n",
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

// The trace switches from LUMIRO_DEBUG, then from --debug, which wins. False after a usage message.
bool ReadTraceSettings(int argc, char** argv, lumiro::platform::TraceSettings* settings) {
    std::string bad;
    const char* from_environment = std::getenv("LUMIRO_DEBUG");
    if (from_environment != nullptr && !lumiro::platform::ParseTraceSettings(from_environment, settings, &bad))
        std::fprintf(stderr, "lumiro-wizard: LUMIRO_DEBUG: no trace channel '%s' (known: %s); no trace\n", bad.c_str(),
                     lumiro::platform::TraceChannelNames().c_str());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") != 0) continue;
        if (i + 1 >= argc || !lumiro::platform::ParseTraceSettings(argv[i + 1], settings, &bad)) {
            std::fprintf(stderr, "lumiro-wizard: --debug: no trace channel '%s' (known: %s)\n",
                         i + 1 >= argc ? "" : bad.c_str(), lumiro::platform::TraceChannelNames().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");  // the locale's character set is the ANSI code page
    lumiro::platform::TraceSettings trace;
    if (!ReadTraceSettings(argc, argv, &trace)) {
        PrintUsage(stderr);
        return EXIT_USAGE;
    }
    std::string trace_file, trace_why;
    if (!lumiro::platform::StartTrace(trace, &trace_file, &trace_why))
        std::fprintf(stderr, "lumiro-wizard: the trace goes to standard error: %s\n", trace_why.c_str());
    else if (!trace_file.empty())
        std::fprintf(stderr, "lumiro-wizard: trace written to %s\n", trace_file.c_str());
    TRACE("lumiro-wizard %ls, %d argument(s)", APP_VERSION, argc - 1);
    // The spooler's calls (the connect dialog's add, the test page) go to CUPS.
    lumiro::printing::InstallCupsPrintProvider();
    bool discover = false;
    bool json = false;
    const char* add = nullptr;
    const char* test_page = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0 && i + 1 < argc) {
            ++i;  // read above, before anything could trace
        } else if (std::strcmp(argv[i], "--discover") == 0) {
            discover = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if ((std::strcmp(argv[i], "--add") == 0 || std::strcmp(argv[i], "--test-page") == 0) && i + 1 < argc) {
            (argv[i][2] == 'a' ? add : test_page) = argv[i + 1];
            ++i;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            // The version the update check compares with the download server's (ASCII digits); a
            // build that trusts the repository's test key says so on a second line.
            std::printf("lumiro-wizard %ls\n", APP_VERSION);
            if (lumiro::update::IsRepositoryTestKey(lumiro::update::ProgramKeyFile()))
                std::printf("%s\n", lumiro::update::TEST_KEY_VERSION_NOTE);
            return 0;
        } else {
            std::fprintf(stderr, "lumiro-wizard: unknown argument '%s'\n", argv[i]);
            PrintUsage(stderr);
            return EXIT_USAGE;
        }
    }
    const int commands = (discover ? 1 : 0) + (add != nullptr ? 1 : 0) + (test_page != nullptr ? 1 : 0);
    if (commands > 1 || (json && test_page != nullptr)) {
        std::fprintf(stderr, "lumiro-wizard: give one of --discover, --add and --test-page\n");
        PrintUsage(stderr);
        return EXIT_USAGE;
    }
    if (add != nullptr) return RunAddCommand(add, json ? AddOutput::Json : AddOutput::Text, stdout, stderr);
    if (test_page != nullptr) return RunTestPageCommand(test_page, stdout, stderr);
    // --json alone has always meant the search's JSON document.
    if (!discover && !json) return RunWizard();
    return RunDiscoverCommand(json ? DiscoverOutput::Json : DiscoverOutput::Table, stdout, stderr);
}
