// Every window and popover of the application, and a folder's popup menu, shown one after another in the
// light or the dark colours a desktop gives its programs, each saved as a screenshot for a person to look
// at: kestrova_windows_look light|dark OUTPUT_DIR. The folders stored in the settings are those shown (the
// first one's configuration window and menu); run it in a temporary home under an X server (tools/e2e,
// step "look"). It prints "saved PATH" per screenshot and ends by itself; status 1 when a window did not
// show. The folder's "Shortcuts" tab shows what this session's hot keys allow: a WAYLAND_DISPLAY in the
// environment makes it a Wayland session, whose tab says so where the bus has no shortcut portal.
#include "integration/CarbonShortkeel.h"
#include "menubar/FileActions.h"
#include "menubar/FolderController.h"
#include "menubar/FolderMenuBarItem.h"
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

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>

using namespace kestrova;

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The colours a dark desktop theme hands a Qt program (those of the common dark themes): dark windows and
// fields, light text, a blue highlight.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(49, 54, 59), base(35, 38, 41), text(239, 240, 241), disabled(110, 113, 117);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 143, 147));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, QColor(41, 128, 185));
    palette.setColor(QPalette::LinkVisited, QColor(127, 140, 141));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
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

class Walk {
public:
    Walk(QString scheme, QString directory)
        : m_scheme(std::move(scheme))
        , m_directory(std::move(directory)) {}

    // A step acts, then after a while for the windows to draw the screen is saved as `name`.
    void add(QString name, std::function<bool()> act) {
        m_steps.push_back({std::move(name), std::move(act)});
    }
    void run() { next(); }

private:
    struct Step {
        QString name;
        std::function<bool()> act;
    };

    void next() {
        if (m_steps.empty()) {
            QApplication::exit(m_failed ? 1 : 0);
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (!step.act()) {
            say(QStringLiteral("missing %1").arg(step.name));
            m_failed = true;
            QTimer::singleShot(0, [this] { next(); });
            return;
        }
        QTimer::singleShot(700, [this, name = step.name] {
            const QString path =
                QDir(m_directory).filePath(QStringLiteral("look-%1-%2.png").arg(m_scheme, name));
            if (QGuiApplication::primaryScreen()->grabWindow(0).save(path))
                say(QStringLiteral("saved ") + path);
            else
                m_failed = true;
            next();
        });
    }

    QString m_scheme;
    QString m_directory;
    std::deque<Step> m_steps;
    bool m_failed = false;
};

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
    if (arguments.size() != 3 ||
        (arguments[1] != QLatin1String("light") && arguments[1] != QLatin1String("dark"))) {
        std::fprintf(stderr, "usage: kestrova_windows_look light|dark OUTPUT_DIR\n");
        return 2;
    }
    if (arguments[1] == QLatin1String("dark"))
        QApplication::setPalette(darkPalette());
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

    Walk walk(arguments[1], arguments[2]);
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
    QTimer::singleShot(300, [&walk] { walk.run(); });
    const int status = QApplication::exec();
    presenter.close();
    controller.reset();
    configureWindow.reset();
    CarbonShortkeel::setBackend(nullptr);
    return status;
}
