// One running instance: the process id of the instance that runs without a warning ("MyPID" under the settings
// key) and the instance lock, a file in the user's settings folder held locked by the running instance (the
// lock of a process that is gone is released with it, so a stale lock is taken over).
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Whether another instance of this program runs by "MyPID": a value of a process that is gone, or of a
// process that runs another program, is deleted.
bool IsOtherInstanceRunning(const CString& settingsKey, const CString& ownFileName);
// Writes the own process id as "MyPID".
void StoreOwnPid(const CString& settingsKey);
// Deletes "MyPID" when it holds the own process id.
void RemoveOwnPid(const CString& settingsKey);

// The named lock; Create answers whether another process holds it already.
class CInstanceLock
{
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    // Takes the lock "<name>.lock" in the user's settings folder; false when another process holds it.
    bool Create(const CString& name);
    bool IsHeld() const { return m_fd >= 0 && m_bHeld; }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};
