// A small X11 application for the closer's tests. It plays one kind of program:
//   closes   - closes as soon as it is asked
//   asksave  - asks whether to save; Enter saves its known file and it closes
//   saveas   - asks whether to save, then shows a Save As dialog; Enter saves the typed path
//   refuses  - stays open whatever it is asked
// Every key it receives and every close request is appended to its log file. The environment
// variable CLOSER_TEST_APP_CLASS, when set, is the class of its windows.
//
// usage: closer_test_app <mode> <title> <log file> [known file]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* dpy = nullptr;
std::string logPath;

void logLine(const std::string& line) {
    if (FILE* f = std::fopen(logPath.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return true;
}

Atom atom(const char* name) {
    return XInternAtom(dpy, name, False);
}

Window makeWindow(const std::string& title, Window owner) {
    const int screen = DefaultScreen(dpy);
    Window w =
        XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 50, 50, owner ? 220 : 320,
                            owner ? 90 : 160, 1, BlackPixel(dpy, screen), WhitePixel(dpy, screen));
    XStoreName(dpy, w, title.c_str());
    XChangeProperty(dpy, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    Atom protocols[] = {atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(dpy, w, protocols, 1);
    const long pid = long(getpid());
    XChangeProperty(dpy, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy, w, &hints);
    // A test may give the application another program's class.
    const char* className = std::getenv("CLOSER_TEST_APP_CLASS");
    if (!className || !*className) className = "CloserTestApp";
    XClassHint cls{const_cast<char*>("closer-test-app"), const_cast<char*>(className)};
    XSetClassHint(dpy, w, &cls);
    if (owner) {
        XSetTransientForHint(dpy, w, owner);
        const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(dpy, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialog), 1);
    }
    XSelectInput(dpy, w, KeyPressMask | StructureNotifyMask);
    XMapRaised(dpy, w);
    XFlush(dpy);
    return w;
}

XIM inputMethod = nullptr;

XIC inputContext(Window w) {
    static Window lastWindow = 0;
    static XIC ic = nullptr;
    if (!inputMethod) return nullptr;
    if (w != lastWindow) {
        if (ic) XDestroyIC(ic);
        ic = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                       XNClientWindow, w, XNFocusWindow, w, nullptr);
        lastWindow = w;
    }
    return ic;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s mode title log [known file]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string title = argv[2];
    logPath = argv[3];
    const std::string known = argc > 4 ? argv[4] : "";

    std::setlocale(LC_ALL, "");
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return 3;
    if (XSupportsLocale()) {
        XSetLocaleModifiers("@im=none");
        inputMethod = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    const Window main = makeWindow(title, 0);
    Window prompt = 0;
    Window saveAs = 0;
    std::string typed;

    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
        } else if (ev.type == ClientMessage &&
                   Atom(ev.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) {
            logLine("close-request");
            if (ev.xclient.window != main) continue;
            if (mode == "closes") break;
            if ((mode == "asksave" || mode == "saveas") && !prompt && !saveAs)
                prompt = makeWindow("Save changes?", main);
        } else if (ev.type == KeyPress) {
            char buf[64] = {};
            KeySym sym = NoSymbol;
            // As ordinary programs read keys: through the input context, in UTF-8.
            Status status = 0;
            XIC ic = inputContext(ev.xkey.window);
            const int n = ic ? Xutf8LookupString(ic, &ev.xkey, buf, sizeof buf - 1, &sym, &status)
                             : XLookupString(&ev.xkey, buf, sizeof buf - 1, &sym, nullptr);
            const bool enter = sym == XK_Return || sym == XK_KP_Enter;
            logLine(enter ? std::string("key Return") : "key " + std::string(buf, size_t(n)));
            if (enter && ev.xkey.window == prompt) {
                XDestroyWindow(dpy, prompt);
                prompt = 0;
                if (mode == "asksave") {
                    writeFile(known, "saved by the test application\n");
                    break;
                }
                saveAs = makeWindow("Save As", main);
            } else if (ev.xkey.window == saveAs) {
                if (enter) {
                    writeFile(typed, "saved through Save As\n");
                    break;
                }
                typed.append(buf, size_t(n));
            }
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
