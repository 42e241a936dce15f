/*
 * Edits one folder's settings through a Binding<Folder> in a set of tabs, and keeps one such
 * window per folder. rebuild() discards and recreates every tab, and runs again whenever
 * showFoldersInMenu changes, because that setting decides whether the style radios and the
 * shortcuts tab exist. Each control writes through edit(), which applies a change to the folder
 * read from the binding and writes back only if it differs and the folder is still stored.
 * render() copies the folder back into the controls with their signals blocked, so filling them
 * never starts another edit. Rows points at the controls of the current build and is replaced by
 * each rebuild.
 */
#include "FolderConfigureScreen.h"

#include "screens/ScreenWindow.h"
#include "screens/colors/ColorCircleButton.h"
#include "screens/colors/ReusableMenuBarItemColorSetting.h"
#include "screens/icons/MenuBarItemIconSetting.h"

#include "integration/views/ShortkeelRecorder.h"
#include "menubar/SortByMenu.h"
#include "store/DefaultsKeys.h"
#include "store/DefaultsObservation.h"
#include "ui-kit/utilities/MenuText.h"
#include "ui-kit/views/SecondaryTextStyleModifier.h"
#include "ui-kit/windows/SwiftUIWindowForMenuBarApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace kestrova {
namespace {

// Position of value among Enum's raw text cases, used as a radio id or combo index; a value absent
// from the list maps to 0.
template <typename Enum> constexpr int indexOf(Enum value) {
    const auto &cases = RawTextCases<Enum>::cases;
    for (std::size_t index = 0; index < cases.size(); ++index)
        if (cases[index].first == value)
            return int(index);
    return 0;
}

template <typename Enum> Enum caseAt(int index) {
    // The index is clamped into range, so with three cases -1 gives the first and 7 the last; at
    // least one case is needed.
    const auto &cases = RawTextCases<Enum>::cases;
    return cases[std::size_t(std::clamp<int>(index, 0, int(cases.size()) - 1))].first;
}

// Radio buttons for the cases of `Enum`, one per label in case order, in a group whose ids are the case
// indexes; arrow keys move between them, Tab reaches the chosen one.
template <typename Enum>
QButtonGroup *enumRadios(QWidget *parent, QBoxLayout *layout, const QStringList &labels) {
    // Ids follow the labels' order, so labels must be in case order for caseAt to turn a clicked
    // id back into the right case.
    auto *group = new QButtonGroup(parent);
    for (int index = 0; index < labels.size(); ++index) {
        auto *button = new QRadioButton(labels.at(index));
        group->addButton(button, index);
        layout->addWidget(button);
    }
    return group;
}

// A plain label whose mnemonic goes to buddy through QLabel's usual buddy handling.
QLabel *formLabel(const QString &text, QWidget *buddy) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

// A label whose mnemonic only moves the focus to what it names: a plain buddy label would also click its
// buddy a moment later (undoing an arrow key pressed since in a radio group, opening the colour palette).
class FocusingLabel : public QLabel {
public:
    FocusingLabel(const QString &text, QWidget *buddy, std::function<QWidget *()> target)
        : QLabel(text)
        , m_target(std::move(target)) {
        setTextFormat(Qt::PlainText);
        setBuddy(buddy);
    }
    // A radio group's label: the chosen option takes the focus, else the first.
    FocusingLabel(const QString &text, QButtonGroup *group)
        : FocusingLabel(text, group->buttons().value(0), [group]() -> QWidget * {
            return group->checkedButton() ? group->checkedButton() : group->buttons().value(0);
        }) {}

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::Shortcut) {
            // m_target may yield null, as for an empty group; the shortcut is still consumed, so
            // QLabel's own buddy handling never runs.
            if (QWidget *target = m_target())
                target->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QLabel::event(event);
    }

private:
    std::function<QWidget *()> m_target;
};

// Empty text means no limit and counts as an integer; otherwise isInteger reports whether the
// whole text parsed: "12" gives 12, "" gives no value with isInteger true, and "-" gives no value
// with isInteger false.
std::optional<std::int64_t> parsedItemLimit(const QString &text, bool &isInteger) {
    isInteger = true;
    if (text.isEmpty())
        return std::nullopt;
    const qlonglong value = text.toLongLong(&isInteger);
    return isInteger ? std::optional<std::int64_t>(value) : std::nullopt;
}

