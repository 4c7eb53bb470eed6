#include "app/desktop_opening.h"
#include "app/mainfrm.h"
#include "app/single_instance.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "jobs/source_name.h"
#include "platform/desktop_url_opener.h"
#include "platform/freedesktop_notifier.h"
#include "platform/logind_power.h"
#include "platform/qt_prompter.h"
#include "platform/termination_signals.h"
#include "platform/working_folders.h"
#include "platform/x11_player_windows.h"
#include "proc/probe_server_client.h"
#include "proc/process_killer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>
#include <QUrl>

namespace {

// The desktop entry's name, which is also the icon's name in the icon theme.
const QString DesktopId = QStringLiteral("org.movaro.Movaro");

// Files named on the command line (as a file manager's "Open with" does), taken from the
// bytes the system gave: Qt's own list of arguments cannot name a file whose name is not
// UTF-8, which is reached through the same links a drop makes.
QStringList filesOnCommandLine(int argc, char* argv[]) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    return commandLineFiles(arguments, QFile::encodeName(QDir::currentPath()),
                            aliasFolderOf(usualUserDataDir(userHomeFolder())));
}

QIcon applicationIcon(const QString& exeDir) {
    QIcon icon;
    for (const char* size : {"48x48", "256x256"}) {
        icon.addFile(QStringLiteral("%1/icons/hicolor/%2/apps/%3.png")
                         .arg(exeDir, QString::fromLatin1(size), DesktopId));
    }
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    QStringList decoded;
    for (const QByteArray& argument : arguments) {
        decoded << QFile::decodeName(argument);
    }
    if (wantsCommandLine(decoded)) {
        // The command-line face: no display, no single-instance lock.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Movaro"));
        return runCommandLine(arguments, executableFolder(), userHomeFolder());
    }
    X11PlayerWindows::preferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Movaro"));
    QGuiApplication::setDesktopFileName(DesktopId);

    const QStringList files = filesOnCommandLine(argc, argv);
    SingleInstance instance(SingleInstance::defaultKey());
    if (!instance.claim(files)) {
        return 0;
    }

    QtPrompter prompter(nullptr);
    if (QString holder; !instance.claimDataFolder(usualUserDataDir(userHomeFolder()), &holder)) {
        prompter.message(
            QStringLiteral("Movaro is already open for this home folder (%1), perhaps in "
                           "another login. Use that window, or close it first.")
                .arg(holder));
        return 0;
    }
    SystemProcessKiller killer;
    // Help, the folder buttons and "Browse Output" all open through here: a failure of the
    // desktop's opener is told in a message, also after the button's handler has returned.
    DesktopUrlOpener urlOpener([&prompter](const QUrl& url, const QString& reason) {
        prompter.message(openFailureText(url, reason));
    });
    UrlFolderOpener folderOpener(urlOpener);
    MainWindowServices services;
    services.prompter = &prompter;
    services.killer = &killer;
    services.folderOpener = &folderOpener;
    LogindPower power(QDBusConnection::systemBus());
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), DesktopId);
    services.power = &power;
    services.notifier = &notifier;
    services.urlOpener = &urlOpener;
    services.exeDir = executableFolder();
    services.home = userHomeFolder();
    // Outlives the window, whose adding uses it; its server is ended with it.
    ProbeServerClient probeServer(services.exeDir);
    services.probeServer = &probeServer;
    QApplication::setWindowIcon(applicationIcon(services.exeDir));

    // Watching the signals from before the window is made to after it has gone: a second
    // signal while the window closes (tools being stopped) must not end the program before
    // the destination history is saved.
    TerminationSignals termination;
    TForm1 window(services);
    if (window.startupFailed()) {
        return 1;
    }
    prompter.setMainWindow(&window);
    QObject::connect(&instance, &SingleInstance::restoreRequested, &window,
                     &TForm1::restoreRequest);
    QObject::connect(&instance, &SingleInstance::filesRequested, &window, &TForm1::filesDropped,
                     Qt::QueuedConnection);
    QObject::connect(&window, &TForm1::quitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         // The warning box needs the session manager's leave to interact.
                         const bool mayAsk = manager.allowsInteraction();
                         if (!window.QueryEndSessionHandler(mayAsk)) {
                             manager.cancel();
                         }
                         if (mayAsk) {
                             manager.release();
                         }
                     });
    // Log-out, shutdown, kill and Ctrl+C close the window as its close button does.
    QObject::connect(&termination, &TerminationSignals::received, &window,
                     &TForm1::terminationRequested);
    window.show();
    // Offered before any file is added: a list left by a crash comes first.
    QMetaObject::invokeMethod(&window, &TForm1::offerRestore, Qt::QueuedConnection);
    if (!files.isEmpty()) {
        // Added once the window is on screen, as a drop would add them.
        QMetaObject::invokeMethod(
            &window, [&window, files] { window.filesDropped(files); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
