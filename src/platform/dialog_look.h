#pragma once

class QWidget;

// The application's dialogs are windows of their own (the main window's style sheet, which
// names its controls, must not reach controls of the same name in a dialog), with the main
// window's face and a place relative to it.

// Takes the main window's font and lets each label grow to its text, as the design's labels
// did.
void adoptMainWindowLook(QWidget& dialog, const QWidget& mainWindow);

// Centred across the main window (the remainder of the halving dropped), 94 pixels below its
// top, and kept in front of it by the window manager.
void placeOnMainWindow(QWidget& dialog, const QWidget& mainWindow);

// Asks the window manager to keep the dialog in front of its owner window.
void keepInFrontOf(QWidget& dialog, const QWidget& owner);
