/*
 * Adds form rows of a label and a control, optionally moving a button's own text into its
 * accessible name so it is not shown beside its row label. makeAlignedForm creates a layout with
 * right-aligned labels, fields kept at their size hints and rows that never wrap.
 */
#include "FormRow.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>

namespace kestrova {

namespace {

void hideOwnLabel(QWidget *control) {
    auto *button = qobject_cast<QAbstractButton *>(control);
    // Only buttons with text are changed; other controls pass through untouched.
    if (!button || button->text().isEmpty())
        return;
    // An accessible name already set is kept, not replaced by the text.
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(button->text());
    button->setText(QString());
}

} // namespace

void addFormRow(QFormLayout *form, const QString &label, QWidget *control, bool hidesControlLabel) {
    auto *text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    // The buddy lets the label's mnemonic move focus to the control.
    text->setBuddy(control);
    addFormRow(form, text, control, hidesControlLabel);
}

void addFormRow(QFormLayout *form, QWidget *label, QWidget *control, bool hidesControlLabel) {
    if (hidesControlLabel)
        hideOwnLabel(control);
    form->addRow(label, control);
}

QFormLayout *makeAlignedForm(QWidget *parent) {
    auto *form = new QFormLayout(parent);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

} // namespace kestrova
