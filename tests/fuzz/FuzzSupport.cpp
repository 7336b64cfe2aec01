// Registry of the harnesses and their scratch folder.
#include "FuzzTarget.h"

#include <cstdlib>
#include <filesystem>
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
    // The folder goes with the process that made it, so that a replay leaves nothing in the temporary folder.
    struct Scratch
    {
        std::string path;
        bool made = false;
        Scratch()
        {
            const char* base = std::getenv("TMPDIR");
            path = std::string(base && *base ? base : "/tmp") + "/tenvaro-fuzz-XXXXXX";
            made = mkdtemp(path.data()) != nullptr;
            if (!made)
                path = "/tmp";
        }
        ~Scratch()
        {
            std::error_code ec;
            if (made)
                std::filesystem::remove_all(path, ec);
        }
    };
    static Scratch scratch;
    return scratch.path;
}

}  // namespace fuzz
