#include "app/mainfrm.h"
#include "app/single_instance.h"
#include "app/working_folders.h"
#include "dest/desktop_folder_opener.h"
#include "platform/qt_prompter.h"
#include "proc/process_killer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Movaro"));

    SingleInstance instance(SingleInstance::defaultKey());
    if (!instance.claim()) {
        return 0;
    }

    QtPrompter prompter(nullptr);
    SystemProcessKiller killer;
    DesktopFolderOpener folderOpener;
    MainWindowServices services;
    services.prompter = &prompter;
    services.killer = &killer;
    services.folderOpener = &folderOpener;
    services.exeDir = executableFolder();
    services.home = userHomeFolder();

    TForm1 window(services);
    if (window.startupFailed()) {
        return 1;
    }
    prompter.setMainWindow(&window);
    QObject::connect(&instance, &SingleInstance::restoreRequested, &window,
                     &TForm1::restoreRequest);
    QObject::connect(&window, &TForm1::quitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
