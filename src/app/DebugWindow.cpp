/*
 * Builds a small form with two spin boxes and passes each edit on to a process-wide atomic tuning
 * value. The form class creates the widgets and sets their ranges and start values; the window
 * class then connects the change signals to its slots, which do the storing. Data flows one way:
 * the boxes start from the default constants and do not follow a tuning value changed elsewhere.
 */
#include "app/DebugWindow.h"
#include "app/scratch_tuning.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>

void Ui_DebugWindow::setupUi(QWidget* w)
{
    // A name given by the owner beforehand is kept.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("DebugWindow"));
    w->resize(504, 80);

    formLayout_2 = new QFormLayout(w);
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    formLayout_2->setSpacing(6);
    formLayout_2->setContentsMargins(11, 11, 11, 11);
    formLayout_2->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout_2->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formLayout_2->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);

    label = new QLabel(w);
    label->setObjectName(QStringLiteral("label"));
    formLayout_2->setWidget(0, QFormLayout::LabelRole, label);

    label_2 = new QLabel(w);
    label_2->setObjectName(QStringLiteral("label_2"));
    formLayout_2->setWidget(1, QFormLayout::LabelRole, label_2);

    // The smoothness row is built first but shown second: the row number passed to setLayout
    // decides the place, not the order of creation.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(-1, -1, -1, 0);
    _scratchSmoothnessSpinBox = new QSpinBox(w);
    _scratchSmoothnessSpinBox->setObjectName(QStringLiteral("_scratchSmoothnessSpinBox"));
    // The limits have to come before the value. A new QSpinBox ends at 99 and setValue cuts to the
    // current range, so a larger start value set first would be lost; the speed box below follows
    // the same order.
    _scratchSmoothnessSpinBox->setMinimum(int(dj::kSmoothBufferSizeMin));
    _scratchSmoothnessSpinBox->setMaximum(int(dj::kSmoothBufferSizeMax));
    _scratchSmoothnessSpinBox->setValue(int(dj::kSmoothBufferSizeDefault));
    horizontalLayout->addWidget(_scratchSmoothnessSpinBox);
    label_3 = new QLabel(w);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout->addWidget(label_3);
    // The row layout was created without a parent; this call hands it to the form layout, which
    // then owns it.
    formLayout_2->setLayout(1, QFormLayout::FieldRole, horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(-1, -1, -1, 0);
    _scratchSpeedDoubleSpinBox = new QDoubleSpinBox(w);
    _scratchSpeedDoubleSpinBox->setObjectName(QStringLiteral("_scratchSpeedDoubleSpinBox"));
    _scratchSpeedDoubleSpinBox->setMinimum(dj::kScratchMaxSpeedMin);
    _scratchSpeedDoubleSpinBox->setMaximum(dj::kScratchMaxSpeedMax);
    _scratchSpeedDoubleSpinBox->setValue(dj::kScratchMaxSpeedDefault);
    horizontalLayout_2->addWidget(_scratchSpeedDoubleSpinBox);
    label_4 = new QLabel(w);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout_2->addWidget(label_4);
    formLayout_2->setLayout(0, QFormLayout::FieldRole, horizontalLayout_2);

    retranslateUi(w);
}

// Sets texts only, so it can be called again without touching the values. The ranges shown are
// plain text and must be edited along with the constants in scratch_tuning.h.
void Ui_DebugWindow::retranslateUi(QWidget* w)
{
    w->setWindowTitle(QCoreApplication::translate("DebugWindow", "DebugWindow"));
    label->setText(QCoreApplication::translate("DebugWindow", "Scratch speed"));
    label_2->setText(QCoreApplication::translate("DebugWindow", "Scratch smoothness"));
    label_3->setText(QCoreApplication::translate("DebugWindow", "Range:  1 - 100000 Default: 2000"));
    label_4->setText(QCoreApplication::translate("DebugWindow", "Range:  0.1 - 100.0 Default: 16"));
}

// The signals are connected after setupUi, so filling in the start values writes nothing to the
// tuning values; only later changes do.
DebugWindow::DebugWindow(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui._scratchSmoothnessSpinBox, &QSpinBox::valueChanged, this, &DebugWindow::smoothnessChanged);
    connect(ui._scratchSpeedDoubleSpinBox, &QDoubleSpinBox::valueChanged, this, &DebugWindow::speedChanged);
    setAttribute(Qt::WA_DeleteOnClose);
}

void DebugWindow::smoothnessChanged(int value)
{
    // The spin box keeps the range; the clamp keeps the divisor safe for any caller.
    const auto v = std::clamp<qint64>(value, dj::kSmoothBufferSizeMin, dj::kSmoothBufferSizeMax);
    // Clamping before the cast matters: -1 cast directly would become 4294967295. Relaxed order is
    // enough for a single number that announces no other data.
    SMOOTH_BUFFER_SIZE.store(std::uint32_t(v), std::memory_order_relaxed);
}

// Stores the number as given; the range is kept by the spin box, so a direct caller has to stay
// within it.
void DebugWindow::speedChanged(double value)
{
    SCRATCH_MAX_SPEED.store(value, std::memory_order_relaxed);
}

// An ignored close event makes QWidget::close() return false and leaves the window alive, and
// delete-on-close acts only on an accepted one, so the window goes with its parent or an explicit
// delete.
void DebugWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
