// The walks of the LV print, the printed price comparison and the exports, handed on to the structure member.
#include "dao/CDaoDatabase.h"
#include "lv/data/LVPersistanceManager.h"

int CLVPersistanceManager::ExportLvData(int mode)
{
    return m_pStructure->BeginLvExport(m_pDatabase, mode);
}

int CLVPersistanceManager::ExportPsData(int withIdeal, int withMiddle)
{
    CalcMarkedTendererSums(0);
    return m_pStructure->BeginPsExport(m_pDatabase, withIdeal, withMiddle);
}

int CLVPersistanceManager::BuildLvPrintData(CStringArray& names, CArray<COleVariant>& values)
{
    return m_pStructure->NextLvPrintRow(names, values);
}

int CLVPersistanceManager::BuildPriceMirrorData(CStringArray& names, CArray<COleVariant>& values)
{
    return m_pStructure->NextPriceMirrorRow(names, values);
}
