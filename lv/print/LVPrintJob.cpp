// The print controller without windows: mask kind, field maps, record fields, dispatch to the builders, layout
// and the PDF and text outputs.
#include "lv/print/LVPrintJob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "afx/AfxFileSafe.h"
#include "catalogue/zanKatalog.h"
#include "comm/Utils/ValueUtils.h"
#include "hollix/Localizer.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "hollix/print/PrintMask.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/PMCalculator.h"
#include "lv/print/LVPrintCallbacks.h"
#include "lv/print/LVPrintDlg.h"
#include "lv/print/LVPrintView.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"

// ---------------------------------------------------------------------------------------------------------------
// Host defaults

CLVPrintHost::~CLVPrintHost() = default;

// Starts from 2 lines, which stays unless ReadSettingsInt finds a ZeilenKurztext value, then cuts
// the text to that many lines with LimitLines; e.g. a five-line text with no setting comes back as
// its first two lines.
CString CLVPrintHost::GetShortTextLines(const CString& text)
{
    int lines = 2;
    ReadSettingsInt(u"ZeilenKurztext", lines);
    return LimitLines(text, lines);
}

int CLVPrintHost::GetContextLevel()
{
    // The default has no context and reports level 0.
    return 0;
}

CString CLVPrintHost::GetCatalogueShortText(const CString& producer, const CString& itemNo)
{
    return CzanKatalog::GetKurzText(producer, itemNo);
}

CString CLVPrintHost::GetDocumentPath()
{
    return CString();
}

// Takes the PrintLayoutsPath setting, or the PrintLayouts folder under the install base when the
// setting is empty. A "/" is appended when the path lacks one, so callers can join file names
// directly; e.g. "C:/x/Layouts" becomes "C:/x/Layouts/".
CString CLVPrintHost::GetPrintLayoutsPath()
{
    CString path;
    ReadSettingsString(u"PrintLayoutsPath", path);
    if (path.IsEmpty())
        path = PathJoin(GetInstallBase(), u"PrintLayouts") + u"/";
    if (path.Right(1) != u"/")
        path += u"/";
    return path;
}

bool CLVPrintHost::Progress(int done)
{
    (void)done;
    // The default reports false for every count.
    return false;
}

void CLVPrintHost::ProgressStart(const CString& text)
{
    (void)text;
}

void CLVPrintHost::ProgressEnd() {}

// Sets the print language read from the registry on the translation manager, and the destructor
// resets it. While one of these lives, texts translated for the print use the print language;
// PrepareLayout holds one across building the data and laying out.
CPrintLanguageScope::CPrintLanguageScope()
{
    CString language;
    CRegUtil::getPrintLanguage(language, true);
    CTranslationManager::GetInstance()->SetPrintLanguage(language);
}

