// The installation medium the build makes, made once for the tests of a process that install from it.
#pragma once

#include <string>

namespace installtest {

// The medium's folder (made from the install tree as the target "medium" makes it); empty when that failed.
const std::string& Medium();

} // namespace installtest
