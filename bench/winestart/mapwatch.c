// Starts a program and prints, in milliseconds, how long it took until a top-level X window
// with the given name was mapped; the program is then asked to close (WM_DELETE_WINDOW, which
// Wine hands on as WM_CLOSE), and killed if it has not ended after a few seconds.
//   mapwatch [-t] NAME COMMAND [ARGUMENT...]
// -t also prints on stderr the times of the launch and of the mapping on CLOCK_MONOTONIC_RAW, in
// seconds, the clock of the time stamps of WINEDEBUG=+timestamp, to lay beside such a trace.
// Exit status 0: the time is printed; 1: no such window within the time limit, or a failure.
//
// The root window's structure is watched before the program starts, so no window is missed:
// each new top-level window is watched in turn for its mapping and its name, which a window
// manager may get only after the window exists.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static Atom netWmName, utf8String, wmProtocols, wmDelete;

static int ignoreErrors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0; // a window may be gone before it is looked at
}

// Whether the window's name (_NET_WM_NAME in UTF-8, else WM_NAME) is the one looked for.
static int named(Display *display, Window window, const char *name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *value = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type, &format, &count, &after,
                           &value)
            == Success
        && value) {
        same = type == utf8String && strlen(name) == count && memcmp(value, name, count) == 0;
        XFree(value);
        if (same)
            return 1;
    }
    char *plain = NULL;
    if (XFetchName(display, window, &plain) && plain) {
        same = strcmp(plain, name) == 0;
        XFree(plain);
    }
    return same;
}

static int mapped(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

int main(int argc, char **argv)
{
    const int stamps = argc > 1 && strcmp(argv[1], "-t") == 0;
    argv += stamps;
    argc -= stamps;
    if (argc < 3) {
        fprintf(stderr, "usage: mapwatch [-t] NAME COMMAND [ARGUMENT...]\n");
        return 1;
    }
    const char *name = argv[1];
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "mapwatch: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    utf8String = XInternAtom(display, "UTF8_STRING", False);
    wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now();
    pid_t child = fork();
    if (child < 0) {
        perror("mapwatch: fork");
        return 1;
    }
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        perror("mapwatch: exec");
        _exit(127);
    }

    Window found = 0;
    double shown = 0;
    const double limit = start + 20000;
    while (!found && now() < limit) {
        if (!XPending(display)) {
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            if (waitpid(child, NULL, WNOHANG) == child) {
                fprintf(stderr, "mapwatch: the program ended before its window was mapped\n");
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        Window window = 0;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            window = event.xcreatewindow.window;
            XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
            XSync(display, False);
        } else if (event.type == MapNotify) {
            window = event.xmap.window;
        } else if (event.type == PropertyNotify
                   && (event.xproperty.atom == netWmName || event.xproperty.atom == XA_WM_NAME)) {
            window = event.xproperty.window;
        }
        if (window && mapped(display, window) && named(display, window, name)) {
            shown = now();
            found = window;
        }
    }
    if (!found) {
        fprintf(stderr, "mapwatch: no window named %s was mapped\n", name);
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
        return 1;
    }
    printf("%.1f\n", shown - start);
    if (stamps)
        fprintf(stderr, "mapwatch: launched %.3f, mapped %.3f\n", start / 1e3, shown / 1e3);
    fflush(stdout);

    XEvent close = {0};
    close.xclient.type = ClientMessage;
    close.xclient.window = found;
    close.xclient.message_type = wmProtocols;
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)wmDelete;
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, found, False, NoEventMask, &close);
    XFlush(display);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child)
            return 0;
        poll(NULL, 0, 50);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    return 0;
}
