// The catalogue library's static interface.
#include "catalogue/zanKatalog.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/CArray.h"
#include "catalogue/KatText.h"
#include "catalogue/KatWindows.h"
#include "catalogue/MmdPM.h"
#include "exchange/calc/Kalk.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/model/LvProject.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "hollix/TreeNode.h"
#include "material/store/DnImportReader.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "tarnel/CatalogManager.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

struct Module
{
    int nInit = -1;
    int bReadOnly = 0;
    CMmdPM* pPM = nullptr;       // the library's manager
    CGpDocument* pDoc = nullptr; // its views' document (where the window library is)
    const CKatWindows* windows = nullptr;
    CFont* pFont = nullptr;
    int signals[2] = {0, 0};
    std::unique_ptr<CzanTreeVar> pTreeVar;
    std::unique_ptr<CItemWork> pWork;
    CzanKatalog::SearchRunner search;
    CzanKatalog::InsertRunner insert;
    CString importing; // the catalogue that Import is filling
    CString strExtension;           // the extension filter of the data sets
    std::vector<CString> dataSets;  // the data-set files opened for the catalogues
};

Module& M()
{
    static Module m;
    return m;
}

// The views' document goes before the manager it shows.
void DropDocument()
{
    delete M().pDoc;
    M().pDoc = nullptr;
}

const CArray<CHersteller>& NoManufacturers()
{
    static CArray<CHersteller> none;
    return none;
}

bool SamePathNoCase(const CString& a, const CString& b)
{
    std::error_code ec;
    const auto pa = std::filesystem::weakly_canonical(std::filesystem::path(a.ToUtf8()), ec);
    const auto pb = std::filesystem::weakly_canonical(std::filesystem::path(b.ToUtf8()), ec);
    return AfxFileNameToString(pa.string()).CompareNoCase(AfxFileNameToString(pb.string())) == 0;
}

bool HasExtension(const CString& file, const CString& ext)
{
    return ext.IsEmpty() || PathExtensionOf(file).CompareNoCase(ext) == 0;
}

MMDHANDLE DataSetOfId(const CString& id)
{
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            return 0;
        CString setId;
        MmdGetDataSetId(setId, set);
        setId.Trim();
        if (setId.CompareNoCase(id) == 0)
            return set;
    }
}

// A link planted at a catalogue's folder name (in a CommonLib that several users share) would take the new
// catalogue elsewhere: the name itself is looked at, never what it points to.
bool IsLink(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(std::filesystem::path(path.ToUtf8()), ec));
}

// A link of another user (not this user's, not the administrator's) on the way to folder: every part of the path
// is looked at as the system follows it, links included, so that a link one folder or more above the catalogue
// folder cannot take a new catalogue into someone else's folder. True, with the link and its owner, when there is
// such a link.
bool ForeignLinkOnTheWay(const CString& folder, std::string& link, uid_t& owner)
{
    std::string given = folder.ToUtf8();
    if (given.empty())
        return false;
    if (given[0] != '/') {
        std::error_code ec;
        given = (std::filesystem::current_path(ec) / given).string();
    }
    std::vector<std::string> todo = AfxPathParts(given);
    std::reverse(todo.begin(), todo.end());
    std::string current = "/";
    const uid_t me = ::geteuid();
    for (int links = 0; !todo.empty();) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == "..") {
            const size_t cut = current.rfind('/');
            current = cut == 0 || cut == std::string::npos ? std::string("/") : current.substr(0, cut);
            continue;
        }
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        struct stat entry
        {
        };
        if (::lstat(next.c_str(), &entry) != 0)
            return false; // what is missing is made below folders already looked at
        if (!S_ISLNK(entry.st_mode)) {
            current = next;
            continue;
        }
        if (entry.st_uid != me && entry.st_uid != 0) {
            link = next;
            owner = entry.st_uid;
            return true;
        }
        std::vector<char> target(4097);
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
        if (n <= 0 || ++links > 40)
            return false; // the folder checks below say what is wrong with it
        const std::string to(target.data(), static_cast<size_t>(n));
        const std::vector<std::string> more = AfxPathParts(to);
        for (auto it = more.rbegin(); it != more.rend(); ++it)
            todo.push_back(*it);
        if (to[0] == '/')
            current.assign(1, '/');
    }
    return false;
}

bool IsRealFolder(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::symlink_status(std::filesystem::path(path.ToUtf8()), ec));
}

bool MakeFolder(const CString& path)
{
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(path.ToUtf8()), ec);
    return !ec && IsRealFolder(path);
}

// The user's own folder for catalogues with the folders above it that are missing (a user who never ran the
// program has no folder of settings yet). Only what is missing is made, below folders already looked at.
bool MakeFolderWithParents(const CString& path)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path.ToUtf8()), ec);
    return !ec && IsRealFolder(path);
}

// Where a link points ("?" where it cannot be read).
CString LinkTarget(const std::string& link)
{
    std::vector<char> target(4097);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return n > 0 ? CString::FromUtf8(std::string(target.data(), static_cast<size_t>(n))) : CString(u"?");
}

// The owner of the entry itself (a link's own), by name.
CString EntryOwner(const std::string& path)
{
    struct stat entry
    {
    };
    return ::lstat(path.c_str(), &entry) == 0 ? AfxUserName(entry.st_uid) : CString(u"?");
}

