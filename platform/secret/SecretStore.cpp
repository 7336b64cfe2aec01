// The secret store over QtKeychain. Its jobs are asynchronous: each runs in a local event loop until it ends.
#include "secret/SecretStore.h"

#include <mutex>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#ifdef TENVARO_HAVE_KEYCHAIN
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>
#endif

namespace {

const QString kService = QStringLiteral("Tenvaro");

// The length is passed explicitly, so the conversion copies exactly GetLength() UTF-16 units.
QString Q(const CString& s)
{
    return QString::fromUtf16(s.GetString(), s.GetLength());
}

class DesktopSecrets : public ISecretBackend
{
public:
    // Three things must hold: a Qt application object exists, the session D-Bus is connected, and
    // the Secret Service name is either already registered or one that D-Bus can start on demand.
    // A build without keychain support always answers false.
    bool IsAvailable() override
    {
#ifdef TENVARO_HAVE_KEYCHAIN
        if (QCoreApplication::instance() == nullptr)
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || bus.interface() == nullptr)
            return false;
        const QString name = QStringLiteral("org.freedesktop.secrets");
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        // A store that is installed but not yet running counts as available, because D-Bus starts
        // it on first use.
        const QStringList activatable = bus.interface()->activatableServiceNames().value();
        return activatable.contains(name);
#else
        return false;
#endif
    }

    // Only on success is secret replaced; on any failure, including no entry under the key, it
    // keeps its previous value.
    bool Read(const CString& key, CString& secret) override
    {
#ifdef TENVARO_HAVE_KEYCHAIN
        if (!IsAvailable())
            return false;
        QKeychain::ReadPasswordJob job(kService);
        // The job lives on the stack, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(Q(key));
        if (!Run(job))
            return false;
        secret = CString(job.textData().toStdU16String().c_str());
        return true;
#else
        (void)key;
        (void)secret;
        return false;
#endif
    }

    bool Write(const CString& key, const CString& secret) override
    {
#ifdef TENVARO_HAVE_KEYCHAIN
        if (!IsAvailable())
            return false;
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        // Without the fallback, an unavailable store makes the write fail instead of landing in a
        // plain settings file.
        job.setInsecureFallback(false); // never a settings file in place of the store
        job.setKey(Q(key));
        job.setTextData(Q(secret));
        return Run(job);
#else
        (void)key;
        (void)secret;
        return false;
#endif
    }

    bool Remove(const CString& key) override
    {
#ifdef TENVARO_HAVE_KEYCHAIN
        if (!IsAvailable())
            return false;
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(Q(key));
        return Run(job);
#else
        (void)key;
        return false;
#endif
    }

private:
#ifdef TENVARO_HAVE_KEYCHAIN
    // Blocks the calling thread in a nested event loop until the job signals finished. Only
    // NoError counts as success, so for example a missing entry makes Read return false.
    static bool Run(QKeychain::Job& job)
    {
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return job.error() == QKeychain::NoError;
    }
#endif
};

std::mutex g_mutex;
ISecretBackend* g_backend = nullptr;

// The desktop backend is built on first use. The lock covers only choosing the backend, and the
// method runs afterwards, so an installed backend must outlive every call that might still be
// using it.
ISecretBackend& Backend()
{
    static DesktopSecrets desktop;
    std::lock_guard lock(g_mutex);
    return g_backend ? *g_backend : desktop;
}

} // namespace

namespace SecretStore {

bool IsAvailable()
{
    return Backend().IsAvailable();
}

bool Read(const CString& key, CString& secret)
{
    return Backend().Read(key, secret);
}

bool Write(const CString& key, const CString& secret)
{
    return Backend().Write(key, secret);
}

bool Remove(const CString& key)
{
    return Backend().Remove(key);
}

// Returning the previous backend lets a test install its own and put the earlier one back
// afterwards.
ISecretBackend* SetBackend(ISecretBackend* backend)
{
    std::lock_guard lock(g_mutex);
    ISecretBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

} // namespace SecretStore
