#include "SystemTrayNotice.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

namespace lumora {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

SystemTrayNotice::SystemTrayNotice(QObject* parent) : QObject(parent) {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    // The display's screen, as the display layer connected to it.
    char* host = nullptr;
    int displayNumber = 0;
    int screenNumber = 0;
    if (!xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber)) screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return;
    const xcb_window_t root = screens.data->root;

    manager_ = internAtom(connection, QByteArrayLiteral("MANAGER"));
    selection_ = internAtom(
        connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    if (manager_ == XCB_ATOM_NONE || selection_ == XCB_ATOM_NONE) return;

    // The message goes to the clients that listen for structure changes on the root window. The
    // display layer listens there already; the mask is added to what it asked for, never put in
    // its place.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    if (!attributes) return;
    const quint32 mask = attributes->your_event_mask;
    std::free(attributes);
    if (!(mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
        const quint32 wanted = mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(connection);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SystemTrayNotice::~SystemTrayNotice() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool SystemTrayNotice::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // data: the time, the selection that was taken, the tray's window.
    if (client->type == manager_ && client->format == 32 && client->data.data32[1] == selection_)
        Q_EMIT trayAnnounced();
    return false;  // the display layer learns of the tray from it too
}

}  // namespace lumora
