// Registry of the harnesses and their scratch folder.
#include "FuzzTarget.h"

#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

namespace fuzz {
namespace {

std::map<std::string, Entry>& Targets()
{
    static std::map<std::string, Entry> targets;
    return targets;
}

}  // namespace

Registrar::Registrar(const char* name, Entry entry) { Targets()[name] = entry; }

Entry Find(const std::string& name)
{
    auto it = Targets().find(name);
    return it == Targets().end() ? nullptr : it->second;
}

std::string ScratchDir()
{
    static std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tenvaro-fuzz-XXXXXX";
        return mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
    }();
    return dir;
}

}  // namespace fuzz
