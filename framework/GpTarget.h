// CGpTarget: the bound controls (GUI objects) of one form or view, grouped by field name. It decides from
// each update hint whether the form must be reloaded, and loads it: the combo lists first, then the values
// of all its active fields in one DetailDataGet call to the document's persistence manager.
#pragma once

#include <map>
#include <vector>

#include "afx/CArray.h"
#include "afx/CObject.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "framework/GpContext.h"

class CGpGuiObject;

// The GUI objects bound to one field name (not owned).
class CGpGuiObjectMap : public CObject
{
    DECLARE_DYNAMIC(CGpGuiObjectMap)
public:
    CGpGuiObjectMap() = default;
    CGpGuiObjectMap(const CGpGuiObjectMap& src) : CObject(), m_Objects(src.m_Objects) {}
    CGpGuiObjectMap& operator=(const CGpGuiObjectMap& src)
    {
        m_Objects = src.m_Objects;
        return *this;
    }
    std::vector<CGpGuiObject*> m_Objects;
};

class CGpTarget
{
public:
    CGpTarget();
    virtual ~CGpTarget();
    CGpTarget(const CGpTarget&) = delete;

    // Binds the target to its form or view and registers it with the GUI manager.
    CGpTarget& operator=(CObject* obj);

    void AddGuiObject(CGpGuiObject* gui);
    CObject* GetTargetObject() const { return m_pTargetObject; }
    int GetGpHandle() const { return m_nHandle; }
    int IsPrepared() const { return m_nPrepared; }
    int HasContextAlias() const { return m_ContextAliasNames.GetSize() > 0 ? 1 : 0; }
    int IsAutoContext() const { return m_ContextIDs.GetSize() > 0 ? 1 : 0; }
    void SetContextNames(CStringArray& names, int prefix);
    void ForceReload() { m_nLoaded = 0; }
    void LockChanges(int lock);
    int IsLocked() const { return m_nLocked; }
    int IsLoaded() const { return m_nLoaded; }
    void Reset();

    void PrepareGuiObjects();
    int HintToForm(const CObject* hint, int force);
    void SetData(const CString& field, const COleVariant& value);
    void OnDataChangeInternal(CGpGuiObject* gui);

    int GetGuiObjectCount() const { return static_cast<int>(m_GuiObjects.size()); }
    CGpGuiObject* GetGuiObject(int index) const { return m_GuiObjects[static_cast<size_t>(index)]; }
    // The GUI objects of a field, null when none.
    const std::vector<CGpGuiObject*>* FindField(const CString& field) const;

    CStringArray m_ContextNames;
    CStringArray m_ContextAliasNames;
    CStringArray m_ContextIDs;
    int m_nPrefixMatch = 0;
    int m_nMatchDepth = -1;
    int m_nKeepLoaded = 0;

protected:
    int MatchesForm(const CGpContext& hint) const;
    int LoadForm(const CStringArray& names, const CStringArray& ids, int refresh);

    CObject* m_pTargetObject = nullptr;
    int m_nHandle = -1;
    int m_nPrepared = 0;
    std::vector<CGpGuiObject*> m_GuiObjects;
    // Field name -> its GUI objects, in the order the fields were first seen.
    std::vector<std::pair<CString, CGpGuiObjectMap*>> m_FieldMap;
    CArray<COleVariant> m_Values;
    int m_nLoaded = 0;
    int m_nLocked = 0;
    CGpContext m_LastLoadedCtx;
};
