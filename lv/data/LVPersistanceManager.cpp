// The LV persistence manager: construction, options, and the workspace lifecycle (new, open, save, close).
#include "lv/data/LVPersistanceManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/COleDateTime.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/DaoCore.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/PsTenderer.h"
#include "exchange/model/Travex.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "lv/data/LvKalk.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/TextAbbreviations.h"
#include "win32/FileDialogFolders.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

fs::path Fs(const CString& s)
{
    return fs::path(MapWindowsPath(s).ToUtf8());
}

bool SideFileExists(const CString& path)
{
    std::error_code ec;
    return fs::exists(Fs(path), ec);
}

void MakeFolder(const CString& path)
{
    std::error_code ec;
    fs::create_directories(Fs(path), ec); // an existing folder is no error
}

// Whether the file is a GAEB 90 exchange file rather than an LV: its first line is a record of 80 characters
// that ends in its six-digit line number (columns 75 to 80). No database begins so.
bool IsGaeb90File(const CString& path)
{
    const int fd = AfxOpenRegularFile(Fs(path).string());
    if (fd < 0)
        return false;
    char head[84];
    ssize_t got = 0;
    for (ssize_t n; got < static_cast<ssize_t>(sizeof head) && (n = ::read(fd, head + got, sizeof head - got)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got += n;
    }
    ::close(fd);
    const std::string_view line(head, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    const size_t end = line.find_first_of("\r\n");
    if (end != 80)
        return false;
    for (size_t i = 74; i < 80; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    return std::isalnum(static_cast<unsigned char>(line[0])) && std::isalnum(static_cast<unsigned char>(line[1]));
}

// An exchange file opened as an LV is no damaged LV: the user is pointed to the import, which reads it. True when
// the file is one and was refused so.
bool RefusedAsGaebFile(const CString& path)
{
    if (!IsGaeb90File(path))
        return false;
    CString text;
    text.Format(LvTranslate(u"Die Datei '%s' ist eine GAEB-Datei und kein LV; sie wird nicht geöffnet. Ein LV aus "
                            u"ihr legt Datei › Import mit dem Typ GAEB an."),
                path);
    PromptMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// Writes a small default file that does not exist yet: beside it first, then renamed into place.
void WriteNewFile(const CString& path, const std::string& bytes)
{
    const fs::path target = Fs(path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    AfxReplaceFile(target.string(), bytes); // a default file that cannot be written is simply not there
}

// The user's own copy of a default file of the program, kept with his settings (a started program writes nothing
// below its installation): when it is missing it starts as the program folder's copy, else as text.
void MakeOwnSideFile(const CString& own, const CString& programCopy, const std::string& text)
{
    if (SideFileExists(own))
        return;
    constexpr size_t kMaxDefaultFile = 16 * 1024 * 1024;
    std::string bytes;
    if (AfxReadRegularFile(Fs(programCopy).string(), bytes, kMaxDefaultFile) != 0)
        bytes = text;
    WriteNewFile(own, bytes);
}

// A side folder of the user's own (made here) unless it is empty and the program folder ships one, which is then
// read instead: nothing is written into either.
CString OwnOrShippedFolder(const CString& own, const CString& shipped)
{
    std::error_code ec;
    const bool ownEmpty = !fs::exists(Fs(own), ec) || fs::is_empty(Fs(own), ec);
    if (ownEmpty && fs::is_directory(Fs(shipped), ec) && !fs::is_empty(Fs(shipped), ec) && !ec)
        return shipped;
    MakeFolder(own);
    return own;
}

CString Cut(const CString& text, int maxLength)
{
    return text.GetLength() > maxLength ? text.Left(maxLength) : text;
}

const char16_t* const kCurrencies[] = {u"DEM", u"EUR", u"GBP", u"RUB", u"USD", u"CHF"};

// The bytes of a new LV file before its project row (tables, their description, the version and address rows),
// per edition: the first new LV of the process makes them, every later one starts from them.
std::mutex g_newImagesMutex;
std::map<bool, std::string> g_newImages;

const std::string* NewLvImage(bool tormak)
{
    const std::lock_guard<std::mutex> lock(g_newImagesMutex);
    const auto it = g_newImages.find(tormak);
    return it == g_newImages.end() ? nullptr : &it->second;
}

void KeepNewLvImage(bool tormak, std::string image)
{
    const std::lock_guard<std::mutex> lock(g_newImagesMutex);
    g_newImages.emplace(tormak, std::move(image));
}

} // namespace

IMPLEMENT_DYNCREATE(CLVPersistanceManager, CDaoPM)

CLVPersistanceManager::CLVPersistanceManager()
    : CDaoPM(1, CString(u"lv20")), m_pSap(LvOutside().CreateSapConnection()),
      m_pCalculator(std::make_unique<CPMCalculator>()), m_pStructure(std::make_unique<CPMStructure>())
{
    WireMembers();
    m_pSap->Attach(this);
    // An LV open in a window is held until it is closed: two windows would write over each other's values unseen.
    m_bHoldForEditing = true;
}

CLVPersistanceManager::~CLVPersistanceManager()
{
    if (m_nStructureOption != -1) {
        // Only options that were loaded are written back.
        WriteSettingsInt(u"Structure", m_nStructureOption);
        WriteSettingsInt(u"Renumber", m_nRenumber);
        WriteSettingsInt(u"PositionStep", m_nPositionStep);
        WriteSettingsInt(u"CreateBackup", m_nCreateBackup);
        if (IsVersion(u"TormakViaLV")) {
            WriteSettingsInt(u"OfferNrStartWert", m_nOfferNumber);
            WriteSettingsInt(u"OfferNrStep", m_nOfferNumberStep);
        }
        WriteSettingsString(u"DefaultCurrency", m_strDefaultCurrency);
        WriteSettingsString(u"THBshort", m_strThbShort);
    }
    CLVPersistanceManager::CloseWorkspace();
    LvKalkClose();
    if (IsSapConnected())
        SapLogout();
}

void CLVPersistanceManager::SetCalculator(std::unique_ptr<CPMCalculator> calculator)
{
    if (calculator)
        m_pCalculator = std::move(calculator);
    WireMembers();
}

void CLVPersistanceManager::SetStructure(std::unique_ptr<CPMStructure> structure)
{
    if (structure)
        m_pStructure = std::move(structure);
    WireMembers();
}

void CLVPersistanceManager::GetWrap(int& wrap, int& column, int& wrap2, int& column2) const
{
    wrap = m_nWrapText;
    column = m_nWrapColumn;
    wrap2 = m_nWrapText2;
    column2 = m_nWrapColumn2;
}

bool CLVPersistanceManager::IsSapConnected() const
{
    return m_pSap && m_pSap->IsConnected();
}

int CLVPersistanceManager::SapLogin()
{
    if (!m_pSap || !m_pSap->EnsureLogin())
        return 0;
    LvSapOutput(LvTranslate(u"Erfolgreich eingeloggt"));
    return 1;
}

void CLVPersistanceManager::SapLogout()
{
    if (!m_pSap)
        return;
    m_pSap->Logout();
    LvSapOutput(LvTranslate(u"Ausgeloggt"));
}

void CLVPersistanceManager::ExecuteSql(const CString& sql)
{
    m_pDatabase->Execute(sql, kExec);
}

void CLVPersistanceManager::AddColumn(CDaoTableDef& td, const LvColumnDef& column)
{
    LvAddColumn(td, column);
}

// ---------------------------------------------------------------------------------------------------------------
// Options

int CLVPersistanceManager::Init(CGpDocument* document)
{
    m_nMustRecalc = 0;
    // A file opened only for reading is shown, not calculated: the calculation data is opened when a calculation
    // first asks for it.
    if (!m_bOpenForReading)
        LvKalkInitialize();
    LoadOptions();
    PrepareFiles();
    return CDaoPM::Init(document);
}

void CLVPersistanceManager::LoadOptions()
{
    const CString program = LvShell().GetProgramFolder();

    ReadSettingsInt(u"Structure", m_nStructureOption, u"2");

    // The names this user gave, as "abbrev.csv": in a folder of the program one user could not keep them, or they
    // would be everybody's.
    m_strRecentNamesFile = GetTenvaroHome() + u"/struktur.zru";
    MakeOwnSideFile(m_strRecentNamesFile, program + u"struktur.zru",
                    "[ZANVIK_RU]\nVERSION|1.0\n[LOS]\n[ENDE_LOS]\n[GEWERK]\n[ENDE_GEWERK]\n[TITEL]\n[ENDE_TITEL]\n"
                    "[ENDE_ZANVIK_RU]\n");

    ReadSettingsInt(u"Renumber", m_nRenumber, u"1");
    ReadSettingsInt(u"PositionStep", m_nPositionStep, u"1");
    ReadSettingsInt(u"CreateBackup", m_nCreateBackup, u"1");
    if (IsVersion(u"TormakViaLV")) {
        ReadSettingsInt(u"OfferNrStartWert", m_nOfferNumber, u"1");
        ReadSettingsInt(u"OfferNrStep", m_nOfferNumberStep, u"1");
    }
    if (IsBrandEdition())
        ReadSettingsInt(u"AppendModelNr", m_nAppendModelNr, u"1");

    ReadSettingsInt(u"WrapText", m_nWrapText, u"1");
    ReadSettingsInt(u"WrapAtColumn", m_nWrapColumn, u"76");
    ReadSettingsInt(u"WrapText2", m_nWrapText2, u"1");
    ReadSettingsInt(u"WrapAtColumn2", m_nWrapColumn2, u"40");

    int autosave = 0;
    int interval = 3;
    ReadSettingsInt(u"EnableAutosaving", autosave, u"0");
    ReadSettingsInt(u"AutosavingInterval", interval, u"3");
    LvShell().SetAutosaveTimer(autosave, interval);
    ReadSettingsInt(u"EnableQuickInput", m_nQuickInput, u"0");

    ReadSettingsStringDefault(u"DefaultCurrency", m_strDefaultCurrency, LvTranslate(u"EUR"));
    m_strCurrency = m_strDefaultCurrency;

    m_astrCurrencies.RemoveAll();
    m_adRates.RemoveAll();
    for (const char16_t* code : kCurrencies) {
        m_astrCurrencies.Add(CString(code));
        const CString name = CString(u"cur") + code;
        const char16_t* rateDefault = CString(code) == u"DEM" ? u"1.95583" : CString(code) == u"EUR" ? u"1" : u"0";
        double rate = 0;
        ReadSettingsDouble(name, rate, rateDefault);
        m_adRates.Add(rate);
    }

    ReadSettingsStringDefault(u"THBshort", m_strThbShort, CString());

    m_lProjectFlags = GetDefaultProjectFlags();
    m_lPsInputFlags = m_lDefaultPsInputFlags = 90;
    m_CtxNames.Build(CPMStructure::DepthFromFlags(m_lProjectFlags));

    // VAT as a fraction between 0.001 and 1, or 0, a valid rate (work without VAT). A missing or unreadable value
    // takes the default, and so does a value outside the range (19 typed as per cent, or a rate below a tenth of a
    // per cent).
    double vat = 0;
    if (!ReadSettingsDouble(u"VAT", vat) || vat < 0.0 || (vat > 0.0 && vat < 0.001) || vat > 1.0) {
        vat = 0.19;
        WriteSettingsDouble(u"VAT", vat, 3);
    }
    m_dVATOption = vat;
    m_dProjectVAT = vat;

    DWORD enabled = 0;
    CString text;
    if (CRegistry::ReadDword(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"EnableTextAbbreviations", enabled))
        m_nAbbreviations = enabled ? 1 : 0;
    else if (CRegistry::ReadString(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"EnableTextAbbreviations", text))
        m_nAbbreviations = std::atoi(text.ToUtf8().c_str()) ? 1 : 0;
    else
        m_nAbbreviations = 0;
    m_pAbbreviations = std::make_unique<CTextAbbreviations>();
    // The list is the user's, kept with his settings: in a folder of the program one user could not write it, or
    // it would be everybody's.
    m_pAbbreviations->Load(AbbreviationsPath(), program + u"abbrev.csv");
}

CString CLVPersistanceManager::AbbreviationsPath()
{
    return GetTenvaroHome() + u"/abbrev.csv";
}

void CLVPersistanceManager::PrepareFiles()
{
    const CString program = LvShell().GetProgramFolder();

    // The side folders and files are the user's, kept with his settings; the program folder's are only read.
    const CString own = GetTenvaroHome() + u"/";
    m_strExchangeFolder = own + u"Exchange/";
    MakeFolder(m_strExchangeFolder);
    m_strStLbFolder = OwnOrShippedFolder(own + u"Stlb/", program + u"Stlb/");
    // The exchange's file dialogs and proposed files are not here: they go where the user last put files of
    // their kind, else into the user's documents (never the program's folder).
    CTravex::Initialize(m_strExchangeFolder, u"Zanvik LV", &CGuiManager::ExchangeFunc, &CGuiManager::ExchangeInfoFunc,
                        LvShell().GetRegistryKey());

    m_strAsdFolder = own + u"Asd/";
    MakeFolder(m_strAsdFolder);
    m_strAsdMappingFile = AsdIO::UserMappingFile();
    MakeOwnSideFile(m_strAsdMappingFile, program + u"Asd/asdmapping.ini", "[ASD]\nfrom=to\n");

    ReadSettingsString(u"ProjektPath", m_strProjectFolder);
    std::error_code ec;
    if (m_strProjectFolder.IsEmpty() || !fs::is_directory(Fs(m_strProjectFolder), ec)) {
        m_strProjectFolder = LvShell().GetDefaultProjectFolder();
        if (LvShell().MakesDefaultProjectFolder()) {
            MakeFolder(m_strProjectFolder);
            WriteSettingsString(u"ProjektPath", m_strProjectFolder);
        }
    }
}

long CLVPersistanceManager::GetDefaultProjectFlags() const
{
    long flags = 0;
    switch (m_nStructureOption) {
    case 0:
        flags = 4;
        break;
    case 1:
        flags = 6;
        break;
    case 2:
        flags = 7;
        break;
    default:
        flags = 0;
        break;
    }
    if (m_nRenumber > 0)
        flags += LV_PF_RENUMBER;
    flags += static_cast<long>(m_nPositionStep & 0xFF) << LV_PF_STEP_SHIFT;
    return flags;
}

void CLVPersistanceManager::SetModified(int modified)
{
    if (modified)
        m_nMustRecalc = 1;
    CDaoPM::SetModified(modified);
}

// ---------------------------------------------------------------------------------------------------------------
// Database objects

int CLVPersistanceManager::CreateDbObjects()
{
    CloseListSets();
    if (!CDaoPM::CreateDbObjects())
        return 0;
    m_pRebateSet = new CDaoRecordset(m_pDatabase);
    m_pWorkSet = new CDaoRecordset(m_pDatabase);
    return 1;
}

void CLVPersistanceManager::CloseListSets()
{
    DeleteRecordset(m_pRebateSet);
    DeleteRecordset(m_pWorkSet);
}

int CLVPersistanceManager::CloseWorkspace()
{
    CloseListSets();
    m_pCalculator->ForgetTitleNets();
    m_strForeignSource.Empty();
    return CDaoPM::CloseWorkspace();
}

// ---------------------------------------------------------------------------------------------------------------
// A new LV

void CLVPersistanceManager::ForgetNewLvImages()
{
    const std::lock_guard<std::mutex> lock(g_newImagesMutex);
    g_newImages.clear();
}

int CLVPersistanceManager::NewWorkspace(LPCTSTR)
{
    // Every new LV lives in the base's temporary file until its first save.
    const std::string* image = NewLvImage(IsVersion(u"TormakViaLV") != 0);
    if (!CDaoPM::NewWorkspaceFrom(nullptr, image))
        return 0;
    try {
        Init(nullptr);
        const bool tormak = IsVersion(u"TormakViaLV") != 0;

        // The factors the version step sets to 1 for a project row it gives these columns.
        static constexpr const char16_t* kStepFactors = u"PRJ_FeeAdditional,PRJ_MaterialAdditional,PRJ_MontageMulti";
        static constexpr const char16_t* kStepFactorValues = u"1,1,1";

        CString clerk[6];
        if (tormak) {
            const struct
            {
                const char16_t* name;
                int max;
            } defaults[] = {{u"OfferNrPrefix", 16},     {u"BearbeiterAbteilung", 64}, {u"BearbeiterName", 64},
                            {u"BearbeiterTelefon", 32}, {u"BearbeiterTelefax", 32},   {u"BearbeiterMail", 64}};
            for (int i = 0; i < 6; ++i) {
                ReadSettingsString(defaults[i].name, clerk[i]);
                clerk[i] = Cut(clerk[i], defaults[i].max);
            }
        }

        // The tables come in their current shape: the version step below has no columns to add (each added
        // column would make the engine read the whole schema again). They, their first rows and the table the
        // step makes are the same in every new LV of an edition: made once, they are taken as they are.
        CString sql;
        if (image == nullptr) {
            for (const LvTableDef& table : LvNewTables(tormak)) {
                LvCreateTable(*m_pDatabase, table);
                const CString name(table.name);
                if (name == u"Version") {
                    sql.Format(u"INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) VALUES "
                               u"('%s','%s','%s')",
                               LV_CREATOR, LV_FILE_TYPE, LV_FILE_VERSION);
                    ExecuteSql(sql);
                } else if (name == u"Address") {
                    for (const char16_t* key : {u"PL", u"BH", u"AT", u"AN", u"FH"}) {
                        sql.Format(u"INSERT INTO Address (ADR_ID) VALUES ('%s')", key);
                        ExecuteSql(sql);
                    }
                }
            }
            bool positionsAdded = false;
            if (!MigrateSchema(positionsAdded) || !CommitTrans())
                return 0;
            try {
                KeepNewLvImage(tormak, m_pDatabase->GetImage());
            } catch (CDaoException* e) {
                e->Delete(); // the next new LV is made the same way again
            }
            BeginTrans();
        }
        // The project row: the options' values of this new LV.
        m_lProjectFlags = GetDefaultProjectFlags();
        m_lPsInputFlags = m_lDefaultPsInputFlags;
        m_strCurrency = m_strDefaultCurrency;
        if (tormak) {
            const CString referee = Cut(LvShell().GetUserName(), 128);
            sql.Format(u"INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT,PRJ_Referee,"
                       u"PRJ_OfferNrPrefix,PRJ_BearbeiterAbteilung,PRJ_BearbeiterName,PRJ_BearbeiterPhone,"
                       u"PRJ_BearbeiterFax, PRJ_BearbeiterMail,%s) VALUES (%ld,%ld,'%s',%f,'%s','%s','%s','%s',"
                       u"'%s','%s','%s',%s)",
                       kStepFactors,
                       m_lProjectFlags, m_lPsInputFlags, LvSqlText(m_strCurrency), m_dVATOption,
                       LvSqlText(referee), LvSqlText(clerk[0]), LvSqlText(clerk[1]), LvSqlText(clerk[2]),
                       LvSqlText(clerk[3]), LvSqlText(clerk[4]), LvSqlText(clerk[5]), kStepFactorValues);
            ExecuteSql(sql);
            m_mapSapPositions.clear();
        } else {
            sql.Format(u"INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT,%s) VALUES "
                       u"(%ld,%ld,'%s',%f,%s)",
                       kStepFactors, m_lProjectFlags, m_lPsInputFlags, LvSqlText(m_strCurrency), m_dVATOption,
                       kStepFactorValues);
            ExecuteSql(sql);
        }
        m_dProjectVAT = m_dVATOption;
        CommitTrans();
        BeginTrans();

        if (!UpgradeVersion(u"2.00.00 BA", image != nullptr))
            return 0;
        CommitTrans();
        BeginTrans();

        // Base values are texts in the C locale; one that does not read as a number gives 0.
        const double fee = TravexTextToDouble(LvKalkBaseData(u"ADD_FEE"));
        const double mat = TravexTextToDouble(LvKalkBaseData(u"ADD_MAT"));
        sql.Format(u"UPDATE Project SET PRJ_FeeAdditional = %f, PRJ_MaterialAdditional = %f", fee, mat);
        ExecuteSql(sql);

        StoreSapRebateDefaults();
        if (tormak && !SetOfferNumber())
            return 0;
        m_nMustRecalc = 0;
        return 1;
    } catch (CDaoException* e) {
        CString text;
        text.Format(u"Descr: %s\nCode: %u", LvDaoText(e), static_cast<unsigned>(LvDaoCode(e)));
        LvReportText(LV_SRC_PM, __LINE__, text);
        e->Delete();
    } catch (CException* e) {
        LvReportException(LV_SRC_PM, __LINE__, e);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening an LV file

int CLVPersistanceManager::OpenWorkspace(LPCTSTR path)
{
    if (path != nullptr && RefusedAsGaebFile(path)) {
        SetWorkDir(m_strProjectFolder);
        NewWorkspace(nullptr);
        return 0;
    }
    if (!CDaoPM::OpenWorkspace(path)) {
        SetWorkDir(m_strProjectFolder);
        NewWorkspace(nullptr);
        return 0;
    }
    if (CGuiManager::IsActiv() && CGuiManager::GetInstance() &&
        CGuiManager::GetInstance()->GetTopCtxName().Compare(u"P") != 0)
        LvShell().CollapseContextTreeRoot();

    const CString fullPath = GetFullPath();
    // A Jet file is read once and never written: everything below works on a copy of its content.
    if (m_pDatabase->IsForeignFile() && !TakeOverForeignFile(fullPath)) {
        CloseWorkspace();
        NewWorkspace(nullptr);
        return 0;
    }
    if (!OpenLvFile(fullPath)) {
        // Nothing of the attempt reaches the file: the transaction is rolled back by the close.
        CloseWorkspace();
        NewWorkspace(nullptr);
        return 0;
    }
    if (!CheckSubPositions()) {
        CloseWorkspace();
        NewWorkspace(nullptr);
        return 0;
    }
    if (!CommitBroughtUpToDate()) {
        CloseWorkspace();
        NewWorkspace(nullptr);
        return 0;
    }
    if (!m_strForeignSource.IsEmpty()) {
        // The taken-over content is not in any file of the user's yet.
        ++m_nCommitted;
        CString text;
        text.Format(LvTranslate(u"Die Datei '%s' liegt im Datenbankformat einer früheren Programmversion vor und "
                                u"wird nicht verändert.\nIhr Inhalt wurde in ein neues LV übernommen. Beim ersten "
                                u"Speichern wählen Sie einen Namen für die neue Datei."),
                    fullPath);
        PromptMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    RememberLvFolder();
    return 1;
}

int CLVPersistanceManager::CommitBroughtUpToDate()
{
    // A program with windows keeps the LV open for as long as the user works on it. What the open wrote to bring
    // the file up to date (an older version, missing columns, empty values) is no change of the user's: held in
    // the document's transaction it would keep every other program from writing the file until this one saves or
    // closes. So it is written at once. A repair the user agreed to marks the document changed and stays with his
    // edits until he saves; the tools hold a file for one command and save it or leave it as it was.
    if (!ShowsHeldFilesForReading() || IsModified() || !m_pDatabase->Connection() ||
        !m_pDatabase->Connection()->HoldsWriteLock())
        return 1;
    if (!CommitTrans()) {
        // Said so itself. What the engine did not roll back stays in the document's transaction, as an edit's
        // would; rolled back, the file is as it was before the open and the LV is not opened.
        return m_pDatabase->Connection()->LastCommitRolledBack() ? 0 : 1;
    }
    // The sums read at the open stand for the file as it was then; from now on another program may change it.
    m_pCalculator->ForgetTitleNets();
    BeginTrans();
    return 1;
}

void CLVPersistanceManager::RememberLvFolder() const
{
    // The folder of the LV the user worked on last: the file dialogs for LVs start there. A private copy's
    // folder is the program's own and is never offered.
    if (!IsTemporary() && m_strForeignSource.IsEmpty() && !GetWorkDir().IsEmpty())
        RememberFileDialogFolder(LvFileKind, GetWorkDir());
}

CString CLVPersistanceManager::GetLvFolder()
{
    CString folder = LastFileDialogFolder(LvFileKind);
    if (!folder.IsEmpty())
        return folder;
    std::error_code ec;
    if (ReadSettingsString(u"ProjektPath", folder) && !folder.IsEmpty() && fs::is_directory(Fs(folder), ec) &&
        !IsProgramOwnFolder(folder))
        return folder;
    return GetUserDocumentsFolder() + u"/";
}

int CLVPersistanceManager::TakeOverForeignFile(const CString& path)
{
    // The copy goes into a folder only this user can enter, as a new LV's file does, and then is the
    // document's temporary file: closing without saving removes it, the first save moves it to a name.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string folder = (base / "tenvaro-doc-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        LvReportText(LV_SRC_PM, __LINE__, LvTranslate(u"Es konnte keine temporäre Datei angelegt werden."));
        return 0;
    }
    const CString file = CString::FromUtf8(folder) + u"/~import.tmp";
    auto removeCopy = [&] {
        std::filesystem::remove(file.ToUtf8(), ec);
        std::filesystem::remove(folder, ec);
    };
    try {
        m_pDatabase->CopyCommittedState(file);
    } catch (CDaoException* e) {
        removeCopy();
        LvReportDao(LV_SRC_PM, __LINE__, e);
        return 0;
    } catch (CException* e) {
        removeCopy();
        LvReportException(LV_SRC_PM, __LINE__, e);
        return 0;
    }
    CloseWorkspace();
    if (!CDaoPM::OpenWorkspace(file)) {
        removeCopy();
        return 0;
    }
    m_nTemporary = 1;
    m_strTempFolder = CString::FromUtf8(folder);
    m_strForeignSource = path;
    return 1;
}

namespace {

// What a database holds. Files of the first generation have German tables and a Version table without the file
// version column: they are recognised before the tables of the current schema are looked for, so that the user is
// offered their conversion. A database without the LV tables (an address book, a catalogue, the calculation's
// data, one of another program) is no LV.
enum class LvContent { None, FirstGeneration, Current };

LvContent LvContentOf(CDaoDatabase& db)
{
    if (!LvHasTable(db, u"Version"))
        return LvContent::None;
    bool hasVersionColumn = false;
    {
        CDaoTableDef td(&db);
        td.Open(u"Version");
        hasVersionColumn = LvHasColumn(td, u"VER_FileVersion");
        td.Close();
    }
    if (!hasVersionColumn)
        return LvContent::FirstGeneration;
    for (const char16_t* table : LvCoreTables())
        if (!LvHasTable(db, table))
            return LvContent::None;
    return LvContent::Current;
}

// Asked before a file of the first generation is opened: it must be converted to be worked on.
bool AgreesToConvert(const CString& path)
{
    CString text;
    text.Format(LvTranslate(u"Die Datei '%s' liegt in einem alten Format vor.\nZur Bearbeitung muss diese "
                            u"konvertiert werden.\nKonvertierung durchführen?"),
                path);
    return PromptMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The file whose conversion the user agreed to before the open LV was given up for it (CheckLvFile): its open
// does not ask again.
CString g_conversionAgreedFor;

int RefuseNoLv(const CString& path)
{
    CString text;
    text.Format(LvTranslate(u"Die Datei '%s' ist keine LV-Datei.\nSie wird nicht geöffnet."), path);
    PromptMessageBox(text, MB_OK | MB_ICONERROR);
    return 0;
}

}  // namespace

int CLVPersistanceManager::CheckLvFile(LPCTSTR path)
{
    const CString file = path;
    if (RefusedAsGaebFile(file))
        return 0;
    // Read as the open reads it; a file it cannot read at all is named by the open itself, as before.
    return CDaoPM::CheckOpenable(path, [&file](CDaoDatabase& db) {
        try {
            const LvContent content = LvContentOf(db);
            if (content == LvContent::None)
                return RefuseNoLv(file) != 0;
            // An old file that is not to be converted is not opened either: the open LV stays.
            if (content == LvContent::FirstGeneration) {
                if (!AgreesToConvert(file))
                    return false;
                g_conversionAgreedFor = file;
            }
        } catch (CException* e) {
            e->Delete();
        }
        return true;
    });
}

void CLVPersistanceManager::ForgetCheckedLvFile()
{
    g_conversionAgreedFor.Empty();
}

int CLVPersistanceManager::OpenLvFile(const CString& path)
{
    m_strFileTitle = AfxFileNameToString(std::filesystem::path(path.ToUtf8()).filename().string());
    if (const int dot = m_strFileTitle.ReverseFind(u'.'); dot > 0)
        m_strFileTitle = m_strFileTitle.Left(dot);

    CString version;
    bool converted = false;
    try {
        const LvContent content = LvContentOf(*m_pDatabase);
        if (content == LvContent::None)
            return RefuseNoLv(path);
        if (content == LvContent::FirstGeneration) {
            std::error_code ec;
            const bool agreed = !g_conversionAgreedFor.IsEmpty() &&
                                fs::equivalent(Fs(g_conversionAgreedFor), Fs(path), ec);
            g_conversionAgreedFor.Empty();
            if (!agreed && !AgreesToConvert(path))
                return 0;
            // A converted Jet file keeps its name: the new LV is the document's temporary file.
            CString target = m_strForeignSource.IsEmpty() ? CString() : GetFullPath();
            if (!ConvertOldFile(u"Zanvik LV", u"1.5", path, target))
                return 0;
            // The converted file is a new LV of the current schema; it takes no version step.
            converted = true;
        } else {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Version", dbForwardOnly);
            if (!rs.IsEOF())
                version = LvVarText(rs.GetFieldValue(u"VER_FileVersion"));
            rs.Close();
        }
    } catch (CException* e) {
        // The user reads which file could not be read and why, not where in the program it happened.
        char16_t cause[512] = {0};
        e->GetErrorMessage(cause, 512);
        e->Delete();
        CString text;
        text.Format(LvTranslate(u"Die Datei '%s' konnte nicht gelesen werden und wird nicht geöffnet.\n%s"), path,
                    CString(cause));
        PromptMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }

    bool ok = false;
    if (converted) {
        ok = true;
    } else if (version != LV_FILE_VERSION) {
        ok = UpgradeVersion(version) != 0;
    } else {
        bool added = false;
        ok = MigrateSchema(added) != 0;
    }
    ok = ok && RepairColumns() && IndexOverPositions();
    if (ok && !ReadProjectValues())
        return 0; // said so itself: one message per failed open
    if (!ok) {
        if (!converted && !LvIsNewerFileVersion(version)) {
            CString text;
            text.Format(LvTranslate(u"Die Datei '%s' konnte nicht auf den aktuellen Stand gebracht werden.\nSie "
                                    u"wurde nicht geöffnet und bleibt unverändert."),
                        path);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
        }
        return 0;
    }
    m_mapSapPositions.clear();
    return 1;
}

int CLVPersistanceManager::ReadProjectValues()
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT * FROM Project", dbForwardOnly);
        if (rs.IsEOF()) {
            rs.Close();
            CString text;
            text.Format(LvTranslate(u"Die Datei '%s' enthält keine Projektdaten und wird nicht geöffnet."),
                        GetFullPath());
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
        m_lProjectFlags = LvVarLong(rs.GetFieldValue(u"PRJ_Flags"), 0);
        m_lPsInputFlags = LvVarLong(rs.GetFieldValue(u"PRJ_PsInputFlags"), 0);
        m_nMustRecalc = LvVarBool(rs.GetFieldValue(u"PRJ_MustRecalc")) ? 1 : 0;
        m_strCurrency = LvVarText(rs.GetFieldValue(u"PRJ_Currency"));
        // A project without a stored rate takes the option; a stored 0 stays 0.
        const COleVariant vat = rs.GetFieldValue(u"PRJ_VAT");
        m_dProjectVAT = LvVarIsNull(vat) ? m_dVATOption : LvVarDouble(vat);
        m_bProjectCalculated = LvVarBool(rs.GetFieldValue(u"PRJ_IsCalculated"));
        rs.Close();
        m_CtxNames.Build(CPMStructure::DepthFromFlags(m_lProjectFlags));
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Saving

int CLVPersistanceManager::SaveWorkspace(LPCTSTR path)
{
    // Title nets kept from the open stand for the file as this connection sees it; after a commit another program
    // may change it.
    m_pCalculator->ForgetTitleNets();
    const bool named = path != nullptr && path[0] != 0;
    if (named && !m_strForeignSource.IsEmpty()) {
        // The Jet file the content came from stays as it was: our format goes to another name.
        std::error_code ecTarget, ecSource, ec;
        const std::filesystem::path target(CString(path).ToUtf8()), source(m_strForeignSource.ToUtf8());
        const std::filesystem::path canonicalTarget = std::filesystem::weakly_canonical(target, ecTarget);
        const std::filesystem::path canonicalSource = std::filesystem::weakly_canonical(source, ecSource);
        if ((!ecTarget && !ecSource && canonicalTarget == canonicalSource) || target == source ||
            std::filesystem::equivalent(target, source, ec)) {
            CString text;
            text.Format(LvTranslate(u"Die Datei '%s' wird nicht überschrieben.\nBitte speichern Sie das LV unter "
                                    u"einem neuen Namen."),
                        m_strForeignSource);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
    }
    if (named && !LeaveReplacedFile(CString(path)))
        return 0;
    // The backup holds the state of the last save: the committed state of the open file. It takes the LV's own mode
    // and group, so that in a folder a team shares whoever may save the LV may replace its backup at the next save
    // (one of the saver's own mode would stay behind at the state before the first save). It is made aside and
    // replaces the former backup only when this save goes through: a refused save keeps the state before the last.
    CDaoPendingCopy backupAside;
    const CString backup = GetFullPath() + u".bak";
    auto backupNotMade = [&](int err, bool saved) {
        CString text;
        text.Format(LvTranslate(u"Die Sicherungskopie '%s' konnte nicht angelegt werden."), backup);
        if (err != 0)
            text += u"\n" + AfxReplaceRefusalText(backup.ToUtf8(), err);
        std::error_code ec;
        const bool former = std::filesystem::exists(std::filesystem::symlink_status(backup.ToUtf8(), ec));
        text += u"\n";
        if (saved)
            text += former ? LvTranslate(u"Das LV wurde gespeichert; die vorhandene Sicherungskopie behält ihren "
                                         u"älteren Stand.")
                           : LvTranslate(u"Das LV wurde gespeichert, ohne Sicherungskopie.");
        else
            text += former ? LvTranslate(u"Das LV wird trotzdem gespeichert; die vorhandene Sicherungskopie behält "
                                         u"ihren älteren Stand.")
                           : LvTranslate(u"Das LV wird trotzdem gespeichert, ohne Sicherungskopie.");
        PromptMessageBox(text, MB_OK | MB_ICONWARNING);
    };
    if (m_nCreateBackup && named && !IsTemporary() && !BackupFileTo(backup, backupAside))
        backupNotMade(m_nCopyError, false);
    try {
        // The LV's date is that of its first save when it has none. Its delivery date is not made up here: an LV
        // received without one would carry the day of a save as its deadline into every export.
        const COleVariant date = Lookup(u"PRJ_Date", u"Project", CString());
        if (LvVarIsNull(date) || (date.vt == VT_BSTR && date.GetString().IsEmpty()))
            ExecuteSql(u"UPDATE Project SET PRJ_Date = Now");
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_Flags = %ld, PRJ_PsInputFlags = %ld, PRJ_MustRecalc = %d, PRJ_Currency = "
                   u"'%s', PRJ_VAT = %f",
                   m_lProjectFlags, m_lPsInputFlags, m_nMustRecalc, LvSqlText(m_strCurrency), m_dProjectVAT);
        ExecuteSql(sql);
        // The file keeps no bidder's sum that his typed prices left to be summed.
        CalcMarkedTendererSums(0);
        if (IsVersion(u"TormakViaLV"))
            WriteSettingsString(u"RecentReferee", LvVarText(Lookup(u"PRJ_Referee", u"Project", CString())));
    } catch (CDaoException* e) {
        LvReportDao(LV_SRC_PM, __LINE__, e);
        return 0;
    } catch (CException* e) {
        LvReportException(LV_SRC_PM, __LINE__, e);
        return 0;
    }
    const int saved = CDaoPM::SaveWorkspace(path);
    // The open file took the changes (under another name the save may still have been refused there): its backup now
    // holds the state before them.
    if (m_bSaveCommitted && backupAside.IsMade()) {
        try {
            backupAside.PutInPlace();
        } catch (CDaoException* e) {
            const int err = DaoOsError(e);
            e->Delete();
            backupNotMade(err, true);
        }
    }
    if (!saved)
        return 0;
    RememberLvFolder();
    LvOutside().UpdateProjectIndex(m_pDocument);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Price comparison

int CLVPersistanceManager::CalcPriceComparison(int onlyPrinted, int force)
{
    if (m_nMustRecalc == 0 && force == 0)
        return 1;
    CArray<CPsTenderer> list;
    if (!CalcIdealTenderer(list, onlyPrinted, 0, 0, 0, 0, 0))
        return 0;
    // The bidders in the circle together: their offers are read and summed in one pass, then each is finished.
    std::vector<long> circle;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].InCircle)
            circle.push_back(list[i].Id);
    if (!m_pCalculator->BeginTenderers(m_pDatabase, circle, force ? 1 : 0))
        return 0;
    for (long id : circle) {
        const int done = force ? m_pCalculator->CalcTenderer(m_pDatabase, id, 1, 0)
                               : m_pCalculator->EvaluateTenderer(m_pDatabase, id);
        if (!done) {
            m_pCalculator->EndTenderers();
            return 0;
        }
    }
    m_pCalculator->EndTenderers();
    m_pCalculator->RankTenderers(m_pDatabase, 0, 0);
    // Totals derived from unchanged offers are no change of the LV: a forced look at the comparison of a saved LV
    // leaves it unmodified. After edits the recalculation is counted with them.
    if (m_nMustRecalc)
        ++m_nCommitted;
    m_nMustRecalc = 0;
    return 1;
}
