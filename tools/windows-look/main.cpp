// Every window and popover of the application, a folder's popup menu and the menu of all folders, shown
// one after another in the light or the dark look the desktop states, each saved as a screenshot for a
// person to look at: kestrova_windows_look light|dark OUTPUT_DIR. The look is read as the application
// reads it (the desktop portal on the session bus, else the theme's files), and the application's palette
// must follow it. The folders stored in the settings are those shown (the first one's configuration window
// and menu); run it in a temporary home under an X server (tools/e2e, step "look"). It prints "saved PATH"
// per screenshot and, for each symbol of the menu of all folders, "symbol PATH" with the pixels of the
// symbol's square (rows of rrggbb, for tools/ink-contrast). At the end it prints "follow" and waits for the
// desktop to change to the other look: the palette must follow it, and that menu is shown once more
// ("followed-main-menu"). It ends by itself; status 1 when a window did not show or the palette did not
// follow the desktop. With each screenshot it prints where every window of ours is against its screen's work
// area ("window …") and every button or one-line label too narrow for its text ("cut …").
// The folder's "Shortcuts" tab shows what this session's hot keys allow: a WAYLAND_DISPLAY in the
// environment makes it a Wayland session, whose tab says so where the bus has no shortcut portal.
#include "integration/CarbonShortkeel.h"
#include "menubar/FileActions.h"
#include "menubar/FolderController.h"
#include "menubar/FolderMenuBarItem.h"
#include "menubar/MainMenuBarItem.h"
#include "platform/desktop/appearance/DesktopPalette.h"
#include "platform/desktop/appearance/PortalPanelAppearance.h"
#include "platform/desktop/hotkeys/HotKeyBackend.h"
#include "platform/desktop/menus/MenuPresenter.h"
#include "platform/desktop/session/DisplaySession.h"
#include "screens/SupportWindowsInstallation.h"
#include "screens/colors/ReusableMenuBarItemColorSetting.h"
#include "screens/debug/DebugWindowController.h"
#include "screens/folders/FolderConfigureScreen.h"
#include "screens/icons/MenuBarItemIconSetting.h"
#include "screens/settings/SettingsScreen.h"
#include "screens/support/UserDebugWindowController.h"
#include "screens/symbols/SymbolPicker.h"
#include "screens/welcome/WelcomeWindowController.h"
#include "store/DefaultsKeys.h"
#include "ui-kit/menus/KvMenu.h"
#include "ui-kit/windows/InfoPopoverButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QFile>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>

using namespace kestrova;

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

template <typename Widget> Widget *findVisible() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto *widget = qobject_cast<Widget *>(window))
            return widget;
        for (Widget *widget : window->findChildren<Widget *>()) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

// Where each shown window of ours is, frame included, against the work area of its screen ("window NAME x y
// width height in x y width height", then its size inside the frame), and each button or one-line label too
// narrow for its text ("cut NAME TEXT"): text that does not fit is cut without a sign, or with a "…" the text
// does not have.
void sayWindowsAndCutText(const QString &step) {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        const QRect frame = window->frameGeometry();
        const QRect area = window->screen()->availableGeometry();
        say(QStringLiteral("window %1 %2 %3 %4 %5 in %6 %7 %8 %9 (inside its frame %10x%11)")
                .arg(step)
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(area.x())
                .arg(area.y())
                .arg(area.width())
                .arg(area.height())
                .arg(window->width())
                .arg(window->height()));
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && !button->text().isEmpty() &&
                button->width() < button->sizeHint().width())
                say(QStringLiteral("cut %1 %2").arg(step, button->text()));
        }
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
                label->width() < label->sizeHint().width())
                say(QStringLiteral("cut %1 %2").arg(step, label->text()));
        }
    }
}

class Walk {
public:
    Walk(QString scheme, QString directory)
        : m_scheme(std::move(scheme))
        , m_directory(std::move(directory)) {}

    // A step acts, then after a while for the windows to draw the screen is saved as `name` and handed to
    // `saved`.
    void add(QString name, std::function<bool()> act, std::function<void(const QImage &)> saved = {}) {
        m_steps.push_back({std::move(name), std::move(act), std::move(saved), {}});
    }
    // Runs `step` before the next step; it calls its argument to go on, or false to fail the walk.
    void wait(std::function<void(std::function<void(bool)>)> step) {
        m_steps.push_back({QString(), {}, {}, std::move(step)});
    }
    void run() { next(); }

private:
    struct Step {
        QString name;
        std::function<bool()> act;
        std::function<void(const QImage &)> saved;
        std::function<void(std::function<void(bool)>)> wait;
    };

