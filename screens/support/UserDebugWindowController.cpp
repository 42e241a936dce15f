#include "UserDebugWindowController.h"

#include "UserDebugView.h"
#include "foundation/app/KvApp.h"
#include "screens/WindowPlacement.h"
#include "ui-kit/windows/WindowHelpers.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {
// Room a window manager takes beside a window's title: its icon, controls and padding.
constexpr int kTitleBarMargins = 96;
} // namespace

UserDebugWindowController::UserDebugWindowController()
    : SingletonWindowController(new SwiftUIWindowForMenuBarApp) {
    SwiftUIWindowForMenuBarApp *frame = window();
    frame->setObjectName(QStringLiteral("supportWindow"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UserDebugView(frame));
    frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowLevel(frame, WindowLevel::floating);
    frame->setWindowTitle(KvApp::name() + QLatin1Char(' ') + KvApp::version() + QStringLiteral(" — Debug"));
    frame->adjustSize();
    // The window manager writes the title in a bold face and beside controls of its own: the buttons' width
    // alone cut it short ("Kestrov… Debug").
    QFont titleFont = frame->font();
    titleFont.setBold(true);
    QSize size = frame->sizeHint();
    size.setWidth(std::max(size.width(), QFontMetrics(titleFont).horizontalAdvance(frame->windowTitle()) +
                                             kTitleBarMargins));
    frame->setFixedSize(size);
    centerOnScreen(frame);
}

} // namespace kestrova
