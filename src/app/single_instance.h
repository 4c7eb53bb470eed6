#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One running instance per user. The first start holds a lock file and listens on a local
// socket; a later start finds the lock, asks the first to come to the front and ends. A start
// that finds the lock but nobody listening (the first is still starting) ends silently.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // `key` names the lock and the socket; the application uses "Movaro" and the user id.
    explicit SingleInstance(QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (and now listens for restore requests).
    // False: another instance runs; it has been asked to restore itself, and to add `files`
    // (absolute paths), when it could be reached.
    bool claim(const QStringList& files = {});

    // The one-window rule per data folder: two logins of one user (each with its own runtime
    // folder) share the home folder, its job list and its log. After claim(), holds a lock in
    // `dataFolder` for this object's life. False when a live process holds it; `holder` then
    // says which ("process 1234 on host"). A folder that cannot hold a lock is not in the way.
    bool claimDataFolder(const QString& dataFolder, QString* holder);

    // The key the application uses for the current user.
    static QString defaultKey();

signals:
    void restoreRequested();
    // A later start was given these files (absolute paths) on its command line.
    void filesRequested(const QStringList& paths);

private:
    void onConnection();
    void onRequest(const QByteArray& request);

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLockFile> dataLock_;
    QLocalServer server_;
};
