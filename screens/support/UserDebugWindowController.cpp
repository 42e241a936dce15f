#include "UserDebugWindowController.h"

#include "UserDebugView.h"
#include "foundation/app/KvApp.h"
#include "screens/WindowPlacement.h"
#include "ui-kit/windows/WindowHelpers.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {
// Room a window manager takes beside a window's title, in squares as tall as the title's text and the
// space between them: its icon, three buttons and the padding around them.
constexpr int kTitleBarControls = 6;
constexpr int kTitleBarSpacing = 4;

// A window of buttons walked with the keyboard: the button that has the focus as it opens shows it from
// the start, not only once Tab was pressed. Showing a window clears the flag that tells styles to draw the
// focus, so it is set again as the window shows.
class ShowsKeyboardFocusFromTheStart : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            static_cast<QWidget *>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};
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
    frame->installEventFilter(new ShowsKeyboardFocusFromTheStart(frame));
    frame->setWindowTitle(KvApp::name() + QLatin1Char(' ') + KvApp::version() + QStringLiteral(" — Debug"));
    frame->adjustSize();
    // The window manager writes the title in a bold face, in the desktop's title font when that is larger,
    // beside an icon and buttons of its own as tall as that text: the buttons' width alone cut it short
    // ("Kestrova 0.…0 — Debug").
    QFont titleFont = frame->font();
    const QFont desktopTitleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    if (desktopTitleFont.pointSizeF() > titleFont.pointSizeF())
        titleFont.setPointSizeF(desktopTitleFont.pointSizeF());
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    QSize size = frame->sizeHint();
    size.setWidth(std::max(size.width(), title.horizontalAdvance(frame->windowTitle()) +
                                             kTitleBarControls * (title.height() + kTitleBarSpacing)));
    frame->setFixedSize(size);
    centerOnScreen(frame);
}

} // namespace kestrova
