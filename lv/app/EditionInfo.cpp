// Edition choice.
#include "lv/app/EditionInfo.h"

#include "afxui/CWinApp.h"
#include "hollix/Edition.h"
#include "hollix/Localizer.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "lv/app/LVAppText.h"
#include "win32/PathUtil.h"

namespace {

// One row for each version key the program knows: the company and product form the settings key,
// and a null title means the title is looked up by edition name in kZanvikTitles.
struct VersionRow
{
    const char16_t* key;
    const char16_t* company;
    const char16_t* product;
    const char16_t* title; // null: by edition name
};

// Fill searches these rows in order and takes the first whose key equals the version key exactly.
const VersionRow kVersions[] = {
    {u"ZanvikLV", u"Zanvik GmbH", u"Zanvik LV 3", nullptr},
    {u"QuarnelVorev", u"Tormak", u"Quarnel Vorev", u"Quarnel Vorev"},
    {u"TormakViaLV", u"Tormak", u"Tormak LV", u"Tormak LV"},
    {u"KesmarLV", u"Sandrell", u"Sandrell Leistungsverzeichnis", u"Sandrell Leistungsverzeichnis"},
    {u"Morvel", u"Brenvik", u"Brenvik LV-Angebotsprogramm", u"Brenvik LV-Angebotsprogramm"},
};

// Only rows of kVersions with a null title use this table; an edition name missing from it makes
// Fill fail for that version.
const struct
{
    const char16_t* edition;
    const char16_t* title;
} kZanvikTitles[] = {
    {u"ZanvikKestrane14", u"Zanvik Kestrane 14"},
    {u"ZanvikVantorel14", u"Zanvik Vantorel Kestrane 14"},
    {u"ZanvikRovendal14", u"Zanvik Rovendal Kestrane 14"},
};

} // namespace

CEditionInfo& GetEditionInfo()
{
    static CEditionInfo info;
    return info;
}

// No member is assigned until a title is found, so a failed call leaves any earlier edition record
// as it was.
bool CEditionInfo::Fill(const CString& versionKey, const CString& editionName)
{
    for (const VersionRow& row : kVersions) {
        if (versionKey != row.key)
            continue;
        CString title;
        if (row.title != nullptr) {
            title = row.title;
        } else {
            // The loop does not stop at a match, so if two entries had the same edition name, the
            // later one would set the title.
            for (const auto& z : kZanvikTitles) {
                if (editionName == z.edition)
                    title = z.title;
            }
            if (title.IsEmpty())
                return false;
        }
        m_strCompany = row.company;
        m_strProduct = row.product;
        m_strAppTitle = title;
        m_strEditionName = editionName;
        m_strVersionKey = versionKey;
        // For example, the row with company "Tormak" and product "Tormak LV" gives
        // "Software\Tormak\Tormak LV\Settings".
        m_strSettingsKey.Format(u"Software\\%s\\%s\\Settings", m_strCompany, m_strProduct);
        return true;
    }
    return false;
}

// The "Edition" argument takes precedence over the data files. Otherwise data_intern.ppx is used
// when it exists, else data.ppx.
int CEditionInfo::Select(const std::vector<CString>& args, const CString& programFolder)
{
    const CString filterFile = programFolder + u"filter.ppx";
    CString value;
    if (GetArgumentFromCmdLine(args, u"Edition", value)) {
        if (!Edition::ReadFromString(value)) {
            AfxMessageBox(AppText(u"Fehler im Parameter Edition."), MB_OK | MB_ICONERROR);
            return 0;
        }
    } else {
        CString dataFile = programFolder + u"data.ppx";
        if (PathExists(programFolder + u"data_intern.ppx"))
            dataFile = programFolder + u"data_intern.ppx";
        if (!Edition::LoadData(dataFile, u"LastLVEditionSel4")) {
            // A failed load is only reported here when filter.ppx is also absent. Otherwise
            // start-up goes on to Fill, whose message covers the unknown edition and adds
            // Edition's last error.
            if (!PathExists(filterFile)) {
                AfxMessageBox(CString(u"Error loading edition data file!\n") + Edition::GetLastError(),
                              MB_OK | MB_ICONERROR);
                return 0;
            }
        }
    }
    // An edition the program does not know ends start-up with a message that names it, never silently.
    if (!Fill(Edition::GetVersionName(), Edition::GetEditionName())) {
        CString text;
        if (Edition::GetVersionName().IsEmpty())
            text = AppText(u"Es ist keine Edition eingestellt.");
        else
            text.Format(AppText(u"Die Edition '%s' (Version '%s') ist diesem Programm nicht bekannt."),
                        Edition::GetEditionName(), Edition::GetVersionName());
        if (!Edition::GetLastError().IsEmpty())
            text += u"\n" + Edition::GetLastError();
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
    // These steps run only after Fill succeeded, because they take the company and edition name
    // that Fill just set.
    CRegUtil::setRegistryKey(m_strCompany, u"Tenvaro");
    CLocalizer::SetEditionData(m_strEditionName, m_strVersionKey);
    CLocalizer::instance()->init(programFolder);
    CLangFilter::GetInstance()->Init(filterFile, m_strEditionName);
    return 1;
}

CString GetLocalizedEditionFile(const CString& file, int a, int b, int c)
{
    // This reads the edition name from the process-wide record, so it is empty until Select has
    // filled that record.
    return CLocalizer::GetLocalizedFileEx(file, a, b, c, 1, GetEditionInfo().m_strEditionName);
}
