// Helpers the archive tests share: storing through an archive into bytes, loading bytes back, and the cause of
// the archive error a step throws.
#pragma once

#include <vector>

#include "afx/AfxException.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"

namespace afxtest {

using Bytes = std::vector<BYTE>;

// Runs f and returns the cause of the CArchiveException it throws, -1 when it throws none.
template <class F>
int ArchiveCause(F f)
{
    try {
        f();
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// The bytes f writes; f gets the storing archive.
template <class F>
Bytes Store(F f, int nBufSize = 4096)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, nBufSize);
        f(ar);
        ar.Close();
    }
    const auto* p = file.GetBuffer();
    return Bytes(p, p + file.GetLength());
}

// Loads from a copy of the bytes; f gets the loading archive.
template <class F>
void Load(const Bytes& bytes, F f, int nBufSize = 4096)
{
    Bytes copy = bytes;
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load, nBufSize);
    f(ar);
}

}  // namespace afxtest
