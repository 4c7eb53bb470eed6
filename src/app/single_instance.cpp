#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// The request a second start sends; nothing else is accepted.
const QByteArray RestoreRequest = QByteArrayLiteral("restore\n");
constexpr int ConnectTimeoutMs = 1000;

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

bool SingleInstance::claim() {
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
        socket.write(RestoreRequest);
        socket.waitForBytesWritten(ConnectTimeoutMs);
        socket.disconnectFromServer();
    }
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().startsWith(RestoreRequest.trimmed())) {
                emit restoreRequested();
            }
        });
    }
}
