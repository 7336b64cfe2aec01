// The project management's interface: which project an LV file belongs to, and the project's address data.
//
// A project is a folder that holds the project file "Projekt.prj", a tree file (docs/tree-files.md) whose top
// node "PROJEKT" has one child node per section ("PROJEKTDATEN", "PLANERADRESSE", "BAUHERRADRESSE",
// "ARCHITEKTENADRESSE", "FIRMENADRESSE", ...) and one leaf per attribute (its first value is the text; "&n"
// separates lines). An LV file belongs to the project of its own folder or, searching upwards, of the nearest
// folder above it that holds a project file. See docs/projects.md.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "afx/CString.h"

// A node of the project data: a name, text attributes in file order, child nodes.
class CProNodeBase
{
public:
    explicit CProNodeBase(const CString& name = CString()) : m_strName(name) {}
    const CString& getName() const { return m_strName; }
    // The child of that name (regardless of case); null when there is none.
    CProNodeBase* findChild(const CString& name) const;
    CProNodeBase* addChild(const CString& name);
    // The attribute's text; false when the node has none of that name (regardless of case).
    bool getAttribute(const CString& name, CString& value) const;
    void setAttribute(const CString& name, const CString& value);
    const std::vector<std::pair<CString, CString>>& getAttributes() const { return m_attributes; }
    const std::vector<std::unique_ptr<CProNodeBase>>& getChildren() const { return m_children; }

private:
    CString m_strName;
    std::vector<std::pair<CString, CString>> m_attributes;
    std::vector<std::unique_ptr<CProNodeBase>> m_children;
};

class CProjektSchnittstelle
{
public:
    static constexpr const char16_t* kProjectFile = u"Projekt.prj";

    // The project folder of a document (with a final "/"); with searchUp (1) the folders above the document's
    // are looked at too. Empty when the document belongs to no project.
    static CString getProjPath(const CString& documentPath, int searchUp = 1);
    // The project's data as a tree (root "PROJEKT" with the sections as children); null when the folder holds
    // no readable project file.
    static std::unique_ptr<CProNodeBase> getAdressDaten(const CString& projectFolder);
};