bool isStored(const QUuid &id) {
    // Reads the whole stored folder list on every call, so it sees removals made anywhere.
    const std::vector<Folder> folders = Defaults::get(Defaults::Keys::folders());
    return std::any_of(folders.begin(), folders.end(), [&](const Folder &folder) { return folder.id == id; });
}

} // namespace

// Pointers to the controls of the latest rebuild; style stays null when folders are shown in the
// menu, as no radio group is made then.
struct FolderConfigureScreen::Rows {
    QButtonGroup *style = nullptr;
    QLineEdit *title = nullptr;
    QFormLayout *firstForm = nullptr;
    MenuBarItemIconSetting *icon = nullptr;
    ReusableMenuBarItemColorSetting *colors = nullptr;
    QButtonGroup *fileIconSize = nullptr;
    QComboBox *sortOrder = nullptr;
    QCheckBox *keepFoldersOnTop = nullptr;
    QLineEdit *itemLimit = nullptr;
    QLabel *itemLimitNote = nullptr;
    QCheckBox *showHiddenItems = nullptr;
    QCheckBox *showTitleInMenu = nullptr;
    QCheckBox *showOpenWithMenuForFolders = nullptr;
};

FolderConfigureScreen::FolderConfigureScreen(platform::Binding<Folder> folder, QWidget *parent)
    : QWidget(parent)
    , m_folder(std::move(folder))
    , m_id(m_folder.get().id) {
    setObjectName(QStringLiteral("FolderConfigureScreen"));
    m_tabs = new QTabWidget;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    rebuild();
    // Any change to the stored folder list re-renders the controls, or reports the folder removed;
    // this one runs directly, not queued.
    Defaults::observe<std::vector<Folder>>(
        Defaults::Keys::folders(), {},
        [this](const Defaults::KeyChange<std::vector<Folder>> &) { storedFoldersChanged(); })
        ->bindLifetime(this);
    // Queued: the tabs are rebuilt outside whatever wrote the key (a control of these very tabs).
    Defaults::observe<bool>(Defaults::Keys::showFoldersInMenu(), {},
                            [this](const Defaults::KeyChange<bool> &) {
                                QMetaObject::invokeMethod(
                                    this, [this] { rebuild(); }, Qt::QueuedConnection);
                            })
        ->bindLifetime(this);
}

FolderConfigureScreen::~FolderConfigureScreen() = default;

QString FolderConfigureScreen::windowTitleText() const {
    return ScreenWindow::titleText(m_folder.get().title());
}