    void next() {
        if (m_steps.empty()) {
            QApplication::exit(m_failed ? 1 : 0);
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (step.wait) {
            step.wait([this](bool done) {
                m_failed |= !done;
                QTimer::singleShot(0, [this] { next(); });
            });
            return;
        }
        if (!step.act()) {
            say(QStringLiteral("missing %1").arg(step.name));
            m_failed = true;
            QTimer::singleShot(0, [this] { next(); });
            return;
        }
        QTimer::singleShot(700, [this, name = step.name, saved = std::move(step.saved)] {
            const QString path =
                QDir(m_directory).filePath(QStringLiteral("look-%1-%2.png").arg(m_scheme, name));
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (screen.save(path))
                say(QStringLiteral("saved ") + path);
            else
                m_failed = true;
            sayWindowsAndCutText(name);
            if (saved)
                saved(screen);
            next();
        });
    }

    QString m_scheme;
    QString m_directory;
    std::deque<Step> m_steps;
    bool m_failed = false;
};

// The square of each row's symbol in `menu` as the screen shows it, saved as rows of rrggbb for
// tools/ink-contrast; prints "symbol PATH" for each.
void saveSymbolSquares(QMenu *menu, const QImage &screen, const QString &prefix) {
    int index = 0;
    for (QAction *action : menu->actions()) {
        if (action->icon().isNull() || !action->isVisible())
            continue;
        const QRect row = menu->actionGeometry(action).translated(menu->geometry().topLeft());
        // The styles draw a row's image centred in a column at the row's start, about as wide as the row
        // is high.
        const QRect square =
            QRect(row.left() + 4, row.top(), std::max(21, row.height() * 4 / 5), row.height()) &
            screen.rect();
        const QString path = prefix + QStringLiteral("-symbol%1.txt").arg(++index);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        for (int y = square.top(); y <= square.bottom(); ++y) {
            QStringList line;
            for (int x = square.left(); x <= square.right(); ++x)
                line << QStringLiteral("%1").arg(screen.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
            file.write(line.join(QLatin1Char(' ')).toLatin1() + '\n');
        }
        say(QStringLiteral("symbol ") + path);
    }
}

void closeAll() {
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
}

// Shows the tab at `index` of the first visible tab widget.
bool showTab(int index) {
    auto *tabs = findVisible<QTabWidget>();
    if (!tabs || index >= tabs->count())
        return false;
    tabs->setCurrentIndex(index);
    return true;
}

// The settings window alone, with the folders in one menu item whose icon is of `kind`; its control
// `Control`.
template <typename Control> Control *settingsWithIcon(MenuBarItemIcon::Kind kind) {
    closeAll();
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    MenuBarItemIcon icon = Defaults::get(Defaults::Keys::menuBarItemIcon());
    icon.type = kind;
    Defaults::set(Defaults::Keys::menuBarItemIcon(), icon);
    SettingsWindowController::showWindow();
    return findVisible<Control>();
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kestrova.org"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || arguments.size() > 4 ||
        (arguments[1] != QLatin1String("light") && arguments[1] != QLatin1String("dark"))) {
        std::fprintf(stderr, "usage: kestrova_windows_look light|dark OUTPUT_DIR [TEXT_POINTS]\n");
        return 2;
    }
    // The desktop's look as the application reads it, and the palette that follows it.
    const auto appearance =
        platform::desktop::PortalPanelAppearance::createForDesktop(QDBusConnection::sessionBus());
    platform::PanelAppearance::setShared(appearance);
    platform::desktop::DesktopPalette palette(appearance,
                                              platform::desktop::DesktopPalette::userPlatformThemeDecides());
    const auto scheme = arguments[1] == QLatin1String("dark") ? platform::SymbolImage::Appearance::dark
                                                              : platform::SymbolImage::Appearance::light;
    const auto otherScheme = scheme == platform::SymbolImage::Appearance::dark
                                 ? platform::SymbolImage::Appearance::light
                                 : platform::SymbolImage::Appearance::dark;
    // A text size of the desktop's own (11 points is a common default), named in the screenshots' names.
    QString look = arguments[1];
    if (arguments.size() == 4) {
        QFont font = QApplication::font();
        font.setPointSizeF(arguments[3].toDouble());
        QApplication::setFont(font);
        look += QStringLiteral("-%1pt").arg(arguments[3]);
    }
    installSupportWindows();
    // A file's row has its submenu, as in the application.
    installFileActions();
    CarbonShortkeel::setBackend(platform::desktop::HotKeyBackend::forSession(
        platform::desktop::currentDisplaySession(), QDBusConnection::sessionBus()));

    const auto folders = storedFoldersBinding();
    if (folders.get().empty()) {
        std::fprintf(stderr, "no folder is stored\n");
        return 2;
    }
    const auto folder = folderElementBinding(folders.get().front(), folders);
    std::shared_ptr<QObject> configureWindow;
    std::shared_ptr<FolderController> controller;
    auto menu = std::make_shared<KvMenu>();
    platform::desktop::MenuPresenter presenter;

    Walk walk(look, arguments[2]);
    // Until the portal has answered, windows would open in the platform's colours.
    const auto waitForLook = [appearance](platform::SymbolImage::Appearance look) {
        return [appearance, look](std::function<void(bool)> done) {
            auto *poll = new QTimer(QCoreApplication::instance());
            auto tries = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, poll, [=] {
                const bool arrived =
                    appearance->hasReadPreference() && platform::PanelAppearance::paletteAppearance() == look;
                if (!arrived && ++*tries < 100)
                    return;
                if (!arrived)
                    say(QStringLiteral("the palette did not follow the desktop's look"));
                poll->stop();
                poll->deleteLater();
                done(arrived);
            });
            poll->start(100);
        };
    };
    walk.wait(waitForLook(scheme));
    walk.add(QStringLiteral("settings"), [] {
        SettingsWindowController::showWindow();
        return true;
    });
    // The main icon's settings show with the folders in one menu item; a custom icon has its help, a symbol
    // its picker.
    walk.add(QStringLiteral("settings-custom-icon-help"), [] {
        auto *help = settingsWithIcon<InfoPopoverButton>(MenuBarItemIcon::Kind::custom);
        if (help)
            help->click();
        return help != nullptr;
    });
    walk.add(QStringLiteral("settings-symbol-picker"), [] {
        auto *picker = settingsWithIcon<SymbolPicker>(MenuBarItemIcon::Kind::symbol);
        if (picker)
            picker->showPicker();
        return picker != nullptr;
    });
    walk.add(QStringLiteral("configure-general"), [&] {
        closeAll();
        Defaults::set(Defaults::Keys::showFoldersInMenu(), false);
        configureWindow = showFolderConfigureWindow(folder, {});
        return showTab(0);
    });
    for (int tab = 1; tab < 3; ++tab)
        walk.add(QStringLiteral("configure-tab%1").arg(tab), [tab] { return showTab(tab); });
    walk.add(QStringLiteral("configure-colors"), [] {
        showTab(0);
        auto *colors = findVisible<ReusableMenuBarItemColorSetting>();
        if (colors)
            colors->showPopover();
        return colors != nullptr;
    });
    walk.add(QStringLiteral("configure-symbol-picker"), [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() != QLatin1String("FolderConfigureWindow"))
                window->close();
        }
        auto *picker = findVisible<SymbolPicker>();
        if (picker)
            picker->showPicker();
        return picker != nullptr;
    });
    walk.add(QStringLiteral("welcome"), [&] {
        configureWindow.reset();
        closeAll();
        SingletonWindowController::show<WelcomeWindowController>();
        return true;
    });
    walk.add(QStringLiteral("support"), [] {
        closeAll();
        SingletonWindowController::show<UserDebugWindowController>();
        return true;
    });
    walk.add(QStringLiteral("debug"), [] {
        closeAll();
        SingletonWindowController::show<DebugWindowController>();
        return true;
    });
    for (int page = 1; page < 4; ++page) {
        walk.add(QStringLiteral("debug-page%1").arg(page), [page] {
            auto *pages = findVisible<QListWidget>();
            if (!pages || page >= pages->count())
                return false;
            pages->setCurrentRow(page);
            return true;
        });
    }
    walk.add(QStringLiteral("folder-menu"), [&] {
        closeAll();
        controller = FolderController::create(folder, folders);
        menu->removeAllItems();
        controller->buildMenu(*menu);
        return presenter.popup(menu, QPoint(300, 40)) != nullptr;
    });
    // A file's submenu, with its information rows: the pointer rests on the file's row, as a person's does.
    walk.add(QStringLiteral("folder-menu-file"), [&] {
        QMenu *open = presenter.openMenu();
        if (!open)
            return false;
        for (QAction *action : open->actions()) {
            if (action->text() == QLatin1String("report.txt")) {
                QCursor::setPos(open->mapToGlobal(open->actionGeometry(action).center()));
                return true;
            }
        }
        return false;
    });
    // All folders in one menu: each folder's symbol and the "…" of More, drawn for the menu's look.
    std::unique_ptr<MainMenuBarItem> mainItem;
    auto mainMenu = std::make_shared<KvMenu>();
    const auto showMainMenu = [&] {
        presenter.close();
        closeAll();
        Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
        mainItem = std::make_unique<MainMenuBarItem>(folders, /*showFoldersInMenu=*/true);
        mainMenu->removeAllItems();
        mainItem->buildMenu(*mainMenu);
        return presenter.popup(mainMenu, QPoint(300, 40)) != nullptr;
    };
    const auto measureMainMenu = [&](const QString &name) {
        return [&, name](const QImage &screen) {
            if (QMenu *open = presenter.openMenu())
                saveSymbolSquares(
                    open, screen,
                    QDir(arguments[2]).filePath(QStringLiteral("look-%1-%2").arg(arguments[1], name)));
        };
    };
    walk.add(QStringLiteral("main-menu"), showMainMenu, measureMainMenu(QStringLiteral("main-menu")));
    // The desktop changes its look while the program runs (the rig's portal announces it).
    walk.wait([](std::function<void(bool)> done) {
        say(QStringLiteral("follow"));
        done(true);
    });
    walk.wait(waitForLook(otherScheme));
    walk.add(QStringLiteral("followed-main-menu"), showMainMenu,
             measureMainMenu(QStringLiteral("followed-main-menu")));
    QTimer::singleShot(300, [&walk] { walk.run(); });
    const int status = QApplication::exec();
    presenter.close();
    mainItem.reset();
    controller.reset();
    configureWindow.reset();
    CarbonShortkeel::setBackend(nullptr);
    return status;
}
