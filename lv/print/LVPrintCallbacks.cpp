// Section callbacks of the LV prints.
#include "lv/print/LVPrintCallbacks.h"

#include <algorithm>

#include "comm/Utils/ValueUtils.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintJob.h"

namespace {

// The running sum of the printed position prices; the row data of the last "POSITION" section.
double g_dCarryOver = 0.0;
CString g_strRowData;

PRINTOBJ* FindPrintObject(PRINTSECTION* section, const CString& name)
{
    for (auto& obj : section->objects) {
        if (obj->strName == name)
            return obj.get();
    }
    return nullptr;
}

void AddToSum(PRINTOBJ* obj)
{
    obj->bBold = 1;
    g_dCarryOver += CLVPrintJob::ParseGermanNumber(obj->strText);
}

} // namespace

double CLVPrintJob::GetCarryOver()
{
    return g_dCarryOver;
}

void CLVPrintJob::ResetCarryOver()
{
    g_dCarryOver = 0.0;
    g_strRowData.Empty();
}

void OnPrintSection(int, int, void* pSection)
{
    auto* section = static_cast<PRINTSECTION*>(pSection);
    if (!section)
        return;
    const CString& name = section->strName;
    const bool tormak = IsVersion(u"TormakViaLV") != 0;
    CLVPrintJob* job = CLVPrintJob::GetActive();
    if (name == u"POSITION") {
        g_strRowData.Empty();
        PRINTOBJ* data = FindPrintObject(section, u"INVISIBLE_DATA");
        if (!data)
            return;
        g_strRowData = data->strText;
        const bool noMarkers = CLVPrintJob::HasNoPositionMarkers(g_strRowData);
        if (tormak && g_strRowData.Find(u"<GP_bold>") >= 0) {
            if (PRINTOBJ* normal = FindPrintObject(section, u"GESNORMALNETTO"); normal && noMarkers)
                AddToSum(normal);
        }
        if (job && job->GetPrintKind() == u"LV")
            return;
        if (noMarkers) {
            if (PRINTOBJ* gp = FindPrintObject(section, u"POS_GP"))
                AddToSum(gp);
            if (PRINTOBJ* time = FindPrintObject(section, u"GESMZEIT"))
                time->bBold = 1;
        }
        if (g_strRowData.Find(u"<overpos>") >= 0) {
            for (const char16_t* field : {u"POS_EP", u"POS_FEE", u"POS_MATERIAL", u"MZEIT"}) {
                if (PRINTOBJ* obj = FindPrintObject(section, field))
                    obj->bBold = 1;
            }
        }
        return;
    }
    if (name == u"GESPREIS") {
        if (tormak && g_strRowData.Find(u"<GESPREIS_bold>") >= 0) {
            PRINTOBJ* gp = FindPrintObject(section, u"POS_GP");
            if (gp && CLVPrintJob::HasNoPositionMarkers(g_strRowData))
                AddToSum(gp);
        }
        return;
    }
    if (name == u"LV" || name == u"Seitenfuß") {
        PRINTOBJ* carry = FindPrintObject(section, u"UEBERTRAG");
        if (carry && g_dCarryOver != 0.0)
            carry->strText = CString::Formatted(u"%s: %s", LvTranslate(u"Übertrag"), FormatNumber(g_dCarryOver, 2));
        return;
    }
    if (name.CompareNoCase(u"TITEL") == 0)
        g_dCarryOver = 0.0;
}

void OnPrintPreSection(int, int, void* pSection)
{
    auto* section = static_cast<PRINTSECTION*>(pSection);
    if (!section || !section->nFlag1)
        return;
    auto& objects = section->objects;
    const auto wrap = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->strName == u"PAGE_WRAP"; });
    if (wrap != objects.end())
        objects.erase(wrap);
    section->nFlag2 = 0;
}

void OnPrintPage(int, int, void*) {}
