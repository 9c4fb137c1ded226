/*
 * Builds the banner's widgets, fills them from a name and a Base64 picture, and times its closing.
 * Layout and content are complete when the constructor ends; showing the banner starts the timer,
 * and both the timeout and a mouse press end in closeWindow().
 */
#include "shell/popup_connected.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_popup_connected_class::setupUi(QWidget* w)
{
    // The style sheet's "QWidget#popup_connected_class" rule matches this name; under another name
    // the banner would lose its background and border.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("popup_connected_class"));
    w->resize(800, 100);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    w->setMinimumSize(800, 100);
    w->setMaximumSize(1000, 100);

    verticalLayout = new QVBoxLayout(w);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Made without a parent: addLayout() below hands it to verticalLayout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

    labelName = new QLabel(w);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setMinimumWidth(600);
    labelName->setMaximumHeight(40);
    QFont f = labelName->font();
    f.setPointSize(24);
    labelName->setFont(f);
    labelName->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(labelName);

    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    labelPicture = new QLabel(w);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setMinimumSize(120, 80);
    labelPicture->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(labelPicture);

    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(w);
}

// Puts placeholder text in both labels, so the constructor sets the name and picture after it. A
// later call would replace both.
void Ui_popup_connected_class::retranslateUi(QWidget* w)
{
    w->setWindowTitle(QString());
    labelName->setText(QCoreApplication::translate("popup_connected_class", "TextLabel"));
    labelPicture->setText(QCoreApplication::translate("popup_connected_class", "TextLabel"));
}

popup_connected::popup_connected(QString name, QString picture, QWidget* parent)
    : QDialog(parent)
{
    ui = new Ui_popup_connected_class;
    ui->setupUi(this);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    // Narrows the 800 to 1000 width range from setupUi(), so adjustSize() below cannot change the
    // size.
    setFixedSize(800, 100);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral(
        "QWidget#popup_connected_class{ background-color:#1F1F1D;border-style: outset;border-width: 4px;border-color: white;}"
        "QLabel{font-weight: bold;color:#E6E6E6}"));
    ui->labelName->setText(name.toUpper());

    QImage image;
    if (!picture.isEmpty()) {
        // A mapping file's text may wrap the Base64 over lines; what is not Base64 decodes to
        // bytes that are no PNG image.
        image.loadFromData(QByteArray::fromBase64(picture.toLatin1()), "PNG");
    } else {
        image.load(QStringLiteral(":/midi/mapping/res/consola.png"));
    }
    // An image that failed to load gives a null pixmap, which still clears the placeholder text
    // and leaves the label empty.
    ui->labelPicture->setPixmap(QPixmap::fromImage(image));
    ui->labelPicture->setScaledContents(true);
    adjustSize();
}

popup_connected::~popup_connected()
{
    // Frees only the struct of pointers; the labels and layouts are deleted with the dialog that
    // owns them.
    delete ui;
}

void popup_connected::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // This runs at every showing; the unique connection keeps a repeated one from adding a second
    // call per timeout.
    connect(&m_timer, &QTimer::timeout, this, &popup_connected::closeWindow, Qt::UniqueConnection);
    m_timer.start(kCloseAfterMs);
}

void popup_connected::closeWindow()
{
    close();
    // The timer repeats, so without this it would fire again every 3000 ms, even after a mouse
    // press had closed the banner.
    m_timer.stop();
}

void popup_connected::mousePressEvent(QMouseEvent*)
{
    closeWindow();
}
