// The desktop's secret store (the Secret Service over D-Bus, through QtKeychain): passwords the user asks the
// program to remember live there and nowhere else. Where no secret store runs, nothing can be remembered.
#pragma once

#include "afx/CString.h"

// Where secrets go; the program's is the desktop's store, tests install their own.
class ISecretBackend
{
public:
    virtual ~ISecretBackend() = default;
    virtual bool IsAvailable() = 0;
    virtual bool Read(const CString& key, CString& secret) = 0;
    virtual bool Write(const CString& key, const CString& secret) = 0;
    virtual bool Remove(const CString& key) = 0;
};

namespace SecretStore {
// Whether a store runs that can keep a secret.
bool IsAvailable();
// False when the store has no secret under the key (or none runs).
bool Read(const CString& key, CString& secret);
bool Write(const CString& key, const CString& secret);
bool Remove(const CString& key);
// Installs a backend (not owned); null restores the desktop's store. Returns the previous one.
ISecretBackend* SetBackend(ISecretBackend* backend);
} // namespace SecretStore
