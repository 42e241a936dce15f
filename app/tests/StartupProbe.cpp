// The application's own start-up and exit, for the tests that start it as a process. With
// KESTROVA_PROBE_RELAUNCH naming a file that does not exist yet, it creates the file and relaunches itself
// once the event loop runs (the relaunched instance finds the file and stays). With KESTROVA_PROBE_ALERTS
// naming a file, every message box the application shows is added to that file as a line of JSON (its
// "text" and "informativeText") as it comes up, and then answered with its default button. With
// KESTROVA_PROBE_WINDOWS naming a file, every window that shows adds its class, object name and title to it.
#include "app/ApplicationStartup.h"

#include "foundation/app/KvApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Records what shows, in the files the variables name: message boxes (then answered) and windows.
class ShowRecorder : public QObject {
public:
    ShowRecorder(QString alertPath, QString windowPath, QObject *parent)
        : QObject(parent)
        , m_alertPath(std::move(alertPath))
        , m_windowPath(std::move(windowPath)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show || !widget || !widget->isWindow() ||
            widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            return false;
        // Written at once, before anything else can end the process.
        if (!m_windowPath.isEmpty())
            append(m_windowPath, (QString::fromLatin1(widget->metaObject()->className()) + u'\t' +
                                  widget->objectName() + u'\t' + widget->windowTitle() + u'\n')
                                     .toUtf8());
        if (auto *box = qobject_cast<QMessageBox *>(watched); box && !m_alertPath.isEmpty()) {
            const QJsonObject record{{QStringLiteral("text"), box->text()},
                                     {QStringLiteral("informativeText"), box->informativeText()}};
            append(m_alertPath, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
            QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
                if (!box)
                    return;
                if (QAbstractButton *button =
                        box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                    button->click();
            });
        }
        return false;
    }

private:
    static void append(const QString &path, const QByteArray &line) {
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write(line);
    }

    QString m_alertPath;
    QString m_windowPath;
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QString alertRecord = qEnvironmentVariable("KESTROVA_PROBE_ALERTS");
    const QString windowRecord = qEnvironmentVariable("KESTROVA_PROBE_WINDOWS");
    if (!alertRecord.isEmpty() || !windowRecord.isEmpty())
        application.installEventFilter(new ShowRecorder(alertRecord, windowRecord, &application));
    kestrova::ApplicationStartup startup;
    const QString relaunchFlag = qEnvironmentVariable("KESTROVA_PROBE_RELAUNCH");
    if (!relaunchFlag.isEmpty() && !QFile::exists(relaunchFlag)) {
        QFile flag(relaunchFlag);
        if (flag.open(QIODevice::WriteOnly))
            flag.close();
        QTimer::singleShot(0, &application, [] { kestrova::KvApp::startRelaunch(); });
    }
    return startup.exec();
}
