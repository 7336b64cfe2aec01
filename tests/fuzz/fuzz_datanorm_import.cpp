// DATANORM import: any bytes are imported as a DATANORM file (no companion files beside it) into a fresh
// data set, which then dumps as text.
#include <cstring>
#include <fstream>
#include <string>

#include "MatFuzzSupport.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"

TV_FUZZ_TARGET(datanorm_import)
{
    fuzz::MatLibraryRun run;
    const std::string path = fuzz::ScratchDir() + "/fuzz.001";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    std::memcpy(set->m_szID, "FUZZ", 4);
    CMatLibrary::Instance().MakeCurrent(set);
    // The DOS character set for odd sizes, so both decodings are reached.
    MmdImportDatanorm(set->DataSetHandle(), CString(path), static_cast<int>(size & 1));
    MatDumpTables(set);
    MatDumpArticles(set);
    return 0;
}