void FolderConfigureScreen::rebuild() {
    const bool foldersInMenu = Defaults::get(Defaults::Keys::showFoldersInMenu());
    const Folder folder = m_folder.get();
    // The current tab is kept across rebuilds; on the first build there is no tab and it is -1,
    // which the clamp below turns into 0.
    const int currentTab = m_tabs->currentIndex();
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // Pages are deleted, not just removed, since removeTab leaves the widget alive.
        delete page;
    }
    // A fresh Rows replaces the one whose pointers belonged to the deleted pages.
    m_rows = std::make_unique<Rows>();
    Rows &rows = *m_rows;

    // The status item (or, with all folders in the main item, the folder's entry there).
    auto *first = new QWidget;
    auto *firstForm = new QFormLayout(first);
    if (!foldersInMenu) {
        auto *styles = new QVBoxLayout;
        rows.style = enumRadios<Folder::MenuBarItemStyle>(
            first, styles,
            {QStringLiteral("Icon"), QStringLiteral("Title"), QStringLiteral("Icon && Title")});
        firstForm->addRow(new FocusingLabel(QStringLiteral("&Show:"), rows.style), styles);
        // Clicked ids are case indexes, turned back into a style by caseAt.
        connect(rows.style, &QButtonGroup::idClicked, this, [this](int id) {
            edit([id](Folder &edited) { edited.menuBarItemStyle = caseAt<Folder::MenuBarItemStyle>(id); });
        });
    }
    rows.title = new QLineEdit;
    rows.title->setObjectName(QStringLiteral("title"));
    // The placeholder shows the fallback title while the field is empty.
    rows.title->setPlaceholderText(folder.fallbackTitle().value_or(QString()));
    firstForm->addRow(formLabel(QStringLiteral("&Title:"), rows.title), rows.title);
    // Stored as typed, blank included: a blank title shows the fallback title again.
    connect(rows.title, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&text](Folder &edited) { edited.customTitle = text; }); });
    rows.firstForm = firstForm;
    // The icon and colour rows are made for the folder's id, not from the folder value read above.
    rows.icon = MenuBarItemIconSetting::forFolder(m_id);
    firstForm->addRow(rows.icon);
    rows.colors = ReusableMenuBarItemColorSetting::forFolder(m_id);
    QWidget *swatch = rows.colors->swatch();
    firstForm->addRow(new FocusingLabel(QStringLiteral("Icon &color:"), swatch, [swatch] { return swatch; }),
                      rows.colors);
    first->setMinimumWidth(kTabWidth);
    m_tabs->addTab(first, foldersInMenu ? QStringLiteral("&General") : QStringLiteral("Menu &Bar"));

    // How the folder's menu lists it.
    auto *menu = new QWidget;
    auto *menuLayout = new QVBoxLayout(menu);
    auto *menuForm = new QFormLayout;
    menuLayout->addLayout(menuForm);
    auto *sizes = new QHBoxLayout;
    rows.fileIconSize = enumRadios<Folder::FileIconSize>(menu, sizes, [] {
        QStringList labels;
        // Labels come from the raw case names with the first letter capitalised, so their order
        // and count match the cases by construction.
        for (const auto &[size, raw] : RawTextCases<Folder::FileIconSize>::cases)
            labels << capitalizedFirstCharacter(QString::fromLatin1(raw));
        return labels;
    }());
    sizes->addStretch();
    menuForm->addRow(new FocusingLabel(QStringLiteral("File &icon size:"), rows.fileIconSize), sizes);
    connect(rows.fileIconSize, &QButtonGroup::idClicked, this, [this](int id) {
        edit([id](Folder &edited) { edited.fileIconSize = caseAt<Folder::FileIconSize>(id); });
    });
    rows.sortOrder = new QComboBox;
    rows.sortOrder->setObjectName(QStringLiteral("sortOrder"));
    // Items are added in case order, so the combo index is the case index both ways.
    for (const auto &[order, raw] : RawTextCases<Folder::SortOrder>::cases)
        rows.sortOrder->addItem(sortOrderTitle(order));
    menuForm->addRow(formLabel(QStringLiteral("S&ort order:"), rows.sortOrder), rows.sortOrder);
    // activated fires only on the user's choice, not on render's setCurrentIndex.
    connect(rows.sortOrder, &QComboBox::activated, this, [this](int index) {
        edit([index](Folder &edited) { edited.sortOrder = caseAt<Folder::SortOrder>(index); });
    });
    rows.keepFoldersOnTop = new QCheckBox(QStringLiteral("&Keep folders on top"));
    menuForm->addRow(rows.keepFoldersOnTop);
    connect(rows.keepFoldersOnTop, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Folder &edited) { edited.keepFoldersOnTop = on; }); });
    rows.itemLimit = new QLineEdit;
    rows.itemLimit->setObjectName(QStringLiteral("itemLimit"));
    // Whole numbers only, of a size that always fits the stored 64-bit integer.
    rows.itemLimit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,18}")), rows.itemLimit));
    menuForm->addRow(formLabel(QStringLiteral("&Max Items:"), rows.itemLimit), rows.itemLimit);
    connect(rows.itemLimit, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool isInteger = false;
        // Clearing the field parses as no value with isInteger true, so it stores no limit.
        const auto limit = parsedItemLimit(text, isInteger);
        // A lone "-" is on its way to a number: nothing to store yet.
        if (isInteger)
            edit([&limit](Folder &edited) { edited.itemLimit = limit; });
    });
    // Left half-typed, the field shows what is stored.
    connect(rows.itemLimit, &QLineEdit::editingFinished, this, [this] { render(m_folder.get()); });
    // A limit below 1 is kept as typed, and empties the menu: the row says so while it is one.
    rows.itemLimitNote =
        new QLabel(QStringLiteral("With a limit below 1 the menu lists no files or folders."));
    rows.itemLimitNote->setObjectName(QStringLiteral("itemLimitNote"));
    rows.itemLimitNote->setTextFormat(Qt::PlainText);
    rows.itemLimitNote->setWordWrap(true);
    applySecondaryTextStyle(rows.itemLimitNote);
    menuForm->addRow(QString(), rows.itemLimitNote);
    rows.showHiddenItems = new QCheckBox(QStringLiteral("Show &hidden files and folders"));
    rows.showHiddenItems->setToolTip(QStringLiteral("It still hides junk files like .DS_Store"));
    menuForm->addRow(formLabel(QStringLiteral("Visibility:"), rows.showHiddenItems), rows.showHiddenItems);
    connect(rows.showHiddenItems, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Folder &edited) { edited.showHiddenItems = on; }); });
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    menuLayout->addSpacing(8);
    menuLayout->addWidget(line);
    menuLayout->addSpacing(8);
    rows.showTitleInMenu = new QCheckBox(QStringLiteral("Show folder tit&le"));
    menuLayout->addWidget(rows.showTitleInMenu);
    connect(rows.showTitleInMenu, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Folder &edited) { edited.showTitleInMenu = on; }); });
    rows.showOpenWithMenuForFolders = new QCheckBox(QStringLiteral("Show “Open &With” menu for subfolders"));
    menuLayout->addWidget(rows.showOpenWithMenuForFolders);
    connect(rows.showOpenWithMenuForFolders, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Folder &edited) { edited.showOpenWithMenuForFolders = on; }); });
    menuLayout->addStretch();
    menu->setMinimumWidth(kTabWidth);
    m_tabs->addTab(menu, QStringLiteral("M&enu"));

    // The folder's own hot key, which only a folder with its own status item has. The recorder stores it.
    if (!foldersInMenu) {
        auto *shortcuts = new QWidget;
        auto *form = new QFormLayout(shortcuts);
        auto *recorder = new Shortkeel::Recorder(QStringLiteral("Toggle &menu:"), folder.shortcutName());
        form->addRow(recorder);
        shortcuts->setMinimumWidth(kTabWidth);
        m_tabs->addTab(shortcuts, QStringLiteral("Shortc&uts"));
    }
    // Switching to folders in the menu drops the shortcuts tab: a rebuild from its index 2 lands
    // on index 1, the last tab left.
    m_tabs->setCurrentIndex(std::clamp(currentTab, 0, m_tabs->count() - 1));
    // Controls are made empty and filled here, so every build shows the stored values.
    render(folder);
}

