// The shell's "open": a file or an address handed to the desktop's program for it (xdg-open), as a user's double
// click would; and the desktop's offer of a program for a type of file. Tests put a recorder in the desktop's place.
#pragma once

#include <functional>

#include "afx/CString.h"

namespace ShellOpen {

// Opens the target (a path, or a URL such as "file:///.../page.html#part") with the desktop's program for it and
// returns at once. false, with the reason in the user's words, when no such program can be started.
bool Open(const CString& target, CString* why = nullptr);

// Every Open goes to the hook instead of the desktop while one is set (its answer is Open's); an empty hook puts
// the desktop back.
using Hook = std::function<bool(const CString& target)>;
void SetHook(Hook hook);

// Asks the desktop's software management for a program that shows files of the MIME type ("application/pdf"), as
// the desktop does for a file that nothing opens: the user chooses and confirms there, among the distribution's
// packages. Returns at once; false, with the reason in the user's words, when no software management of the
// desktop takes the request (the freedesktop session service of PackageKit).
bool OfferProgramFor(const CString& mimeType, CString* why = nullptr);
// Every OfferProgramFor goes to the hook instead of the desktop while one is set (its answer is the call's).
using OfferHook = std::function<bool(const CString& mimeType)>;
void SetOfferHook(OfferHook hook);

} // namespace ShellOpen
