#include "X11WindowSystem.h"

#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "Diagnostics.h"

// Xlib last: its macros clash with names in the Qt headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lumora {

namespace {

void (*connectionLost)() = nullptr;

// The class the monitor's windows carry (its application name).
constexpr char kMonitorClass[] = "Lumora";

// Windows come and go while the closer looks at them; an error about a window that has just gone
// is an answer, not a reason to end the program.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

int onIoError(Display*) {
    if (connectionLost) connectionLost();
    return 0;  // Xlib ends the process when this returns
}

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// One property of a window as a list of 32-bit items (windows or atoms).
std::vector<unsigned long> longsProperty(Display* d, Window w, Atom property, Atom type) {
    std::vector<unsigned long> out;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (actualType == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

QString textProperty(Display* d, Window w, Atom property, Atom utf8) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) == Success &&
        data) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        if (format == 8) {
            if (actualType == utf8)
                text = QString::fromUtf8(bytes, qsizetype(count));
            else if (actualType == XA_STRING)
                text = QString::fromLatin1(bytes, qsizetype(count));
            else {
                XTextProperty prop{data, actualType, format, count};
                char** list = nullptr;
                int n = 0;
                if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
                    if (n > 0) text = QString::fromUtf8(list[0]);
                    XFreeStringList(list);
                }
            }
        }
        XFree(data);
    }
    return text;
}

}  // namespace

X11WindowSystem::~X11WindowSystem() {
    if (!display_) return;
    releaseTypingKeys();
    XCloseDisplay(display_);
}

void X11WindowSystem::setConnectionLostHandler(void (*handler)()) {
    connectionLost = handler;
}

bool X11WindowSystem::connect(QString* error) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        if (error) *error = QStringLiteral("no X display");
        return false;
    }
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(onIoError);
    const Window root = DefaultRootWindow(d);

    // A window manager that publishes the lists shows itself through a check window that names
    // itself; a stale property left by a manager that has gone names a window that is not there.
    const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
    const auto rootCheck = longsProperty(d, root, check, XA_WINDOW);
    bool managed = false;
    if (!rootCheck.empty() && rootCheck[0] != 0) {
        const auto childCheck = longsProperty(d, Window(rootCheck[0]), check, XA_WINDOW);
        managed = !childCheck.empty() && childCheck[0] == rootCheck[0];
    }
    if (managed) {
        const auto supported = longsProperty(d, root, atom(d, "_NET_SUPPORTED"), XA_ATOM);
        const auto supports = [&](const char* name) {
            return std::find(supported.begin(), supported.end(), atom(d, name)) != supported.end();
        };
        managed = supports("_NET_ACTIVE_WINDOW") &&
                  (supports("_NET_CLIENT_LIST_STACKING") || supports("_NET_CLIENT_LIST"));
    }
    if (!managed) {
        if (error) *error = QStringLiteral("no window manager with EWMH lists");
        XCloseDisplay(d);
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor)) {
        if (error) *error = QStringLiteral("no XTest extension");
        XCloseDisplay(d);
        return false;
    }
    // The manager publishes every change of its lists and of the window in front on the root
    // window's properties: these are the events the closer's waits end on.
    XSelectInput(d, root, PropertyChangeMask);
    XFlush(d);
    display_ = d;
    root_ = root;
    return true;
}

int X11WindowSystem::connectionSocket() const {
    return display_ ? ConnectionNumber(display_) : -1;
}

bool X11WindowSystem::pollChanges() {
    if (!display_) return false;
    // Reading is also what notices a closed connection.
    bool any = false;
    while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        any = true;
    }
    return any;
}

