// Per-process test environment: a private TENVARO_HOME and paths to fixtures.
#pragma once

#include <string>

namespace testsupport {

// Creates a fresh folder, points TENVARO_HOME at it and forces the offscreen platform.
void PrepareTestEnvironment();

// The folder TENVARO_HOME points to for this process.
const std::string& TestHome();

// A new empty folder below TestHome().
std::string MakeTempDir(const std::string& stem = "t");

// Folder of the outside interoperability fixtures, or "" when it is absent.
std::string OutsideFixtures();

// Root of the source tree (for checked-in fixtures).
std::string SourceDir();

// Runs a shell command line (with whatever redirections it names); returns the exit code (-1 when it did not
// end normally) and what it wrote to standard output.
int RunCommand(const std::string& commandLine, std::string& output);

}  // namespace testsupport
