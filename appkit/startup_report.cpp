// Start-up milestones appended to the report file the environment names.
#include "appkit/startup_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/core/verify.h"
#include "platform/display/display.h"
#include "platform/os/output_files.h"
#include "platform/os/process_clock.h"
#include "platform/os/test_settings.h"

namespace {

constexpr mode_t REPORT_FILE_MODE = 0644;

}  // namespace

void NoteStartupMilestone(const char* name) {
    VERIFY(name != nullptr);  // every milestone is named with a literal
    const char* path = lumiro::platform::TestSetting("LUMIRO_STARTUP_REPORT");
    if (path == nullptr) return;
    const double ms = lumiro::platform::MillisecondsSinceProcessStart();
    const long rss = lumiro::platform::ResidentKilobytes();
    const double cpu = lumiro::platform::ProcessCpuMilliseconds();
    // Our own regular file, never one reached through a link planted at the name.
    const int report = lumiro::platform::OpenOwnAppendFile(AT_FDCWD, path, REPORT_FILE_MODE);
    if (report < 0) return;
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%.64s %.1f %ld %.1f\n", name, ms, rss, cpu);
    if (length > 0) {
        // One write of the whole line: a reader polling the report never sees half of it.
        [[maybe_unused]] const ssize_t ignored =
            ::write(report, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
    ::close(report);
}

void NoteFirstFrameOnScreen() {
    if (lumiro::platform::TestSetting("LUMIRO_STARTUP_REPORT") == nullptr) return;
    lumiro::display::CallWhenNextFrameShown([] { NoteStartupMilestone("first-frame"); });
}
