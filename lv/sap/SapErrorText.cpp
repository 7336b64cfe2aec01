// The words for the SAP connection's errors.
#include "lv/sap/SapErrorText.h"

#include <string_view>

#include "afx/AfxCp1252.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "win32/PromptService.h"

namespace {

// Decodes the RFC layer's Windows-1252 text into a CString. A null pointer gives an empty string
// and is never read.
CString FromRfcText(const char* text)
{
    return CString(AfxCp1252Decode(text ? std::string_view(text) : std::string_view()).c_str());
}

// The SAP system as the sentences name it: " „TST“" after "SAP-System", nothing when no id was given.
CString SystemName(const CString& system)
{
    CString trimmed = system;
    trimmed.Trim();
    return trimmed.IsEmpty() ? CString() : CString(u" „") + trimmed + u"“";
}

// The format is translated before the system name is filled in, so every translation must keep
// exactly one %s where the name belongs.
CString Sentence(const char16_t* format, const CString& system)
{
    return CString::Formatted(LvTranslate(format).GetString(), SystemName(system).GetString());
}

} // namespace

// The sentence is chosen by info.cause alone. The RFC message reaches the user only for logon-list
// and application errors, and info.group is looked at only when the cause matches none of the
// cases.
CString LvSapErrorSentence(const RfcErrorInfo& info, const CString& system, const CString& exception)
{
    switch (info.cause) {
    case RFC_CAUSE_LOGON_REFUSED:
        return Sentence(u"Das SAP-System%s hat die Anmeldung abgelehnt: Benutzername oder Kennwort ist falsch.", system);
    case RFC_CAUSE_UNREACHABLE:
        return Sentence(u"Das SAP-System%s ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste antwortet "
                        u"kein Server. Bitte prüfen Sie die Netzwerkverbindung und die Adresse.",
                        system);
    case RFC_CAUSE_CERTIFICATE:
        return Sentence(u"Die Verbindung zum SAP-System%s wurde nicht aufgebaut: das Zertifikat des Servers wird nicht "
                        u"anerkannt.",
                        system);
    case RFC_CAUSE_LOGON_ENTRY: {
        // The logon list says itself what is wrong with the entry (not there, or an address that may not carry a
        // password), in words of its own.
        const CString why = FromRfcText(info.message);
        // An empty message from the logon list falls back to the general "not in the logon list"
        // sentence.
        if (!why.IsEmpty())
            return why;
        return Sentence(u"Das SAP-System%s steht nicht in der Anmeldeliste.", system);
    }
    case RFC_CAUSE_NOT_SAP:
        return Sentence(u"Unter der Adresse des SAP-Systems%s antwortet kein SAP-System, oder seine Antwort ist nicht "
                        u"lesbar.",
                        system);
    case RFC_CAUSE_CLOSED:
        return Sentence(u"Die Verbindung zum SAP-System%s ist geschlossen. Bitte melden Sie sich neu an.", system);
    case RFC_CAUSE_APPLICATION: {
        // Detail is taken from the application's message first, then from the exception name, and
        // otherwise left out. For example, an empty message with exception NOT_FOUND gives "...
        // hat die Anfrage abgelehnt: NOT_FOUND".
        CString what = FromRfcText(info.message);
        what.Trim();
        if (what.IsEmpty())
            what = exception;
        if (what.IsEmpty())
            return Sentence(u"Das SAP-System%s hat die Anfrage abgelehnt.", system);
        return CString::Formatted(LvTranslate(u"Das SAP-System%s hat die Anfrage abgelehnt: %s").GetString(),
                                  SystemName(system).GetString(), what.GetString());
    }
    case RFC_CAUSE_SYSTEM:
        return Sentence(u"Das SAP-System%s hat die Anfrage wegen eines Systemfehlers abgebrochen.", system);
    case RFC_CAUSE_PROGRAM:
        return Sentence(u"Das Programm hat eine ungültige Anfrage an das SAP-System%s gestellt.", system);
    // RFC_MAX_ANSWER >> 20 turns the byte limit into whole megabytes, rounded down. For example,
    // 67108864 bytes gives 64.
    case RFC_CAUSE_TOO_LARGE:
        return CString::Formatted(LvTranslate(u"Die Antwort des SAP-Systems%s ist größer als %d MB und wurde nicht "
                                              u"gelesen.")
                                      .GetString(),
                                  SystemName(system).GetString(), static_cast<int>(RFC_MAX_ANSWER >> 20));
    default:
        break;
    }
    // No cause known: what the group says of where it went wrong.
    if (info.group == 2)
        return Sentence(u"Die Verbindung zum SAP-System%s ist unterbrochen worden.", system);
    // Reached by any unlisted cause whose group is not 2.
    return Sentence(u"Bei der Verbindung mit dem SAP-System%s ist ein Fehler aufgetreten.", system);
}

// Key and message are decoded like the user's sentence, so null fields appear as empty text in the
// line.
CString LvSapErrorLine(const CString& operation, const RfcErrorInfo& info)
{
    return CString::Formatted(u"SAP %s: Error group %d, Key %s, Message %s", operation.GetString(), info.group,
                              FromRfcText(info.key).GetString(), FromRfcText(info.message).GetString());
}

// The log receives the raw group, key and message plus any exception name. The message box shows
// only the translated sentence, after the log line has been written.
void LvSapReportError(const CString& operation, const RfcErrorInfo& info, const CString& system, unsigned style,
                      const CString& exception)
{
    CString line = LvSapErrorLine(operation, info);
    // Without an exception the log line has exactly the LvSapErrorLine format.
    if (!exception.IsEmpty())
        line += CString(u", Exception ") + exception;
    LvSapOutput(line);
    PromptMessageBox(LvSapErrorSentence(info, system, exception), style);
}
