// Start-up milestones appended to the report file the environment names.
#include "pagekit/startup_report.h"

#include <cstdio>
#include <cstdlib>

#include "platform/display/display.h"
#include "platform/os/process_clock.h"

void NoteStartupMilestone(const char* name) {
    const char* path = std::getenv("LUMIRO_STARTUP_REPORT");
    // An unset or empty variable, or a null name, writes nothing. Each call opens, appends and
    // closes the file, so every line is on disk at once, for example "search-start 812.5 20480
    // 96.0".
    if (path == nullptr || *path == 0 || name == nullptr) return;
    const double ms = lumiro::platform::MillisecondsSinceProcessStart();
    const long rss = lumiro::platform::ResidentKilobytes();
    const double cpu = lumiro::platform::ProcessCpuMilliseconds();
    if (FILE* report = std::fopen(path, "a")) {
        std::fprintf(report, "%s %.1f %ld %.1f\n", name, ms, rss, cpu);
        std::fclose(report);
    }
}

void NoteFirstFrameOnScreen() {
    const char* path = std::getenv("LUMIRO_STARTUP_REPORT");
    // The variable is checked here too, so nothing is registered with the display when no report
    // is wanted.
    if (path == nullptr || *path == 0) return;
    lumiro::display::CallWhenNextFrameShown([] { NoteStartupMilestone("first-frame"); });
}
