// The catalogue manager: the installed catalogues are the folders below the "CommonLib" folder that hold an info
// file ("desktop.info", a tree file, docs/catalogue-folders.md). Each is described by a zanCatalogInfo: its folder
// and the tree read from its info file. Loading a catalogue's data sets is handed to a loader that the library
// owning them installs (the material store registers the files).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "afx/CString.h"
#include "hollix/TreeNode.h"

class CStringArray;

class zanCatalogInfo
{
public:
    zanCatalogInfo(const CString& rootPath, const CString& infoFile, std::unique_ptr<CNode> info);

    // The catalogue's folder (no trailing "/").
    const CString& getRootPath() const { return m_strRootPath; }
    // The info file read.
    const CString& getInfoFile() const { return m_strInfoFile; }
    // The top node of the info file ("ZanvikInfoFile"), never null.
    const CNode* getInfoNode() const { return m_pInfo.get(); }
    // The first value of a leaf of the top node; empty when missing.
    CString getValue(const CString& leaf) const;
    CString getContent() const { return getValue(u"Content"); }
    CString getInternalName() const { return getValue(u"CatalogInternalName"); }
    CString getDisplayName() const { return getValue(u"CatalogDisplayName"); }
    // Every value of the leaves of that name below the top node, at any depth, joined to the catalogue's folder
    // ("\" read as "/"); a value that leaves the folder ("..", an absolute path) is left out.
    std::vector<CString> getFiles(const CString& leaf) const;

private:
    CString m_strRootPath;
    CString m_strInfoFile;
    std::unique_ptr<CNode> m_pInfo;
};

using zanCatalogInfoPtr = std::shared_ptr<const zanCatalogInfo>;

class zanCatalogManager
{
public:
    zanCatalogManager() = delete;

    // The setting that names the catalogues' folder: HKLM "Software\Zanvik GmbH\Env", value "CommonLib".
    static constexpr const char16_t* CommonLibValue = u"CommonLib";
    // The catalogues' folder: the setting when set (mapped to a path), else "CommonLib" below the user's data
    // folder. set says which of the two it is. Never made here.
    static CString getCommonLibFolder(bool* set = nullptr);

    // Reads the catalogues: every folder directly below the catalogues' folder that holds the info file (its name
    // matched regardless of case) and whose content is contentType (empty: any). extraFolders are searched as
    // well. An info file that cannot be read is named in getProblems() and left out. True when the catalogues'
    // folder could be searched (a missing folder gives no catalogues and true).
    static bool init(const CString& infoFileName, const CString& contentType, const CStringArray& extraFolders);
    // The catalogues read by init whose "Content" is content (case ignored; empty: all), in folder-name order.
    static std::vector<zanCatalogInfoPtr> getCatalogList(const CString& content);
    // Hands every data-set file of the catalogue ("<content>_MmdFile" leaves) that exists to the loader; false
    // when there is no loader or no file could be handed on.
    static bool ensureMMDLoaded(const zanCatalogInfo& info, const CString& content);
    // Forgets the catalogues read.
    static void release();
    // What init could not read ("<file>: <cause>").
    static std::vector<CString> getProblems();

    // The loader of data-set files (true when the file was loaded or is already); null removes it.
    using Loader = std::function<bool(const CString& path)>;
    static void setLoader(Loader loader);

    // Reads one catalogue folder's info file; null (with the cause) when it is missing or no tree file with
    // the top node "ZanvikInfoFile".
    static zanCatalogInfoPtr readCatalog(const CString& folder, const CString& infoFileName, CString* cause = nullptr);
};
