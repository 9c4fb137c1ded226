/*
 * Shows progress and records a cancel that is never taken back. SetProgress() opens the dialog and
 * moves the bar, while the Cancel button and the window's close event both end in
 * CancelRequested(). The atomic m_cancel links the two sides: another thread can poll it while the
 * dialog runs, and SetProgress() checks it before showing anything.
 */
#include "shell/ShutdownProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

void Ui_shutdown_progress::setupUi(QDialog* d)
{
    if (d->objectName().isEmpty())
        d->setObjectName(QStringLiteral("shutdown_progress"));
    d->resize(405, 78);
    d->setModal(false);
    d->setStyleSheet(QStringLiteral(
        "QDialog{ font-weight=bold;border-width: 4px; background:#000000;}\n"
        "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}\n"
        "QLabel{font-weight: bold;color:#E6E6E6}\n"
        "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}\n"
        "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}\n"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}\n"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}\n"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}\n"
        "QPushButton::menu-indicator{background: transparent;}\n"
        "QPushButton { height:23; width: 75;}"));

    verticalLayout_2 = new QVBoxLayout(d);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // A margin of -1 keeps the default; the bottom one alone is fixed at 0.
    verticalLayout->setContentsMargins(-1, -1, -1, 0);
    label = new QLabel(d);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    progressBar = new QProgressBar(d);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(24);
    progressBar->setTextVisible(false);
    progressBar->setInvertedAppearance(false);
    progressBar->setTextDirection(QProgressBar::TopToBottom);
    horizontalLayout->addWidget(progressBar);
    cancelPushButton = new QPushButton(d);
    cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
    horizontalLayout->addWidget(cancelPushButton);
    verticalLayout->addLayout(horizontalLayout);

    // The expanding spacer takes the spare height, so the label and the bar stay at the top.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    verticalLayout_2->addLayout(verticalLayout);

    // Must come after the widgets are created, because it writes to the label and the button.
    retranslateUi(d);
}

void Ui_shutdown_progress::retranslateUi(QDialog* d)
{
    d->setWindowTitle(QCoreApplication::translate("shutdown_progress", "KELVRA"));
    label->setText(QCoreApplication::translate("shutdown_progress", "Storing  Sound Library..."));
    cancelPushButton->setText(QCoreApplication::translate("shutdown_progress", "Cancel"));
}

ShutdownProgress::ShutdownProgress()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    ui = new Ui_shutdown_progress;
    ui->setupUi(this);
    m_cancel.store(false);
    connect(ui->cancelPushButton, &QPushButton::clicked, this, &ShutdownProgress::CancelRequested);
    // Replaces the 24 that setupUi() leaves in the bar, so the dialog never opens part full.
    ui->progressBar->setValue(0);
    setWindowTitle(QStringLiteral("KELVRA 18"));
    hide();
}

ShutdownProgress::~ShutdownProgress()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and the layouts
    // belong to it, so Qt deletes them.
    delete ui;
}

void ShutdownProgress::SetProgress(float percent)
{
    // The cancel check keeps later progress values from reopening a dialog the user dismissed. The
    // bar is still updated while hidden.
    if (isHidden() && !m_cancel.load())
        show();
    int value;
    // The negated test catches NaN, whose comparisons are all false; converting it to int would be
    // undefined. Fractions are cut, not rounded: 99.9 gives 99, so the bar is full only from 100
    // on, and 130 is held at 100.
    if (!(percent >= 0.0f)) // below 0, and a value that is not a number
        value = 0;
    else if (percent > 100.0f)
        value = 100;
    else
        value = int(std::trunc(percent));
    ui->progressBar->setValue(value);
}

void ShutdownProgress::CancelRequested(bool)
{
    // Nothing resets the flag afterwards, so a cancel holds for the dialog's whole life.
    m_cancel.store(true);
    hide();
}

void ShutdownProgress::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as a cancel. Accepting the event hides the dialog without deleting
    // it, so progress values may still arrive.
    CancelRequested(false);
    event->accept();
}
