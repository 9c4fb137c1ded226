/*
 * Builds the widget tree of the audio page and stores a pointer to each widget and layout in the
 * form object, so the page can fill and read them later. setupUi creates everything from top to
 * bottom, uses buildSide for the two near-identical row lists, then has retranslateUi write the
 * texts. Ownership follows Qt's parent chain: the page deletes the widgets, and the form's
 * pointers are plain references that must not outlive it. The file also holds the single relay
 * object for sample-rate changes.
 */
#include "settings/settings_audio_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The adjacent literals join into one style sheet. The title is positioned from the margin edge,
// so the 7px top margin is what lowers the frame to make room for it.
const char* kGroupStyle =
    "QGroupBox { border: 2px solid #333333; margin-top: 7px; font-weight: bold; color: white; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; padding: 0px 3px; "
    "background-color: transparent; }";

// One side of the outputs or inputs group: mono box, add button, scroll area of rows.
void buildSide(QGroupBox* group, QHBoxLayout*& outer, QVBoxLayout*& column, QCheckBox*& mono,
               QHBoxLayout*& addRow, QPushButton*& add, QScrollArea*& area, QWidget*& contents,
               QVBoxLayout*& rows, const char* names[6])
{
    // The pointers come in by reference, so each object created here lands directly in the form's
    // own member. The names are used in the order outer layout, column, mono box, add row, add
    // button, scroll area; the caller names the contents widget and the rows layout afterwards.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    group->setStyleSheet(QString::fromLatin1(kGroupStyle));
    group->setAlignment(Qt::AlignHCenter);
    outer = new QHBoxLayout(group);
    outer->setObjectName(QString::fromLatin1(names[0]));
    outer->setSpacing(0);
    int l, t, r, b;
    // This layout is already installed on the group, so the margins read here come from the style;
    // only the left one is replaced, by 5.
    outer->getContentsMargins(&l, &t, &r, &b);
    outer->setContentsMargins(5, t, r, b);
    column = new QVBoxLayout();
    column->setObjectName(QString::fromLatin1(names[1]));
    // A layout with no parent yet reports zero margins, so the column ends up with zeros on every
    // side. Setting them explicitly keeps them fixed once it is nested.
    column->getContentsMargins(&l, &t, &r, &b);
    column->setContentsMargins(0, t, r, b);
    mono = new QCheckBox(group);
    mono->setObjectName(QString::fromLatin1(names[2]));
    column->addWidget(mono);
    // This spacer and the equal one below the add row share the spare height, which keeps the
    // button vertically centred while the mono box stays at the top. 40 is their preferred height;
    // they can shrink below it.
    column->addItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    addRow = new QHBoxLayout();
    addRow->setObjectName(QString::fromLatin1(names[3]));
    addRow->getContentsMargins(&l, &t, &r, &b);
    addRow->setContentsMargins(l, 0, r, b);
    add = new QPushButton(group);
    add->setObjectName(QString::fromLatin1(names[4]));
    add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    add->setMinimumSize(26, 26);
    add->setMaximumSize(26, 26);
    addRow->addWidget(add);
    column->addLayout(addRow);
    column->addItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(column);
    area = new QScrollArea(group);
    area->setObjectName(QString::fromLatin1(names[5]));
    // With no horizontal bar, a row has to fit the width of the viewport.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area resizes the contents to its viewport, so the 557 by 192 geometry below is
    // only a starting size.
    area->setWidgetResizable(true);
    contents = new QWidget();
    contents->setGeometry(0, 0, 557, 192);
    // The layout is installed before setWidget so that the scroll area can size the contents from
    // it. Rows added to this layout later appear inside the scroll area.
    rows = new QVBoxLayout(contents);
    // The contents widget was created without a parent; from here the scroll area owns it.
    area->setWidget(contents);
    outer->addWidget(area);
}

} // namespace

