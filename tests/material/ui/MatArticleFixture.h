// A small material data set for the article dialogs: three main goods groups of a pipe maker, articles with
// numbers, short texts, units and prices, one article without a short text, and a picture of one article.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "material/store/ArtikelSet.h"
#include "material/store/MatTypes.h"
#include "material/store/MmdInterface.h"

namespace matfixture {

struct Article
{
    const char16_t* number;
    const char16_t* shortText; // null: none
    double price;
    int priceUnit;
};

struct Group
{
    const char16_t* key;
    const char16_t* label;
    std::vector<Article> articles;
};

inline const std::vector<Group>& Groups()
{
    static const std::vector<Group> groups = {
        {u"HWG_R",
         u"Rohre",
         {{u"Rohr-12", u"Kupferrohr 12 x 1", 4.2, 1},
          {u"R20", u"ROHR 20 verzinkt", 7.5, 1},
          {u"R21", u"ROHRE VERZINKT Bund", 990, 100},
          {u"R99", nullptr, 1.0, 1}}},
        {u"HWG_F", u"Formstücke", {{u"F10", u"Winkel 90 Grad", 2.1, 1}, {u"F11", u"T-Stück 15", 3.3, 1}}},
        {u"HWG_V", u"Ventile", {{u"V1", u"Kugelhahn DN 15", 12.8, 1}, {u"V2", u"Rückschlagventil DN 20", 19.4, 1}}},
    };
    return groups;
}

inline MMDTABLE Open(const char16_t* name)
{
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, name);
    return t;
}

// Builds the data set (ID "ROHR") in the store, registered under path, with pictures in "BMP" beside it, and
// makes it current. Returns the data-set handle.
inline MMDHANDLE BuildPipeMaker(const std::string& folder, const char16_t* name = u"Rohrwerk Test GmbH")
{
    // A catalogue's data set lies in its "Mmd" folder, the pictures in "BMP" beside that.
    std::filesystem::create_directories(folder + "/Mmd");
    const std::string path = folder + "/Mmd/rohr.mmd";
    const MMDHANDLE set = MmdCreateDataSet(u"ROHR", name, CString::FromUtf8(path));
    MMDTABLE groups = Open(u"HauptWarenGruppen");
    MMDTABLE strings = Open(u"StringTable");
    MMDTABLE info1 = Open(u"ArtikelInfo1");
    MMDTABLE info2 = Open(u"ArtikelInfo2");
    MMDTABLE prices = Open(u"Preis");
    const MMDHANDLE unit = MmdCreateHandle(u"Stck");
    MmdSetString(u"EUR", strings, MmdCreateHandle(u"WAEHRUNG"), 0, 0);
    for (const Group& g : Groups()) {
        MMDTABLE sub = MmdCreateTable(groups, g.key, MK_STRING, 1);
        const MMDHANDLE groupKey = MmdGetTableHandle(sub);
        MmdSetString(g.label, strings, groupKey, 0, 0);
        for (const Article& a : g.articles) {
            const MMDHANDLE key = MmdCreateHandle(a.number);
            MmdAddKey(sub, key);
            if (a.shortText)
                MmdSetShortText(a.shortText, key);
            MmdSetInt(0, info1, key, 0, 0);
            MmdSetInt(a.priceUnit, info1, key, 0, 1);
            MmdSetInt(static_cast<int>(unit), info1, key, 0, 2);
            MmdSetInt(static_cast<int>(groupKey), info2, key, 0, 1);
            MmdSetFloat(a.price, prices, key, 0, 0);
        }
    }
    const std::string bmp = folder + "/BMP";
    std::filesystem::create_directories(bmp);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    picture.save(QString::fromStdString(bmp + "/R20.png"));
    MMDHANDLE current = 0;
    MmdSelectDataSet(current, set);
    return set;
}

inline MMDHANDLE Article(const char16_t* number)
{
    return MmdFindHandle(number);
}

// A set table (a structure table of set lines) under parent.
inline MMDTABLE SetTable(MMDTABLE parent, const char16_t* name)
{
    MMDTABLE t = MmdCreateTable(parent, name, MK_STRUCT, 1);
    const DWORD def[] = {6, MK_FLOAT, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER};
    MmdSetTableStruct(t, def);
    return t;
}

// A line of a set table: quantity, group code, the default mark for order 1, level and order number.
inline void SetLine(MMDTABLE set, const char16_t* article, float qty, DWORD group, int order, int level = 0)
{
    const MMDHANDLE key = Article(article);
    MmdSetFloat(qty, set, key, 0, 0);
    MmdSetValue(group, set, key, 0, 1);
    MmdSetValue(order == 1 ? DWORD(ASF_DEFAULT) : DWORD(0), set, key, 0, 2);
    MmdSetValue(static_cast<DWORD>(level), set, key, 0, 3);
    MmdSetValue(static_cast<DWORD>(order), set, key, 0, 4);
    MmdSetValue(0, set, key, 0, 5);
}

// "number xquantity [changed] [added]; " per item.
inline std::string Dump(const CArtikelSetList& list)
{
    std::string out;
    for (CArtikelSetItem* item : list.Items())
        out += CString(MmdGetHandleName(item->m_hArtikel)).ToUtf8() + " x" +
               std::to_string(static_cast<int>(item->m_fAnzahl)) + ((item->m_dwFlags & ASF_CHANGED) ? " changed" : "") +
               ((item->m_dwFlags & ASF_NOTCHOSEN) ? " added" : "") + "; ";
    return out;
}

} // namespace matfixture
