// What the material harnesses share: a clean library for each input, its home in the scratch folder when the
// harness runs alone, and the prompts of the library swallowed instead of written to the terminal.
#pragma once

#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "win32/PromptService.h"

namespace fuzz {

class MatLibraryRun
{
public:
    MatLibraryRun()
    {
#ifdef TENVARO_LIBFUZZER
        // Alone, the harness must not register its scratch files in the user's own list of data sets.
        static const bool home = [] { return setenv("TENVARO_HOME", (ScratchDir() + "/home").c_str(), 1) == 0; }();
        (void)home;
#endif
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
    }
    ~MatLibraryRun()
    {
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
    }
    MatLibraryRun(const MatLibraryRun&) = delete;
    MatLibraryRun& operator=(const MatLibraryRun&) = delete;

private:
    CPromptScript m_prompts;
};

} // namespace fuzz
