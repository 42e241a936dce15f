/*
 * Builds a form that edits one status-item icon through a Binding: two exclusive kind buttons, a
 * symbol picker row, and a custom-picture row with its help button and template switch. Every
 * control sends its change through write, which reads the bound value, applies the change, stores
 * the whole value, then calls refresh. Refresh re-reads the stored value to set the kind buttons,
 * which rows show and the switch. forMainIcon and forFolder choose the binding (one defaults key,
 * or four fields of one folder) and watch that key, so a change made elsewhere is shown too.
 */
#include "MenuBarItemIconSetting.h"

#include "CustomIconPicker.h"
#include "FolderFieldBinding.h"

#include "foundation/app/KvApp.h"
#include "platform/status/SymbolImage.h"
#include "screens/symbols/SymbolPicker.h"
#include "store/DefaultsObservation.h"
#include "ui-kit/windows/InfoPopoverButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace kestrova {

namespace {

constexpr int kHelpWidth = 350;
// Sites with free icons; the help suggests them.
const QString kIconSiteAddress = QStringLiteral("https://www.flaticon.com");
const QString kSecondIconSiteAddress = QStringLiteral("https://thenounproject.com");

// Makes a checkable, text-only button for the kind bar; its colours follow its checked state
// through the handler below.
QToolButton *segment(const QString &title) {
    auto *button = new QToolButton;
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The chosen kind in the highlight colours: a pressed-in button barely differs from the others in
    // dark colours.
    QObject::connect(button, &QToolButton::toggled, button, [button](bool isChosen) {
        // Each toggle starts again from the application palette, so an unchecked button loses the
        // highlight colours it was given while checked.
        QPalette palette = QApplication::palette(button);
        if (isChosen) {
            palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        }
        button->setPalette(palette);
    });
    return button;
}

// The help is our own Markdown with links, which open in the browser; shown in the kit's popover, which a
// click elsewhere or Escape closes.
QLabel *helpLabel(const QString &markdown) {
    auto *label = new QLabel;
    label->setTextFormat(Qt::MarkdownText);
    label->setText(markdown);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label plus the popover's insets fills kHelpWidth: with insets of 12 on each side the
    // label is 326 wide. Its height is fixed from heightForWidth at that width, so the wrapped
    // text is not cut.
    const QMargins insets = InfoPopoverButton::contentInsets();
    const int width = kHelpWidth - insets.left() - insets.right();
    label->setFixedSize(width, label->heightForWidth(width));
    return label;
}

} // namespace

// Each picker's binding reads its own field from the current icon and writes through write, so a
// picker replaces only its field and keeps the kind and the other picture.
MenuBarItemIconSetting::MenuBarItemIconSetting(platform::Binding<MenuBarItemIcon> icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_form(new QFormLayout(this))
    , m_symbolButton(segment(QStringLiteral("Symbol")))
    , m_customButton(segment(QStringLiteral("Custom")))
    , m_symbolPicker(new SymbolPicker(platform::Binding<std::optional<QString>>(
                                          [this] { return m_icon.get().symbolName; },
                                          [this](const std::optional<QString> &name) {
                                              // write runs `change` before it returns, so
                                              // capturing `name` by reference is valid here.
                                              write([&](MenuBarItemIcon &value) { value.symbolName = name; });
                                          }),
                                      QStringLiteral("Choose Symbol…")))
    , m_customRow(new QWidget)
    , m_customIconPicker(new CustomIconPicker(platform::Binding<std::optional<platform::Image>>(
          [this] { return m_icon.get().customImage; },
          [this](const std::optional<platform::Image> &image) {
              write([&](MenuBarItemIcon &value) { value.customImage = image; });
          })))
    , m_helpButton(new InfoPopoverButton([] { return helpLabel(customIconHelpText()); }, kHelpWidth))
    , m_templateToggle(new QCheckBox(QStringLiteral("Template image"))) {
    // No outer margins, so the rows line up when a caller aligns them with its own form through
    // form().
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setLabelAlignment(Qt::AlignRight);

    auto *kinds = new QWidget;
    auto *kindLayout = new QHBoxLayout(kinds);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->setSpacing(0);
    // The exclusive group lets at most one kind be checked; it is parented to `kinds` and goes
    // with it.
    auto *group = new QButtonGroup(kinds);
    group->setExclusive(true);
    for (QAbstractButton *button : {m_symbolButton, m_customButton}) {
        group->addButton(button);
        kindLayout->addWidget(button);
    }
    kindLayout->addStretch(1);
    auto *kindLabel = new QLabel(QStringLiteral("Icon type:"));
    kindLabel->setTextFormat(Qt::PlainText);
    m_form->addRow(kindLabel, kinds);
    // clicked fires only on user action, not on refresh's setChecked calls, so showing a stored
    // kind never writes it back.
    connect(m_symbolButton, &QAbstractButton::clicked, this,
            [this] { write([](MenuBarItemIcon &value) { value.type = MenuBarItemIcon::Kind::symbol; }); });
    connect(m_customButton, &QAbstractButton::clicked, this,
            [this] { write([](MenuBarItemIcon &value) { value.type = MenuBarItemIcon::Kind::custom; }); });

    m_form->addRow(QString(), m_symbolPicker);
    // Relays the picker's own signal as this setting's iconChanged.
    connect(m_symbolPicker, &SymbolPicker::symbolChanged, this, &MenuBarItemIconSetting::iconChanged);

    auto *customLayout = new QHBoxLayout(m_customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(m_customIconPicker);
    m_helpButton->setAccessibleName(QStringLiteral("About custom icons"));
    customLayout->addWidget(m_helpButton, 0, Qt::AlignVCenter);
    customLayout->addStretch(1);
    m_form->addRow(QString(), m_customRow);

    m_form->addRow(QString(), m_templateToggle);
    // refresh blocks this box's signals, so this handler runs only on user action; the comparison
    // skips a write when the stored flag already matches.
    connect(m_templateToggle, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_icon.get().customImageIsTemplate != checked)
            write([checked](MenuBarItemIcon &value) { value.customImageIsTemplate = checked; });
    });
    // The rows and buttons start from the stored value rather than the widgets' defaults.
    refresh();
}

