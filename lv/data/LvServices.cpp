// The plain answers of the outside services, used until the parts that own them install their own.
#include "lv/data/LvServices.h"

#include <atomic>
#include <mutex>

ILvSapConnection::~ILvSapConnection() = default;

bool ILvSapConnection::IsConnected() const
{
    return false;
}

void ILvSapConnection::Attach(CLVPersistanceManager*) {}

// 0 tells the caller that no connection is open afterwards. The user is never asked to log in.
int ILvSapConnection::EnsureLogin()
{
    return 0;
}

void ILvSapConnection::Logout() {}

namespace {
std::mutex g_sapMutex;
std::function<void(const CString&)> g_sapOutput;
std::function<std::unique_ptr<ILvSapConnection>()> g_sapFactory;
} // namespace

// The sink is copied under the lock and called outside it. A sink that reports again, or installs
// another sink, therefore does not wait on the same non-recursive mutex. With no sink installed
// the text is dropped.
void LvSapOutput(const CString& text)
{
    std::function<void(const CString&)> sink;
    {
        std::lock_guard lock(g_sapMutex);
        sink = g_sapOutput;
    }
    if (sink)
        sink(text);
}

void SetLvSapOutput(std::function<void(const CString&)> sink)
{
    std::lock_guard lock(g_sapMutex);
    g_sapOutput = std::move(sink);
}

void SetLvSapFactory(std::function<std::unique_ptr<ILvSapConnection>()> factory)
{
    std::lock_guard lock(g_sapMutex);
    g_sapFactory = std::move(factory);
}

CLvOutsideServices::~CLvOutsideServices() = default;

std::unique_ptr<ILvSapConnection> CLvOutsideServices::CreateSapConnection()
{
    // The factory is copied under the lock and called outside it. When none is installed, or it
    // returns null, the base connection is returned; that one is never connected and its login
    // gives 0. So the result is never null, as the header promises.
    std::function<std::unique_ptr<ILvSapConnection>()> factory;
    {
        std::lock_guard lock(g_sapMutex);
        factory = g_sapFactory;
    }
    if (factory)
        if (auto connection = factory())
            return connection;
    return std::make_unique<ILvSapConnection>();
}

void CLvOutsideServices::UpdateProjectIndex(CGpDocument*) {}

std::vector<CLvManufacturer> CLvOutsideServices::GetManufacturers()
{
    return {};
}

int CLvOutsideServices::IsCatalogueAvailable()
{
    return 0;
}

int CLvOutsideServices::GetArticle(CItemWork&, const CString&, const CString&)
{
    return 0;
}

int CLvOutsideServices::SearchArticles(std::vector<CItemWork>&, const CString&, int, const CString&)
{
    return -1;
}

int CLvOutsideServices::ChooseOfferArticles(std::vector<CItemWork>&, const CString&, const CString&)
{
    return LV_NO_CATALOGUE;
}

void CLvOutsideServices::FillArticleData(CLvProject&) {}

int CLvOutsideServices::UpdateItemPrice(const CString&, const CString&, double)
{
    return 0;
}

// Nothing was stored by UpdateItemPrice, so there is nothing that failed to be written; 1 reports
// success.
int CLvOutsideServices::SaveItemPrices()
{
    return 1;
}

int CLvOutsideServices::SelectArticleText(const CString& /*producer*/, CString& /*text*/, CString& /*chosenProducer*/)
{
    return -1;
}

int CLvOutsideServices::FileArticle(const CItemWork& /*item*/)
{
    return -1;
}

namespace {
// The installed services are not owned here. LvOutside falls back to its own static plain instance
// while this is null.
std::atomic<CLvOutsideServices*> g_pOutside{nullptr};
std::atomic<int> g_nGeneration{0};
} // namespace

int LvOutsideGeneration()
{
    return g_nGeneration.load();
}

CLvOutsideServices& LvOutside()
{
    static CLvOutsideServices plain;
    CLvOutsideServices* p = g_pOutside.load();
    return p ? *p : plain;
}

CLvOutsideServices* SetLvOutside(CLvOutsideServices* services)
{
    // Every installation counts, including null or the same pointer again. Callers that cached a
    // lookup under an older generation then look it up again.
    ++g_nGeneration;
    return g_pOutside.exchange(services);
}

std::map<UINT, CString>& LvSapRebateKinds()
{
    // One map for the whole process, empty until the SAP connection fills it.
    static std::map<UINT, CString> kinds;
    return kinds;
}
