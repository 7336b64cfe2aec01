// Observers: a source announces events to its registered targets in registration order, each target
// choosing the event types it wants by a bit mask; the first target that answers 0 vetoes the event.
#pragma once

#include <vector>

#include "afx/CObject.h"
#include "framework/GpContext.h"

// The base of every observer event: the type word is matched against the targets' masks.
class CObserverEvent : public CObject
{
    DECLARE_DYNAMIC(CObserverEvent)
public:
    explicit CObserverEvent(unsigned long type = 0) : m_nType(type) {}
    unsigned long m_nType;
};

// An event that carries a context and the one before it.
class CPardellEvent : public CObserverEvent
{
    DECLARE_DYNAMIC(CPardellEvent)
public:
    explicit CPardellEvent(unsigned long type = 0) : CObserverEvent(type) {}
    CGpContext m_Ctx;
    CGpContext m_PrevCtx;
};

class CObserverSource;

class CObserverTarget
{
public:
    CObserverTarget() = default;
    virtual ~CObserverTarget();
    CObserverTarget(const CObserverTarget&) = delete;
    CObserverTarget& operator=(const CObserverTarget&) = delete;

    // 0 stops the event (veto).
    virtual int HandleEvent(CObserverSource* source, CObserverEvent* event);

private:
    friend class CObserverSource;
    std::vector<CObserverSource*> m_Sources;
};

class CObserverSource
{
public:
    struct CObserverTargetEntry
    {
        CObserverTarget* pTarget;
        unsigned long nMask;
    };

    CObserverSource() = default;
    ~CObserverSource();
    CObserverSource(const CObserverSource&) = delete;
    CObserverSource& operator=(const CObserverSource&) = delete;

    // A target already registered keeps its first mask.
    void RegisterTarget(CObserverTarget* target, unsigned long mask);
    // 1 when every called target let the event pass (or none was called), 0 at the first veto.
    int FireEvent(CObserverSource* source, CObserverEvent* event);
    int GetTargetCount() const { return static_cast<int>(m_Entries.size()); }

private:
    friend class CObserverTarget;
    void UnregisterTarget(CObserverTarget* target);
    std::vector<CObserverTargetEntry> m_Entries;
};
