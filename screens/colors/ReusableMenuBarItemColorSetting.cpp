/*
 * Sets a folder's status icon colour as two optional colours, one for light and one for dark
 * backgrounds, held in bindings. A swatch button opens a small dialog holding a palette of ten
 * colours and two MenuBarColorPicker rows. A palette click sets both colours at once, while each
 * row sets its own. The dialog's widgets are found again by property and object name rather than
 * kept in fields. refresh highlights the palette colour both bindings hold and redraws the rows.
 * forFolder binds one folder's fields and refreshes whenever the stored folders change.
 */
#include "ReusableMenuBarItemColorSetting.h"

#include "ColorCircleButton.h"
#include "MenuBarColorPicker.h"

#include "screens/WindowPlacement.h"
#include "screens/icons/FolderFieldBinding.h"
#include "store/DefaultsObservation.h"

#include <QDialog>
#include <QToolButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr qreal kSwatchSize = 20;
constexpr qreal kPaletteSwatchSize = 26;
constexpr int kPopoverWidth = 300;
constexpr int kPaletteHeight = 110;
constexpr int kPaletteColumns = 5;
constexpr int kRowSpacing = 12;
const QString kPaletteProperty = QStringLiteral("paletteIndex");
const QString kLightRowName = QStringLiteral("lightColorRow");
const QString kDarkRowName = QStringLiteral("darkColorRow");

// Scales 0–255 channels to 0–1, so rgb(255, 149, 0) becomes (1, 0.584…, 0).
platform::Color rgb(int red, int green, int blue) {
    return platform::Color(red / 255.0, green / 255.0, blue / 255.0);
}

} // namespace

const std::array<platform::Color, ReusableMenuBarItemColorSetting::kPaletteSize> &
ReusableMenuBarItemColorSetting::paletteColors() {
    // The system's named colours as they look on a light background: a stored colour is one colour, and
    // the user picks a separate one for dark backgrounds when it should differ.
    static const std::array<platform::Color, kPaletteSize> colors{
        rgb(0, 122, 255), rgb(255, 149, 0),  rgb(255, 45, 85), rgb(0, 199, 190), rgb(175, 82, 222),
        rgb(255, 59, 48), rgb(50, 173, 230), rgb(52, 199, 89), rgb(255, 204, 0), rgb(48, 176, 199),
    };
    return colors;
}

ReusableMenuBarItemColorSetting::ReusableMenuBarItemColorSetting(
    platform::Binding<std::optional<platform::Color>> lightColor,
    platform::Binding<std::optional<platform::Color>> darkColor, QWidget *parent)
    : QWidget(parent)
    , m_lightColor(std::move(lightColor))
    , m_darkColor(std::move(darkColor))
    , m_swatch(new ColorCircleButton(Qt::transparent, /*shouldShowIcon=*/true, kSwatchSize)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_swatch);
    layout->addStretch(1);
    m_swatch->setAccessibleName(QStringLiteral("Pick color"));
    m_swatch->setToolTip(QStringLiteral("Pick color"));
    connect(m_swatch, &QAbstractButton::clicked, this, &ReusableMenuBarItemColorSetting::showPopover);
}

ReusableMenuBarItemColorSetting::~ReusableMenuBarItemColorSetting() {
    // The popover's parent is the folder window, not this widget, so it is deleted here when this
    // widget goes.
    delete m_popover;
}

ReusableMenuBarItemColorSetting *ReusableMenuBarItemColorSetting::forFolder(QUuid folderId, QWidget *parent) {
    using OptionalColor = std::optional<platform::Color>;
    auto *setting = new ReusableMenuBarItemColorSetting(
        folderFieldBinding<OptionalColor>(
            folderId, [](const Folder &folder) { return folder.lightColor; },
            [](Folder &folder, const OptionalColor &color) { folder.lightColor = color; }),
        folderFieldBinding<OptionalColor>(
            folderId, [](const Folder &folder) { return folder.darkColor; },
            [](Folder &folder, const OptionalColor &color) { folder.darkColor = color; }),
        parent);
    // Each change to the stored folders posts refresh through a zero timer with setting as
    // context, so it runs later on the event loop and is dropped once the setting is gone.
    setting->m_observation =
        Defaults::observe({std::cref<Defaults::AnyKey>(Defaults::Keys::folders())}, {},
                          [setting] { QTimer::singleShot(0, setting, [setting] { setting->refresh(); }); });
    return setting;
}

