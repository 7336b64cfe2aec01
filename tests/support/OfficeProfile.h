// The LibreOffice profile of a test's headless start. A fresh profile costs every start LibreOffice's graphics
// self-test (it runs on each first start of a version, and a headless start never records that it ran: tens of
// seconds of CPU on a busy machine), so the tests of a run share one profile made once below the build tree, which
// records the version, and each start works on a copy of its own.
#pragma once

#include <string>

namespace testsupport {

// Makes folder (with its parents) a LibreOffice user profile for one start: a copy of the run's profile, with the
// registry items given (whole "<item .../>" elements, e.g. a setting of Calc) added. Returns the folder as the
// file URL for soffice's "-env:UserInstallation=". When the run's profile cannot be made (no soffice, a failed
// first start), folder holds only the items and the version, and LibreOffice fills it in as it starts.
std::string OfficeProfile(const std::string& folder, const std::string& items = std::string());

} // namespace testsupport
