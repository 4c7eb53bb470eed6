#pragma once

// The main window, shown, with a fake player launcher and fake player windows in place of
// real players.

#include "main_window_fixture.h"
#include "preview_fakes.h"

namespace testwindow {

class PreviewWindow : public MainWindow {
protected:
    void prepare() override {
        launcher.windows = &windows;
        services.launcher = &launcher;
        services.playerWindows = &windows;
    }
    void SetUp() override {
        MainWindow::SetUp();
        window->show();
    }

    FakeLauncher launcher;
    FakeWindows windows;
};

} // namespace testwindow
