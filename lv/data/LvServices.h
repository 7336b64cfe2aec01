// Services of other parts of the program that the LV data layer calls: the SAP connection, the project search
// index and the manufacturer catalogue. Each part installs its own when it is loaded; until then the plain
// answers below stand: no SAP connection, no index to update, a catalogue without manufacturers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CGpDocument;
class CItemWork;
class CLvProject;
class CLVPersistanceManager;

// The SAP connection of one document (a member of its persistence manager).
class ILvSapConnection
{
public:
    virtual ~ILvSapConnection();
    // The persistence manager that owns the connection (called once, from its constructor).
    virtual void Attach(CLVPersistanceManager* pm);
    virtual bool IsConnected() const;
    // 1 when a connection is open afterwards (the user may be asked to log in), 0 when there is none.
    virtual int EnsureLogin();
    // Closes the connection.
    virtual void Logout();
};

// Where the SAP connection's reports go (the output view in the program); the plain sink drops them.
void LvSapOutput(const CString& text);
void SetLvSapOutput(std::function<void(const CString&)> sink);
// The SAP connection objects the plain services create (the SAP part installs its own); null restores the
// connection that is never connected.
void SetLvSapFactory(std::function<std::unique_ptr<ILvSapConnection>()> factory);

// The manufacturers of the catalogue: name and key text.
struct CLvManufacturer
{
    CString Name;
    CString Key;
};

class CLvOutsideServices
{
public:
    virtual ~CLvOutsideServices();
    // A new SAP connection object for a document; never null.
    virtual std::unique_ptr<ILvSapConnection> CreateSapConnection();
    // After every save: the document's entry in the project search index.
    virtual void UpdateProjectIndex(CGpDocument* document);
    // The catalogue's manufacturers.
    virtual std::vector<CLvManufacturer> GetManufacturers();
    // Whether a catalogue is there to look articles up in (the plain services have none).
    virtual int IsCatalogueAvailable();
    // Non-zero when the catalogue holds the article of that producer and item number; the item then carries its
    // data (texts, prices, calculation type, packing unit in Factor2, Offered when it has a price).
    virtual int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo);
    // Lets the user choose articles of the producer's catalogue (any catalogue for an empty or unknown producer),
    // starting at the item number when one is given; the chosen articles come filled as by GetArticle, their
    // text type long when longText is set. The number chosen, 0 when the user cancelled, -1 when there is no
    // catalogue to search.
    virtual int SearchArticles(std::vector<CItemWork>& out, const CString& producer, int longText,
                               const CString& itemNo);
    // Stores the unit price of the producer's article with that item number in the catalogue; non-zero when the
    // catalogue holds the article. What was stored reaches the catalogue's files with SaveItemPrices.
    virtual int UpdateItemPrice(const CString& producer, const CString& itemNo, double price);
    // Writes what UpdateItemPrice stored; 0 when it could not be written.
    virtual int SaveItemPrices();
    // Lets the user choose one article of the producer's catalogue for its text (any catalogue for an empty or
    // unknown producer): 1 when one was chosen (its full text and its producer set), 0 when the user cancelled,
    // -1 when there is no catalogue to choose from.
    virtual int SelectArticleText(const CString& producer, CString& text, CString& chosenProducer);
    // Files the position as an article of a catalogue the user may write ("Artikel in THB speichern"): 1 when
    // filed or when the user decided against it, 0 when it could not be filed, -1 when there is no catalogue.
    virtual int FileArticle(const CItemWork& item);
    // The articles of an offer file the user chose to take (every article comes ticked, filled from the catalogue
    // where it keeps no data of its own): the number chosen, 0 when the user cancelled, -1 when the file cannot be
    // read, LV_NO_CATALOGUE when there is no catalogue to choose with (the caller then takes the file whole).
    virtual int ChooseOfferArticles(std::vector<CItemWork>& out, const CString& path, const CString& importFolder);
    // Completes the items of an imported project with their articles' catalogue data, keeping what they carry.
    virtual void FillArticleData(CLvProject& project);
};

inline constexpr int LV_NO_CATALOGUE = -2;

// The services in force; never null. Installing null restores the plain ones; returns the previous ones.
CLvOutsideServices& LvOutside();
CLvOutsideServices* SetLvOutside(CLvOutsideServices* services);
// Counts the installations; what was looked up through the services is looked up again after a change.
int LvOutsideGeneration();

// The SAP rebate kinds of the process, keyed by kind number; filled by the SAP connection. The data layer
// reads only the keys.
std::map<UINT, CString>& LvSapRebateKinds();
