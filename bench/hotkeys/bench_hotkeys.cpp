// The global hotkeys and the click watcher on a real X server:
//  - latency from an XTest key press to the hotkey's signal on the main
//    thread, against the baseline of the same press reaching a bare xcb
//    client that selects the same raw events (what X delivery alone costs);
//  - CPU used by the listener threads while idle and while the pointer moves
//    without pause, against the same process without listeners.
#include "hotkeys/click_watcher.h"
#include "hotkeys/hotkey_manager.h"
#include "xtest_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/xinput.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int PRESSES = 300;
constexpr xcb_keysym_t KEY_Z = 'z';

struct Figures {
    double median_ms, p95_ms;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// A bare client of raw key presses: the baseline's receiver.
class RawKeyClient {
public:
    RawKeyClient() : _c(xcb_connect(nullptr, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
        _opcode = xcb_get_extension_data(_c, &xcb_input_id)->major_opcode;
        std::free(xcb_input_xi_query_version_reply(_c, xcb_input_xi_query_version(_c, 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
        xcb_input_xi_select_events(_c, root, 1, &mask.head);
        xcb_flush(_c);
    }
    ~RawKeyClient() { xcb_disconnect(_c); }
    void wait_for_press()
    {
        while (xcb_generic_event_t *event = xcb_wait_for_event(_c)) {
            const bool press = (event->response_type & 0x7f) == XCB_GE_GENERIC &&
                               reinterpret_cast<xcb_ge_generic_event_t *>(event)->extension == _opcode &&
                               reinterpret_cast<xcb_ge_generic_event_t *>(event)->event_type ==
                                   XCB_INPUT_RAW_KEY_PRESS;
            std::free(event);
            if (press)
                return;
        }
    }

private:
    xcb_connection_t *_c;
    uint8_t _opcode = 0;
};

// CPU seconds of every thread of this process but `excluded`.
double cpu_seconds_without(const std::set<long> &excluded)
{
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    DIR *dir = opendir("/proc/self/task");
    while (dirent *entry = readdir(dir)) {
        const long tid = std::atol(entry->d_name);
        if (tid <= 0 || excluded.count(tid))
            continue;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i)
            rest >> field;
        long utime = 0, stime = 0;
        rest >> utime >> stime;
        total += (utime + stime) / tick;
    }
    closedir(dir);
    return total;
}

// Percent of one core used by the threads other than the main thread (which
// sleeps) and the mover, over `seconds`, with the pointer moving or not.
double background_cpu_percent(bool moving, double seconds, long *moves = nullptr)
{
    std::atomic<bool> stop{false};
    std::atomic<long> mover_tid{0};
    std::thread mover;
    if (moving)
        mover = std::thread([&] {
            mover_tid = syscall(SYS_gettid);
            XTestInput input;
            long i = 0;
            for (; !stop; ++i)
                input.move(100 + i % 800, 100 + (i / 3) % 600);  // one round trip each: as fast as X takes them
            if (moves)
                *moves = i;
        });
    while (moving && mover_tid == 0)
        std::this_thread::yield();
    const std::set<long> excluded = {static_cast<long>(syscall(SYS_gettid)), mover_tid.load()};
    const double before = cpu_seconds_without(excluded);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = cpu_seconds_without(excluded);
    stop = true;
    if (mover.joinable())
        mover.join();
    return 100.0 * (after - before) / seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("app.*.debug=false\napp.*.info=false"));
    QGuiApplication app(argc, argv);
    XTestInput input;
    if (!input.ok()) {
        std::fprintf(stderr, "needs an X server with XTest\n");
        return 1;
    }

    // Baseline: XTest press -> raw event at a bare client.
    std::vector<double> baseline;
    {
        RawKeyClient client;
        QElapsedTimer clock;
        for (int i = 0; i < PRESSES; ++i) {
            clock.start();
            input.key(KEY_Z, true);
            client.wait_for_press();
            baseline.push_back(clock.nsecsElapsed() / 1e6);
            input.key(KEY_Z, false);
        }
    }

    // The hotkey: XTest press -> HotkeyManager::triggered on the main thread.
    std::vector<double> hotkey;
    {
        HotkeyManager manager({{QStringLiteral("undo"), QStringLiteral("<ctrl>+z")}});
        manager.start();
        QElapsedTimer clock;
        bool fired = false;
        QObject::connect(&manager, &HotkeyManager::triggered, [&] { fired = true; });
        input.key(XTestInput::CONTROL_L, true);
        for (int i = 0; i < PRESSES; ++i) {
            fired = false;
            clock.start();
            input.key(KEY_Z, true);
            while (!fired)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            hotkey.push_back(clock.nsecsElapsed() / 1e6);
            input.key(KEY_Z, false);
        }
        input.key(XTestInput::CONTROL_L, false);
    }
    const Figures base = summarise(baseline);
    const Figures ours = summarise(hotkey);
    std::printf("XTest key press -> event, %d presses (ms)       median   p95\n", PRESSES);
    std::printf("  raw event at a bare xcb client (baseline)  %7.3f %7.3f\n", base.median_ms, base.p95_ms);
    std::printf("  hotkey signal on the main thread           %7.3f %7.3f\n", ours.median_ms, ours.p95_ms);
    std::printf("  ratio to baseline                          %7.2f %7.2f\n", ours.median_ms / base.median_ms,
                ours.p95_ms / base.p95_ms);
    std::printf("  frame budget at 60 fps                     %7.3f\n", 1000.0 / 60);

    constexpr double SECONDS = 3.0;
    const double idle_without = background_cpu_percent(false, SECONDS);
    const double moving_without = background_cpu_percent(true, SECONDS);
    HotkeyManager manager({{QStringLiteral("undo"), QStringLiteral("<ctrl>+z")}});
    manager.start();
    ClickWatcher watcher;
    watcher.start();
    const double idle_with = background_cpu_percent(false, SECONDS);
    long moves = 0;
    const double moving_with = background_cpu_percent(true, SECONDS, &moves);
    std::printf("CPU of the threads besides main, %% of one core over %.0f s   idle  pointer moving\n", SECONDS);
    std::printf("  without listeners (baseline)                              %5.2f  %5.2f\n", idle_without,
                moving_without);
    std::printf("  with the hotkey and click listeners                       %5.2f  %5.2f\n", idle_with, moving_with);
    std::printf("  difference                                                %5.2f  %5.2f\n",
                idle_with - idle_without, moving_with - moving_without);
    std::printf("  (pointer moves while measured with listeners: %ld, %.0f per second)\n", moves, moves / SECONDS);
    return 0;
}
