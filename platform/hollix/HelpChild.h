// Help files are read in a child process of their own: the libraries that unpack them (chmlib, libarchive) trust
// the numbers of the file, and a crafted one can make them divide by zero or run off their buffers. Whatever ends
// the child is then a refusal of that file, and the program goes on.
#pragma once

#include <functional>

#include "afx/CString.h"

struct HelpChildAnswer
{
    // The child answered (ok and text are its own); otherwise it ended without an answer and text says how, in
    // the user's words ("das Lesen brach ab: Division durch null").
    bool answered = false;
    bool ok = false;
    CString text;
};

// Runs work in a child process and brings back what it answers: true with its text, or false with the cause. The
// child ends with _exit: nothing of this process (its windows, its open files' buffers) is closed or flushed there.
// A child that has not answered within timeoutSeconds is ended.
HelpChildAnswer RunHelpChild(const std::function<bool(CString& text)>& work, int timeoutSeconds = 300);