// Every window the manager manages, bottom of the stack first. A manager that keeps no
// stacking list gives its list in the order the windows were mapped.
QList<WindowId> X11WindowSystem::managed() {
    QList<WindowId> out;
    if (!display_) return out;
    auto listed =
        longsProperty(display_, root_, atom(display_, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (listed.empty())
        listed = longsProperty(display_, root_, atom(display_, "_NET_CLIENT_LIST"), XA_WINDOW);
    for (unsigned long w : listed) out.append(w);
    return out;
}

bool X11WindowSystem::isDesktopOrPanelType(WindowId window) {
    const auto types =
        longsProperty(display_, Window(window), atom(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    const Atom desktop = atom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom dock = atom(display_, "_NET_WM_WINDOW_TYPE_DOCK");
    return std::any_of(types.begin(), types.end(),
                       [&](unsigned long t) { return t == desktop || t == dock; });
}

void X11WindowSystem::minimizeAll() {
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    for (WindowId w : managed()) {
        if (!isDesktopOrPanelType(w)) XIconifyWindow(display_, Window(w), screen);
    }
    XFlush(display_);
}

QList<WindowId> X11WindowSystem::clientWindows() {
    const QList<WindowId> all = managed();
    QList<WindowId> out;
    for (WindowId w : all) {
        if (isDesktopOrPanelType(w)) continue;
        // A dialog of a listed window comes and goes with it.
        const WindowId owner = transientFor(w);
        if (owner != 0 && owner != w && all.contains(owner)) continue;
        out.append(w);
    }
    return out;
}

void X11WindowSystem::activate(WindowId window) {
    if (!display_ || window == 0) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = atom(display_, "_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // on the user's behalf, as a task switcher asks
    ev.xclient.data.l[1] = CurrentTime;
    ev.xclient.data.l[2] = 0;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display_);
}

WindowId X11WindowSystem::activeWindow() {
    if (!display_) return 0;
    const auto active =
        longsProperty(display_, root_, atom(display_, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return active.empty() ? 0 : WindowId(active[0]);
}

void X11WindowSystem::setMonitorProgram(const QString& executable) {
    monitorProgram_ = QFileInfo(executable).canonicalFilePath();
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) hostName_ = QString::fromLocal8Bit(name);
}

bool X11WindowSystem::belongsToMonitor(WindowId window) {
    if (!display_ || window == 0) return false;
    // The monitor's windows carry its class whatever their captions say.
    XClassHint hint{};
    if (XGetClassHint(display_, Window(window), &hint)) {
        const bool monitorClass = hint.res_class && qstrcmp(hint.res_class, kMonitorClass) == 0;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (monitorClass) return true;
    }
    // Or they name a process of this machine that runs the monitor's program.
    if (monitorProgram_.isEmpty()) return false;
    const auto pid =
        longsProperty(display_, Window(window), atom(display_, "_NET_WM_PID"), XA_CARDINAL);
    if (pid.empty() || pid[0] == 0) return false;
    const QString machine =
        textProperty(display_, Window(window), XA_WM_CLIENT_MACHINE, atom(display_, "UTF8_STRING"));
    if (!machine.isEmpty() && machine != hostName_) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid[0])).canonicalFilePath();
    return !exe.isEmpty() && exe == monitorProgram_;
}

QString X11WindowSystem::title(WindowId window) {
    if (!display_ || window == 0) return QString();
    const Atom utf8 = atom(display_, "UTF8_STRING");
    QString t = textProperty(display_, Window(window), atom(display_, "_NET_WM_NAME"), utf8);
    if (t.isEmpty()) t = textProperty(display_, Window(window), XA_WM_NAME, utf8);
    return t;
}

bool X11WindowSystem::exists(WindowId window) {
    if (!display_ || window == 0) return false;
    // A window its program has withdrawn or destroyed has left the manager's list.
    if (!managed().contains(window)) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, Window(window), &attributes) != 0;
}

bool X11WindowSystem::requestClose(WindowId window) {
    if (!display_ || window == 0) return false;
    const Atom deleteWindow = atom(display_, "WM_DELETE_WINDOW");
    Atom* protocols = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(display_, Window(window), &protocols, &count) && protocols) {
        takesDelete = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
        XFree(protocols);
    }
    if (!takesDelete) return false;

    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = atom(display_, "WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(deleteWindow);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, Window(window), False, NoEventMask, &ev);
    XFlush(display_);
    return true;
}

WindowId X11WindowSystem::transientFor(WindowId window) {
    Window owner = 0;
    if (!XGetTransientForHint(display_, Window(window), &owner)) return 0;
    return WindowId(owner);
}

bool X11WindowSystem::isPromptOf(WindowId prompt, WindowId owner) {
    if (!display_ || prompt == 0 || owner == 0 || prompt == owner) return false;
    if (!exists(prompt)) return false;
    WindowId w = prompt;
    for (int depth = 0; depth < 16 && w != 0; ++depth) {
        w = transientFor(w);
        if (w == owner) return true;
    }
    // A dialog of the same program that names no owner: it names the same process or the same
    // client leader. Another main window of that program (a second terminal of one terminal
    // server, say) is no prompt and gets no key.
    const bool dialog = transientFor(prompt) != 0 || [&] {
        const auto types =
            longsProperty(display_, Window(prompt), atom(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
        return std::find(types.begin(), types.end(),
                         atom(display_, "_NET_WM_WINDOW_TYPE_DIALOG")) != types.end();
    }();
    if (!dialog) return false;
    for (const char* name : {"_NET_WM_PID", "WM_CLIENT_LEADER"}) {
        const Atom property = atom(display_, name);
        const Atom type = qstrcmp(name, "_NET_WM_PID") == 0 ? XA_CARDINAL : XA_WINDOW;
        const auto a = longsProperty(display_, Window(prompt), property, type);
        const auto b = longsProperty(display_, Window(owner), property, type);
        if (!a.empty() && !b.empty() && a[0] != 0 && a[0] == b[0]) return true;
    }
    return false;
}

QList<WindowId> X11WindowSystem::dialogsOf(WindowId owner) {
    QList<WindowId> out;
    if (!display_ || owner == 0) return out;
    const QList<WindowId> all = managed();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (*it != owner && isPromptOf(*it, owner)) out.append(*it);
    }
    return out;
}

namespace {

// The group in which a key shows when the keyboard is in group, worked out as the server does
// for keys that have fewer groups; -1 for a key that carries nothing.
int effectiveGroup(XkbDescPtr xkb, int keycode, int group) {
    const int groups = XkbKeyNumGroups(xkb, keycode);
    if (groups <= 0) return -1;
    if (group < groups) return group;
    const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
        case XkbClampIntoRange:
            return groups - 1;
        case XkbRedirectIntoRange: {
            const int g = XkbOutOfRangeGroupNumber(info);
            return g < groups ? g : 0;
        }
        default:
            return group % groups;
    }
}

// Whether the level of the key type is reached with Shift alone (level 0 with nothing); the
// closer presses no other modifier.
bool shiftReaches(XkbKeyTypePtr type, int level) {
    for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        if (entry.active && entry.level == level && entry.mods.mask == ShiftMask) return true;
    }
    return false;
}

}  // namespace

X11WindowSystem::Stroke X11WindowSystem::strokeFor(unsigned long keysym, XkbDescPtr xkb,
                                                   int group) {
    if (const auto it = lent_.constFind(keysym); it != lent_.cend()) return {it.value(), false};
    int groups = 1;
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
        groups = std::max(groups, int(XkbKeyNumGroups(xkb, kc)));
    // The keys as they are in the group the keyboard is in now, first without Shift; then in
    // the keyboard's other groups, which the typing switches to for that one key (a Latin letter
    // on a keyboard whose first layout is Russian, say).
    QList<int> order = {group};
    for (int g = 0; g < groups; ++g)
        if (g != group) order.append(g);
    for (int keyboardGroup : order) {
        for (int level = 0; level < 2; ++level) {
            for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
                const int g = effectiveGroup(xkb, kc, keyboardGroup);
                if (g < 0 || level >= XkbKeyGroupWidth(xkb, kc, g)) continue;
                if (XkbKeySymEntry(xkb, kc, level, g) != keysym) continue;
                if (level == 0 || shiftReaches(XkbKeyKeyType(xkb, kc, g), level))
                    return {kc, level == 1, keyboardGroup};
            }
        }
    }
    // Not on the keyboard in this group: lend the character a key that carries nothing. It
    // keeps the character until releaseTypingKeys(), because a program reads the keymap only
    // when it handles the key, which may be long after the key went by.
    QSet<int> taken;
    for (int code : std::as_const(lent_)) taken.insert(code);
    for (int kc = xkb->max_key_code; kc >= xkb->min_key_code; --kc) {
        if (XkbKeyNumGroups(xkb, kc) != 0 || taken.contains(kc)) continue;
        // Both levels the same, so that no modifier changes the character.
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, kc, 2, syms, 1);
        XSync(display_, False);
        lent_.insert(keysym, kc);
        return {kc, false};
    }
    return {};
}

