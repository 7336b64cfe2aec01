// Instance check and instance lock.
#include "lv/app/InstanceCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "hollix/ProcessUtil.h"
#include "hollix/RegFunctions.h"
#include "win32/PathUtil.h"

// A missing value, or one holding this process's own id, returns false without deleting anything.
// A live process counts only when its module file name equals ownFileName; any other stored id is
// treated as stale and deleted.
bool IsOtherInstanceRunning(const CString& settingsKey, const CString& ownFileName)
{
    DWORD pid = 0;
    if (!RegQueryValueW(HKEY_CURRENT_USER, settingsKey, u"MyPID", pid) || pid == GetCurrentProcessId())
        return false;
    if (IsProcessRunning(pid)) {
        CString other = CFilePath::GetFileName(_GetModuleFileNameEx(pid));
        if (!other.IsEmpty() && other == ownFileName)
            return true;
    }
    RegDeleteValueW(HKEY_CURRENT_USER, settingsKey, u"MyPID");
    return false;
}

void StoreOwnPid(const CString& settingsKey)
{
    RegSetValueW(HKEY_CURRENT_USER, settingsKey, u"MyPID", static_cast<DWORD>(GetCurrentProcessId()));
}

// An instance that started despite the warning never stored its id, so this check leaves the other
// instance's value in place.
void RemoveOwnPid(const CString& settingsKey)
{
    DWORD pid = 0;
    if (RegQueryValueW(HKEY_CURRENT_USER, settingsKey, u"MyPID", pid) && pid == GetCurrentProcessId())
        RegDeleteValueW(HKEY_CURRENT_USER, settingsKey, u"MyPID");
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// If the lock file cannot be opened, Create returns true but IsHeld stays false.
bool CInstanceLock::Create(const CString& name)
{
    CString path = PathJoin(GetTenvaroHome(), name + u".lock");
    m_fd = ::open(path.ToUtf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return true;
    // LOCK_NB makes flock fail at once instead of waiting. The descriptor stays open, so the lock
    // lasts until the destructor closes it.
    m_bHeld = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_bHeld;
}
