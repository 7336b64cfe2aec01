// Runs mattool for the tool tests: exit code, standard output and standard error.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "TestHome.h"

namespace mattooltest {

struct ToolRun
{
    int rc = -1;
    std::string out, err;
};

inline ToolRun Tool(const std::string& args)
{
    ToolRun r;
    const std::string errFile = testsupport::MakeTempDir("mattool") + "/stderr";
    r.rc = testsupport::RunCommand("timeout 120 " + std::string(TV_MATTOOL) + " " + args + " 2>'" + errFile + "'", r.out);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
    return r;
}

} // namespace mattooltest
