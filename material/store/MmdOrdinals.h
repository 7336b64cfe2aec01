// The numbered functions of the material library: every exported ordinal with its name, bound by number.
//
// Callers in other libraries bind a function by its ordinal (MmdGetProcByOrdinal) and call it with the
// signature declared in MmdInterface.h. Ordinals whose function this build does not carry answer with the stub
// MmdNotAvailable, which returns MMD_E_NOTAVAILABLE. A source file of the library registers its functions with
// MMD_REGISTER_ORDINAL, so a new family adds its ordinals without touching a shared table.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"

using MmdProc = void (*)();

struct MmdOrdinalEntry
{
    int ordinal;
    const char* name;
    MmdProc proc; // null: not available in this build
};

// Every exported ordinal in number order (198 of them, from 1 to 224).
std::vector<MmdOrdinalEntry> MmdOrdinalTable();
// The function of an ordinal: its own, MmdNotAvailable for an exported ordinal without one, null for a number
// that is not exported.
MmdProc MmdGetProcByOrdinal(int ordinal);
bool MmdIsExportedOrdinal(int ordinal);
bool MmdIsAvailable(int ordinal);
// Answers every ordinal that this build does not carry.
int MmdNotAvailable();
// Binds a function to its ordinal; returns true so that it can initialise a static.
bool MmdRegisterOrdinal(int ordinal, MmdProc proc);

#define MMD_REGISTER_ORDINAL_CAT2(a, b) a##b
#define MMD_REGISTER_ORDINAL_CAT(a, b) MMD_REGISTER_ORDINAL_CAT2(a, b)
#define MMD_REGISTER_ORDINAL(ord, fn)                                                                                  \
    static const bool MMD_REGISTER_ORDINAL_CAT(s_mmdOrdinal_, __LINE__) =                                              \
        MmdRegisterOrdinal(ord, reinterpret_cast<MmdProc>(&fn))
