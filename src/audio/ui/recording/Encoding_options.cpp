/*
 * A fixed-size modal dialog turns a choice between four buttons into a number. showDialog builds
 * it and runs it; each button slot stores its number in m_answer and accepts, which ends in
 * done(). There m_ended is set, and by it showDialog tells a dialog that was answered or closed
 * from one whose event loop merely ended. answerValue then packs an answer together with the
 * recording's files.
 */
#include "audio/ui/recording/Encoding_options.h"

#include "app/settings_manager.h"
#include "audio/sampler/BassRecordStream.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

const char* const kButtonStyle =
    "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QPushButton::menu-indicator{background: transparent;}";

} // namespace

Encoding_options::Encoding_options() : QDialog(nullptr)
{
    // Removes the question mark button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QString suffix;
    if (settings_manager::exists())
        suffix = settings_manager::instance()->get_property(SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"));
    // The language suffix "el", in either letter case, gets a width of 280; the others, or no
    // settings manager, get 220. Equal minimum and maximum sizes keep the dialog from being
    // resized.
    const QSize size(suffix.compare(QLatin1String("el"), Qt::CaseInsensitive) == 0 ? 280 : 220, 230);
    setMinimumSize(size);
    setMaximumSize(size);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
                                 "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                                 "QLabel{font-weight: bold;color:#E6E6E6}QGroupBox{font-weight: bold;color:#E6E6E6}"));
    m_layout = new QVBoxLayout();
    m_layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout();
    header->setSpacing(3);
    header->setAlignment(Qt::AlignHCenter);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(33, 33);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/encodeOptions/res/info_icon.png")));
    m_title = new QLabel(tr("Save the record"), this);
    m_title->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:16px; font-weight:bold; border-bottom: 2px solid #333333;}"));
    m_title->setMinimumSize(30, 30);
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    header->addWidget(m_icon);
    header->addWidget(m_title);

    auto* column = new QVBoxLayout();
    column->setSpacing(10);
    column->setContentsMargins(25, 0, 25, 0);
    column->setAlignment(Qt::AlignHCenter);
    auto makeButton = [&](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(25);
        // The layout then measures the full widget and ignores the margins that some platform
        // styles add around buttons.
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        column->addWidget(b, 4);
        return b;
    };
    m_save = makeButton(tr("Save"));
    m_saveCompressed = makeButton(tr("Save Compressed"));
    m_saveShare = makeButton(tr("Save And Share"));
    m_cancel = makeButton(tr("Cancel"));
    // The dialog closes as soon as a button goes down.
    connect(m_save, &QPushButton::pressed, this, &Encoding_options::saveBTn_pressed);
    connect(m_saveCompressed, &QPushButton::pressed, this, &Encoding_options::saveCompBtn_pressed);
    connect(m_saveShare, &QPushButton::pressed, this, &Encoding_options::saveShareBtn_pressed);
    connect(m_cancel, &QPushButton::pressed, this, &Encoding_options::cancelBtn_pressed);

    // Both inner layouts were made without a parent; adding them hands them to m_layout, which
    // setLayout in turn hands to the dialog.
    m_layout->addLayout(header);
    m_layout->addLayout(column);
    setLayout(m_layout);
}

// A payload that cannot be converted to a string list yields an empty list, so answerText then
// gets no files.
control_value Encoding_options::answerValue(int answer, const QVariant& finished)
{
    control_value v;
    v.extra = answer;
    v.text = BassRecordStream::answerText(finished.toStringList());
    return v;
}

int Encoding_options::showDialog()
{
    Encoding_options dialog;
    dialog.exec();
    // m_answer starts at 1, so without the ended() test a dialog that nobody answered would pass
    // for Save.
    return dialog.ended() ? dialog.getResponse() : kUnanswered;
}

// Buttons, Escape and the title bar all come through here, since QDialog's accept and reject call
// done(). The flag is set before the base class runs, so listeners to its finished signals already
// see ended() as true.
void Encoding_options::done(int result)
{
    m_ended = true;
    QDialog::done(result);
}

void Encoding_options::saveBTn_pressed()
{
    // The answer is stored before accept(), which already closes the dialog.
    m_answer = 1;
    accept();
}

void Encoding_options::saveCompBtn_pressed()
{
    m_answer = 2;
    accept();
}

void Encoding_options::saveShareBtn_pressed()
{
    m_answer = 3;
    accept();
}

void Encoding_options::cancelBtn_pressed()
{
    // Cancel accepts too, because the dialog's result code is not used. The 0 stored here is what
    // sets it apart from Escape, which leaves m_answer at 1.
    m_answer = 0;
    accept();
}

} // namespace dj::audio
