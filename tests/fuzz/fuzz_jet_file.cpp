// The Jet loader over any file: a Jet 3 or Jet 4 file loads into memory, anything else is refused with a
// DAO error.
#include <fstream>
#include <string>

#include "FuzzTarget.h"
#include "dao/CDaoException.h"
#include "dao/DaoCore.h"
#include "dao/JetFile.h"

TV_FUZZ_TARGET(jet_file)
{
    const std::string path = fuzz::ScratchDir() + "/fuzz.mdb";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        auto connection = dao_detail::OpenJetFile(path);
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
