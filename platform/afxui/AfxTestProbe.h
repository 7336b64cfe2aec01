// The test hook of real-X runs (AfxTestProbe.cpp): the places of the visible controls of this process.
#pragma once

#include <string>

// The answer to the driver's request (a number): a head line "pid=... prog=... seq=request", then one line per
// visible widget and item, as AfxTestProbe.cpp describes. Programs answer it themselves when TENVARO_XPROBE names a
// folder; tests of the layer call it directly.
std::string AfxTestProbeAnswer(const std::string& request);
