// xprobe: the few X requests that the window tests and the desktop benchmark need and
// that xdotool and xwd do not offer: a polite close (WM_DELETE_WINDOW, as a window
// manager sends it), and timing how long the server takes to show a changed pixel.
//
//   xprobe close WINDOW
//   xprobe destroy WINDOW
//       destroys the window from this client, as a hostile or confused one can
//   xprobe wm-ready
//       waits until the window manager answers a request from its event loop: openbox,
//       just after it has claimed the screen, can leave a request that came during its
//       start-up (a window's MapRequest) unhandled until some later event wakes it
//   xprobe bind KEYSYM...
//       puts each keysym on a spare keycode, so xdotool types it without remapping the
//       keyboard for each character (which races with the program reading the key)
//   xprobe startup X Y RRGGBB PROGRAM [ARGUMENT...]
//       starts PROGRAM, waits until its window "vgamix" shows colour RRGGBB at (X, Y),
//       prints "PID WINDOW MILLISECONDS" and leaves the program running
//   xprobe frame X Y RRGGBB
//       waits until a window "vgamix" shows colour RRGGBB at (X, Y), then prints
//       "WINDOW MILLISECONDS", the time of day in ms since 1970: for a program started
//       by someone else (Wine's programs end slowly and block the next start when
//       xprobe starts them)
//   xprobe latency WINDOW X Y COUNT [direct|xtest] [FIRST SECOND]
//       sends Up and Down (or the keys FIRST and SECOND) in turn with xdotool, each time
//       timing from the moment before xdotool starts until the pixel (X, Y) changes;
//       prints every figure in ms. With "direct", sends the key events itself instead,
//       straight to the window; with "xtest", presses the keys itself through the X
//       server's XTEST extension, as a keyboard would, to the window with the focus.
// XPROBE_WINDOW names another window than "vgamix" for startup and frame: the
// benchmarks' peer programs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double GIVE_UP_MS = 10000;

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void pause(long microseconds)
{
    timespec wait{0, microseconds * 1000};
    nanosleep(&wait, nullptr);
}

Display *openDisplay()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xprobe: cannot open the display\n");
        std::exit(2);
    }
    return display;
}

// A failed request (the window went away) is an answer here, not a reason to abort.
bool requestFailed = false;
int noteError(Display *, XErrorEvent *)
{
    requestFailed = true;
    return 0;
}

// The pixel as 0xRRGGBB, or -1 if the window cannot be read (unmapped, gone).
long pixelAt(Display *display, Window window, int x, int y)
{
    requestFailed = false;
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    if (image == nullptr || requestFailed) {
        if (image != nullptr)
            XDestroyImage(image);
        return -1;
    }
    const unsigned long value = XGetPixel(image, 0, 0);
    auto channel = [&](unsigned long mask) {
        unsigned long bits = value & mask;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            bits >>= 1;
        }
        return bits & 0xFF;
    };
    const long rgb = static_cast<long>(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                                       channel(image->blue_mask));
    XDestroyImage(image);
    return rgb;
}

bool isViewable(Display *display, Window window)
{
    XWindowAttributes attributes{};
    requestFailed = false;
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    return ok != 0 && !requestFailed && attributes.map_state == IsViewable;
}

const char *probedWindowName()
{
    const char *name = std::getenv("XPROBE_WINDOW");
    return name != nullptr && name[0] != 0 ? name : "vgamix";
}

Window findNamed(Display *display, Window parent, const char *name)
{
    Window root = 0;
    Window parentOut = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    requestFailed = false;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0 || requestFailed)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char *windowName = nullptr;
        if (XFetchName(display, children[i], &windowName) != 0 && windowName != nullptr) {
            if (std::strcmp(windowName, name) == 0 && isViewable(display, children[i]))
                found = children[i];
            XFree(windowName);
        }
        if (found == 0)
            found = findNamed(display, children[i], name);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

pid_t spawn(const std::vector<std::string> &arguments)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Our own output is the figures; the child's would mix with them.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "xprobe: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

int closeWindow(Window window)
{
    Display *display = openDisplay();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    requestFailed = false;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return requestFailed ? 1 : 0;
}

int destroyWindow(Window window)
{
    Display *display = openDisplay();
    requestFailed = false;
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return requestFailed ? 1 : 0;
}

// Asks for the frame extents of a window of our own (_NET_REQUEST_FRAME_EXTENTS) until
// _NET_FRAME_EXTENTS appears on it. Each request is asked anew: one that arrived before
// the event loop ran may lie unread, and a new event is what makes it read.
int windowManagerReady()
{
    Display *display = openDisplay();
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const double start = nowMs();
    while (nowMs() - start < GIVE_UP_MS) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
        for (int i = 0; i < 5; ++i) {
            XEvent answer{};
            while (XCheckTypedWindowEvent(display, window, PropertyNotify, &answer)) {
                if (answer.xproperty.atom == extents) {
                    XCloseDisplay(display);
                    return 0;
                }
            }
            pause(20000);
            XSync(display, False);
        }
    }
    std::fprintf(stderr, "xprobe: no window manager answered within %.0f ms\n", GIVE_UP_MS);
    return 1;
}

