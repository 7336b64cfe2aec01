// Build scripts of the material library: any bytes are run as a script (in a file of the scratch folder, so that
// its includes resolve beside it) into a fresh data set, which then dumps as text.
#include <cstring>
#include <fstream>
#include <string>

#include "MatFuzzSupport.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"
#include "material/store/MatScript.h"

TV_FUZZ_TARGET(build_script)
{
    fuzz::MatLibraryRun run;
    const std::string path = fuzz::ScratchDir() + "/script.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    std::memcpy(set->m_szID, "FUZZ", 4);
    CMatLibrary::Instance().MakeCurrent(set);
    CMatScriptRun script;
    script.m_bShowMessages = false;
    script.RunFile(CString::FromUtf8(path));
    MatDumpTables(set);
    return 0;
}
