// ASD reader over any bytes: the file syntax, the LV built from it at every top level, and the writer's text of
// what was read, which must read back to the same tree.
#include <memory>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "exchange/formats/AsdIO.h"
#include "hollix/AsdFormat.h"

namespace {

int CountNodes(const CNode& node)
{
    int n = 1;
    for (int i = 0; i < node.GetChildCount(); ++i)
        n += CountNodes(*node.GetChild(i));
    return n;
}

int CountAll(const CAsdFormat& asd)
{
    int n = 0;
    for (const auto& node : asd.GetBatchNodes())
        n += CountNodes(*node);
    return n;
}

} // namespace

TV_FUZZ_TARGET(asd_reader)
{
    if (size == 0)
        return 0;
    const int level = 1 + data[0] % 3;
    const int shortText = (data[0] >> 2) & 1;
    CAsdFormat asd;
    if (!asd.ReadFromBytes(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)))
        return 0;
    CLvProject* project = nullptr;
    AsdIO::BuildProject(asd, project, level, shortText);
    delete project;

    // What the writer makes of the tree reads back to the same tree: writing it again gives the same bytes.
    const std::string written = asd.WriteToBytes();
    CAsdFormat again;
    if (!again.ReadFromBytes(written) || !again.GetProblems().empty() || again.WriteToBytes() != written ||
        CountAll(again) != CountAll(asd))
        __builtin_trap();
    return 0;
}
