#include "MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace kestrova::platform::desktop {
namespace {

constexpr auto kButtonIndexProperty = "kestrovaButtonIndex";
constexpr int kDetailTextMinimumHeight = 120;
// The box is made about half its screen wide, never wider than kWidestBox, and its icon and margins take
// up to kBesideText of that: what is left is the width of a line of its text.
constexpr int kWidestBox = 500;
constexpr int kBesideText = 120;

// A line breaks only where the text allows it (between words, after a hyphen or a slash): a run wider than
// the box's line (a name of wide letters with no such place) is shortened in the middle, as names are,
// rather than running past the box's edge.
QString withWordsThatFit(const QString &text, const QFontMetrics &metrics, int width) {
    QString fitted;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype runStart = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        // A name shortened in its middle may break after its "…"; it is still one word, shortened once.
        if (at < text.size() && text[at - 1] == QChar(u'…'))
            continue;
        const qsizetype start = runStart;
        runStart = at;
        // A run ends with the spaces after it, which the line may overhang.
        const QString run = text.mid(start, at - start);
        qsizetype end = run.size();
        while (end > 0 && run[end - 1].isSpace())
            --end;
        const QString word = run.left(end);
        fitted += metrics.horizontalAdvance(word) > width
                      ? metrics.elidedText(word, Qt::ElideMiddle, width) + run.mid(end)
                      : run;
    }
    return fitted;
}

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
    case Alert::Style::informational:
        return QMessageBox::Information;
    case Alert::Style::critical:
        return QMessageBox::Critical;
    case Alert::Style::warning:
        break;
    }
    return QMessageBox::Warning;
}

// Puts the detail text between the message and the buttons. Must run after every other setter of the box,
// since those rebuild its layout and would drop the text.
void addDetailText(QMessageBox &box, const Alert::Accessory &accessory) {
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || !accessory.detailText)
        return;
    auto *text = new QPlainTextEdit(*accessory.detailText, &box);
    text->setObjectName(QStringLiteral("detailText"));
    text->setReadOnly(true);
    text->setMinimumHeight(std::max(kDetailTextMinimumHeight, int(accessory.height)));
    if (accessory.width)
        text->setMinimumWidth(int(*accessory.width));

    // The button row is the grid's last row: take it out, add the text, then put the buttons back below.
    const int lastRow = grid->rowCount() - 1;
    QLayoutItem *buttonRow = nullptr;
    for (int index = 0; index < grid->count(); ++index) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (row == lastRow && qobject_cast<QDialogButtonBox *>(grid->itemAt(index)->widget())) {
            buttonRow = grid->takeAt(index);
            break;
        }
    }
    grid->addWidget(text, grid->rowCount(), 0, 1, grid->columnCount());
    if (buttonRow)
        grid->addItem(buttonRow, grid->rowCount(), 0, 1, grid->columnCount());
}

// Closes its box, with no button chosen, when Escape is pressed in it.
class EscapeClosesWithoutActing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        static_cast<QMessageBox *>(watched)->reject();
        return true;
    }
};

// The window the alert that just closed came from, for the turn it closed in: an alert that follows it
// in the same flow (the answer to its button) comes from that window too, though the window has not
// taken the focus back yet.
QPointer<QWindow> &followingOrigin() {
    static QPointer<QWindow> origin;
    return origin;
}

void keepOriginForFollowingAlert(QWindow *origin) {
    followingOrigin() = origin;
    if (origin)
        QTimer::singleShot(0, origin, [] { followingOrigin() = nullptr; });
}

// The window an alert comes from: the active one (a settings or support window whose button raised it),
// or the one the alert before it came from. Alerts raised from a menu or at start-up come from no window.
QWindow *originWindow() {
    QWidget *active = QApplication::activeWindow();
    if (!active || !active->isVisible() || active->windowType() == Qt::Popup ||
        active->windowType() == Qt::ToolTip) {
        QWindow *following = followingOrigin();
        return following && following->isVisible() ? following : nullptr;
    }
    return active->windowHandle();
}

bool isOrdinaryWindow(const QWidget *widget) {
    return widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip &&
           widget->windowType() != Qt::Dialog;
}

// Whether a window of ours is shown kept above others, as the welcome window is.
bool oursStaysOnTop() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        return window->isVisible() && isOrdinaryWindow(window) &&
               window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

// A window manager stacks a window kept above others over every ordinary one, however recently that one was
// raised: a box tied to no window would open, and stay, under it while holding the keyboard.
void keepAboveOthers(QMessageBox &box) {
    if (box.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    if (!box.isVisible()) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return;
    }
    // setWindowFlag would unmap the shown box, which ends its exec(): the flag is told to its window only.
    box.overrideWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    if (QWindow *window = box.windowHandle())
        window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
}

// Keeps a box in front of the windows of ours that show while it is up (the welcome window of a first start
// behind a start-up alert): where no window manager stacks windows, the last one mapped covers the others,
// and where one does, a window kept above others covers every ordinary one.
class KeepsInFront : public QObject {
public:
    explicit KeepsInFront(QMessageBox *box)
        : QObject(box)
        , m_box(box) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Shown, or raised by whoever showed it (a window brought in front of the user's once it is exposed).
        if ((event->type() != QEvent::Show && event->type() != QEvent::ZOrderChange) || watched == m_box)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !isOrdinaryWindow(widget))
            return false;
        QTimer::singleShot(0, m_box, [box = m_box] {
            if (!box || !box->isVisible())
                return;
            if (oursStaysOnTop())
                keepAboveOthers(*box);
            box->raise();
            box->activateWindow();
        });
        return false;
    }

