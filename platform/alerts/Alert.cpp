#include "Alert.h"

#include "platform/SharedService_p.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <mutex>

namespace kestrova::platform {

std::size_t Alert::addButton(const QString &title) {
    Button button{title, {}, false};
    if (buttons.empty())
        button.keyEquivalent = QStringLiteral("\r");
    else if (title == QStringLiteral("Cancel"))
        button.keyEquivalent = QStringLiteral("\x1b");
    buttons.push_back(std::move(button));
    return buttons.size() - 1;
}

void Alert::setDefaultButton(int index) {
    for (auto &button : buttons)
        if (button.keyEquivalent == QStringLiteral("\r"))
            button.keyEquivalent.clear();
    if (index == -1)
        return;
    Q_ASSERT(index >= 0 && std::size_t(index) < buttons.size());
    if (index >= 0 && std::size_t(index) < buttons.size())
        buttons[std::size_t(index)].keyEquivalent = QStringLiteral("\r");
}

QCoro::Task<int> AlertPresenter::run(std::shared_ptr<Alert> alert) {
    // A zero timer hands the alert to a later turn of the event loop.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    co_return runModal(*alert);
}

namespace {

// Used until a presenter is installed: answers no button at all, so that nothing is confirmed by accident,
// and says on standard error which alert went unseen. Notices do not come here: they wait for a presenter.
class NoDesktopPresenter final : public AlertPresenter {
public:
    int runModal(Alert &alert) override {
        std::fprintf(stderr, "Kestrova: no alert can be shown here: %s\n",
                     alert.messageText.toUtf8().constData());
        return ModalResponse::abort;
    }
    void beginSheet(Alert &alert, QWindow *, std::function<void(int)> completion) override {
        completion(runModal(alert));
    }
};

SharedService<AlertPresenter, NoDesktopPresenter> &sharedPresenter() {
    static SharedService<AlertPresenter, NoDesktopPresenter> shared;
    return shared;
}

// The presenter in use, when one was installed.
std::shared_ptr<AlertPresenter> installedPresenter() {
    auto presenter = sharedPresenter().pointer();
    if (dynamic_cast<NoDesktopPresenter *>(presenter.get()))
        return nullptr;
    return presenter;
}

// Notices waiting for a presenter, or for their turn while another alert is up.
class WaitingNotices {
public:
    WaitingNotices() = default;
    WaitingNotices(const WaitingNotices &) = delete;
    WaitingNotices &operator=(const WaitingNotices &) = delete;
    // The process ends: what was never shown goes where someone may still read it.
    ~WaitingNotices() {
        for (const auto &alert : m_notices)
            std::fprintf(stderr, "Kestrova: an alert could not be shown: %s. %s\n",
                         alert->messageText.toUtf8().constData(),
                         alert->informativeText.toUtf8().constData());
    }

    void add(std::shared_ptr<Alert> alert) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(std::move(alert));
    }
    std::shared_ptr<Alert> takeNext() {
        std::lock_guard lock(m_mutex);
        if (m_notices.empty())
            return nullptr;
        auto alert = std::move(m_notices.front());
        m_notices.pop_front();
        return alert;
    }
    std::vector<std::shared_ptr<Alert>> takeAll() {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Alert>> all(m_notices.begin(), m_notices.end());
        m_notices.clear();
        return all;
    }

    // Main thread only.
    bool isShowing = false;

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<Alert>> m_notices;
};

WaitingNotices &waitingNotices() {
    static WaitingNotices notices;
    return notices;
}

void showWaitingNotices() {
    WaitingNotices &notices = waitingNotices();
    // Each notice runs a nested event loop, inside which this may be asked for again: the outer call shows
    // the rest, one after the other.
    if (notices.isShowing)
        return;
    notices.isShowing = true;
    while (const auto presenter = installedPresenter()) {
        const auto alert = notices.takeNext();
        if (!alert)
            break;
        presenter->runModal(*alert);
    }
    notices.isShowing = false;
}

void scheduleWaitingNotices() {
    auto *application = QCoreApplication::instance();
    if (!application || !installedPresenter())
        return;
    QMetaObject::invokeMethod(
        application, [] { showWaitingNotices(); }, Qt::QueuedConnection);
}

} // namespace

AlertPresenter &AlertPresenter::shared() {
    return sharedPresenter().get();
}

void AlertPresenter::setShared(std::shared_ptr<AlertPresenter> presenter) {
    sharedPresenter().set(std::move(presenter));
    scheduleWaitingNotices();
}

void AlertPresenter::showNotice(std::shared_ptr<Alert> alert) {
    waitingNotices().add(std::move(alert));
    scheduleWaitingNotices();
}

std::vector<std::shared_ptr<Alert>> AlertPresenter::takeWaitingNotices() {
    return waitingNotices().takeAll();
}

} // namespace kestrova::platform
