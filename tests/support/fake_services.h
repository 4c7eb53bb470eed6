#pragma once

// Stand-ins for the kill by name and the folder opener: they record what they were asked and
// never touch another process or the desktop.

#include "dest/folder_opener.h"
#include "proc/process_killer.h"

#include <QStringList>

namespace testwindow {

class FakeKiller final : public ProcessKiller {
public:
    bool killByName(const QString& exeName) override {
        killed << exeName;
        if (onKill) {
            onKill(exeName);
        }
        return false;
    }
    QStringList killed;
    std::function<void(const QString&)> onKill;
};

class FakeOpener final : public FolderOpener {
public:
    bool openFolder(const QString& folder) override {
        opened << folder;
        return opens;
    }
    QStringList opened;
    bool opens = true; // false: no file manager on this desktop
};

} // namespace testwindow