private:
    QPointer<QMessageBox> m_box;
};

// Ties the box to the window it comes from, so that it opens in front of it: a window kept above others
// (the support window) would otherwise cover the alert, which then looks like a hang. A box from no window
// is kept above others too while such a window of ours shows.
void placeInFrontOf(QMessageBox &box, QWindow *origin) {
    if (oursStaysOnTop())
        keepAboveOthers(box);
    if (!origin)
        return;
    if (origin->flags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.winId(); // creates the native window, so that it can be tied to its parent
    box.windowHandle()->setTransientParent(origin);
}

} // namespace

std::unique_ptr<QMessageBox> MessageBoxAlertPresenter::makeMessageBox(const Alert &alert) {
    auto box = std::make_unique<QMessageBox>();
    // Alerts name files and folders: Qt's guess at rich text would read a name as markup, and load the
    // images it names.
    box->setTextFormat(Qt::PlainText);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int lineWidth =
        std::min(kWidestBox, screen ? screen->availableGeometry().width() / 2 : kWidestBox) - kBesideText;
    // The message names what the alert is about, shortened as names are; it is drawn in a bolder font on
    // some styles, and measured in it. The informative text is left whole: it says where things are kept,
    // and a path shortened there could not be found.
    QFont bold = box->font();
    bold.setBold(true);
    box->setText(withWordsThatFit(alert.messageText, QFontMetrics(bold), lineWidth));
    box->setInformativeText(alert.informativeText);
    for (auto *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (!alert.icon.isNull())
        box->setIconPixmap(
            QPixmap::fromImage(alert.icon).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        box->setIcon(iconFor(alert.alertStyle));

    std::vector<Alert::Button> buttons = alert.buttons;
    // An alert without buttons gets the desktop's single confirming button.
    if (buttons.empty())
        buttons.push_back({QStringLiteral("OK"), QStringLiteral("\r"), false});

    QPushButton *defaultButton = nullptr;
    QPushButton *escapeButton = nullptr;
    // The first button sits rightmost, where the eye ends a row of buttons, and the others follow it to
    // the left. Buttons of one role are laid out in the order they were added, so they go in last first.
    for (std::size_t index = buttons.size(); index-- > 0;) {
        const Alert::Button &model = buttons[index];
        QPushButton *button = box->addButton(model.title, QMessageBox::ActionRole);
        button->setProperty(kButtonIndexProperty, int(index));
        // Otherwise a focused button would take Return.
        button->setAutoDefault(false);
        button->setDefault(false);
        // Walking backwards, the last match is the one nearest the front of the alert's list.
        if (model.keyEquivalent == QStringLiteral("\r") && !model.hasDestructiveAction)
            defaultButton = button;
        if (model.keyEquivalent == QStringLiteral("\x1b"))
            escapeButton = button;
    }
    if (defaultButton) {
        box->setDefaultButton(defaultButton);
        defaultButton->setFocus();
    }
    // A null escape button lets Escape close nothing rather than pick a button for the user.
    box->setEscapeButton(escapeButton);
    // Qt makes the one button of a box its escape button. Escape closes such an alert without acting
    // unless that button only acknowledges it.
    if (!escapeButton && buttons.size() == 1 && buttons.front().title != QStringLiteral("OK"))
        box->installEventFilter(new EscapeClosesWithoutActing(box.get()));

    if (alert.showsSuppressionButton) {
        auto *checkBox = new QCheckBox(alert.suppressionButtonTitle, box.get());
        checkBox->setChecked(alert.suppressionButtonChecked);
        box->setCheckBox(checkBox);
    }
    if (alert.accessory)
        addDetailText(*box, *alert.accessory);
    return box;
}

int MessageBoxAlertPresenter::responseOf(const QMessageBox &box) {
    const QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return ModalResponse::abort;
    const QVariant index = clicked->property(kButtonIndexProperty);
    return index.isValid() ? Alert::responseForButton(std::size_t(index.toInt())) : ModalResponse::abort;
}

int MessageBoxAlertPresenter::runModal(Alert &alert) {
    const auto box = makeMessageBox(alert);
    box->setWindowModality(Qt::ApplicationModal);
    QWindow *origin = originWindow();
    placeInFrontOf(*box, origin);
    new KeepsInFront(box.get());
    const QPointer<QWindow> keptOrigin(origin);
    box->exec();
    keepOriginForFollowingAlert(keptOrigin);
    if (box->checkBox())
        alert.suppressionButtonChecked = box->checkBox()->isChecked();
    return responseOf(*box);
}

void MessageBoxAlertPresenter::beginSheet(Alert &alert, QWindow *window,
                                          std::function<void(int response)> completion) {
    QMessageBox *box = makeMessageBox(alert).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    placeInFrontOf(*box, window);
    new KeepsInFront(box);
    QObject::connect(
        box, &QMessageBox::finished, box,
        [box, &alert, completion = std::move(completion), origin = QPointer<QWindow>(window)](int) {
            keepOriginForFollowingAlert(origin);
            if (box->checkBox())
                alert.suppressionButtonChecked = box->checkBox()->isChecked();
            if (completion)
                completion(responseOf(*box));
        });
    box->open();
}

} // namespace kestrova::platform::desktop
