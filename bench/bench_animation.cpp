// The searching animation's cost: GIF 135 (495 x 100, 58 frames) playing in a CPictureEx on the
// headless display while the user-interface thread waits for messages and paints, as it does
// behind the searching popup. Reported as the process's CPU time per second of animation.
// With LUMIRO_DISPLAY set (sdl: a real window on $DISPLAY) the popup is shown on that display, and
// what the backend spends presenting its frames is counted too.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>

#include "link/link_context.h"
#include "platform/core/window.h"
#include "platform/display/display.h"
#include "platform/mfc/wnd.h"
#include "widgets/picture_ex.h"

namespace {

constexpr UINT IDR_SEARCHING_GIF = 135;
constexpr DWORD PLAY_MS = 2000;

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_SearchingAnimation(benchmark::State& state) {
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 527, 347, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND host = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 8, 60, 495, 100, parent, nullptr, nullptr,
                                nullptr);
    CPictureEx picture;
    picture.SubclassWindow(host);
    picture.ClearPicture();
    if (!picture.LoadFromResource(IDR_SEARCHING_GIF)) {
        state.SkipWithError("GIF 135 is missing from the resources");
        return;
    }
    picture.StartAnimation();
    PumpMessagesFor(200);  // past the start
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
        PumpMessagesFor(PLAY_MS);
        cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        wall += Seconds(CLOCK_MONOTONIC) - wall0;
    }
    picture.StopAnimation();
    picture.UnsubclassWindow();
    DestroyWindow(parent);
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["cpu_ms_per_s"] = wall > 0 ? 1000.0 * cpu / wall : 0;
}
BENCHMARK(BM_SearchingAnimation)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("LUMIRO_DISPLAY") != nullptr && !lumiro::display::StartDisplayOrExplain("bench_animation")) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lumiro::display::StopDisplay();
    return 0;
}