int bind(const std::vector<std::string> &names)
{
    Display *display = openDisplay();
    int lowest = 0;
    int highest = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode);
    int next = highest;
    for (const std::string &name : names) {
        KeySym symbol = XStringToKeysym(name.c_str());
        if (symbol == NoSymbol) {
            std::fprintf(stderr, "xprobe: no keysym %s\n", name.c_str());
            return 1;
        }
        for (; next >= lowest; --next) {
            bool spare = true;
            for (int i = 0; i < perCode; ++i)
                spare = spare && map[(next - lowest) * perCode + i] == NoSymbol;
            if (spare)
                break;
        }
        if (next < lowest) {
            std::fprintf(stderr, "xprobe: no spare keycode left\n");
            return 1;
        }
        KeySym both[2] = {symbol, symbol};
        XChangeKeyboardMapping(display, next, 2, both, 1);
        --next;
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

int startup(int x, int y, long colour, const std::vector<std::string> &program)
{
    Display *display = openDisplay();
    const double start = nowMs();
    const pid_t pid = spawn(program);
    Window window = 0;
    while (nowMs() - start < GIVE_UP_MS) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "xprobe: the program ended before its first frame\n");
            return 1;
        }
        if (window == 0)
            window = findNamed(display, DefaultRootWindow(display), probedWindowName());
        if (window != 0 && pixelAt(display, window, x, y) == colour) {
            std::printf("%d %lu %.1f\n", static_cast<int>(pid), window, nowMs() - start);
            return 0;
        }
        pause(500);
    }
    std::fprintf(stderr, "xprobe: no complete frame within %.0f ms\n", GIVE_UP_MS);
    return 1;
}

int frame(int x, int y, long colour)
{
    Display *display = openDisplay();
    const double start = nowMs();
    Window window = 0;
    while (nowMs() - start < GIVE_UP_MS) {
        if (window == 0)
            window = findNamed(display, DefaultRootWindow(display), probedWindowName());
        if (window != 0 && pixelAt(display, window, x, y) == colour) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("%lu %.1f\n", window,
                        static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
            return 0;
        }
        pause(500);
    }
    std::fprintf(stderr, "xprobe: no complete frame within %.0f ms\n", GIVE_UP_MS);
    return 1;
}

// A key press and release sent straight to the window: the program's own part of the
// latency, without the start of an xdotool process.
void sendKey(Display *display, Window window, KeySym symbol)
{
    XEvent event{};
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.same_screen = True;
    event.xkey.time = CurrentTime;
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    for (const int type : {KeyPress, KeyRelease}) {
        event.type = type;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// A press and release of the key through the server, as the keyboard gives them.
void pressKey(Display *display, KeySym symbol)
{
    const unsigned int code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

enum class Sender { Xdotool, Direct, Xtest };

int latency(Window window, int x, int y, int count, Sender how, const char *first, const char *second)
{
    Display *display = openDisplay();
    const std::string windowText = std::to_string(window);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const long before = pixelAt(display, window, x, y);
        if (before < 0) {
            std::fprintf(stderr, "xprobe: cannot read the window\n");
            return 1;
        }
        const double start = nowMs();
        const char *key = i % 2 == 0 ? first : second;
        pid_t sender = -1;
        if (how == Sender::Direct)
            sendKey(display, window, XStringToKeysym(key));
        else if (how == Sender::Xtest)
            pressKey(display, XStringToKeysym(key));
        else
            sender = spawn({"xdotool", "key", "--window", windowText, key});
        double changed = -1;
        while (nowMs() - start < GIVE_UP_MS) {
            const long now = pixelAt(display, window, x, y);
            if (now != before) {
                changed = nowMs() - start;
                break;
            }
            pause(200);
        }
        int status = 0;
        if (sender > 0)
            waitpid(sender, &status, 0);
        if (changed < 0)
            ++failures;
        else
            std::printf("%.2f\n", changed);
        std::fflush(stdout);
    }
    if (failures != 0)
        std::fprintf(stderr, "xprobe: %d keys never changed the pixel\n", failures);
    return failures == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: xprobe close WINDOW | destroy WINDOW | wm-ready | bind KEYSYM... | "
                         "startup X Y RRGGBB PROGRAM... | frame X Y RRGGBB | "
                         "latency WINDOW X Y COUNT [direct|xtest] [FIRST SECOND]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    XSetErrorHandler(noteError);
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "close" && argc == 3)
        return closeWindow(std::strtoul(argv[2], nullptr, 0));
    if (command == "destroy" && argc == 3)
        return destroyWindow(std::strtoul(argv[2], nullptr, 0));
    if (command == "wm-ready" && argc == 2)
        return windowManagerReady();
    if (command == "bind" && argc >= 3)
        return bind(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "startup" && argc >= 6)
        return startup(std::atoi(argv[2]), std::atoi(argv[3]), std::strtol(argv[4], nullptr, 16),
                       std::vector<std::string>(argv + 5, argv + argc));
    if (command == "frame" && argc == 5)
        return frame(std::atoi(argv[2]), std::atoi(argv[3]), std::strtol(argv[4], nullptr, 16));
    if (command == "latency" && argc >= 6) {
        const bool direct = argc > 6 && std::strcmp(argv[6], "direct") == 0;
        const bool xtest = argc > 6 && std::strcmp(argv[6], "xtest") == 0;
        const Sender how = direct ? Sender::Direct : xtest ? Sender::Xtest : Sender::Xdotool;
        const int keys = argc - 6 - (direct || xtest ? 1 : 0);
        if (keys == 0 || keys == 2)
            return latency(std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]), how, keys == 2 ? argv[argc - 2] : "Up",
                           keys == 2 ? argv[argc - 1] : "Down");
    }
    return usage();
}
