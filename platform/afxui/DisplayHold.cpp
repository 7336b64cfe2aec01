/*
 * Keeps one connection to the X server open from construction to destruction, through libxcb
 * loaded at run time with three functions bound by name. The constructor acts only when DISPLAY is
 * set, QT_QPA_PLATFORM is unset or "xcb", and the library has loaded; otherwise it holds nothing.
 * The destructor disconnects whatever connection the constructor kept.
 */
#include "afxui/DisplayHold.h"

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "win32/LazyLibrary.h"

namespace {

// libxcb (Qt's platform plugin links it by itself; a program of ours loads it only to hold the display).
struct DisplayHoldXcbApi
{
    void* (*connect)(const char*, int*) = nullptr;
    int (*has_error)(void*) = nullptr;
    void (*disconnect)(void*) = nullptr;
};

const CLazyLibrary<DisplayHoldXcbApi>& DisplayHoldXcb()
{
    static const CLazyLibrary<DisplayHoldXcbApi> lib("libxcb.so.1", [](CLazyBinder& take, DisplayHoldXcbApi& a) {
        take(a.connect, "xcb_connect");
        take(a.has_error, "xcb_connection_has_error");
        take(a.disconnect, "xcb_disconnect");
    });
    return lib;
}

} // namespace

CDisplayHold::CDisplayHold()
{
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (getenv("DISPLAY") == nullptr || (platform != nullptr && std::string_view(platform) != "xcb"))
        return;
    if (!DisplayHoldXcb().Loaded())
        return;
    // Up to 50 tries, 100 ms apart, so about five seconds in all. A connection that comes back
    // with an error is disconnected before the next try; if every try fails, nothing is held.
    for (int attempt = 0; attempt < 50; ++attempt) {
        void* c = DisplayHoldXcb()->connect(nullptr, nullptr);
        if (c != nullptr && DisplayHoldXcb()->has_error(c) == 0) {
            m_connection = c;
            return;
        }
        if (c != nullptr)
            DisplayHoldXcb()->disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

CDisplayHold::~CDisplayHold()
{
    if (m_connection != nullptr)
        DisplayHoldXcb()->disconnect(m_connection);
}