void FolderConfigureScreen::storedFoldersChanged() {
    // The window connects this signal to close, so a folder deleted elsewhere closes its window.
    if (!isStored(m_id)) {
        Q_EMIT folderRemoved();
        return;
    }
    render(m_folder.get());
}

void FolderConfigureScreen::render(const Folder &folder) {
    Rows &rows = *m_rows;
    const auto check = [](QButtonGroup *group, int id) {
        // A null group, as for style when folders are in the menu, or an id with no button is
        // skipped; checking one radio of an exclusive group unchecks the rest.
        if (QAbstractButton *button = group ? group->button(id) : nullptr) {
            const QSignalBlocker blocker(button);
            button->setChecked(true);
        }
    };
    check(rows.style, indexOf(folder.menuBarItemStyle));
    check(rows.fileIconSize, indexOf(folder.fileIconSize));
    const QString title = folder.customTitle.value_or(QString());
    // Only set when different, since setText moves the cursor to the end and would disturb typing.
    if (rows.title->text() != title) {
        const QSignalBlocker blocker(rows.title);
        rows.title->setText(title);
    }
    rows.title->setPlaceholderText(folder.fallbackTitle().value_or(QString()));
    {
        const QSignalBlocker blocker(rows.sortOrder);
        rows.sortOrder->setCurrentIndex(indexOf(folder.sortOrder));
    }
    bool isInteger = false;
    const auto shownLimit = parsedItemLimit(rows.itemLimit->text(), isInteger);
    // The typed text is kept only while the field has focus and parses to the stored value: typing
    // "007" stores 7 and stays as typed, then shows as "7" once editing ends.
    if (!isInteger || shownLimit != folder.itemLimit || !rows.itemLimit->hasFocus()) {
        const QSignalBlocker blocker(rows.itemLimit);
        rows.itemLimit->setText(folder.itemLimit ? QString::number(*folder.itemLimit) : QString());
    }
    // Shown for a set limit of 0 or less, such as 0 or -3; hidden when there is no limit.
    rows.itemLimitNote->setVisible(folder.itemLimit && *folder.itemLimit < 1);
    for (const auto &[box, on] :
         {std::pair{rows.keepFoldersOnTop, folder.keepFoldersOnTop},
          std::pair{rows.showHiddenItems, folder.showHiddenItems},
          std::pair{rows.showTitleInMenu, folder.showTitleInMenu},
          std::pair{rows.showOpenWithMenuForFolders, folder.showOpenWithMenuForFolders}}) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    // A picture drawn in its own colours has nothing to tint.
    rows.firstForm->setRowVisible(rows.colors, folder.iconType == MenuBarItemIcon::Kind::symbol ||
                                                   (folder.iconType == MenuBarItemIcon::Kind::custom &&
                                                    folder.isUserSuppliedIconTemplate));
    // Emitted on every render, whether or not the title changed.
    Q_EMIT titleChanged(ScreenWindow::titleText(folder.title()));
}