CPrintLanguageScope::~CPrintLanguageScope()
{
    CTranslationManager::GetInstance()->ResetPrintLanguage();
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The job that was last given an engine by EnsureEngine or laid out by LayOut. GetActive returns
// it, and the destructor clears it.
CLVPrintJob* g_pActiveJob = nullptr;

// Drops only the last extension; a dot at position 0 is kept, so "a.b.prx" gives "a.b" and ".prx"
// stays ".prx".
CString FileTitleOf(const CString& path)
{
    CString name = PathFileNameOf(path);
    const int dot = name.ReverseFind(u'.');
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

namespace {

// Every value name a mask reads: its fields' names and the $(NAME) places of its texts.
std::unordered_set<CString> NamesReadBy(const CPrintMask& mask)
{
    std::unordered_set<CString> names;
    for (const CPrintMaskPage& page : mask.pages) {
        for (const CPrintMaskSection& section : page.sections) {
            for (const CPrintMaskItem& item : section.items) {
                // Field and picture items contribute their own name, and their text is not
                // scanned.
                if (item.kind == CPrintMaskItem::Field || item.kind == CPrintMaskItem::Picture) {
                    names.insert(item.strName);
                    continue;
                }
                const std::u16string& t = item.strText.str();
                // Each "$(" is paired with the next ')'; e.g. "Sum $(GP) in $(W)" adds GP and W.
                // An unclosed "$(" ends the scan of that text.
                for (std::size_t open = t.find(u"$("); open != std::u16string::npos; open = t.find(u"$(", open + 2)) {
                    const std::size_t close = t.find(u')', open + 2);
                    if (close == std::u16string::npos)
                        break;
                    names.insert(CString(t.substr(open + 2, close - open - 2)));
                }
            }
        }
    }
    return names;
}

} // namespace

// The host may be null; BuildPrintData and PrepareLayout check it before use.
CLVPrintJob::CLVPrintJob(CLVPrintHost* pHost) : m_pHost(pHost) {}

CLVPrintJob::~CLVPrintJob()
{
    // Cleared only when it still points here, so a job made active later keeps its place.
    if (g_pActiveJob == this)
        g_pActiveJob = nullptr;
}

BOOL CLVPrintJob::Initialize(BOOL bFlag)
{
    (void)bFlag;
    return TRUE;
}

CLVPrintJob* CLVPrintJob::GetActive()
{
    return g_pActiveJob;
}

void CLVPrintJob::Report(const CString& text, unsigned int icon)
{
    // Kept before the box is shown, so callers can read the text afterwards; PrepareLayout empties
    // it at the start of each preparation.
    m_strLastError = text;
    PromptMessageBox(text, MB_OK | icon);
}

bool CLVPrintJob::ConfirmSapMatched(CLVPersistanceManager* pm)
{
    // Asks nothing, and allows printing, when there is no manager, the version check fails, or no
    // SAP flags are set. Otherwise printing goes on only on Yes.
    if (!pm || !IsVersion(u"TormakViaLV") || pm->GetSapFlags() == 0)
        return true;
    return PromptMessageBox(LvTranslate(u"Nicht alle Positionen wurden mit dem SAP-System abgeglichen.\nWollen Sie "
                                        u"trotzdem ausdrucken?"),
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Returns 1 with the kind set, or 0 after a message box. The kind is the text after the first
// comma of the first line starting with "VER", with spaces and ')' trimmed; e.g. "VER(3, OFFER)"
// gives "OFFER". A VER line without a comma ends the search as an error.
int CLVPrintJob::ReadPrintKind(const CString& path, CString& kind)
{
    kind.Empty();
    std::vector<CString> lines;
    CString error;
    if (!ReadPrintMaskLines(path, lines, error)) {
        // Under this version an unreadable mask is treated as an offer mask, with no message.
        if (IsVersion(u"TormakViaLV")) {
            kind = u"OFFER";
            return 1;
        }
        PromptMessageBox(CString::Formatted(LvTranslate(u"Fehler beim Lesen der Datei:\n%s"), path), MB_ICONERROR);
        return 0;
    }
    for (const CString& line : lines) {
        if (line.Left(3) != u"VER")
            continue;
        const int comma = line.Find(u',');
        if (comma < 0)
            break;
        kind = line.Mid(comma + 1);
        kind.Trim(u" )");
        return 1;
    }
    PromptMessageBox(LvTranslate(u"Fehler in der Druckmaske."), MB_ICONERROR);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Field maps and record fields

void CLVPrintJob::BuildFieldMaps()
{
    // Filled once per job, so the version branch taken on the first call holds for every later
    // print of the same job.
    if (!m_mapFields.empty())
        return;
    const bool tormak = IsVersion(u"TormakViaLV") != 0;
    auto& m = m_mapFields;
    m[u"PRJ_Date"] = u"DATUM";
    m[u"PRJ_ProjectNo"] = u"BELEGNR";
    m[u"PRJ_BuildingProject"] = u"BAUVORH";
    m[u"PRJ_DeliveryDate"] = u"ABGDATUM";
    m[u"PRJ_DeliveryPlace"] = u"ABGORT";
    m[u"PRJ_DeliveryTime"] = u"ABGZEIT";
    m[u"PRJ_Currency"] = u"W";
    m[u"PRJ_Cover"] = u"ANSCHREIBEN";
    m[u"PRJ_Contract"] = u"VERTRAG";
    m[u"PRJ_PreText"] = u"VORTEXT";
    m[u"PRJ_PostText"] = u"SCHLUSSTEXT";
    m[u"PRJ_VAT"] = u"MWST";
    if (!tormak) {
        m[u"PRJ_Trade"] = u"GEWERK";
    } else {
        m[u"PRJ_OfferNr"] = u"ANGEBOTSNUMMER";
        m[u"PRJ_BearbeiterAbteilung"] = u"BEARB_ABTEILUNG";
        m[u"PRJ_BearbeiterName"] = u"BEARB_NAME";
        m[u"PRJ_BearbeiterPhone"] = u"BEARB_TELEFON";
        m[u"PRJ_BearbeiterFax"] = u"BEARB_TELEFAX";
        m[u"PRJ_BearbeiterMail"] = u"BEARB_MAIL";
        m[u"PRJ_BearbeiterZeichen"] = u"BEARB_ZEICHEN";
        m[u"PRJ_BearbeiterNachricht"] = u"BEARB_NACHRICHT";
    }
    m[u"PRJ_Mail"] = u"MAIL";
    m[u"PRJ_POB"] = u"POSTFACH";
    m[u"PRJ_Referee"] = u"SACHBEARBEITER";
    static const struct
    {
        const char16_t* suffix;
        const char16_t* prefix;
    } roles[] = {{u"PL", u"P"}, {u"BH", u"B"}, {u"AT", u"A"}, {u"AN", u"AN"}, {u"FH", u"FN"}, {u"PR", u"PR"}};
    static const struct
    {
        const char16_t* stem;
        const char16_t* word;
    } words[] = {{u"ADR_Name", u"%s_NAME"},     {u"ADR_Name2", u"%s_NAME2"},       {u"ADR_Address", u"%s_ANREDE"},
                 {u"ADR_Street", u"%s_STRASSE"}, {u"ADR_POB", u"%s_POSTFACH"},      {u"ADR_ZIP", u"%s_PLZ"},
                 {u"ADR_LPO", u"%s_LPO"},        {u"ADR_City", u"%s_ORT"},          {u"ADR_Phone", u"%s_TELEFON"},
                 {u"ADR_Fax", u"%s_TELEFAX"},    {u"ADR_Mail", u"%s_MAIL"},         {u"ADR_Http", u"%s_HTTP"},
                 {u"ADR_Addition", u"%s_ZUSATZ"}};
    // Crosses the 6 roles with the 13 words, giving 78 entries. The key is stem_suffix and the
    // value is the word with the role's prefix; e.g. ADR_City with BH maps "ADR_City_BH" to
    // "B_ORT".
    for (const auto& role : roles) {
        for (const auto& word : words) {
            m[CString::Formatted(u"%s_%s", CString(word.stem), CString(role.suffix))] =
                CString::Formatted(word.word, CString(role.prefix));
        }
    }
    m[u"ST_PreText"] = u"VORTEXT";
    m[u"ST_PostText"] = u"NACHTEXT";
    m[u"ST_Name"] = u"NAME";
    m[u"POS_Description"] = u"TEXT";
    m[u"POS_Quantity"] = u"MENGE";
    m[u"POS_Unit"] = u"EINH";
    m[u"POS_Time"] = u"MZEIT";
    m[u"POS_FT_FeeType"] = u"LOHNART";
    m[u"POS_Producer"] = u"HKZ";
    m[u"POS_ItemNo"] = u"ARTNR";
    m[u"POS_Rebate"] = u"RABATT";
    m[u"POS_RebateGroup"] = u"RABATTGRUPPE";
    m[u"POS_CostType"] = u"KGRP";

    // A second map, for tenderer data. Its ST_ and POS_ entries repeat the first map's, so those
    // fields print under the same names with either map.
    auto& t = m_mapTendererFields;
    t[u"TD_Name"] = u"BIETERNAME";
    t[u"TD_Street"] = u"STRASSE";
    t[u"TD_ZIP"] = u"PLZ";
    t[u"TD_City"] = u"ORT";
    t[u"TD_Phone"] = u"TELEFON";
    t[u"TD_Fax"] = u"TELEFAX";
    t[u"TD_Mail"] = u"MAIL";
    t[u"TD_Http"] = u"HTTP";
    t[u"TD_POB"] = u"POSTFACH";
    t[u"TD_Net"] = u"BIETER_NETTO";
    t[u"TD_Gross"] = u"BIETER_BRUTTO";
    t[u"TD_Rebate"] = u"BIETER_RABATT";
    t[u"TD_Discount"] = u"BIETER_SKONTO";
    t[u"ST_PreText"] = u"VORTEXT";
    t[u"ST_PostText"] = u"NACHTEXT";
    t[u"ST_Name"] = u"NAME";
    t[u"POS_Description"] = u"TEXT";
    t[u"POS_Unit"] = u"EINH";
    t[u"OF_Quantity"] = u"MENGE";
    t[u"OF_EP"] = u"EP";
    t[u"OF_GP"] = u"GP";
}

namespace {

// The text a value prints as: nothing for none, whole numbers as they are, other numbers with two decimals, a
// quantity (the masks' MENGE) as quantities are shown.
CString PrintText(const COleVariant& value, const CString& printedName)
{
    // Whole numbers print with %d. Other numbers print with 2 decimals through FormatNumber,
    // except under the printed name MENGE, which goes to FormatQuantity. Any other type goes
    // through VariantToString.
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return CString();
    case VT_I4:
        return CString::Formatted(u"%d", static_cast<int>(value.lVal));
    case VT_R4:
    case VT_R8: {
        const double number = value.vt == VT_R4 ? static_cast<double>(value.fltVal) : value.dblVal;
        return printedName == u"MENGE" ? FormatQuantity(number) : FormatNumber(number, 2);
    }
    default:
        return VariantToString(value);
    }
}

} // namespace

void CLVPrintJob::AddVariantValue(CDataTree& tree, CDataNode* node, const CString& name, const COleVariant& value)
{
    // The name is both the tree key and the switch for quantity formatting, so callers pass the
    // printed name, not the record's.
    tree.AddValue(node, name, PrintText(value, name));
}

// Returns the interned printed name, or null when the field is to be left out.
const CString* CLVPrintJob::FieldName(CDataTree& tree, const CLVFieldMap& map, const CString& name)
{
    // The printed names of a tree's fields are looked up once per name and map.
    if (m_nNamesTree != tree.GetSerial()) {
        // A new tree, with another serial, drops every cached name, so interned pointers from an
        // earlier tree are never reused.
        m_nNamesTree = tree.GetSerial();
        m_fieldNames.clear();
    }
    // The cache is keyed by the map's address, so the two field maps keep separate entries.
    auto& names = m_fieldNames[&map];
    const auto known = names.find(name);
    if (known != names.end())
        return known->second;
    const auto mapped = map.find(name);
    // Names missing from the map print under their own name.
    const CString& printed = mapped == map.end() ? name : mapped->second;
    // A field the mask never reads is left out of the tree.
    const CString* interned =
        m_pMaskNames && m_pMaskNames->count(printed) == 0 ? nullptr : tree.InternName(printed);
    names.emplace(name, interned);
    return interned;
}

// Every '.' is taken as a thousands separator and ',' as the decimal mark; e.g. "1.234,5" becomes
// "1234.5", which is 1234.5, and "1.5" reads as 15. strtod stops at the first character it can't
// use, so "12 m" gives 12.
double CLVPrintJob::ParseGermanNumber(const CString& text)
{
    CString t = text;
    t.Remove(u'.');
    t.Replace(u",", u".");
    t.Trim();
    const std::string s = t.ToUtf8();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Text without a leading number, or an infinite or NaN result, gives 0.
    return end == s.c_str() || !std::isfinite(v) ? 0.0 : v;
}

// Returns the first index from start (a negative start counts as 0) whose string equals text
// ignoring case, or -1.
int CLVPrintJob::FindStringNoCase(const CStringArray& strings, const CString& text, int start)
{
    // Names are mostly plain ASCII of different lengths: those are told apart here without the full
    // case-insensitive comparison, which is left to names of the same length with other letters in them.
    const std::u16string& wanted = text.str();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (INT_PTR i = start < 0 ? 0 : start; i < strings.GetSize(); ++i) {
        const std::u16string& name = strings[i].str();
        if (name.size() != wanted.size())
            continue;
        bool same = true;
        bool ascii = true;
        // An ASCII mismatch at any position rejects the string at once. When a position holds
        // non-ASCII characters, CompareNoCase gets the final say. Lengths are compared in UTF-16
        // units first.
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            if (name[k] >= 0x80 || wanted[k] >= 0x80)
                ascii = false;
            else
                same = lower(name[k]) == lower(wanted[k]);
        }
        if (same && (ascii || strings[i].CompareNoCase(text) == 0))
            return static_cast<int>(i);
    }
    return -1;
}

bool CLVPrintJob::HasNoPositionMarkers(const CString& text)
{
    // True only when none of the five markers occurs; an empty text returns true.
    for (const char16_t* marker : {u"<A>", u"<E>", u"<B>", u"<U>", u"<D>"}) {
        if (text.Find(marker) >= 0)
            return false;
    }
    return true;
}

void CLVPrintJob::AddRecordFields(CDataTree& tree, CDataNode* node, const CArray<COleVariant>& values,
                                  const CLVFieldMap& map, const CStringArray& names)
{
    // Values and names are paired by index up to the shorter list, and extra entries on either
    // side are ignored.
    const INT_PTR n = std::min(values.GetSize(), names.GetSize());
    tree.ReserveValues(node, static_cast<int>(n));
    for (INT_PTR i = 0; i < n; ++i) {
        // Fields that FieldName filters out are skipped; the reserved count may therefore exceed
        // what is added.
        if (const CString* name = FieldName(tree, map, names[i]))
            tree.AddValue(node, name, PrintText(values[i], *name));
    }
}

// Adds indices 0 to lastFirst (none when lastFirst is -1), then count fields from start (none when
// count is 0 or less). Names are mapped directly, so the mask filter of FieldName does not apply
// here.
int CLVPrintJob::AddRecordFieldRanges(CDataTree& tree, CDataNode* node, const CArray<COleVariant>& values,
                                      const CLVFieldMap& map, const CStringArray& names, int lastFirst, int start,
                                      int count)
{
    const INT_PTR size = std::min(values.GetSize(), names.GetSize());
    const auto valid = [&](long long index) { return index >= 0 && index < size; };
    // Every index is checked before anything is added: a record either goes in whole or not at all.
    if ((lastFirst >= 0 && !valid(lastFirst)) ||
        (count > 0 && (!valid(start) || !valid(static_cast<long long>(start) + count - 1)))) {
        // The index reported is the first that fails; e.g. with 10 fields, lastFirst 3, start 8
        // and count 4, index 11 is named. With lastFirst 12, 12 is named.
        Report(CString::Formatted(LvTranslate(u"Die Druckdaten sind fehlerhaft: das Feld %d fehlt im Datensatz "
                                              u"(%d Felder).\nDer Ausdruck wird abgebrochen."),
                                  count > 0 && !valid(static_cast<long long>(start) + count - 1) && valid(lastFirst)
                                      ? start + count - 1
                                      : (valid(lastFirst) ? start : lastFirst),
                                  static_cast<int>(size)),
               MB_ICONERROR);
        return 0;
    }
    const auto add = [&](INT_PTR i) {
        const auto mapped = map.find(names[i]);
        AddVariantValue(tree, node, mapped == map.end() ? names[i] : mapped->second, values[i]);
    };
    for (int i = 0; i <= lastFirst; ++i)
        add(i);
    for (int i = 0; i < count; ++i)
        add(start + i);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Dispatch, layout and outputs

int CLVPrintJob::BuildPrintData(CDataTree& tree, const CLVPrintOptions& options)
{
    BuildFieldMaps();
    const CString& kind = m_strPrintKind;
    CDataNode* root = tree.GetRoot();
    // The lists of the catalogue and of the address book need no LV.
    if (kind == u"ZAN_THB")
        return BuildArticleList(tree, root);
    if (kind == u"ZAN_ADDRESS")
        return BuildAddressList(tree, root);
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (!pm)
        return 0;
    // LV prints without recalculating; OFFER first recalculates structure sums, forced or not by
    // the option.
    if (kind == u"LV")
        return BuildOfferData(tree, root, options);
    if (kind == u"OFFER") {
        pm->CalcStructureSums(options.m_nForceRecalcOnPrint);
        return BuildOfferData(tree, root, options);
    }
    // Rebates are switched off and the sums forcibly recalculated for the print. The flag is then
    // set to 1, not to its earlier value, and the sums recalculated again, so the LV is left with
    // rebated sums.
    if (kind == u"OFFER_NOREBATES") {
        CPMCalculator& calc = pm->GetCalculator();
        calc.m_nWithRebates = 0;
        pm->CalcStructureSums(TRUE);
        const int result = BuildOfferData(tree, root, options);
        calc.m_nWithRebates = 1;
        pm->CalcStructureSums(TRUE);
        return result;
    }
    if (kind == u"ORDERLIST")
        return BuildOrderListData(tree, root, options);
    if (kind == u"ACC_POS" || kind == u"ACC_MTIMES")
        return BuildAccListData(tree, root, options);
    if (kind == u"DIN276") {
        pm->CalcStructureSums(options.m_nForceRecalcOnPrint);
        return BuildDin276Data(tree, root);
    }
    // A price comparison needs a current tenderer. Prices are compared and tenderers ranked, with
    // or without cash discount as the option says, before the data is built.
    if (kind == u"PS") {
        if (!pm->HasCurrentTenderer()) {
            Report(LvTranslate(u"Ein Preisspiegel kann erst gedruckt werden,\nwenn Bieter angelegt und aktiviert "
                               u"wurden."),
                   MB_ICONINFORMATION);
            return 0;
        }
        pm->CalcPriceComparison(TRUE, options.m_nForceRecalcOnPrint);
        pm->GetCalculator().RankTenderers(pm->GetDatabase(), 0, options.m_nMitSkonto);
        return BuildPriceComparisonData(tree, root, options);
    }
    Report(CString::Formatted(LvTranslate(u"Der Ausdruck dieses Typs wird nicht unterstützt. (Typ %s)"), kind),
           MB_ICONINFORMATION);
    return 0;
}

// The engine is created, and its three notify callbacks registered, only on first use. Every call,
// including those that find an existing engine, makes this job the active one. Both the main and
// the covering-letter engine come through here.
CPrintEngine* CLVPrintJob::EnsureEngine(std::unique_ptr<CPrintEngine>& engine)
{
    if (!engine) {
        engine.reset(CPrintEngine::newInstance(nullptr));
        engine->SetSectionNotifyPtr(&OnPrintSection);
        engine->SetPreSectionNotifyPtr(&OnPrintPreSection);
        engine->SetPageNotifyPtr(&OnPrintPage);
    }
    g_pActiveJob = this;
    return engine.get();
}

// Returns 1 on success. On failure the engine's error text is reported and 0 returned.
int CLVPrintJob::LayOut(CPrintEngine* engine)
{
    // Every layout starts its carry-over at 0: a second print, the covering letter or a preview after a print
    // must not go on from the sum of the one before.
    ResetCarryOver();
    g_pActiveJob = this;
    if (!engine->WriteTempFile(-1)) {
        Report(engine->GetErrorText(), MB_ICONERROR);
        return 0;
    }
    return 1;
}

// A mask named in the options is taken only when it exists. Otherwise the earlier m_strMaskPath
// stays, so a missing new mask can silently print with the one used before.
int CLVPrintJob::PrepareLayout(const CLVPrintOptions& options)
{
    m_strLastError.Empty();
    if (!options.m_strDruckMaske.IsEmpty() && PathExists(options.m_strDruckMaske))
        m_strMaskPath = options.m_strDruckMaske;
    if (m_strMaskPath.IsEmpty() || !PathExists(m_strMaskPath)) {
        Report(CString::Formatted(LvTranslate(u"Die Maske '%s' ist nicht vorhanden."),
                                  FileTitleOf(options.m_strDruckMaske)),
               MB_ICONERROR);
        return 0;
    }
    CString kind;
    // ReadPrintKind has already shown its box; here only the last error is set.
    if (!ReadPrintKind(m_strMaskPath, kind)) {
        m_strLastError = LvTranslate(u"Fehler in der Druckmaske.");
        return 0;
    }
    const CPrintLanguageScope language;
    m_strPrintKind = kind;
    m_lastOptions = options;
    m_bCoveringLetter = false;

    CPrintEngine* engine = EnsureEngine(m_pEngine);
    engine->SetMaskFilePath(CLocalizer::instance()->GetLocalizedFile(m_strMaskPath, 0));
    engine->SetMinLines(options.m_nUntererRand);
    // The tree is local, so every exit below clears the engine's data pointer before the tree is
    // destroyed.
    CDataTree tree;
    engine->SetDataPtr(&tree);
    // The records of the data bring only the fields the mask prints (a large LV's rows have many more).
    std::unordered_set<CString> maskNames;
    CPrintMask mask;
    CString maskError;
    // When the mask can't be loaded, m_pMaskNames stays null and every field goes into the tree.
    const bool known = LoadPrintMask(engine->GetMaskFilePath(), mask, maskError);
    if (known)
        maskNames = NamesReadBy(mask);
    if (m_pHost)
        m_pHost->ProgressStart(LvTranslate(u"Die Druckdaten werden zusammengestellt..."));
    // Points at a local set, so it is cleared right after the build.
    m_pMaskNames = known ? &maskNames : nullptr;
    const int built = BuildPrintData(tree, options);
    m_pMaskNames = nullptr;
    if (m_pHost)
        m_pHost->ProgressEnd();
    if (!built) {
        engine->SetDataPtr(nullptr);
        return 0;
    }
    // The letter is built and laid out before the main print, from a fixed mask under the layouts
    // folder. If it fails, the main print is not laid out. m_bCoveringLetter is set only after a
    // successful letter and was reset earlier for each preparation.
    if (options.m_nAnschreiben) {
        CPrintEngine* letter = EnsureEngine(m_pLetterEngine);
        CString folder = m_pHost ? m_pHost->GetPrintLayoutsPath() : CString();
        letter->SetMaskFilePath(PathJoin(folder, MapWindowsPath(u"LayoutParts\\ZanvikLV_CoveringLetter.prx")));
        letter->SetMinLines(options.m_nUntererRand);
        CDataTree letterTree;
        letter->SetDataPtr(&letterTree);
        BuildCoveringLetterData(letterTree, letterTree.GetRoot(), options);
        const int ok = LayOut(letter);
        letter->SetDataPtr(nullptr);
        if (!ok) {
            engine->SetDataPtr(nullptr);
            return 0;
        }
        m_bCoveringLetter = true;
    }
    // LayOut resets the carry-over again, so the main print does not start from the letter's sums.
    const int ok = LayOut(engine);
    engine->SetDataPtr(nullptr);
    if (ok)
        ReportNotes();
    return ok;
}

// Notes are gathered from the letter engine first, then the main engine, keeping first-seen order
// and dropping duplicates. All of them go in one box, one per line. PrepareLayout calls this only
// after a successful layout.
void CLVPrintJob::ReportNotes()
{
    // The covering letter and the print may name the same picture: it is told once.
    std::vector<CString> notes;
    for (const CPrintEngine* engine : {GetCoveringLetterEngine(), m_pEngine.get()}) {
        for (const CString& note : engine ? engine->GetNotes() : std::vector<CString>()) {
            if (std::find(notes.begin(), notes.end(), note) == notes.end())
                notes.push_back(note);
        }
    }
    if (notes.empty())
        return;
    CString text;
    for (const CString& note : notes)
        text += (text.IsEmpty() ? CString() : CString(u"\n")) + note;
    // The print went on without them: a note, no failure.
    PromptMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void CLVPrintJob::AddHeadLogo(CDataTree& tree, CDataNode* node)
{
    // HEADLOGO is added only when the shell names a file, so masks get no such value otherwise.
    if (const CString logo = LvShell().GetHeadLogoFile(); !logo.IsEmpty())
        tree.AddValue(node, u"HEADLOGO", logo);
}

int CLVPrintJob::WritePdf(const CString& path)
{
    // Only the main engine is checked: without a layout there is nothing to write, and 0 is
    // returned with no message.
    CPrintEngine* engine = m_pEngine.get();
    if (!engine)
        return 0;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // A4 at 1200 dpi with zero margins; the covering letter's pages come first, then the main
        // print's, each rendered with the same page-number offset.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Tenvaro"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        const auto sheets = [&](CPrintEngine* e, std::vector<std::pair<CPrintEngine*, int>>& list) {
            for (int i = 0; e && i < e->GetPageCount(); ++i)
                list.emplace_back(e, i);
        };
        std::vector<std::pair<CPrintEngine*, int>> pages;
        sheets(GetCoveringLetterEngine(), pages);
        sheets(engine, pages);
        // Nothing is written when neither engine has pages.
        if (pages.empty()) {
            Report(LvTranslate(u"Der Ausdruck hat keine Seiten."), MB_ICONINFORMATION);
            return 0;
        }
        // Orientation must be set before a page begins. The first page is set before the QPainter
        // starts, and each later one before newPage.
        const auto orient = [&](const std::pair<CPrintEngine*, int>& page) {
            const CPrintSheet* sheet = page.first->GetSheet(page.second);
            writer.setPageOrientation(sheet && sheet->bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        };
        orient(pages.front());
        QPainter painter(&writer);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                orient(pages[i]);
                writer.newPage();
            }
            pages[i].first->RenderPage(&painter, pages[i].second, GetPageNumberOffset());
        }
        painter.end();
    }
    // The file is written only after every page has rendered and the buffer is closed, in one
    // AfxReplaceFile call. A nonzero result is reported with its error text.
    const int err = AfxReplaceFile(path.ToUtf8(), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (err != 0) {
        Report(CString::Formatted(LvTranslate(u"Die Datei %s kann nicht geschrieben werden.\n%s"), path,
                                  AfxWriteErrorText(path.ToUtf8(), err)),
               MB_ICONERROR);
        return 0;
    }
    return 1;
}

int CLVPrintJob::WriteTextFile(const CString& path)
{
    // Only the main print goes to the text file, and the covering letter is left out. Without a
    // layout the call returns 0 with no message.
    if (!m_pEngine)
        return 0;
    if (!m_pEngine->OutputToTextFile(path, GetPageNumberOffset())) {
        Report(m_pEngine->GetErrorText(), MB_ICONERROR);
        return 0;
    }
    return 1;
}
