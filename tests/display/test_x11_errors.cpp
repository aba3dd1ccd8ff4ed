// The X error handler of the SDL backend on a virtual X server: the BadWindow that SDL's wake-up to
// a window just destroyed provokes passes, and so does the one its questions about a window
// manager's frame destroyed meanwhile provoke; every other error still reaches the handler that
// was in place before.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/x11_errors.h"
#include "tests/e2e/desktop.h"

// Last: Xlib's macros (None, Bool, ...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

int g_formerCalls = 0;
int g_formerRequest = 0;

int RecordingHandler(Display*, XErrorEvent* error) {
    ++g_formerCalls;
    g_formerRequest = error->request_code;
    return 0;
}

TEST(X11ErrorsTest, WakeupsAndQuestionsToAVanishedWindowPassAndOtherErrorsReachTheFormerHandler) {
    if (lumiro::e2e::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    lumiro::e2e::Child xvfb;
    const std::string name = lumiro::e2e::StartXvfb(&xvfb);
    if (name.empty()) GTEST_SKIP() << "Xvfb could not start a virtual display here";
    Display* x = XOpenDisplay(name.c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(RecordingHandler);
    lumiro::display::TolerateVanishedWindowErrors();

    const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(x, gone);
    XSync(x, False);
    XClientMessageEvent wakeup{};
    wakeup.type = ClientMessage;
    wakeup.window = gone;
    wakeup.format = 32;
    XSendEvent(x, gone, False, NoEventMask, reinterpret_cast<XEvent*>(&wakeup));
    XSync(x, False);
    EXPECT_EQ(g_formerCalls, 0) << "the lost wake-up reached the former handler";

    // What SDL asks of the frame around its window, when the frame is already gone.
    Window root = 0, parent = 0, child = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(x, gone, &root, &parent, &children, &count);
    int sx = 0, sy = 0;
    XTranslateCoordinates(x, gone, DefaultRootWindow(x), 0, 0, &sx, &sy, &child);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, gone, &attributes);
    XSync(x, False);
    EXPECT_EQ(g_formerCalls, 0) << "a question about a vanished frame reached the former handler (request "
                                << g_formerRequest << ")";

    XMapWindow(x, gone);
    XSync(x, False);
    EXPECT_EQ(g_formerCalls, 1);
    EXPECT_EQ(g_formerRequest, X_MapWindow);
    XCloseDisplay(x);
}

}  // namespace