// A new catalogue while it is made: its data set lives in a hidden folder beside the catalogue's folder until it is
// saved whole, so that a killed or refused import leaves no catalogue without its file and no registration of a file
// that is not there. What a refused import made goes again.
struct CMadeCatalogue
{
    MMDHANDLE set = 0;
    CString id, name;
    CString folder;        // where the catalogue goes
    CString file;          // its data set's file there
    CString temp;          // the hidden folder it is made in
    int tempFd = -1;       // held while it is made: no other run takes the folder for the rest of a killed one
    bool existing = false; // the folder was there (without the file): the file and the info file go into it
    bool madeData = false, movedFile = false; // (into a folder that was there) its "Mmd" made, the file put there

    CString TempFile() const { return PathJoin(PathJoin(temp, u"Mmd"), PathFileNameOf(file)); }

    void DropTemp()
    {
        if (!temp.IsEmpty()) {
            const std::string local = temp.ToUtf8();
            const size_t slash = local.rfind('/');
            const int parent = ::open(slash == 0 ? "/" : local.substr(0, slash).c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent >= 0) {
                AfxRemoveTreeAt(parent, local.substr(slash + 1));
                ::close(parent);
            }
        }
        temp.Empty();
        if (tempFd >= 0)
            ::close(tempFd);
        tempFd = -1;
    }

    void Discard()
    {
        if (set)
            MmdDiscardDataSet(set);
        set = 0;
        std::error_code ec;
        if (movedFile && !IsLink(file))
            std::filesystem::remove(std::filesystem::path(file.ToUtf8()), ec);
        // Only an emptied folder that was made here goes.
        if (madeData)
            std::filesystem::remove(std::filesystem::path(PathFolderOf(file).ToUtf8()), ec);
        movedFile = madeData = false;
        DropTemp();
    }
};

CMadeCatalogue& Made()
{
    static CMadeCatalogue made;
    return made;
}

// A catalogue that is put into place is noted for its registration first (the hidden folder's name, the data set's
// file): a run killed between putting it there and registering it leaves the note, and the next run registers it.
const char16_t* const kPendingKey = u"Software\\Zanvik GmbH\\MMDNEU";

CString PendingName(const CString& temp)
{
    return PathFileNameOf(temp);
}

void NotePending(const CString& temp, const CString& file)
{
    CRegistry::WriteString(HKEY_CURRENT_USER, kPendingKey, PendingName(temp), file);
}

void DropPending(const CString& temp)
{
    CRegistry::DeleteValue(HKEY_CURRENT_USER, kPendingKey, PendingName(temp));
}