void X11WindowSystem::typeKeysyms(const QList<unsigned long>& keysyms, bool control) {
    XkbDescPtr xkb = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) return;
    XkbGetControls(display_, XkbGroupsWrapMask, xkb);
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    // Caps Lock, Shift Lock and Num Lock would change what the keys type: they are off while
    // the closer types and put back afterwards as the user left them.
    const unsigned int locked = state.locked_mods;
    if (locked) XkbLockModifiers(display_, XkbUseCoreKbd, locked, 0);
    if (state.latched_mods) XkbLatchModifiers(display_, XkbUseCoreKbd, state.latched_mods, 0);
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode ctrl = control ? XKeysymToKeycode(display_, XK_Control_L) : 0;
    // The group is switched through its lock, which the server stamps on every key event, so the
    // application reads each key in the group it was typed in.
    int groups = std::max(1, int(xkb->ctrls ? xkb->ctrls->num_groups : 0));
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
        groups = std::max(groups, int(XkbKeyNumGroups(xkb, kc)));
    const int fixedPart = state.base_group + state.latched_group;
    int lockedGroup = state.locked_group;

    for (unsigned long keysym : keysyms) {
        const Stroke stroke = strokeFor(keysym, xkb, state.group);
        if (stroke.code == 0 || (stroke.shift && !shift) || (control && !ctrl)) {
            qCWarning(lcCloser) << "no key types the key symbol" << Qt::hex << keysym;
            continue;
        }
        if (stroke.group >= 0) {
            const int lockFor = ((stroke.group - fixedPart) % groups + groups) % groups;
            if (lockFor != lockedGroup) {
                XkbLockGroup(display_, XkbUseCoreKbd, unsigned(lockFor));
                lockedGroup = lockFor;
            }
        }
        if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
        if (stroke.shift) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, KeyCode(stroke.code), True, CurrentTime);
        XTestFakeKeyEvent(display_, KeyCode(stroke.code), False, CurrentTime);
        if (stroke.shift) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
    }
    if (lockedGroup != state.locked_group)
        XkbLockGroup(display_, XkbUseCoreKbd, unsigned(state.locked_group));
    if (locked) XkbLockModifiers(display_, XkbUseCoreKbd, locked, locked);
    XSync(display_, False);
    XkbFreeKeyboard(xkb, 0, True);
}

void X11WindowSystem::releaseTypingKeys() {
    if (!display_ || lent_.isEmpty()) return;
    for (int code : std::as_const(lent_)) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, code, 1, &none, 1);
    }
    lent_.clear();
    XSync(display_, False);
}

void X11WindowSystem::pressEnter() {
    if (!display_) return;
    typeKeysyms({XK_Return});
}

void X11WindowSystem::pressEscape() {
    if (!display_) return;
    typeKeysyms({XK_Escape});
}

void X11WindowSystem::pressSave() {
    if (!display_) return;
    // On the key that carries s in the keyboard's layout (or in its Latin group), as a user
    // presses it.
    typeKeysyms({XK_s}, true);
}

void X11WindowSystem::typeText(const QString& text) {
    if (!display_) return;
    QList<unsigned long> keysyms;
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) continue;  // no control characters are typed
        // Latin-1 characters are their own key symbols; the rest of Unicode has its own range.
        keysyms.append(c < 0x100 ? c : (0x01000000UL | c));
    }
    typeKeysyms(keysyms);
}

}  // namespace lumora
