// Observer sources and targets.
#include "framework/Observer.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CObserverEvent, CObject)
IMPLEMENT_DYNAMIC(CPardellEvent, CObserverEvent)

CObserverTarget::~CObserverTarget()
{
    // Every source this target joined drops its entry here, so none keeps a pointer to the
    // destroyed target. UnregisterTarget edits only the source's own entries and never m_Sources,
    // so this loop is not disturbed.
    for (CObserverSource* pSource : m_Sources)
        pSource->UnregisterTarget(this);
    m_Sources.clear();
}

int CObserverTarget::HandleEvent(CObserverSource* source, CObserverEvent* event)
{
    (void)source;
    (void)event;
    return 1;
}

CObserverSource::~CObserverSource()
{
    for (CObserverTargetEntry& entry : m_Entries) {
        auto& sources = entry.pTarget->m_Sources;
        // Takes this source out of each target's back-list, so a target that outlives it does not
        // call UnregisterTarget on a destroyed source.
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    m_Entries.clear();
}

void CObserverSource::RegisterTarget(CObserverTarget* target, unsigned long mask)
{
    if (target == nullptr)
        return;
    // A second registration of the same target is ignored, so that target is called once per event
    // with its first mask.
    for (const CObserverTargetEntry& entry : m_Entries) {
        if (entry.pTarget == target)
            return;
    }
    m_Entries.push_back({target, mask});
    auto& sources = target->m_Sources;
    // The back-list holds each source once, however often registration is tried.
    if (std::find(sources.begin(), sources.end(), this) == sources.end())
        sources.push_back(this);
}

void CObserverSource::UnregisterTarget(CObserverTarget* target)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->pTarget == target) {
            m_Entries.erase(it);
            return;
        }
    }
}

int CObserverSource::FireEvent(CObserverSource* source, CObserverEvent* event)
{
    // A null event has type 0, which no mask matches, so no target is called and the result is 1.
    unsigned long type = event ? event->m_nType : 0;
    // Targets may register or leave while the event runs: the count is read again at every step.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        // The entry is copied because a target may change m_Entries during HandleEvent, which
        // would leave a reference dangling.
        CObserverTargetEntry entry = m_Entries[i];
        // Example: a mask of 0x6 takes an event of type 0x4 but skips one of type 0x1.
        if ((entry.nMask & type) == 0)
            continue;
        if (entry.pTarget->HandleEvent(source, event) == 0)
            return 0;
    }
    return 1;
}
