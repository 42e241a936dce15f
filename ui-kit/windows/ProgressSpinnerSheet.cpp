/*
 * Shows a window-modal sheet with a turning arc and an optional line of text, for as long as work
 * runs. The spinner repaints on each step of a looping 0 to 360 degree animation and draws the arc
 * at that angle. The sheet stacks the spinner and the label in a layout of fixed size. present
 * attaches the sheet to the presenter's window and starts the spinner. dismiss undoes this on a
 * later pass of the event loop, and cancelOperation and reject go through dismiss before calling
 * onCancel.
 */
#include "ProgressSpinnerSheet.h"

#include "WindowHelpers.h"
#include "ui-kit/views/CocoaLabel.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kestrova {
namespace {

constexpr int kSpinnerSize = 32;
constexpr int kTurnMilliseconds = 1000;
constexpr int kLabelMaximumWidth = 300;

} // namespace

ProgressSpinner::ProgressSpinner(QWidget *parent)
    : QWidget(parent)
    , m_rotation(new QVariantAnimation(this)) {
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(kTurnMilliseconds);
    // A loop count of -1 repeats the turn until stop is called.
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressSpinner::startAnimation() {
    m_animating = true;
    // With reduced motion the arc stands still; it still says that work goes on.
    if (!shouldReduceMotion())
        m_rotation->start();
    update();
}

void ProgressSpinner::stopAnimation() {
    m_animating = false;
    m_rotation->stop();
    update();
}

QSize ProgressSpinner::sizeHint() const {
    return {kSpinnerSize, kSpinnerSize};
}

void ProgressSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal penWidth = 3;
    QPen pen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText),
             penWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Insetting by the pen width keeps the stroke and its round caps inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(penWidth, penWidth, -penWidth, -penWidth);
    // A stopped or reduced-motion spinner draws at angle 0. At a value of 90, the start angle is
    // -1440 sixteenths, that is, 90 degrees clockwise, and the span is 4320 sixteenths, that is,
    // 270 degrees.
    const qreal angle =
        m_rotation->state() == QAbstractAnimation::Running ? m_rotation->currentValue().toReal() : 0;
    // Qt's angles run anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(bounds, int(-angle * 16), 270 * 16);
}

ProgressSpinnerSheet::ProgressSpinnerSheet()
    : m_spinner(new ProgressSpinner)
    , m_label(new CocoaLabel)
    , m_container(new QVBoxLayout(this)) {
    m_label->hide();
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setMaximumWidth(kLabelMaximumWidth);
    m_container->setSpacing(20);
    m_container->setContentsMargins(80, 30, 80, 30);
    m_container->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_container->addWidget(m_label, 0, Qt::AlignHCenter);
    // The sheet is as large as its spinner and text, no larger.
    m_container->setSizeConstraint(QLayout::SetFixedSize);
}

ProgressSpinnerSheet::~ProgressSpinnerSheet() = default;

void ProgressSpinnerSheet::setText(const QString &text) {
    m_text = text;
    m_label->setText(text);
    // A wrapping label would take a narrow column; the text keeps one line up to the label's widest.
    m_label->setMinimumWidth(
        std::min(m_label->fontMetrics().horizontalAdvance(text) + 1, kLabelMaximumWidth));
    // Because the layout's size is fixed, hiding the label also shrinks the sheet.
    m_label->setVisible(!text.isEmpty());
}

void ProgressSpinnerSheet::present(QWidget *presenter) {
    m_presenterWindow = presenter ? presenter->window() : nullptr;
    // Reparenting hides a widget, so it happens only when the parent changes. Passing the current
    // flags plus Qt::Sheet keeps the dialog's window type.
    if (m_presenterWindow && parentWidget() != m_presenterWindow)
        setParent(m_presenterWindow, windowFlags() | Qt::Sheet);
    // With no presenter, the sheet is neither modal nor attached to a window.
    setWindowModality(m_presenterWindow ? Qt::WindowModal : Qt::NonModal);
    m_isShown = true;
    m_spinner->startAnimation();
    show();
}

void ProgressSpinnerSheet::dismiss() {
    // The timer is tied to this sheet, so the deferred step is skipped if the sheet is destroyed
    // first. Until it runs, isShown stays true.
    QTimer::singleShot(0, this, [this] {
        hide();
        m_spinner->stopAnimation();
        m_isShown = false;
        setText(QString());
    });
}

void ProgressSpinnerSheet::cancelOperation() {
    // onCancel runs before the deferred dismissal.
    dismiss();
    if (onCancel)
        onCancel();
}

void ProgressSpinnerSheet::reject() {
    // QDialog::reject is not called, so the sheet ends only through dismiss.
    cancelOperation();
}

} // namespace kestrova