// Meant to run once per page: a widget accepts only one top-level layout, and a second run would
// create every child again.
void Ui_settings_audio::setupUi(QWidget* page)
{
    // A name the caller has already given the page is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("settings_audio"));
    page->resize(700, 603);
    page->setMinimumSize(700, 0);

    verticalLayout_6 = new QVBoxLayout(page);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    // Only fields whose horizontal policy is expanding get stretched; the others keep their
    // preferred width.
    formLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formLayout->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    int l, t, r, b;
    formLayout->getContentsMargins(&l, &t, &r, &b);
    formLayout->setContentsMargins(l, 10, r, b);

    audioDeviceLabel = new QLabel(page);
    audioDeviceLabel->setObjectName(QStringLiteral("audioDeviceLabel"));
    formLayout->setWidget(0, QFormLayout::LabelRole, audioDeviceLabel);
    audioDeviceWidget = new QWidget(page);
    audioDeviceWidget->setObjectName(QStringLiteral("audioDeviceWidget"));
    audioDeviceWidget->setMinimumSize(40, 0);
    horizontalLayout_4 = new QHBoxLayout(audioDeviceWidget);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->getContentsMargins(&l, &t, &r, &b);
    horizontalLayout_4->setContentsMargins(0, 0, r, 0);
    _audioDeviceComboBox = new QComboBox(audioDeviceWidget);
    _audioDeviceComboBox->setObjectName(QStringLiteral("_audioDeviceComboBox"));
    _audioDeviceComboBox->setMinimumSize(300, 0);
    // The box widens to fit the longest device name, starting from the 300 pixel minimum.
    _audioDeviceComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    horizontalLayout_4->addWidget(_audioDeviceComboBox);
    _showControlPanelPushButton = new QPushButton(audioDeviceWidget);
    _showControlPanelPushButton->setObjectName(QStringLiteral("_showControlPanelPushButton"));
    _showControlPanelPushButton->setMinimumSize(100, 0);
    horizontalLayout_4->addWidget(_showControlPanelPushButton);
    formLayout->setWidget(0, QFormLayout::FieldRole, audioDeviceWidget);

    label_samplerate = new QLabel(page);
    label_samplerate->setObjectName(QStringLiteral("label_samplerate"));
    label_samplerate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label_samplerate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formLayout->setWidget(1, QFormLayout::LabelRole, label_samplerate);
    combobox_samplerate = new QComboBox(page);
    combobox_samplerate->setObjectName(QStringLiteral("combobox_samplerate"));
    combobox_samplerate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combobox_samplerate->setMinimumSize(100, 0);
    formLayout->setWidget(1, QFormLayout::FieldRole, combobox_samplerate);

    latencyLabel = new QLabel(page);
    latencyLabel->setObjectName(QStringLiteral("latencyLabel"));
    formLayout->setWidget(2, QFormLayout::LabelRole, latencyLabel);
    latencyWidget = new QWidget(page);
    latencyWidget->setObjectName(QStringLiteral("latencyWidget"));
    latencyWidget->setMinimumSize(55, 0);
    horizontalLayout_5 = new QHBoxLayout(latencyWidget);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->getContentsMargins(&l, &t, &r, &b);
    horizontalLayout_5->setContentsMargins(0, 0, r, 0);
    _latencyHorizontalSlider = new QSlider(latencyWidget);
    _latencyHorizontalSlider->setObjectName(QStringLiteral("_latencyHorizontalSlider"));
    _latencyHorizontalSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _latencyHorizontalSlider->setMinimumSize(200, 0);
    // The minimum stays at Qt's default of 0, so the slider runs from 0 to 1000.
    _latencyHorizontalSlider->setMaximum(1000);
    _latencyHorizontalSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_5->addWidget(_latencyHorizontalSlider);
    _currentLatencyLabel = new QLabel(latencyWidget);
    _currentLatencyLabel->setObjectName(QStringLiteral("_currentLatencyLabel"));
    _currentLatencyLabel->setMinimumSize(100, 0);
    horizontalLayout_5->addWidget(_currentLatencyLabel);
    formLayout->setWidget(2, QFormLayout::FieldRole, latencyWidget);
    verticalLayout_6->addLayout(formLayout);

    groupBox = new QGroupBox(page);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    // The array can live on the stack because buildSide copies each name into a QString before it
    // returns.
    const char* outNames[6] = {"horizontalLayout_6", "verticalLayout_3", "_monoOutputsCheckBox",
                               "horizontalLayout_8", "_addOutputsPushButton", "_outputsScrollArea"};
    buildSide(groupBox, horizontalLayout_6, verticalLayout_3, _monoOutputsCheckBox, horizontalLayout_8,
              _addOutputsPushButton, _outputsScrollArea, _outputsScrollAreaWidgetContents, verticalLayout, outNames);
    _outputsScrollAreaWidgetContents->setObjectName(QStringLiteral("_outputsScrollAreaWidgetContents"));
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout_6->addWidget(groupBox);
    verticalLayout_6->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));

    _inputsGroupBox = new QGroupBox(page);
    _inputsGroupBox->setObjectName(QStringLiteral("_inputsGroupBox"));
    const char* inNames[6] = {"horizontalLayout_7", "verticalLayout_4", "_monoInputsCheckBox",
                              "horizontalLayout_2", "_addInputsPushButton", "_inputsScrollArea"};
    buildSide(_inputsGroupBox, horizontalLayout_7, verticalLayout_4, _monoInputsCheckBox, horizontalLayout_2,
              _addInputsPushButton, _inputsScrollArea, _inputsScrollAreaWidgetContents, verticalLayout_2, inNames);
    _inputsScrollAreaWidgetContents->setObjectName(QStringLiteral("_inputsScrollAreaWidgetContents"));
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_6->addWidget(_inputsGroupBox);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->getContentsMargins(&l, &t, &r, &b);
    horizontalLayout->setContentsMargins(l, 0, r, b);
    // The expanding spacer takes all spare width and pushes the apply button to the right edge.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyButton = new QPushButton(page);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setMinimumSize(100, 0);
    horizontalLayout->addWidget(applyButton);
    verticalLayout_6->addLayout(horizontalLayout);

    // Must come after all widgets exist, since retranslateUi uses the pointers without checking
    // them.
    retranslateUi(page);
    // Needs the object names set above, as Qt matches slots of the form on_object_signal. The
    // page's slots begin with "on" without the underscore, so they are not matched and need
    // connections of their own.
    QMetaObject::connectSlotsByName(page);
}

