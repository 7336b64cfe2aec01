// Exchange records loaded from an archive of any bytes: a project (with addresses and employees) and a
// structure node (with its subtree of nodes and items). A broken archive is an archive exception.
#include <vector>

#include "FuzzTarget.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/LvStructure.h"

namespace {

template <class T> void Load(std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    T record;
    try {
        CArchive ar(&file, CArchive::load);
        record.Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        e->Delete();
    }
}

}  // namespace

TV_FUZZ_TARGET(archive_records)
{
    if (size == 0)
        return 0;
    std::vector<BYTE> bytes(data + 1, data + size);
    if (data[0] & 1)
        Load<CLvProject>(bytes);
    else
        Load<CLvStructure>(bytes);
    return 0;
}
