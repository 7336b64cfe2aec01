// CGpTarget: form loading and the grouping of bound controls by field.
#include "framework/GpTarget.h"

#include <unordered_set>

#include "afxui/CView.h"
#include "afxui/CWnd.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "framework/GuiManager.h"
#include "framework/PersistanceManager.h"

// CGpGuiObjectMap holds only pointers; the objects in it are owned and deleted by the target's
// m_GuiObjects.
IMPLEMENT_DYNAMIC(CGpGuiObjectMap, CObject)

CGpTarget::CGpTarget() = default;

CGpTarget::~CGpTarget()
{
    // Reset deletes the field maps and every owned GUI object before the manager's slot for this
    // handle is cleared.
    Reset();
    // A handle of a target that is gone answers as unknown.
    if (CGuiManager* pGui = CGuiManager::GetInstance(); pGui && m_nHandle >= 0)
        pGui->ForgetGpTarget(m_nHandle, this);
}

// Each call registers a new slot, and the handle is the index RegisterGpTarget returns; without a
// GUI manager, neither the bound object nor the handle changes.
CGpTarget& CGpTarget::operator=(CObject* obj)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    if (pGui == nullptr)
        return *this;
    m_pTargetObject = obj;
    m_nHandle = pGui->RegisterGpTarget(this);
    return *this;
}

// The target owns what it is given; without a GUI manager the object is kept (and deleted with the target), only
// not bound to a handle.
void CGpTarget::AddGuiObject(CGpGuiObject* gui)
{
    if (gui == nullptr)
        return;
    // The handle is copied into the object only at this point, so the target must be bound
    // (operator=) before its objects are added; an object added earlier keeps the target's handle
    // of that moment, -1.
    if (CGuiManager::IsActiv())
        gui->SetGpTargetHandle(m_nHandle);
    m_GuiObjects.push_back(gui);
}

void CGpTarget::SetContextNames(CStringArray& names, int prefix)
{
    // A nonzero prefix lets MatchesForm accept hints with more levels than these names, comparing
    // only the first ones.
    m_ContextNames.Copy(names);
    m_nPrefixMatch = prefix;
}

void CGpTarget::LockChanges(int lock)
{
    // While the target is unprepared, a view target first gets its OnInitialUpdate; then every
    // owned control takes the lock as its read-only state.
    if (!m_nPrepared && m_pTargetObject != nullptr && m_pTargetObject->IsKindOf(RUNTIME_CLASS(CView)))
        static_cast<CView*>(m_pTargetObject)->OnInitialUpdate();
    m_nLocked = lock;
    for (CGpGuiObject* gui : m_GuiObjects)
        gui->SetReadOnly(lock);
}

void CGpTarget::Reset()
{
    // Only the maps are deleted here, not the objects listed in them, which are deleted once below
    // through m_GuiObjects.
    for (auto& entry : m_FieldMap)
        delete entry.second;
    m_FieldMap.clear();
    // Clearing m_nPrepared makes the next PrepareGuiObjects rebuild the field map and bind unbound
    // controls again.
    m_nPrepared = 0;
    for (CGpGuiObject* gui : m_GuiObjects)
        delete gui;
    m_GuiObjects.clear();
    m_ContextNames.RemoveAll();
    m_ContextAliasNames.RemoveAll();
    m_ContextIDs.RemoveAll();
    m_nPrefixMatch = 0;
    // -1 turns the fixed match depth off.
    m_nMatchDepth = -1;
    m_nKeepLoaded = 0;
    m_nLoaded = 0;
    m_nLocked = 0;
}

const std::vector<CGpGuiObject*>* CGpTarget::FindField(const CString& field) const
{
    // A linear search by name; the first entry with that name is returned.
    for (const auto& entry : m_FieldMap) {
        if (entry.first == field)
            return &entry.second->m_Objects;
    }
    return nullptr;
}