void FolderConfigureScreen::edit(const std::function<void(Folder &)> &change) {
    // A folder removed meanwhile is not written back.
    if (!isStored(m_id))
        return;
    // The change is applied to the folder as the binding holds it now, so values set meanwhile by
    // other controls or windows are kept.
    const Folder stored = m_folder.get();
    Folder edited = stored;
    change(edited);
    // Set only on a real difference: clicking the radio that is already checked leaves the store
    // untouched.
    if (edited != stored)
        m_folder.set(edited);
}

namespace {

// One folder's window, shared by everyone who asked for it.
class FolderConfigureWindow final : public QObject {
public:
    explicit FolderConfigureWindow(platform::Binding<Folder> folder) {
        auto *screen = new FolderConfigureScreen(std::move(folder));
        m_window = ScreenWindow::make(screen, screen->windowTitleText());
        m_window->setObjectName(QStringLiteral("FolderConfigureWindow"));
        connect(screen, &FolderConfigureScreen::titleChanged, m_window,
                [window = m_window](const QString &title) { window->setWindowTitle(title); });
        connect(screen, &FolderConfigureScreen::folderRemoved, m_window, &QWidget::close);
        connect(m_window, &SwiftUIWindowForMenuBarApp::windowWillClose, this, [this] {
            // std::exchange empties the list before the callbacks run, so each runs once and a
            // callback added meanwhile waits for the next close.
            for (const auto &didClose : std::exchange(m_didClose, {}))
                if (didClose)
                    didClose();
        });
    }
    ~FolderConfigureWindow() override {
        // Dropped by its holders: the window goes without telling them (they let go themselves).
        if (m_window) {
            // Disconnecting first means hiding and deleting the window can't run this object's
            // close handler and its callbacks.
            m_window->disconnect(this);
            m_window->hide();
            m_window->deleteLater();
        }
    }

    void addDidClose(std::function<void()> didClose) { m_didClose.push_back(std::move(didClose)); }
    void present() {
        // m_window is a QPointer, null once the window has been deleted, so presenting a window
        // that is gone does nothing.
        if (m_window)
            ScreenWindow::present(m_window);
    }

private:
    QPointer<SwiftUIWindowForMenuBarApp> m_window;
    std::vector<std::function<void()>> m_didClose;
};

// Weak pointers: the map finds a live window but doesn't keep it alive; its holders do.
std::map<QUuid, std::weak_ptr<FolderConfigureWindow>> &openWindows() {
    static std::map<QUuid, std::weak_ptr<FolderConfigureWindow>> windows;
    return windows;
}

} // namespace

std::shared_ptr<QObject> showFolderConfigureWindow(platform::Binding<Folder> folder,
                                                   std::function<void()> didClose) {
    const QUuid id = folder.get().id;
    auto &windows = openWindows();
    // Entries whose window has been released are dropped first, so the map doesn't grow with
    // closed folders.
    std::erase_if(windows, [](const auto &entry) { return entry.second.expired(); });
    std::shared_ptr<FolderConfigureWindow> window = windows[id].lock();
    // The binding is used only when a window is made; a second request for an open folder reuses
    // the window and its first binding.
    if (!window) {
        window = std::make_shared<FolderConfigureWindow>(std::move(folder));
        windows[id] = window;
    }
    // Every caller's didClose is added, so with two requests both run when the window closes.
    window->addDidClose(std::move(didClose));
    window->present();
    // The caller must hold this to keep the window: once all returned pointers are released, the
    // destructor hides and deletes it.
    return window;
}

} // namespace kestrova
