/*
 * Builds a centred column of support buttons, grouped by horizontal rules: a red deletion button,
 * copying and emailing the debug report, crash-log instructions, and feedback. Two of the buttons
 * run modal alerts from member functions. Each of those sets its own flag before runModal and
 * clears it once runModal returns, so the flags tell whether that dialog is up. Deletion goes
 * ahead only on the alert's first button, "Delete". The folder is revealed only on the
 * instructions' single button.
 */
#include "UserDebugView.h"

#include "SupportActions.h"
#include "foundation/app/KvApp.h"
#include "foundation/errors/AlertBuilder.h"
#include "platform/alerts/Alert.h"
#include "platform/reports/CrashReporter.h"
#include "ui-kit/views/CocoaButton.h"

#include <QDir>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {
namespace {

// Returns a sunken horizontal rule owned by parent; the constructor puts one between each group of
// buttons and one after the last.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

UserDebugView::UserDebugView(QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignHCenter);
    column->setContentsMargins(32, 24, 32, 24);
    // The title is taken by value so replace can edit it in place. The action may be a member
    // function or a lambda. Because this is the connection's context, the slot is dropped once the
    // view is gone.
    const auto addButton = [&](QString title, auto action) {
        // "&" marks a mnemonic in a button's text: doubled, it shows as itself.
        auto *button = new QPushButton(title.replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        // Auto-default is turned off, so a button with the focus does not become the default
        // button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        column->addWidget(button);
        return button;
    };
    QPushButton *deletion =
        addButton(QStringLiteral("Delete Data & Settings"), &UserDebugView::confirmDeletion);
    // The object name lets style sheets pick out this button. Its text colour comes from
    // CocoaButton, worked out from the button's current palette.
    deletion->setObjectName(QStringLiteral("destructive"));
    QPalette palette = deletion->palette();
    palette.setColor(QPalette::ButtonText, CocoaButton::destructiveTitleColor(palette));
    deletion->setPalette(palette);
    column->addWidget(divider(this));
    addButton(QStringLiteral("Copy Debug Info"), [] { copyDebugReportToPasteboard(); });
    addButton(QStringLiteral("Email Debug Info"), [] { emailDebugReport(); });
    column->addWidget(divider(this));
    addButton(QStringLiteral("Send Crash Log"), &UserDebugView::showCrashLogInstructions);
    column->addWidget(divider(this));
    addButton(QStringLiteral("Feedback & Support"), [] { openFeedbackPageAndQuit(); });
    column->addWidget(divider(this));
}

// The flag stays true only for as long as the modal alert runs. The alert marks index 0, "Delete",
// as destructive and passes -1 as its default button index.
void UserDebugView::confirmDeletion() {
    m_isConfirmationDialogPresented = true;
    platform::Alert alert =
        makeAlert({.title = QStringLiteral("Delete all data and settings for %1?").arg(KvApp::name()),
                   .buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")},
                   .defaultButtonIndex = -1,
                   .destructiveButtonIndexes = {0}});
    // runModal returns only once the alert is dismissed. Cancel, or any response other than the
    // first button, deletes nothing.
    const int response = platform::AlertPresenter::shared().runModal(alert);
    m_isConfirmationDialogPresented = false;
    if (response == platform::ModalResponse::alertFirstButtonReturn)
        deleteAppDataAndRelaunch();
}

void UserDebugView::showCrashLogInstructions() {
    m_isCrashLogInstructionsPresented = true;
    // Native separators make the path in the message look as the platform writes paths, for
    // example with backslashes on Windows.
    const QString folder = QDir::toNativeSeparators(platform::CrashReporter::shared().reportsDirectory());
    platform::Alert alert = makeAlert(
        {.title = QStringLiteral("How to send crash log"),
         .message = QStringLiteral("Find the files in the “reports” folder (%1) and email them to %2.")
                        .arg(folder, EmailAddress::support().rawValue()),
         .style = platform::Alert::Style::informational,
         .buttons = {QStringLiteral("Reveal “reports” Folder")}});
    const int response = platform::AlertPresenter::shared().runModal(alert);
    m_isCrashLogInstructionsPresented = false;
    // Escape or the window manager's close dismiss the instructions; only the button reveals the folder.
    if (response == platform::ModalResponse::alertFirstButtonReturn)
        revealCrashReports();
}

} // namespace kestrova
