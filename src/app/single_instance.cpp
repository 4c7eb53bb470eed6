#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace {

// The request a second start sends; nothing else is accepted.
const QByteArray RestoreRequest = QByteArrayLiteral("restore\n");
// Each file follows on a line of its own, as an encoded file URL, so no name can break a line.
const QByteArray OpenPrefix = QByteArrayLiteral("open ");
constexpr int ConnectTimeoutMs = 1000;
// More than any command line can carry; a peer that sends more is cut off.
constexpr qint64 MaxRequestBytes = 4 * 1024 * 1024;

// The user's private runtime folder, so no other user can hold the lock or the socket.
QString privateFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , key_(QDir(privateFolder()).filePath(key)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey() {
    return QStringLiteral("Movaro-%1").arg(getuid());
}

bool SingleInstance::claim(const QStringList& files) {
    lock_ = std::make_unique<QLockFile>(key_ + QStringLiteral(".lock"));
    // A lock left by a process that died is taken over; one held by a live process is not.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // The socket belongs to us now: one left behind by a crashed instance is in the way.
        QLocalServer::removeServer(key_);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.listen(key_);
        return true;
    }
    lock_.reset();
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (socket.waitForConnected(ConnectTimeoutMs)) {
        QByteArray request = RestoreRequest;
        for (const QString& file : files) {
            request += OpenPrefix + QUrl::fromLocalFile(file).toEncoded() + '\n';
        }
        socket.write(request);
        socket.waitForBytesWritten(ConnectTimeoutMs);
        socket.disconnectFromServer();
    }
    return false;
}

bool SingleInstance::claimDataFolder(const QString& dataFolder, QString* holder) {
    if (!QDir().mkpath(dataFolder)) {
        return true;
    }
    auto lock =
        std::make_unique<QLockFile>(QDir(dataFolder).filePath(QStringLiteral("window.lock")));
    // A lock of a process that died on this host is taken over; on another host (a shared
    // home folder) it counts as held, since its process cannot be seen from here.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        dataLock_ = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (holder != nullptr) {
        *holder = lock->getLockInfo(&pid, &host, &application)
                      ? QStringLiteral("process %1 on %2").arg(pid).arg(host)
                      : QStringLiteral("another process");
    }
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // The request is complete when the peer hangs up.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > MaxRequestBytes) {
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            socket->deleteLater();
            onRequest(*buffer);
        });
    }
}

void SingleInstance::onRequest(const QByteArray& request) {
    if (!request.startsWith(RestoreRequest.trimmed())) {
        return;
    }
    QStringList paths;
    for (const QByteArray& line : request.split('\n')) {
        if (!line.startsWith(OpenPrefix)) {
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line.mid(OpenPrefix.size()), QUrl::StrictMode);
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    emit restoreRequested();
    if (!paths.isEmpty()) {
        emit filesRequested(paths);
    }
}
