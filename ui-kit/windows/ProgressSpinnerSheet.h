#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QVariantAnimation;

namespace kestrova {

class CocoaLabel;

// An indeterminate progress indicator: an arc that turns while animating, still when motion is reduced.
class ProgressSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_rotation;
    bool m_animating = false;
};

// A sheet that holds off the user of another window while work goes on: a spinner, an optional text under
// it, and a way out. Escape or closing the sheet cancels: the sheet is dismissed and `onCancel` is called at
// once, before the dismissal has run. While shown it is modal to its presenter's window.
class ProgressSpinnerSheet final : public QDialog {
    Q_OBJECT
public:
    ProgressSpinnerSheet();
    ~ProgressSpinnerSheet() override;

    QWidget *presenterWindow() const { return m_presenterWindow; }
    ProgressSpinner *spinner() const { return m_spinner; }
    CocoaLabel *label() const { return m_label; }
    QVBoxLayout *container() const { return m_container; }

    const QString &text() const { return m_text; }
    // A non-empty text shows under the spinner; an empty one hides the label.
    void setText(const QString &text);

    std::function<void()> onCancel;

    bool isShown() const { return m_isShown; }
    // Shows the sheet over `presenter`'s window, modal to it, with the spinner turning.
    void present(QWidget *presenter);
    // On a later pass of the event loop: the sheet ends, the spinner stops and the text is cleared.
    void dismiss();
    // Dismisses the sheet and calls `onCancel`.
    void cancelOperation();

    // Escape and the window's close button.
    void reject() override;

private:
    QPointer<QWidget> m_presenterWindow;
    ProgressSpinner *m_spinner;
    CocoaLabel *m_label;
    QVBoxLayout *m_container;
    QString m_text;
    bool m_isShown = false;
};

} // namespace kestrova