// What killed imports of this user left: a catalogue put into place but not registered is registered, and the
// hidden folders of imports that no running process holds any more are removed (never through a link).
void FinishKilledImports()
{
    for (const CString& name : CRegistry::ValueNames(HKEY_CURRENT_USER, kPendingKey)) {
        CString file;
        if (!CRegistry::ReadString(HKEY_CURRENT_USER, kPendingKey, name, file) || file.IsEmpty()) {
            CRegistry::DeleteValue(HKEY_CURRENT_USER, kPendingKey, name);
            continue;
        }
        // Beside the catalogue's folder, which holds "Mmd" with the file.
        const CString temp = PathJoin(PathFolderOf(PathFolderOf(PathFolderOf(file))), name);
        if (AfxTempFolderInUse(temp.ToUtf8()))
            continue; // that import still runs
        struct stat entry
        {
        };
        if (::lstat(file.ToUtf8().c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
            MmdAddRegisteredPath(file);
        CRegistry::DeleteValue(HKEY_CURRENT_USER, kPendingKey, name);
    }
    const CString common = zanCatalogManager::getCommonLibFolder();
    std::string link;
    uid_t owner = 0;
    if (!IsLink(common) && !ForeignLinkOnTheWay(common, link, owner))
        AfxRemoveDeadTempFoldersIn(common.ToUtf8());
}

// Writes the info file of a new catalogue.
bool WriteDesktopInfo(const CString& id, const CString& name, const CString& folder, const CString& file)
{
    CNode root(u"ZanvikInfoFile");
    root.AddLeaf(u"Content", u"THB");
    root.AddLeaf(u"CatalogInternalName", id);
    root.AddLeaf(u"CatalogDisplayName", name);
    CString relative = file;
    CString base = folder;
    if (base.Right(1) != u"/")
        base += u"/";
    if (relative.Left(base.GetLength()) == base)
        relative = relative.Mid(base.GetLength());
    root.AddLeaf(u"THB_MmdFile", relative);
    return root.WriteToFile(PathJoin(folder, u"desktop.info"));
}

} // namespace

void KatSetWindows(const CKatWindows* windows)
{
    M().windows = windows;
}

const CKatWindows* KatWindows()
{
    return M().windows;
}

void KatSendUpdate(const CGpContext& ctx)
{
    if (CGpDocument* doc = M().pDoc) {
        CGpContext copy(ctx);
        doc->NotifyViews(&copy);
    }
}

int CzanKatalog::IsReadOnly()
{
    return M().bReadOnly;
}

CMmdDoc* CzanKatalog::GetDocument()
{
    return static_cast<CMmdDoc*>(M().pDoc);
}

CMmdPM* CzanKatalog::GetManager()
{
    return M().pPM;
}

CFont* CzanKatalog::GetFont()
{
    return M().pFont;
}

int CzanKatalog::GetEditSignal(int index)
{
    return index >= 0 && index < 2 ? M().signals[index] : 0;
}

void CzanKatalog::SetSearchRunner(SearchRunner runner)
{
    M().search = std::move(runner);
}

void CzanKatalog::SetInsertRunner(InsertRunner runner)
{
    M().insert = std::move(runner);
}

// Opens the data sets of the catalogues (the catalogue folders' and those registered for the user) whose files
// have the extension (any when it is empty); their files, in the order found.
static std::vector<CString> OpenCatalogueDataSets(const CString& ext)
{
    zanCatalogManager::setLoader([](const CString& path) {
        MmdOpenDataSet(path);
        return true;
    });
    CStringArray none;
    zanCatalogManager::init(u"desktop.info", u"INT", none);
    std::vector<CString> paths;
    for (const zanCatalogInfoPtr& info : zanCatalogManager::getCatalogList(u"THB")) {
        if (ext.IsEmpty()) {
            zanCatalogManager::ensureMMDLoaded(*info, u"THB");
            for (const CString& f : info->getFiles(u"THB_MmdFile"))
                paths.push_back(f);
            continue;
        }
        for (const CString& f : info->getFiles(u"THB_MmdFile")) {
            const CString file = ResolvePathNoCase(f);
            if (HasExtension(file, ext) && PathExists(file)) {
                MmdOpenDataSet(file);
                paths.push_back(file);
            }
        }
    }
    // The data sets registered for the user.
    for (const CString& registered : MmdReadDataSetList()) {
        const CString file = MapWindowsPath(registered);
        if (!PathExists(file) || PathIsFolder(file) || !HasExtension(file, ext))
            continue;
        bool known = false;
        for (const CString& p : paths)
            known = known || SamePathNoCase(p, file);
        if (known)
            continue;
        MmdOpenDataSet(file);
        paths.push_back(file);
    }
    return paths;
}

int CzanKatalog::Initialize(const wchar_t* /*ignored*/, int readOnly, const wchar_t* extensionFilter)
{
    Module& m = M();
    if (m.nInit >= 0)
        return m.nInit;
    m.bReadOnly = readOnly;
    if (!CGuiManager::IsActiv())
        return 0;
    return InitializeWithoutGui(readOnly, extensionFilter);
}

int CzanKatalog::InitializeWithoutGui(int readOnly, const wchar_t* extensionFilter, bool calculation)
{
    Module& m = M();
    if (m.nInit >= 0)
        return m.nInit;
    m.bReadOnly = readOnly;
    FinishKilledImports();
    CString filter;
    if (extensionFilter)
        for (const wchar_t* p = extensionFilter; *p; ++p)
            filter += static_cast<char16_t>(*p);
    // The filter is a file name or an extension alone (".THB").
    const CString ext = filter.Left(1) == u"." && filter.Find(u'.', 1) < 0 ? filter : PathExtensionOf(filter);
    m.strExtension = ext;
    m.dataSets = OpenCatalogueDataSets(ext);
    DropDocument();
    delete m.pPM;
    m.pPM = new CMmdPM;
    m.pPM->Init(nullptr);
    // The catalogue owns its document: closing the last of its views (the main window's panes at the end) must
    // not delete it before Close does.
    if (m.windows != nullptr)
        m.pDoc = m.windows->NewDocument(*m.pPM);
    CMmdPM* pm = m.pPM;
    pm->SetExtensionFilter(ext);
    const int count = pm->LoadHerstellerList(1);
    if (!m.pTreeVar)
        m.pTreeVar = std::make_unique<CzanTreeVar>();
    if (!m.pWork)
        m.pWork = std::make_unique<CItemWork>();
    m.nInit = count;
    if (calculation) {
        CzanKalk::Initialize(true);
        ReInit();
    }
    return count;
}

namespace {

// A data set switched off in the settings (or on again) is offered no more (or again): the manufacturers are read
// again from the data sets that are on.
void FollowSwitchedDataSets()
{
    Module& m = M();
    if (m.nInit >= 0 && m.pPM != nullptr && m.pPM->DataSetsChanged())
        m.nInit = m.pPM->LoadHerstellerList(0);
}

} // namespace

int CzanKatalog::FindNewCatalogues()
{
    Module& m = M();
    if (m.nInit < 0 || m.pPM == nullptr)
        return 0;
    std::vector<CString> found = OpenCatalogueDataSets(m.strExtension);
    bool added = false;
    for (const CString& f : found) {
        bool known = false;
        for (const CString& k : m.dataSets)
            known = known || SamePathNoCase(k, f);
        added = added || !known;
    }
    // A data set switched off (or on again) in the settings is offered no more (or again).
    if (!added && !m.pPM->DataSetsChanged())
        return 0;
    m.dataSets = std::move(found);
    m.nInit = m.pPM->LoadHerstellerList(1);
    return 1;
}

void CzanKatalog::ForgetViews()
{
    if (M().windows != nullptr)
        M().windows->ForgetViews();
}

void CzanKatalog::Close()
{
    Module& m = M();
    if (m.windows != nullptr)
        m.windows->ForgetViews();
    DropDocument();
    delete m.pPM;
    m.pPM = nullptr;
    m.pTreeVar.reset();
    m.pWork.reset();
    m.nInit = -1;
    zanCatalogManager::release();
    zanCatalogManager::setLoader(nullptr);
    CzanKalk::Close();
}

void CzanKatalog::ReInit()
{
    CzanKalk::ReInit();
    if (CMmdPM* pm = GetManager())
        pm->ReloadFeeData();
    if (M().windows != nullptr)
        M().windows->ShowLabourUnit();
}

const CArray<CHersteller>& CzanKatalog::GetHerstellerList()
{
    CMmdPM* pm = GetManager();
    return pm ? pm->GetHerstellerList() : NoManufacturers();
}

void CzanKatalog::MoveFirst()
{
    if (CMmdPM* pm = GetManager())
        pm->ListDataMoveFirst();
}

void CzanKatalog::MoveNext()
{
    if (CMmdPM* pm = GetManager())
        pm->ListDataMoveNext();
}

void CzanKatalog::MovePrev()
{
    if (CMmdPM* pm = GetManager())
        pm->ListDataMovePrev();
}

void CzanKatalog::MoveLast()
{
    if (CMmdPM* pm = GetManager())
        pm->ListDataMoveLast();
}

void CzanKatalog::Move(long row)
{
    if (CMmdPM* pm = GetManager())
        pm->ListDataMove(row);
}

void CzanKatalog::SetFont(CFont* font)
{
    M().pFont = font;
}

void CzanKatalog::SetEditSignals(int first, int second)
{
    M().signals[0] = first;
    M().signals[1] = second;
}

int CzanKatalog::IsCommandActive(unsigned commandId)
{
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    const long row = pm->ListDataGetCurrentRow();
    const long count = pm->ListDataGetRowCount();
    switch (commandId) {
    case 33000:
    case 33001:
        return row > 0 ? 1 : 0;
    case 33002:
    case 33003:
        return count > 0 && row < count - 1 ? 1 : 0;
    case 33004:
        return pm->IsCtxValid() && pm->IsWritable() ? 1 : 0;
    case 33005:
    case 33006:
        return count > 0 && pm->IsWritable() ? 1 : 0;
    case 33007:
        return count > 0 ? 1 : 0;
    default:
        return 0;
    }
}

int CzanKatalog::UpdateItemPrice(CString manufacturer, CString articleNumber, double price)
{
    CMmdPM* pm = GetManager();
    articleNumber.Trim();
    // A read-only module writes no catalogue, not even a price.
    if (!pm || M().bReadOnly || manufacturer.IsEmpty() || articleNumber.IsEmpty())
        return 0;
    return pm->WritePrice(manufacturer, articleNumber, price);
}

CString CzanKatalog::GetKurzText(CString manufacturer, const CString& articleNumber)
{
    CMmdPM* pm = GetManager();
    if (!pm || manufacturer.IsEmpty() || articleNumber.IsEmpty() || !pm->SelectHerstellerEither(manufacturer))
        return CString();
    MMDTABLE info1 = nullptr;
    MmdOpenTable(info1, nullptr, pm->PathOf(manufacturer, u"ArtikelInfo1"));
    const MMDHANDLE key = MmdFindHandle(articleNumber);
    CString text;
    if (key)
        MmdGetShortText(text, key);
    return text;
}

int CzanKatalog::GetArtikel(CItemWork& item, CString manufacturer, const CString& articleNumber)
{
    item.Producer = manufacturer;
    item.ItemNo = articleNumber;
    item.ArticleHandle = 0;
    FollowSwitchedDataSets();
    CMmdPM* pm = GetManager();
    if (!pm) {
        item.Reset(1);
        return 0;
    }
    return pm->FillItem(item, true);
}

int CzanKatalog::Export(CArray<CItemWork>& out)
{
    out.RemoveAll();
    CMmdPM* pm = GetManager();
    if (!pm)
        return 1;
    for (CItemWork* a : pm->CurrentList()) {
        CItemWork item;
        item.ArticleHandle = a->ArticleHandle;
        item.ItemNo = a->ItemNo;
        item.Producer = a->Producer;
        pm->FillItem(item, false);
        out.Add(item);
    }
    return 1;
}

int CzanKatalog::GetRabattGruppen(const CString& manufacturerId, CArray<CRabGruppe>& out, int sorted)
{
    CMmdPM* pm = GetManager();
    if (!pm) {
        out.RemoveAll();
        return 0;
    }
    return pm->GetRabattGruppen(manufacturerId, out, sorted);
}

namespace {

int RunSearch(CMmdPM& pm, int mode, const CString& title)
{
    if (M().search)
        return M().search(pm, mode, title);
    return M().windows != nullptr ? M().windows->RunSearch(pm, mode, title) : IDCANCEL;
}

} // namespace

int CzanKatalog::Search(CString manufacturerId, int longText, CArray<CItemExchange>& out,
                        const CString& articleNumberPrefix)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    FollowSwitchedDataSets();
    CMmdPM* pm = GetManager();
    if (!pm || !pm->BuildSearchSet(manufacturerId, false))
        return -1;
    pm->SearchFilter().Clear();
    if (!articleNumberPrefix.IsEmpty())
        pm->SearchFilter().ArtNo = articleNumberPrefix;
    pm->ApplyFilter(pm->SearchFilter());
    pm->Sort(1, false);
    out.RemoveAll();
    pm->SetSearchTarget(&out, longText ? 1 : 0);
    const int result = RunSearch(*pm, 0, CString());
    pm->SetSearchTarget(nullptr, 0);
    return result == IDOK ? static_cast<int>(out.GetSize()) : 0;
}

