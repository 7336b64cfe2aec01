// Section callbacks of the LV prints.
#include "lv/print/LVPrintCallbacks.h"

#include <algorithm>

#include "comm/Utils/ValueUtils.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintJob.h"

namespace {

// The running sum of the printed position prices; the row data of the last "POSITION" section; whether a sum
// section has closed the positions printed before it and no title or position has come since: the foot of a sheet
// then carries nothing over.
double g_dCarryOver = 0.0;
CString g_strRowData;
bool g_bSumClosed = false;

// A sum section ("Titelsumme", "Gewerksumme", ...) closes what was carried over.
bool IsSumSection(const CString& name)
{
    return name.GetLength() >= 5 && name.Right(5).CompareNoCase(u"summe") == 0;
}

// A price blank of the LV print: a text made of underscores only.
bool IsPriceBlank(const CString& text)
{
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] != u'_')
            return false;
    return true;
}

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
    g_bSumClosed = false;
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
        g_bSumClosed = false;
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
        if (job && job->GetPrintKind() == u"LV") {
            // A text position is no price to fill in.
            if (g_strRowData.Find(u"<X>") >= 0) {
                for (auto& obj : section->objects)
                    if (IsPriceBlank(obj->strText))
                        obj->strText.Empty();
            }
            return;
        }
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
        // After a sum nothing is carried over: the foot of its sheet stays empty.
        if (carry && g_bSumClosed)
            carry->strText.Empty();
        else if (carry && g_dCarryOver != 0.0)
            carry->strText = CString::Formatted(u"%s: %s", LvTranslate(u"Übertrag"), FormatNumber(g_dCarryOver, 2));
        return;
    }
    if (name.CompareNoCase(u"TITEL") == 0) {
        g_dCarryOver = 0.0;
        g_bSumClosed = false;
        return;
    }
    if (IsSumSection(name))
        g_bSumClosed = true;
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
