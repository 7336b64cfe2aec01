// BDH-2 radiator files: any bytes are imported into a fresh data set, whose radiator tables then dump as text.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MatFuzzSupport.h"
#include "material/store/BdhRadiator.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"

TV_FUZZ_TARGET(bdh_import)
{
    fuzz::MatLibraryRun run;
    const std::string path = fuzz::ScratchDir() + "/hk.dat";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    std::memcpy(set->m_szID, "FUZZ", 4);
    CMatLibrary::Instance().MakeCurrent(set);
    CString error;
    std::vector<CString> messages;
    BdhImportFile(CString::FromUtf8(path), error, &messages);
    MatDumpTables(set);
    return 0;
}
