// Reading the logon list and checking its addresses.
#include "rfc/RfcLogonList.h"

#include <QUrl>

#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/QtString.h"

// The list lives as the file "saplogon.ini" directly in the home folder, so each call builds the
// same path anew.
CString SapLogonListPath()
{
    return GetTenvaroHome() + u"/saplogon.ini";
}

bool IsSapAddressAllowed(const CString& url)
{
    const QUrl u(ToQString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    if (scheme != QStringLiteral("http"))
        return false;
    const QString host = u.host().toLower();
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") || host == QStringLiteral("localhost");
}

bool FindSapLogonEntry(const CString& id, CSapLogonEntry& entry, CString& why)
{
    const CString trimmed = CString(id).Trim();
    CIniFile list(SapLogonListPath());
    CString url;
    // A blank id fails before the list is read. An entry whose Url is missing or only blanks
    // counts as no entry.
    if (trimmed.IsEmpty() || !list.GetString(trimmed, u"Url", url) || CString(url).Trim().IsEmpty()) {
        why.Format(u"Die SAP Bezeichnung '%s' steht nicht in der Anmeldeliste %s.", trimmed.GetString(),
                   list.Path().GetString());
        return false;
    }
    entry.strUrl = CString(url).Trim();
    if (!IsSapAddressAllowed(entry.strUrl)) {
        why.Format(u"Die Adresse von '%s' ist weder https noch eine Adresse dieses Rechners: %s",
                   trimmed.GetString(), entry.strUrl.GetString());
        return false;
    }
    // Client and CaFile are optional: when absent they are empty after trimming.
    entry.strClient = CString(list.GetString(trimmed, u"Client", CString())).Trim();
    entry.strCaFile = CString(list.GetString(trimmed, u"CaFile", CString())).Trim();
    return true;
}
