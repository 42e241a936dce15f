/*
 * A dialog that lists applications and lets the user choose one, with a search field that filters
 * the list by name or id. Each row stores its index into m_applications, so filtering only hides
 * rows, and the chosen entry is found by that index. Up and Down pressed in the search field move
 * through the visible rows. After each filtering the first visible row becomes current, so Return
 * opens it. choose copies the application into m_chosen before accepting.
 */
#include "AppChooserDialog.h"
#include "platform/values/DisplayText.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kIconSize = 24;
// The role that holds a row's index into m_applications.
constexpr int kApplicationIndexRole = Qt::UserRole + 1;

} // namespace

AppChooserDialog::AppChooserDialog(std::vector<platform::Application> applications, const QString &message,
                                   QWidget *parent)
    : QDialog(parent)
    , m_applications(std::move(applications))
    , m_filter(new QLineEdit(this))
    , m_list(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Choose Application"));
    auto *layout = new QVBoxLayout(this);
    if (!message.isEmpty()) {
        // It names the file to open.
        auto *label = new QLabel(message, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(QStringLiteral("Search"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);

    m_list->setObjectName(QStringLiteral("applications"));
    m_list->setIconSize(QSize(kIconSize, kIconSize));
    m_list->setMinimumSize(360, 320);
    for (std::size_t index = 0; index < m_applications.size(); ++index) {
        const platform::Application &application = m_applications[index];
        auto *row = new QListWidgetItem(
            QIcon(QPixmap::fromImage(platform::applicationImage(application, kIconSize))),
            platform::displayText(application.name.isEmpty() ? application.id : application.name), m_list);
        row->setData(kApplicationIndexRole, qulonglong(index));
        row->setToolTip(platform::toolTipText(application.id));
    }
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(this);
    m_openButton = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_openButton->setDefault(true);
    layout->addWidget(buttons);

    // Open, and activating a row in the list, both end in choose.
    connect(buttons, &QDialogButtonBox::accepted, this, &AppChooserDialog::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, &AppChooserDialog::choose);
    connect(m_filter, &QLineEdit::textChanged, this, &AppChooserDialog::applyFilter);
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { m_openButton->setEnabled(current && !current->isHidden()); });
    // The first pass selects the first row; with no applications, Open starts disabled.
    applyFilter({});
    // Focus starts in the search field, so typing filters at once.
    m_filter->setFocus();
}

AppChooserDialog::~AppChooserDialog() = default;

QStringList AppChooserDialog::visibleNames() const {
    QStringList names;
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isHidden())
            names << m_list->item(row)->text();
    }
    return names;
}

bool AppChooserDialog::eventFilter(QObject *watched, QEvent *event) {
    // The list is walked from the filter field, so that typing and choosing need no change of focus.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveSelection(key == Qt::Key_Down ? 1 : -1);
            // Consumed so the field does not also act on the arrow; other keys reach it as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AppChooserDialog::applyFilter(const QString &text) {
    // Trimmed, so text of spaces alone shows every row.
    const QString wanted = text.trimmed();
    QListWidgetItem *firstShown = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const auto &application = m_applications[item->data(kApplicationIndexRole).toULongLong()];
        // A case-insensitive substring of either name or id matches; e.g. "ED" matches a name
        // containing "Editor".
        const bool matches = wanted.isEmpty() || application.name.contains(wanted, Qt::CaseInsensitive) ||
                             application.id.contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!matches);
        if (matches && !firstShown)
            firstShown = item;
    }
    // The best guess is always selected, so that Return chooses it; with nothing left there is none.
    m_list->setCurrentItem(firstShown);
    m_openButton->setEnabled(firstShown != nullptr);
}

void AppChooserDialog::moveSelection(int step) {
    // currentRow is -1 when nothing is current, so Down starts at row 0 and Up finds nothing.
    const int start = m_list->currentRow();
    // Hidden rows are skipped; past either end the current row stays as it is.
    for (int row = start + step; row >= 0 && row < m_list->count(); row += step) {
        if (!m_list->item(row)->isHidden()) {
            m_list->setCurrentRow(row);
            return;
        }
    }
}

void AppChooserDialog::choose() {
    QListWidgetItem *current = m_list->currentItem();
    // Without a visible current row there is nothing to choose, and the dialog stays open.
    if (!current || current->isHidden())
        return;
    // Copied from the stored vector by the row's index, not looked up by its displayed name.
    m_chosen = m_applications[current->data(kApplicationIndexRole).toULongLong()];
    accept();
}

} // namespace kestrova
