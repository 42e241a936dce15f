// The application's own start-up and exit, for the tests that start it as a process. With
// KESTROVA_PROBE_RELAUNCH naming a file that does not exist yet, it creates the file and relaunches itself
// once the event loop runs (the relaunched instance finds the file and stays). With KESTROVA_PROBE_ALERTS
// naming a file, every message box the application shows is added to that file as a line of JSON (its
// "text" and "informativeText") as it comes up, and then answered with its default button.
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

class MessageBoxRecorder : public QObject {
public:
    MessageBoxRecorder(QString path, QObject *parent)
        : QObject(parent)
        , m_path(std::move(path)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (!box || event->type() != QEvent::Show)
            return false;
        // Written at once, before anything else can end the process.
        QFile file(m_path);
        if (file.open(QIODevice::Append)) {
            const QJsonObject record{{QStringLiteral("text"), box->text()},
                                     {QStringLiteral("informativeText"), box->informativeText()}};
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        }
        QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
            if (!box)
                return;
            if (QAbstractButton *button =
                    box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                button->click();
        });
        return false;
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QString alertRecord = qEnvironmentVariable("KESTROVA_PROBE_ALERTS");
    if (!alertRecord.isEmpty())
        application.installEventFilter(new MessageBoxRecorder(alertRecord, &application));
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