MenuBarItemIconSetting::~MenuBarItemIconSetting() = default;

// The whole icon is read and written as one value under a single defaults key.
platform::Binding<MenuBarItemIcon> MenuBarItemIconSetting::mainIconBinding() {
    return platform::Binding<MenuBarItemIcon>(
        [] { return Defaults::get(Defaults::Keys::menuBarItemIcon()); },
        [](const MenuBarItemIcon &icon) { Defaults::set(Defaults::Keys::menuBarItemIcon(), icon); });
}

platform::Binding<MenuBarItemIcon> MenuBarItemIconSetting::folderIconBinding(QUuid folderId) {
    return folderFieldBinding<MenuBarItemIcon>(
        folderId,
        [](const Folder &folder) {
            // Maps the folder's four icon fields to the icon value and back, so the same form
            // edits a folder's icon.
            return MenuBarItemIcon{folder.iconType, folder.customIconName, folder.userSuppliedIcon,
                                   folder.isUserSuppliedIconTemplate};
        },
        [](Folder &folder, const MenuBarItemIcon &icon) {
            folder.iconType = icon.type;
            folder.customIconName = icon.symbolName;
            folder.userSuppliedIcon = icon.customImage;
            folder.isUserSuppliedIconTemplate = icon.customImageIsTemplate;
        });
}

MenuBarItemIconSetting *MenuBarItemIconSetting::forMainIcon(QWidget *parent) {
    auto *setting = new MenuBarItemIconSetting(mainIconBinding(), parent);
    // The observation is kept in the setting's member, so it lasts as long as the widget. The
    // refresh is posted to the event loop with `setting` as context, so it is dropped if the
    // widget is gone by then.
    setting->m_observation =
        Defaults::observe({std::cref<Defaults::AnyKey>(Defaults::Keys::menuBarItemIcon())}, {},
                          [setting] { QTimer::singleShot(0, setting, [setting] { setting->refresh(); }); });
    return setting;
}

MenuBarItemIconSetting *MenuBarItemIconSetting::forFolder(QUuid folderId, QWidget *parent) {
    auto *setting = new MenuBarItemIconSetting(folderIconBinding(folderId), parent);
    // The key holds every folder, so a change to any folder triggers a refresh; refresh re-reads
    // only this folder through the binding.
    setting->m_observation =
        Defaults::observe({std::cref<Defaults::AnyKey>(Defaults::Keys::folders())}, {},
                          [setting] { QTimer::singleShot(0, setting, [setting] { setting->refresh(); }); });
    return setting;
}

QString MenuBarItemIconSetting::customIconHelpText() {
    // The paragraphs are joined by blank lines so Markdown renders them as separate paragraphs.
    return QStringList{
        QStringLiteral("The icon can either be a template image (black and transparent image where the black "
                       "parts are filled with the chosen color) or a multi-color image."),
        QStringLiteral(
            "The icon should be 32 pixels in height. It will be resized if the height is larger. Try "
            "to make the contents fill the whole height of the image."),
        QStringLiteral("You can find icons on [Flaticons](") + kIconSiteAddress +
            QStringLiteral(") and [The Noun Project](") + kSecondIconSiteAddress +
            QStringLiteral("). Choose the PNG version."),
        QStringLiteral("**This is a new feature. Please [let me know](") +
            QString::fromUtf8(KvApp::feedbackPageURL().toEncoded()) +
            QStringLiteral(") if anything is unclear or not working as expected.**"),
    }
        .join(QStringLiteral("\n\n"));
}

QAbstractButton *MenuBarItemIconSetting::kindButton(MenuBarItemIcon::Kind kind) const {
    // Every kind other than symbol maps to the custom button.
    return kind == MenuBarItemIcon::Kind::symbol ? m_symbolButton : m_customButton;
}

void MenuBarItemIconSetting::write(const std::function<void(MenuBarItemIcon &)> &change) {
    // The whole current value is read and modified, so fields that `change` does not touch are
    // stored as they were. refresh follows the store, so the form shows the value just written.
    MenuBarItemIcon icon = m_icon.get();
    change(icon);
    m_icon.set(icon);
    refresh();
    Q_EMIT iconChanged();
}

// Both kinds keep their own data. Only visibility changes: a custom icon shows its picture row and
// the template switch, and a symbol icon shows the picker.
void MenuBarItemIconSetting::refresh() {
    const MenuBarItemIcon icon = m_icon.get();
    const bool isSymbol = icon.type == MenuBarItemIcon::Kind::symbol;
    m_symbolButton->setChecked(isSymbol);
    m_customButton->setChecked(!isSymbol);
    m_form->setRowVisible(m_symbolPicker, isSymbol);
    m_form->setRowVisible(m_customRow, !isSymbol);
    m_form->setRowVisible(m_templateToggle, !isSymbol);
    {
        // Without the blocker, setChecked would fire the toggled handler and could write the flag
        // back.
        const QSignalBlocker blocker(m_templateToggle);
        m_templateToggle->setChecked(icon.customImageIsTemplate);
    }
    m_symbolPicker->refresh();
}

} // namespace kestrova
