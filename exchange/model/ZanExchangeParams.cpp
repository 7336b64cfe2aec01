// Base of the parameter pages.
#include "exchange/model/ZanExchangeParams.h"

#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"

IMPLEMENT_DYNAMIC(CzanExchangeParams, CObject)

CzanExchangeParams::CzanExchangeParams(int direction, UINT templateId, CWnd* parent)
    : Direction(direction), Choice(-1), Flag(0), Option(0), Values{0, 0, 0, 0, 0, 0, 0, 0}, m_nTemplateId(templateId),
      m_pParentWnd(parent)
{
}

CzanExchangeParams::~CzanExchangeParams() = default;

int CzanExchangeParams::CheckParams()
{
    return 1;
}

// Only an export (Direction 0) with no path yet and a base name gets a suggestion, so a path set
// earlier is kept: Text1 "Bau" and DefaultExt ".D81" give "Bau.D81" in the exchange folder.
void CzanExchangeParams::OnInitPage()
{
    // An export suggests its file under the host's base name in the exchange pages' folder.
    if (Direction == 0 && FilePath.IsEmpty() && !Text1.IsEmpty())
        FilePath = TravexJoinPath(CTravex::ExchangeFolder(), Text1 + DefaultExt);
}

BOOL CzanExchangeParams::SetPageValue(const CString& name, const CString& value)
{
    // The fixed names are checked first, so a page option can never take one of them over.
    if (name == u"FilePath")
        FilePath = value;
    else if (name == u"Text1")
        Text1 = value;
    else if (name == u"Text3")
        Text3 = value;
    else if (name == u"Text5")
        Text5 = value;
    else if (name == u"DefaultExt")
        DefaultExt = value;
    else if (name == u"Choice")
        Choice = TravexTextToInt(value);
    else if (name == u"Flag")
        Flag = TravexTextToInt(value);
    else if (name == u"Option")
        Option = TravexTextToInt(value);
    else if (name.GetLength() == 7 && name.Left(6) == u"Values" && name[6] >= u'0' && name[6] <= u'7')
        Values[name[6] - u'0'] = TravexTextToInt(value);
    else {
        // Reached for any other name, including "Values8" or "Values10", which fail the length or
        // digit test above. The value becomes 0 or 1: "5" sets the option's slot to 1.
        for (const CPageOption& option : GetOptions())
            if (name == option.Name) {
                Values[option.Index] = TravexTextToInt(value) ? 1 : 0;
                return TRUE;
            }
        // An unknown name changes nothing.
        return FALSE;
    }
    return TRUE;
}

std::vector<CPageOption> CzanExchangeParams::GetOptions() const
{
    // The base page has no options, so the SetPageValue fallback finds no name and
    // GetUserValueNames returns an empty list.
    return {};
}

BOOL CzanExchangeParams::IsOptionFixed(int /*index*/) const
{
    return FALSE;
}

void CzanExchangeParams::ApplyOptionRules()
{
}

void CzanExchangeParams::TakeKeptValue(int index, int value)
{
    // A fixed option keeps its fixed value in Values; the kept value goes to the page's own slot
    // if there is one, and is dropped otherwise.
    if (IsOptionFixed(index)) {
        if (int* own = OwnValueWhileFixed(index))
            *own = value ? 1 : 0;
        return;
    }
    // The value becomes 0 or 1, and the page's rules run at once so that the options depending on
    // it follow.
    Values[index] = value ? 1 : 0;
    ApplyOptionRules();
}

int* CzanExchangeParams::OwnValueWhileFixed(int /*index*/)
{
    return nullptr;
}

std::vector<std::pair<CString, CString>> CzanExchangeParams::GetUserValueNames() const
{
    // Descriptions for the shared options by name; an option not listed here is offered with an
    // empty description.
    static const std::pair<const char16_t*, const char16_t*> meanings[] = {
        {u"NurKurztext", u"0|1: nur die Kurztexte (\"nur Kurztext\")"},
        {u"MitVertraglichenRegelungen", u"0|1: mit den Vertragsbedingungen (\"mit vertraglichen Regelungen\")"},
        {u"MitPreisen", u"0|1: mit den Preisen (\"mit Preisen\")"},
        {u"Neuberechnung", u"0|1: die Summen zuerst neu berechnet (\"Summen neu berechnen\")"},
    };
    std::vector<std::pair<CString, CString>> names;
    for (const CPageOption& option : GetOptions()) {
        CString meaning;
        // The loop does not stop at a match, so if a name were listed twice, its last entry would
        // win.
        for (const auto& [name, text] : meanings)
            if (CString(name) == option.Name)
                meaning = text;
        names.emplace_back(option.Name, meaning);
    }
    return names;
}

CString CzanExchangeParams::GetPageValues() const
{
    CString s;
    // The names and their order match SetPageValue, so feeding each line back through it restores
    // these values.
    s.AppendFormat(u"FilePath=%s\nText1=%s\nText3=%s\nText5=%s\nDefaultExt=%s\nChoice=%d\nFlag=%d\nOption=%d\n",
                   FilePath, Text1, Text3, Text5, DefaultExt, Choice, Flag, Option);
    // All eight slots are written, used or not, as Values0 to Values7.
    for (int i = 0; i < 8; ++i)
        s.AppendFormat(u"Values%d=%d\n", i, Values[i]);
    return s;
}

// There is no window to destroy; the page object is left untouched.
BOOL CzanExchangeParams::DestroyWindow()
{
    return TRUE;
}