// Can be called again after a language change, as it only replaces texts and creates nothing.
void Ui_settings_audio::retranslateUi(QWidget* page)
{
    // "settings_audio" is the translation context; a text with no translation under it comes back
    // unchanged.
    auto tr = [](const char* text) { return QCoreApplication::translate("settings_audio", text); };
    page->setWindowTitle(tr("Form"));
    audioDeviceLabel->setText(tr("Audio Device"));
    _showControlPanelPushButton->setText(tr("Settings"));
    label_samplerate->setText(tr("Sampling Rate:"));
    latencyLabel->setText(tr("Latency:"));
    // A fixed text, not read from the slider; each call puts it back over whatever the label
    // showed.
    _currentLatencyLabel->setText(tr("20 ms"));
    groupBox->setTitle(tr("Outputs"));
    // The trailing blanks belong to the lookup key, so trimming them would miss an existing
    // translation.
    _monoOutputsCheckBox->setText(tr("Mono                  "));
    _addOutputsPushButton->setText(QString());
    _inputsGroupBox->setTitle(tr("Inputs"));
    _monoInputsCheckBox->setText(tr("Mono                  "));
    _addInputsPushButton->setText(QString());
    applyButton->setText(tr("Apply"));
}

namespace dj::audio {

SamplerateChanger& sample_changer()
{
    // Created on the first call and kept until the program exits; C++ guarantees a single
    // construction even if threads race here. Because the signal is emitted on another thread, a
    // receiver living on the GUI thread gets it queued under Qt's automatic connection, while a
    // lambda connected without a context object would run on the emitting thread.
    static SamplerateChanger changer;
    return changer;
}

} // namespace dj::audio
