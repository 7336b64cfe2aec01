// The registry's file format: any text parses into a tree (unreadable lines reported), and the tree's own
// text reads back into the same text.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "win32/RegistryStore.h"

TV_FUZZ_TARGET(registry_store)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    regstore::Key root;
    std::vector<std::string> problems;
    regstore::Parse(text, root, problems);
    const std::string once = regstore::Serialize(root);
    regstore::Key again;
    std::vector<std::string> none;
    regstore::Parse(once, again, none);
    if (!none.empty() || regstore::Serialize(again) != once)
        std::abort();  // our own text must read back as it was written
    return 0;
}
