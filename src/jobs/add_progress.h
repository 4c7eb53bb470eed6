#pragma once

#include <QStringList>

class FileAddition;
class QWidget;

// Runs an adding of files to its end while the window stays live: a progress dialog names the
// file being probed and offers Cancel. Several files show it at once; a few show it only when
// they take a while (a slow or stuck probe), so a quick add never flashes a dialog. Until it
// shows, input to the window waits, so nothing can change the list halfway through.
class AddProgress final {
public:
    static void run(FileAddition& addition, const QStringList& paths, QWidget* window);

    static constexpr int FewFiles = 3;
    static constexpr int ShowAfterMs = 1000;
};