int CzanKatalog::Select(CString manufacturerId, CItemExchange& out)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    FollowSwitchedDataSets();
    CMmdPM* pm = GetManager();
    if (!pm || !pm->BuildSearchSet(manufacturerId, false))
        return -1;
    pm->ApplyFilter(pm->SearchFilter());
    pm->Sort(1, false);
    CArray<CItemExchange> chosen;
    pm->SetSearchTarget(&chosen, 1);
    const int result = RunSearch(*pm, 1, CString());
    pm->SetSearchTarget(nullptr, 0);
    if (result != IDOK)
        return 0;
    if (chosen.GetSize() > 0)
        out = chosen[0];
    return 1;
}

int CzanKatalog::Import_Pos_ASD(CArray<CItemExchange>& out, const CString& asdFile, const CString& /*ignored*/)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    CMmdPM* pm = GetManager();
    if (!pm)
        return -1;
    CLvProject* project = nullptr;
    if (!AsdIO::ReadFromFile(asdFile, project, 3, 0) || !project)
        return -1;
    std::unique_ptr<CLvProject> owned(project);
    pm->ImportList().clear();
    for (INT_PTR s = 0; s < project->Root.Children.GetSize(); ++s) {
        CLvStructure& structure = project->Root.Children[s];
        for (INT_PTR i = 0; i < structure.Items.GetSize(); ++i) {
            auto item = std::make_unique<CItemWork>(structure.Items[i]);
            item->TextChoice = static_cast<CItemWork::ETextType>(ConvTextType(item->TextType));
            pm->FillKeepingOwn(*item);
            item->Selected = 1;
            pm->ImportList().push_back(std::move(item));
        }
    }
    out.RemoveAll();
    pm->SetSearchTarget(&out, 0);
    const int result = RunSearch(*pm, 2, KatTr(u"Angebotsdatei importieren"));
    pm->SetSearchTarget(nullptr, 0);
    return result == IDOK ? static_cast<int>(out.GetSize()) : 0;
}

