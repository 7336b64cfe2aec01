// The program's way of running a project search: each walk on a worker thread below normal priority, its
// messages sent and posted to the window that shows the search (a send to a window that is gone, or from a walk
// told to stop, returns 0 at once).
#pragma once

// Installs it for the process (the tools and tests without it walk on the calling thread).
void InstallProjectSearchThreads();