void CGpTarget::PrepareGuiObjects()
{
    // The grouping runs once per preparation; without a GUI manager nothing is grouped, so
    // FindField finds nothing and HintToForm ignores every hint.
    if (!CGuiManager::IsActiv() || m_nPrepared)
        return;
    auto* pWnd = dynamic_cast<CWnd*>(m_pTargetObject);
    for (CGpGuiObject* gui : m_GuiObjects) {
        CGpGuiObjectMap* pMap = nullptr;
        for (auto& entry : m_FieldMap) {
            if (entry.first == gui->GetFieldName())
                pMap = entry.second;
        }
        // A field seen for the first time creates its map, so m_FieldMap keeps first-seen order;
        // objects for A, B, A give the entries A (two objects) and B.
        if (pMap == nullptr) {
            pMap = new CGpGuiObjectMap;
            m_FieldMap.emplace_back(gui->GetFieldName(), pMap);
        }
        pMap->m_Objects.push_back(gui);
        // Only objects without a window are subclassed, found by their id among the target
        // window's children; an id with no child leaves the object unbound.
        if (pWnd != nullptr && pWnd->m_hWnd != nullptr && gui->m_hWnd == nullptr) {
            HWND hCtrl = ::GetDlgItem(pWnd->m_hWnd, static_cast<int>(gui->GetWndID()));
            if (hCtrl != nullptr)
                gui->SubclassWindow(hCtrl);
        }
    }
    m_nPrepared = 1;
}

int CGpTarget::MatchesForm(const CGpContext& hint) const
{
    int levels = static_cast<int>(hint.m_Names.GetSize());
    int nNames = static_cast<int>(m_ContextNames.GetSize());
    int nAlias = static_cast<int>(m_ContextAliasNames.GetSize());
    // Alias names count as a second spelling only for value and commit hints.
    bool withAlias = HasContextAlias() && (hint.m_nChangeType == CGpContext::ctValue ||
                                           hint.m_nChangeType == CGpContext::ctCommit);
    // A fixed depth needs exactly that many levels; prefix mode needs at least as many as the
    // names (or the alias names); otherwise the count must equal one of them. With names {A, B}
    // and prefix on, the hint A, B, C passes and A alone fails.
    if (m_nMatchDepth != -1) {
        if (levels != m_nMatchDepth)
            return 0;
    } else if (m_nPrefixMatch) {
        if (withAlias ? (levels < nNames && levels < nAlias) : levels < nNames)
            return 0;
    } else {
        if (withAlias ? (levels != nNames && levels != nAlias) : levels != nNames)
            return 0;
    }
    // Only the shared levels are compared, never more than a fixed depth.
    int n = levels < nNames ? levels : nNames;
    if (m_nMatchDepth != -1 && n > m_nMatchDepth)
        n = m_nMatchDepth;
    for (int i = 0; i < n; ++i) {
        if (hint.m_Names[i] == m_ContextNames[i])
            continue;
        if (withAlias && i < nAlias && hint.m_Names[i] == m_ContextAliasNames[i])
            continue;
        return 0;
    }
    return 1;
}

// Returns 0 only without a manager or for a hint that is not a context; every handled or ignored
// hint returns 1.
int CGpTarget::HintToForm(const CObject* hint, int force)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    if (pGui == nullptr)
        return 0;
    const CGpContext* pHint = nullptr;
    if (hint == nullptr) {
        // Asked without a hint, the form shows the current context, whoever entered it.
        pHint = &pGui->GetCtx();
    } else {
        if (!hint->IsKindOf(RUNTIME_CLASS(CGpContext)))
            return 0;
        pHint = static_cast<const CGpContext*>(hint);
        // The form's own change.
        if (pHint->m_pSender != nullptr && pHint->m_pSender == m_pTargetObject)
            return 1;
    }
    if (pHint->m_nChangeType == CGpContext::ctQuiet || !m_nPrepared)
        return 1;
    int type = pHint->m_nChangeType;
    // A target with its own IDs reloads on every root or refresh hint, matching or not, and always
    // from its own names and IDs.
    bool fixedRoot = IsAutoContext() && (type == CGpContext::ctRoot || type == CGpContext::ctRefresh);
    if (!fixedRoot && !MatchesForm(*pHint))
        return 1;
    switch (type) {
    case CGpContext::ctLevels:
        // A loaded form skips a levels hint that equals the last loaded context, or any levels
        // hint when m_nKeepLoaded is set; otherwise the context is remembered and loaded as a root
        // would be.
        if ((m_nKeepLoaded || *pHint == m_LastLoadedCtx) && m_nLoaded)
            break;
        m_LastLoadedCtx = *pHint;
        [[fallthrough]];
    case CGpContext::ctRoot:
    case CGpContext::ctRefresh: {
        // A top context ID of "-1" skips the load unless forced or the target has its own IDs.
        if (pHint->GetTopCtxID(0) == u"-1" && force == 0 && !IsAutoContext())
            break;
        int refresh = type == CGpContext::ctRefresh ? 1 : 0;
        int ok = IsAutoContext() ? LoadForm(m_ContextNames, m_ContextIDs, refresh)
                                 : LoadForm(pHint->m_Names, pHint->m_IDs, refresh);
        // A failed load leaves m_nLoaded as it was.
        if (ok)
            m_nLoaded = 1;
        break;
    }
    case CGpContext::ctValue:
    case CGpContext::ctCommit:
        // A value or commit sets every control of the named field; other fields keep their
        // contents.
        if (const auto* objects = FindField(pHint->m_strFieldName)) {
            for (CGpGuiObject* gui : *objects)
                gui->SetData(pHint->m_varValue);
        }
        break;
    default:
        break;
    }
    return 1;
}