bool CzanKatalog::CheckFileName(const CString& name)
{
    bool bad = name.IsEmpty() || name.GetLength() > 200;
    bool onlyDots = true;
    for (int i = 0; i < name.GetLength() && !bad; ++i) {
        const char16_t c = name[i];
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7f)
            bad = true;
        if (c != u'.')
            onlyDots = false;
    }
    if (bad || onlyDots) {
        CString shown = name;
        for (int i = 0; i < shown.GetLength(); ++i)
            if (shown[i] < 0x20)
                shown.SetAt(i, u'?');
        KatMessage(CString::Formatted(KatTr(u"Der Name '%s' kann nicht als Datei- oder Ordnername verwendet werden."),
                                      shown),
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

bool CzanKatalog::CheckId(const CString& id)
{
    if (id.IsEmpty()) {
        KatMessage(u"Geben Sie ein Kürzel ein.", MB_OK | MB_ICONSTOP);
        return false;
    }
    // The data set keeps its manufacturer's ID in four 8-bit characters: a longer one would be cut and could
    // then hide another catalogue of that shorter ID.
    if (id.GetLength() > kMaxIdLength) {
        KatMessage(CString::Formatted(KatTr(u"Das Kürzel '%s' ist zu lang: ein Kürzel hat höchstens %d Zeichen."), id,
                                      kMaxIdLength),
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    for (int i = 0; i < id.GetLength(); ++i)
        if (id[i] >= 0x100 || id[i] < 0x20 || id[i] == 0x7f || id[i] == u'/' || id[i] == u'\\') {
            KatMessage(CString::Formatted(KatTr(u"Das Kürzel '%s' enthält ein Zeichen, das nicht in einem Kürzel "
                                                u"stehen kann."),
                                          id),
                       MB_OK | MB_ICONSTOP);
            return false;
        }
    return true;
}

// Makes the folder, the data set and the info file of a new catalogue; 1 done (file: the data set's file). What
// it made is kept in Made() until the caller keeps or discards it.
int CzanKatalog::MakeCatalogueFolder(const CString& id, const CString& name, CString& file)
{
    CMadeCatalogue& made = Made();
    made = CMadeCatalogue();
    if (!CheckId(id) || !CheckFileName(name))
        return 0;
    bool set = false;
    const CString common = zanCatalogManager::getCommonLibFolder(&set);
    // CommonLib itself is looked at as the folders below it: a link at its name (where it is missing in a folder
    // that others may write) would take every new catalogue to wherever its maker points it.
    if (IsLink(common)) {
        const std::string local = common.ToUtf8();
        KatMessage(CString::Formatted(KatTr(u"Der Ordner für Texthandbücher '%s' ist eine Verknüpfung des Benutzers "
                                            u"'%s' (auf '%s'). Ein Texthandbuch wird nur in einem eigenen Ordner "
                                            u"angelegt; entfernen Sie die Verknüpfung oder legen Sie dort einen "
                                            u"Ordner an."),
                                      common, EntryOwner(local), LinkTarget(local)),
                   MB_OK | MB_ICONSTOP);
        return 0;
    }
    // Nor a link of another user anywhere above it.
    std::string link;
    uid_t owner = 0;
    if (ForeignLinkOnTheWay(common, link, owner)) {
        KatMessage(CString::Formatted(KatTr(u"Der Ordner für Texthandbücher '%s' liegt hinter der Verknüpfung '%s' "
                                            u"des Benutzers '%s' (auf '%s'). Ein Texthandbuch wird nur in einem "
                                            u"eigenen Ordner angelegt; entfernen Sie die Verknüpfung oder wählen Sie "
                                            u"einen anderen Ordner."),
                                      common, CString::FromUtf8(link), AfxUserName(owner), LinkTarget(link)),
                   MB_OK | MB_ICONSTOP);
        return 0;
    }
    // Without the setting the catalogues go to the user's own folder, made on first use.
    if (!set && !PathIsFolder(common) && !MakeFolderWithParents(common)) {
        KatMessage(CString::Formatted(KatTr(u"Der Ordner für neue Texthandbücher kann nicht angelegt werden:\n%s"),
                                      common),
                   MB_OK | MB_ICONSTOP);
        return 0;
    }
    const CString folder = PathJoin(common, name);
    const CString data = PathJoin(folder, u"Mmd");
    file = PathJoin(data, name + u".thb");
    if (!PathIsFolder(common)) {
        KatMessage(KatTr(u"Der folgende Pfad wurde nicht gefunden:\n") + common, MB_OK | MB_ICONSTOP);
        return 0;
    }
    for (const CString& path : {folder, data, file, PathJoin(folder, u"desktop.info")})
        if (IsLink(path)) {
            KatMessage(CString::Formatted(KatTr(u"'%s' ist eine Verknüpfung. Ein Texthandbuch wird nur in einem "
                                                u"eigenen Ordner angelegt; entfernen Sie die Verknüpfung oder wählen "
                                                u"Sie einen anderen Namen."),
                                          path),
                       MB_OK | MB_ICONSTOP);
            return 0;
        }
    if (PathExists(folder) && !IsRealFolder(folder)) {
        KatMessage(KatTr(u"Der folgende Pfad wurde nicht gefunden:\n") + folder, MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (IsRealFolder(folder) && PathExists(file)) {
        KatMessage(CString::Formatted(KatTr(u"Ein Hersteller mit diesem Namen ist noch nicht registriert, es "
                                            u"existiert jedoch bereits die Datei\n\n'%s'.\n\nVor der Anlage des "
                                            u"Herstellers muss diese gelöscht werden."),
                                      file),
                   MB_OK | MB_ICONSTOP);
        return 0;
    }
    made.id = id;
    made.name = name;
    made.folder = folder;
    made.file = file;
    made.existing = IsRealFolder(folder);
    std::string temp;
    made.tempFd = AfxMakeTempFolderBeside(folder.ToUtf8(), temp);
    if (made.tempFd < 0) {
        KatMessage(CString::Formatted(KatTr(u"Der Ordner '%s' kann nicht angelegt werden: %s"), folder,
                                      AfxFileErrorText(errno)),
                   MB_OK | MB_ICONSTOP);
        return 0;
    }
    made.temp = AfxFileNameToString(temp);
    if (!MakeFolder(PathJoin(made.temp, u"Mmd"))) {
        KatMessage(KatTr(u"Der folgende Pfad wurde nicht gefunden:\n") + data, MB_OK | MB_ICONSTOP);
        made.Discard();
        return 0;
    }
    // Registered only once it is in place (KeepMadeCatalogue).
    made.set = MmdCreateDataSet(id, name, nullptr);
    if (!made.set) {
        made.Discard();
        return 0;
    }
    MmdSetDataSetFile(made.set, made.TempFile());
    // The manufacturer's name as the catalogue shows it.
    MMDTABLE strings = nullptr;
    if (MmdOpenTable(strings, nullptr, u"StringTable") == MMD_OK && strings) {
        MMDHANDLE key = MmdFindHandle(u"HERSTELLERNAME");
        if (!key)
            key = MmdCreateHandle(u"HERSTELLERNAME");
        MmdSetString(name, strings, key, 0, 0);
    }
    return 1;
}

void CzanKatalog::DiscardMadeCatalogue()
{
    Made().Discard();
    Made() = CMadeCatalogue();
}

int CzanKatalog::KeepMadeCatalogue()
{
    CMadeCatalogue& made = Made();
    const CString saved = made.TempFile();
    const CString info = PathJoin(made.folder, u"desktop.info");
    // Only a data set saved whole is shown (the save said why it was not).
    if (!made.set || made.temp.IsEmpty() || !PathExists(saved)) {
        made.Discard();
        made = CMadeCatalogue();
        return 0;
    }
    const CString cannotWrite = CString::Formatted(KatTr(u"Die Datei '%s' kann nicht geschrieben werden."), info);
    const CString temp = made.temp;
    NotePending(temp, made.file);
    auto refuse = [&made, &temp](const CString& why) {
        DropPending(temp);
        if (!why.IsEmpty())
            KatMessage(why, MB_OK | MB_ICONSTOP);
        made.Discard();
        made = CMadeCatalogue();
        return 0;
    };
    if (!made.existing) {
        // The info file goes with it: one rename shows the whole catalogue.
        if (!WriteDesktopInfo(made.id, made.name, made.temp, saved))
            return refuse(cannotWrite);
        if (!AfxRenameNoReplace(made.temp.ToUtf8(), made.folder.ToUtf8())) {
            // Made by someone else meanwhile: what is there is not replaced.
            const int err = errno;
            return refuse(err == EEXIST || err == ENOTEMPTY
                              ? CString::Formatted(KatTr(u"Der Ordner '%s' ist inzwischen angelegt worden; das "
                                                         u"Texthandbuch wird dort nicht angelegt."),
                                                   made.folder)
                              : CString::Formatted(KatTr(u"Der Ordner '%s' kann nicht angelegt werden: %s"),
                                                   made.folder, AfxFileErrorText(err)));
        }
        made.temp.Empty(); // it is the catalogue's folder now
        MmdSetDataSetFile(made.set, made.file);
    } else {
        // Into the folder that was there: the file first, so that an info file never names a file that is missing.
        const CString data = PathFolderOf(made.file);
        if (IsLink(data) || (PathExists(data) && !IsRealFolder(data)))
            return refuse(KatTr(u"Der folgende Pfad wurde nicht gefunden:\n") + data);
        if (!IsRealFolder(data)) {
            if (!MakeFolder(data))
                return refuse(KatTr(u"Der folgende Pfad wurde nicht gefunden:\n") + data);
            made.madeData = true;
        }
        if (!AfxRenameNoReplace(saved.ToUtf8(), made.file.ToUtf8()))
            return refuse(CString::Formatted(KatTr(u"Die Datei '%s' kann nicht geschrieben werden."), made.file) +
                          u" " + AfxFileErrorText(errno));
        made.movedFile = true;
        MmdSetDataSetFile(made.set, made.file);
        if (!WriteDesktopInfo(made.id, made.name, made.folder, made.file))
            return refuse(cannotWrite);
    }
    made.DropTemp();
    AfxSyncFolderOf((made.existing ? made.file : made.folder).ToUtf8());
    // Registered last: a registration never names a file that is not there.
    MmdAddRegisteredPath(made.file);
    DropPending(temp);
    made = CMadeCatalogue();
    return 1;
}

int CzanKatalog::Import(const CString& id, const CString& name, CArray<CItemExchange>& items)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    if (!CheckId(id))
        return 0;
    if (pm->FindHersteller(id) >= 0) {
        KatMessage(u"Das angegebene Kürzel wird bereits verwendet.", MB_OK | MB_ICONWARNING);
        return 0;
    }
    CString file;
    if (!MakeCatalogueFolder(id, name, file))
        return 0;
    MMDTABLE strings = nullptr;
    if (MmdOpenTable(strings, nullptr, pm->PathOf(id, u"StringTable")) != MMD_OK || !strings) {
        DiscardMadeCatalogue();
        KatMessage(u"Fehler beim Anlegen der MMD Datei.", MB_OK | MB_ICONWARNING);
        return 0;
    }
    // Filled and saved before it is put into place and shown.
    pm->LoadHerstellerList(0);
    pm->SelectHersteller(id);
    std::map<CString, DWORD> groups;
    M().importing = id;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        CItemWork work(items[i]);
        work.Producer = id;
        auto found = groups.find(work.ItemGroup);
        DWORD key = 0;
        if (found != groups.end()) {
            key = found->second;
        } else {
            pm->SelectHersteller(id);
            key = pm->CreateGoodsGroup(work.ItemGroup.IsEmpty() ? KatTr(u"Allgemein") : work.ItemGroup);
            groups.emplace(work.ItemGroup, key);
        }
        work.ProductGroupId = static_cast<LONG>(key);
        InsertItem(work, 0);
    }
    M().importing.Empty();
    if (MmdOpenTable(strings, nullptr, pm->PathOf(id, u"StringTable")) == MMD_OK && strings) {
        MMDHANDLE key = MmdFindHandle(u"TYPE");
        if (!key)
            key = MmdCreateHandle(u"TYPE");
        MmdSetString(u"USER", strings, key, 0, 0);
    }
    MmdSaveAndUnlockDataSets(1);
    const int kept = KeepMadeCatalogue();
    pm->LoadHerstellerList(0);
    if (!kept)
        return 0;
    pm->SelectHersteller(id);
    CGpContext update;
    update.Add(u"T", u"0");
    update.Add(u"H", id);
    update.m_nChangeType = 7;
    KatSendUpdate(update);
    return 1;
}

int CzanKatalog::Import_Datanorm(const CString& id, const CString& name, const CString& datanormFile, bool option)
{
    return Import_Datanorm(id, name, datanormFile, option ? ECharset::Dos : ECharset::Windows);
}

int CzanKatalog::Import_Datanorm(const CString& id, const CString& name, const CString& datanormFile, ECharset charset)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    if (datanormFile.IsEmpty()) {
        KatMessage(u"Geben Sie bitte einen Dateinamen ein.", MB_OK);
        return 0;
    }
    // A delivery that cannot be read makes no catalogue.
    if (!PathExists(datanormFile) || PathIsFolder(datanormFile)) {
        KatMessage(CString::Formatted(KatTr(u"Die Datei '%s' wurde nicht gefunden."), datanormFile), MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (!CheckId(id))
        return 0;
    MMDHANDLE set = 0;
    bool made = false;
    if (pm->FindHersteller(id) >= 0) {
        if (KatMessage(u"Das angegebene Kürzel wird bereits verwendet.\nSoll die Datei nochmals eingelesen werden?",
                       MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return 0;
        set = DataSetOfId(id);
    } else {
        CString file;
        if (!MakeCatalogueFolder(id, name, file))
            return 0;
        made = true;
        set = DataSetOfId(id);
    }
    MMDTABLE strings = nullptr;
    if (!set || MmdOpenTable(strings, nullptr, pm->PathOf(id, u"StringTable")) != MMD_OK || !strings) {
        if (made)
            DiscardMadeCatalogue();
        KatMessage(u"Fehler beim Prüfen der MMD Datei.", MB_OK);
        return 0;
    }
    const int options = charset == ECharset::Auto ? MMD_DATANORM_DETECT
                        : charset == ECharset::Dos ? MMD_DATANORM_DOS
                                                   : 0;
    CDnImportReader::Counts counts;
    const int rc = MmdImportDatanormCounted(set, datanormFile, options, &counts);
    // A delivery that was refused, or read whole without an article to file (change and delete records only),
    // leaves no catalogue behind: what was made for it goes again. An empty catalogue would stand in the text book
    // and be the master-data search's first manufacturer.
    const bool nothing = rc == MMD_OK && (made ? counts.articles == 0 : !counts.FiledAnything());
    if (made && (rc != MMD_OK || nothing))
        DiscardMadeCatalogue();
    if (nothing)
        KatMessage(MatDatanormNothingFiled(datanormFile, counts), MB_OK | MB_ICONINFORMATION);
    MmdSaveAndUnlockDataSets(1);
    if (rc != MMD_OK || nothing)
        return 0;
    // A new catalogue is put into place once its data set is saved whole.
    if (made && !KeepMadeCatalogue())
        return 0;
    pm->LoadHerstellerList(0);
    return 1;
}

void CzanKatalog::FillArticleData(CLvProject* project)
{
    CMmdPM* pm = GetManager();
    if (!pm || !project)
        return;
    auto fill = [pm](CLvStructure& s) {
        for (INT_PTR i = 0; i < s.Items.GetSize(); ++i) {
            CItemWork work(s.Items[i]);
            work.TextChoice = static_cast<CItemWork::ETextType>(ConvTextType(work.TextType));
            pm->FillKeepingOwn(work);
            s.Items[i] = work;
        }
    };
    // Titles hold the items; other structures are looked into one level down.
    for (INT_PTR s = 0; s < project->Root.Children.GetSize(); ++s) {
        CLvStructure& top = project->Root.Children[s];
        if (top.Level == 3) {
            fill(top);
            continue;
        }
        for (INT_PTR c = 0; c < top.Children.GetSize(); ++c) {
            CLvStructure& child = top.Children[c];
            if (child.Level == 3)
                fill(child);
            else
                for (INT_PTR g = 0; g < child.Children.GetSize(); ++g)
                    fill(child.Children[g]);
        }
    }
}

int CzanKatalog::InsertItem(const CItemWork& source, int askUser)
{
    Initialize(nullptr, M().bReadOnly, nullptr);
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    CItemWork item(source);
    if (askUser) {
        const int answer = M().insert             ? M().insert(item)
                           : M().windows != nullptr ? M().windows->RunInsert(item)
                                                    : IDCANCEL;
        if (answer != IDOK)
            return 1;
    }
    CString id = item.Producer;
    if (id.IsEmpty() || item.ItemNo.IsEmpty() || !pm->SelectHerstellerEither(id))
        return 0;
    item.Producer = id;
    // A protected catalogue is not written, whoever asks (a catalogue being made from LV items is written before
    // it is marked as the user's).
    if (!pm->IsWritable() && M().importing.CompareNoCase(id) != 0) {
        KatMessage(u"Dieses Texthandbuch ist schreibgeschützt.", MB_OK | MB_ICONSTOP);
        return 0;
    }
    MMDTABLE info1 = nullptr;
    MmdOpenTable(info1, nullptr, pm->PathOf(id, u"ArtikelInfo1"));
    const MMDHANDLE existing = MmdFindHandle(item.ItemNo);
    if (existing && info1 && (MmdFindKey(info1, existing) == MMD_OK || MmdHasShortText(existing))) {
        const CString question = CString::Formatted(
            KatTr(u"Ein Artikel mit der Nummer \n%s\nexistiert bereits.\nSoll dieser überschrieben werden?"),
            item.ItemNo);
        if (KatMessage(question, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return 1;
        CGpContext ctx = pm->ArticleContext(existing);
        if (ctx.GetTopCtxName(1) != u"A") {
            pm->DeleteArticle(existing);
        } else {
            Delete(ctx, 1);
        }
    }
    return pm->CreateArticle(item);
}
