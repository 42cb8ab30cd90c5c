// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QMargins>
#include <QRect>

class QWidget;

namespace userdesk::ui {

// The frame a window manager draws around a top-level window, title bar included, as the
// manager reports it (left, top, right, bottom). Before the window is first shown the manager
// is asked for the frame it will draw, so that a window can be sized and placed with its frame
// from the start. Empty without a window manager that reports frames.
QMargins windowFrame(QWidget* window);

// Whether the window manager holds window maximised, full-screen or minimised, when the size
// of its frame is the manager's business rather than the window's.
bool isStateHeldByManager(QWidget* window);

// Sends window an event of windowFrameChangeEvent() whenever its manager reports a new frame
// for it, which happens a moment after the window is first shown, once the manager has framed
// it, and again whenever the frame changes. The toolkit has no event of its own for this.
void watchWindowFrame(QWidget* window);
QEvent::Type windowFrameChangeEvent();

// The client rectangle that puts a window of client size clientSize centred on its screen with
// its frame.
QRect centredClientRect(const QRect& screen, const QSize& clientSize, const QMargins& frame);

// Keeps a dialog centred on its screen, frame included: when it is shown, when it changes size
// and when its frame changes.
void centreOnScreen(QWidget* dialog);

}  // namespace userdesk::ui