int CGpTarget::LoadForm(const CStringArray& names, const CStringArray& ids, int refresh)
{
    CGpDocument* pDoc = CGuiManager::TryAsView(m_pTargetObject);
    // Only a view whose document is a CGpDocument can load; otherwise 0 is returned and HintToForm
    // leaves m_nLoaded unchanged.
    if (pDoc == nullptr)
        return 0;
    CPersistanceManager* pPM = pDoc->GetPM();
    // The persistence manager's context is changed before any list or value is read.
    pPM->ChangeCtx(names, ids, refresh);
    pPM->ComboBeforeLoadList();
    CArray<DWORD> comboIds;
    CStringArray comboTexts;
    // Combo lists are filled before any value is set, with the same two arrays reused for each
    // combo that must load.
    for (const auto& entry : m_FieldMap) {
        for (CGpGuiObject* gui : entry.second->m_Objects) {
            auto* combo = dynamic_cast<CGpCombo*>(gui);
            if (combo == nullptr)
                continue;
            if (pPM->ComboMustLoadList(combo) && pPM->ComboLoadList(comboIds, comboTexts, combo))
                combo->LoadList(comboIds, comboTexts);
        }
    }
    // One name for each field with at least one active object, in field-map order; a field whose
    // objects are all inactive is not read.
    CStringArray fields;
    for (const auto& entry : m_FieldMap) {
        for (CGpGuiObject* gui : entry.second->m_Objects) {
            if (gui->IsActive()) {
                fields.Add(entry.first);
                break;
            }
        }
    }
    if (fields.GetSize() > 0) {
        INT_PTR n = 0;
        // n pairs values with fields by position and is the shorter count; a failed read leaves n
        // at 0, so every control is emptied. With fields A, B, C and two values, C's controls are
        // emptied.
        if (pPM->DetailDataGet(m_Values, fields))
            n = m_Values.GetSize() < fields.GetSize() ? m_Values.GetSize() : fields.GetSize();
        // Each control is set once: to its value, or emptied when the read gave it none (setting a control's
        // text is what a form's load costs most).
        std::unordered_set<const CGpGuiObject*> given;
        for (INT_PTR i = 0; i < n; ++i)
            if (const auto* objects = FindField(fields[i]))
                given.insert(objects->begin(), objects->end());
        // This walks every owned object, so the controls of inactive fields are emptied as well.
        for (CGpGuiObject* gui : m_GuiObjects)
            if (given.count(gui) == 0)
                gui->SetData(COleVariant());
        for (INT_PTR i = 0; i < n; ++i) {
            if (const auto* objects = FindField(fields[i])) {
                for (CGpGuiObject* gui : *objects)
                    gui->SetData(m_Values[i]);
            }
        }
    }
    return 1;
}

void CGpTarget::SetData(const CString& field, const COleVariant& value)
{
    // An unknown field or one without objects does nothing.
    const auto* objects = FindField(field);
    if (objects == nullptr || objects->empty())
        return;
    for (CGpGuiObject* gui : *objects)
        gui->SetData(value);
    // Every control takes the value, but only the first one commits, forced, so the document sees
    // a single commit for the field.
    objects->front()->TinyCommit(1);
}

void CGpTarget::OnDataChangeInternal(CGpGuiObject* gui)
{
    // Mirroring happens only with an active manager and a view target.
    if (!CGuiManager::IsActiv() || gui == nullptr || m_pTargetObject == nullptr ||
        !m_pTargetObject->IsKindOf(RUNTIME_CLASS(CView)))
        return;
    const auto* objects = FindField(gui->GetFieldName());
    if (objects == nullptr)
        return;
    // The edited control is skipped; only the other controls of its field take its cached value.
    for (CGpGuiObject* other : *objects) {
        if (other != gui)
            other->SetData(gui->GetCachedValue());
    }
}