void ReusableMenuBarItemColorSetting::showPopover() {
    // Only one popover at a time: a second click brings the open one forward.
    if (m_popover) {
        m_popover->raise();
        m_popover->activateWindow();
        return;
    }
    // A small window rather than a popup, since the colour dialog opened from a row must not close it; the
    // folder window's own, so that it stays in front of it, and Escape closes it.
    auto *popover = new QDialog(window(), Qt::Dialog);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setWindowTitle(QStringLiteral("Icon Color"));
    // Wider where larger text needs it.
    popover->setMinimumWidth(kPopoverWidth);
    auto *layout = new QVBoxLayout(popover);
    layout->setSpacing(0);

    auto *grid = new QWidget;
    grid->setFixedHeight(kPaletteHeight);
    auto *gridLayout = new QGridLayout(grid);
    const auto &colors = paletteColors();
    for (int index = 0; index < kPaletteSize; ++index) {
        auto *button =
            new ColorCircleButton(colors[index].toQColor(), /*shouldShowIcon=*/false, kPaletteSwatchSize);
        // The index kept on the button lets paletteButtons find it again after the popover is
        // built.
        button->setProperty(kPaletteProperty.toUtf8().constData(), index);
        button->setAccessibleName(QStringLiteral("Palette color %1").arg(index + 1));
        connect(button, &QAbstractButton::clicked, this,
                [this, index] { choosePaletteColor(paletteColors()[index]); });
        // Ten colours in five columns: index 7 goes to row 1, column 2.
        gridLayout->addWidget(button, index / kPaletteColumns, index % kPaletteColumns, Qt::AlignCenter);
    }
    layout->addWidget(grid);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setSpacing(kRowSpacing);
    auto *light = new MenuBarColorPicker(QStringLiteral("For light background:"), m_lightColor);
    light->setObjectName(kLightRowName);
    // The dark row falls back on the light colour, as the status icon does.
    auto *dark = new MenuBarColorPicker(QStringLiteral("For dark background:"), m_darkColor,
                                        [binding = m_lightColor] { return binding.get(); });
    dark->setObjectName(kDarkRowName);
    dark->setToolTip(QStringLiteral("Choose a different color when using a dark wallpaper."));
    for (MenuBarColorPicker *row : {light, dark}) {
        rowsLayout->addWidget(row);
        // A change in either row updates the palette highlight and tells the owner.
        connect(row, &MenuBarColorPicker::colorChanged, this, [this] {
            refresh();
            Q_EMIT colorsChanged();
        });
    }
    layout->addWidget(rows);
    // Set before refresh so that refresh finds the new buttons and rows.
    m_popover = popover;
    refresh();
    popover->adjustSize();
    // Placed after adjustSize, so the placement uses the final size, beside the swatch's global
    // rectangle.
    placeBeside(popover, QRect(m_swatch->mapToGlobal(QPoint()), m_swatch->size()));
    popover->show();
    popover->raise();
    popover->activateWindow();
    // Opened with the focus on the light colour's row, not on a palette colour that Space would choose
    // for both looks.
    light->well()->setFocus(Qt::PopupFocusReason);
}

std::vector<ColorCircleButton *> ReusableMenuBarItemColorSetting::paletteButtons() const {
    // One slot per palette index; with no popover the list is empty and refresh loops over
    // nothing.
    std::vector<ColorCircleButton *> buttons(kPaletteSize, nullptr);
    if (!m_popover)
        return {};
    for (auto *button : m_popover->findChildren<ColorCircleButton *>()) {
        const QVariant index = button->property(kPaletteProperty.toUtf8().constData());
        // Buttons without the index property are skipped.
        if (index.isValid())
            buttons[index.toInt()] = button;
    }
    return buttons;
}

MenuBarColorPicker *ReusableMenuBarItemColorSetting::lightRow() const {
    // Found by object name; null while no popover is open.
    return m_popover ? m_popover->findChild<MenuBarColorPicker *>(kLightRowName) : nullptr;
}

MenuBarColorPicker *ReusableMenuBarItemColorSetting::darkRow() const {
    return m_popover ? m_popover->findChild<MenuBarColorPicker *>(kDarkRowName) : nullptr;
}

void ReusableMenuBarItemColorSetting::choosePaletteColor(const platform::Color &color) {
    // A palette colour sets both looks to the same value, so the dark row no longer falls back on
    // the light one.
    m_lightColor.set(color);
    m_darkColor.set(color);
    refresh();
    Q_EMIT colorsChanged();
}

void ReusableMenuBarItemColorSetting::refresh() {
    const std::optional<platform::Color> light = m_lightColor.get();
    const std::optional<platform::Color> dark = m_darkColor.get();
    const auto buttons = paletteButtons();
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        const platform::Color &color = paletteColors()[index];
        if (buttons[index])
            buttons[index]->setShouldHighlight(light == color && dark == color);
    }
    for (MenuBarColorPicker *row : {lightRow(), darkRow()}) {
        // Both rows are null while no popover is open.
        if (row)
            row->refresh();
    }
}

} // namespace kestrova
