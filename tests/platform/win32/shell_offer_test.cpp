// The desktop's offer of a program for a type of file: where no software management answers on the session bus,
// the call says so in German and nothing else happens.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "win32/ShellOpen.h"

TEST(ShellOffer, WithoutTheDesktopsSoftwareManagementTheCallSaysSo)
{
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string previous = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tenvaro-test-bus", 1);
    CString why;
    EXPECT_FALSE(ShellOpen::OfferProgramFor(u"application/pdf", &why));
    EXPECT_EQ(why, CString(u"Die Softwareverwaltung des Desktops ist nicht erreichbar."));
    if (old)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
