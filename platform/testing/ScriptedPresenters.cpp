/*
 * Plays the scripted answers. Each alert or open panel takes the front of its queue and is
 * recorded as shown, and an empty queue answers abort or cancel. The scoped holder installs both
 * presenters when it is made and clears them when it is destroyed.
 */
#include "ScriptedPresenters.h"

namespace kestrova::testing {

int ScriptedAlertPresenter::runModal(platform::Alert &alert) {
    int response = platform::ModalResponse::abort;
    if (!m_script.empty()) {
        auto responder = std::move(m_script.front());
        m_script.pop_front();
        response = responder(alert);
    }
    // Recorded after the responder runs, so the copy holds any change the responder made, such as
    // the suppression box.
    m_shown.push_back(alert);
    return response;
}

void ScriptedAlertPresenter::beginSheet(platform::Alert &alert, QWindow *window,
                                        std::function<void(int)> completion) {
    m_sheetWindows.push_back(window);
    // The completion runs before beginSheet returns.
    completion(runModal(alert));
}

int ScriptedOpenPanelPresenter::runModal(platform::OpenPanel &panel, QWindow *) {
    std::optional<std::vector<QUrl>> answer;
    if (!m_script.empty()) {
        answer = std::move(m_script.front());
        m_script.pop_front();
    }
    // A cancel leaves the panel's URLs empty.
    panel.urls = answer.value_or(std::vector<QUrl>{});
    m_shown.push_back(panel);
    return answer ? platform::ModalResponse::ok : platform::ModalResponse::cancel;
}

ScopedScriptedPresenters::ScopedScriptedPresenters() {
    // Notices an earlier test raised with no presenter installed are not this test's to see.
    platform::AlertPresenter::takeWaitingNotices();
    platform::AlertPresenter::setShared(m_alerts);
    platform::OpenPanelPresenter::setShared(m_openPanels);
}

ScopedScriptedPresenters::~ScopedScriptedPresenters() {
    platform::AlertPresenter::setShared(nullptr);
    platform::OpenPanelPresenter::setShared(nullptr);
}

} // namespace kestrova::testing
