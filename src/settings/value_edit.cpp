/*
 * Builds and runs the value dialog directly on objects the caller owns. The constructor creates
 * the widgets, fills them from those objects and only then connects the signals, so that loading
 * writes nothing back before its last step. From there each slot stores one change through the
 * caller's pointer and rebuilds the output line from the stored data, not from the widgets. The
 * m_loaded flag holds back the deck, action, type, value and temporary slots during loading; the
 * condition slots have no such guard and depend on being connected late.
 */
#include "settings/value_edit.h"

#include "settings/mapping_editor_common.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj {

namespace {

// The context string is the key under which a translation is looked up; Qt returns the source text
// itself when it finds none.
QString translated(const char* text)
{
    return QCoreApplication::translate("value_edit", text);
}

// Gives the label an object name so that retranslateUi can find it later without a field of its
// own. The parent owns the label.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// Creates widgets and layouts only; no signal is connected here. Widgets belong to the dialog or
// to groupBox, and a layout made without a parent gets one when it is added to another. Calling
// QMetaObject::connectSlotsByName here would make slots such as
// on__deckComboBox_currentIndexChanged run twice per change, since the constructor connects them
// by hand.
void Ui_value_edit::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("value_edit"));
    dialog->resize(456, 410);
    auto* horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout->addLayout(verticalLayout);

    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addWidget(label(dialog, "label"));
    _deckComboBox = new QComboBox(dialog);
    _deckComboBox->setObjectName(QStringLiteral("_deckComboBox"));
    horizontalLayout_2->addWidget(_deckComboBox);
    verticalLayout->addLayout(horizontalLayout_2);

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addWidget(label(dialog, "label_2"));
    _actionComboBox = new QComboBox(dialog);
    _actionComboBox->setObjectName(QStringLiteral("_actionComboBox"));
    horizontalLayout_3->addWidget(_actionComboBox);
    verticalLayout->addLayout(horizontalLayout_3);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setStyleSheet(mapping::groupBoxStyle());
    auto* verticalLayout_3 = new QVBoxLayout(groupBox);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    auto* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addWidget(label(groupBox, "label_3"));
    _typeComboBox = new QComboBox(groupBox);
    _typeComboBox->setObjectName(QStringLiteral("_typeComboBox"));
    horizontalLayout_4->addWidget(_typeComboBox);
    verticalLayout_3->addLayout(horizontalLayout_4);

    auto* horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    // Kept in a field, unlike the other captions, because the type slot hides it together with the
    // two editors.
    _valueLabel = label(groupBox, "_valueLabel");
    horizontalLayout_5->addWidget(_valueLabel);
    _valueIntSpinBox = new QSpinBox(groupBox);
    _valueIntSpinBox->setObjectName(QStringLiteral("_valueIntSpinBox"));
    // setValue clamps to this range, so a stored 20000 shows as 16384 and a stored -5 as 0.
    _valueIntSpinBox->setRange(0, 16384);
    horizontalLayout_5->addWidget(_valueIntSpinBox);
    _valueStringLineEdit = new QLineEdit(groupBox);
    _valueStringLineEdit->setObjectName(QStringLiteral("_valueStringLineEdit"));
    horizontalLayout_5->addWidget(_valueStringLineEdit);
    verticalLayout_3->addLayout(horizontalLayout_5);

    auto* horizontalLayout_6 = new QHBoxLayout();
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->addWidget(label(groupBox, "label_5"));
    _temporaryYesRadioButton = new QRadioButton(groupBox);
    _temporaryYesRadioButton->setObjectName(QStringLiteral("_temporaryYesRadioButton"));
    horizontalLayout_6->addWidget(_temporaryYesRadioButton);
    _temporaryNoRadioButton = new QRadioButton(groupBox);
    _temporaryNoRadioButton->setObjectName(QStringLiteral("_temporaryNoRadioButton"));
    // Both radio buttons share groupBox as parent, which makes them exclude each other: checking
    // one clears the other.
    _temporaryNoRadioButton->setChecked(true);
    horizontalLayout_6->addWidget(_temporaryNoRadioButton);
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout_6);

    auto* horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_9->addWidget(label(groupBox, "label_conditions"));
    // Holds the addresses of the four fields, so the loop can store each new box in its own field.
    // Box k is named with k + 1, from comboBoxCondition1 to comboBoxCondition4.
    QComboBox** boxes[] = {&comboBoxCondition1, &comboBoxCondition2, &comboBoxCondition3, &comboBoxCondition4};
    for (int k = 0; k < 4; ++k) {
        *boxes[k] = new QComboBox(groupBox);
        (*boxes[k])->setObjectName(QStringLiteral("comboBoxCondition%1").arg(k + 1));
        horizontalLayout_9->addWidget(*boxes[k]);
    }
    verticalLayout_3->addLayout(horizontalLayout_9);
    verticalLayout->addWidget(groupBox);

    auto* horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->addWidget(label(dialog, "outputLabel"));
    _outputStringLabel = label(dialog, "_outputStringLabel");
    _outputStringLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _outputStringLabel->setAlignment(Qt::AlignCenter);
    // The line contains text the user types; as plain text, a value such as <b> is shown literally
    // instead of being taken for markup.
    _outputStringLabel->setTextFormat(Qt::PlainText);
    horizontalLayout_7->addWidget(_outputStringLabel);
    verticalLayout->addLayout(horizontalLayout_7);
    // Takes up spare height, which keeps the buttons at the bottom edge; the two spacers around
    // the buttons centre them.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _okPushButton = new QPushButton(dialog);
    _okPushButton->setObjectName(QStringLiteral("_okPushButton"));
    horizontalLayout_8->addWidget(_okPushButton);
    _cancelPushButton = new QPushButton(dialog);
    _cancelPushButton->setObjectName(QStringLiteral("_cancelPushButton"));
    horizontalLayout_8->addWidget(_cancelPushButton);
    horizontalLayout_8->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_8);

    // Comes last because it looks labels up by object name and uses the fields, so all of them
    // must exist by then.
    retranslateUi(dialog);
}

// Captions without a field are found by the object name setupUi gave them. The results are used
// unchecked, so a name changed on one side only would lead to a null pointer here.
void Ui_value_edit::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(translated("Form"));
    dialog->findChild<QLabel*>(QStringLiteral("label"))->setText(translated("Deck"));
    dialog->findChild<QLabel*>(QStringLiteral("label_2"))->setText(translated("Action"));
    groupBox->setTitle(translated("Value edit"));
    dialog->findChild<QLabel*>(QStringLiteral("label_3"))->setText(translated("Type"));
    _valueLabel->setText(translated("Value"));
    dialog->findChild<QLabel*>(QStringLiteral("label_5"))->setText(translated("Temporary"));
    _temporaryYesRadioButton->setText(translated("Yes"));
    _temporaryNoRadioButton->setText(translated("No"));
    dialog->findChild<QLabel*>(QStringLiteral("label_conditions"))->setText(translated("Conditions:"));
    dialog->findChild<QLabel*>(QStringLiteral("outputLabel"))->setText(translated("Output:"));
    _okPushButton->setText(translated("Ok"));
    _cancelPushButton->setText(translated("Cancel"));
}

// Order matters here: widgets, then contents, then connections, then m_loaded, then the condition
// boxes, and last the call that brings kind, visibility and output line into step.
value_edit::value_edit(UIActionEnum* action, UIChannelIdEnum* channel, control_value* value, int* conditions,
                       QWidget* parent)
    : QDialog(parent)
    , m_form(new Ui_value_edit)
    , m_action(action)
    , m_channel(channel)
    , m_value(value)
    , m_conditions(conditions)
{
    // Until this call every field of the form is null.
    m_form->setupUi(this);
    Ui_value_edit& f = *m_form;

    setStyleSheet(mapping::darkDialogStyle());
    f._okPushButton->setStyleSheet(mapping::dialogButtonStyle());
    f._cancelPushButton->setStyleSheet(mapping::dialogButtonStyle());
    for (QComboBox* box : {f._deckComboBox, f._actionComboBox, f._typeComboBox, f.comboBoxCondition1,
                           f.comboBoxCondition2, f.comboBoxCondition3, f.comboBoxCondition4})
        box->setStyleSheet(mapping::comboBoxStyle());
    f._valueIntSpinBox->setStyleSheet(mapping::spinBoxStyle());
    f._valueStringLineEdit->setStyleSheet(mapping::lineEditStyle());

    // Actions by keyword in character-code order; the first row of a keyword stands for it.
    std::array<int, UIActionCount> order{};
    for (int i = 0; i < UIActionCount; ++i)
        order[size_t(i)] = i;
    // Sorts row numbers and leaves the UIActions table as it is. A stable sort keeps rows with
    // equal keywords in table order, which is what lets the first one win below. With keywords b,
    // a, b the order becomes 1, 0, 2, and rows 1 and 0 are added.
    std::stable_sort(order.begin(), order.end(), [](int a, int b) {
        return std::strcmp(UIActions[size_t(a)].keyword, UIActions[size_t(b)].keyword) < 0;
    });
    const char* previous = nullptr;
    for (int row : order) {
        const char* keyword = UIActions[size_t(row)].keyword;
        // Equal keywords are neighbours after the sort, so comparing with the previous one finds
        // every repeat.
        if (previous && std::strcmp(previous, keyword) == 0)
            continue;
        previous = keyword;
        f._actionComboBox->addItem(QLatin1String(keyword), int(UIActions[size_t(row)].value));
    }
    // findData gives -1 for an action value not in the box, which max turns into the first row.
    // Nothing is connected yet, so *m_action keeps its value until the user picks another row.
    f._actionComboBox->setCurrentIndex(std::max(0, f._actionComboBox->findData(int(*m_action))));

    for (int id : {-1, 0, 1, 2})
        f._deckComboBox->addItem(get_channel_name(id), id);
    // A channel outside the list leaves the box on its first entry, -1, while *m_channel stays as
    // it was.
    const int deck = f._deckComboBox->findData(int(*m_channel));
    if (deck >= 0)
        f._deckComboBox->setCurrentIndex(deck);

    for (const UIValueRow& row : UIValues) {
        // This one is left out of the kinds because the two radio buttons edit it as a separate
        // flag.
        if (row.value == VALUE_temporary)
            continue;
        f._typeComboBox->addItem(QLatin1String(row.name), int(row.value));
    }
    const int type = f._typeComboBox->findData(int(m_value->kind));
    if (type >= 0)
        f._typeComboBox->setCurrentIndex(type);

    // The clamp comes before the cast because converting a double too large for int is undefined.
    // A stored 12.7 shows as 12, but number itself stays 12.7 until the spin box changes.
    f._valueIntSpinBox->setValue(int(std::trunc(std::clamp(m_value->number, -1e9, 1e9))));
    // Set before textChanged is connected, so loading does not parse the text and the stored range
    // bounds stay as they are.
    f._valueStringLineEdit->setText(m_value->text);
    f._temporaryYesRadioButton->setChecked(m_value->temporary);
    f._temporaryNoRadioButton->setChecked(!m_value->temporary);

    connect(f._okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(f._cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(f._deckComboBox, &QComboBox::currentIndexChanged, this, &value_edit::on__deckComboBox_currentIndexChanged);
    connect(f._actionComboBox, &QComboBox::currentIndexChanged, this,
            &value_edit::on__actionComboBox_currentIndexChanged);
    connect(f._typeComboBox, &QComboBox::currentIndexChanged, this, &value_edit::on__typeComboBox_currentIndexChanged);
    connect(f._valueIntSpinBox, &QSpinBox::valueChanged, this, &value_edit::on__valueIntSpinBox_valueChanged);
    connect(f._valueStringLineEdit, &QLineEdit::textChanged, this,
            &value_edit::on__valueStringLineEdit_textChanged);
    connect(f._temporaryYesRadioButton, &QRadioButton::clicked, this,
            &value_edit::on__temporaryYesRadioButton_clicked);
    connect(f._temporaryNoRadioButton, &QRadioButton::clicked, this, &value_edit::on__temporaryNoRadioButton_clicked);

    // Has to be set before the closing call of the type slot, which would otherwise return at its
    // guard.
    m_loaded = true;

    QComboBox* conditionBoxes[] = {f.comboBoxCondition1, f.comboBoxCondition2, f.comboBoxCondition3,
                                   f.comboBoxCondition4};
    for (int k = 0; k < 4; ++k) {
        QComboBox* box = conditionBoxes[k];
        // The first item added to an empty box becomes current and signals index 0. Were the slot
        // already connected, that would overwrite the stored condition with -1.
        box->addItem(QStringLiteral("-"));
        for (int n = 0; n <= 8; ++n)
            box->addItem(QString::number(n));
        // A condition outside -1 to 8 selects no item.
        const int c = m_conditions[k];
        // Item 0 is the dash, so the index is the condition plus one: -1 gives 0, 0 gives 1 and 8
        // gives 9. For a 9 nothing is selected and the stored entry stays.
        box->setCurrentIndex(c >= -1 && c <= 8 ? c + 1 : -1);
    }
    connect(f.comboBoxCondition1, &QComboBox::currentIndexChanged, this,
            &value_edit::on__comboBoxCondition1_currentIndexChanged);
    connect(f.comboBoxCondition2, &QComboBox::currentIndexChanged, this,
            &value_edit::on__comboBoxCondition2_currentIndexChanged);
    connect(f.comboBoxCondition3, &QComboBox::currentIndexChanged, this,
            &value_edit::on__comboBoxCondition3_currentIndexChanged);
    connect(f.comboBoxCondition4, &QComboBox::currentIndexChanged, this,
            &value_edit::on__comboBoxCondition4_currentIndexChanged);

    // The kind the box shows becomes the value's kind (a kind it does not list is reset).
    on__typeComboBox_currentIndexChanged(f._typeComboBox->currentIndex());
}

value_edit::~value_edit()
{
    // The form holds plain pointers only; the widgets are deleted by QDialog's base destructor as
    // children of the dialog.
    delete m_form;
}

void value_edit::on__deckComboBox_currentIndexChanged(int index)
{
    // An index of -1 means no selection; its item data would convert to 0 and be stored as channel
    // 0.
    if (!m_loaded || index < 0)
        return;
    *m_channel = UIChannelIdEnum(m_form->_deckComboBox->itemData(index).toInt());
    update_output_string();
}

void value_edit::on__actionComboBox_currentIndexChanged(int index)
{
    if (!m_loaded || index < 0)
        return;
    *m_action = UIActionEnum(m_form->_actionComboBox->itemData(index).toInt());
    update_output_string();
}

// Stores the kind and shows the editor that fits it: the spin box for increment, decrement and
// set, the line edit for string and range, and neither, nor the caption, for other kinds. Number,
// text and range bounds are kept when the kind changes.
void value_edit::on__typeComboBox_currentIndexChanged(int index)
{
    if (!m_loaded || index < 0)
        return;
    const auto kind = UIValueEnum(m_form->_typeComboBox->itemData(index).toInt());
    m_value->kind = kind;
    const bool number = kind == VALUE_increment || kind == VALUE_decrement || kind == VALUE_set;
    const bool text = kind == VALUE_string || kind == VALUE_range;
    m_form->_valueLabel->setVisible(number || text);
    m_form->_valueIntSpinBox->setVisible(number);
    m_form->_valueStringLineEdit->setVisible(text);
    update_output_string();
}

// Stores whole numbers only, so a fraction loaded with the value is gone after the first edit.
void value_edit::on__valueIntSpinBox_valueChanged(int value)
{
    if (!m_loaded)
        return;
    m_value->number = double(value);
    update_output_string();
}

// Runs on every keystroke, so it has to cope with half-typed input. Kinds other than string and
// range ignore the text.
void value_edit::on__valueStringLineEdit_textChanged(const QString& text)
{
    if (!m_loaded)
        return;
    const auto kind = UIValueEnum(m_form->_typeComboBox->currentData().toInt());
    if (kind == VALUE_string) {
        m_value->text = text;
    } else if (kind == VALUE_range) {
        // Only text with exactly one dash sets the bounds: 10-20 gives 10 and 20, while 5- gives 5
        // and 0 because the empty part does not parse. Otherwise the bounds keep their last
        // values, yet the text is stored all the same.
        const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            bool ok = false;
            const float low = parts.at(0).toFloat(&ok);
            // toFloat accepts words such as inf and nan, hence the extra test for a finite number.
            m_value->range_low = ok && std::isfinite(low) ? low : 0.0f;
            const float high = parts.at(1).toFloat(&ok);
            m_value->range_high = ok && std::isfinite(high) ? high : 0.0f;
        }
        m_value->text = text;
    } else {
        return;
    }
    update_output_string();
}

// Connected to clicked, which setChecked does not emit, so only a real click gets here.
void value_edit::on__temporaryYesRadioButton_clicked()
{
    if (!m_loaded)
        return;
    m_value->temporary = true;
    update_output_string();
}

void value_edit::on__temporaryNoRadioButton_clicked()
{
    if (!m_loaded)
        return;
    m_value->temporary = false;
    update_output_string();
}

// Reverses the offset used when loading: index 0 stores -1, index 1 stores 0 and index 9 stores 8.
// k must be 0 to 3.
void value_edit::setCondition(int k, int index)
{
    m_conditions[k] = index - 1;
    update_output_string();
}

void value_edit::on__comboBoxCondition1_currentIndexChanged(int index) { setCondition(0, index); }
void value_edit::on__comboBoxCondition2_currentIndexChanged(int index) { setCondition(1, index); }
void value_edit::on__comboBoxCondition3_currentIndexChanged(int index) { setCondition(2, index); }
void value_edit::on__comboBoxCondition4_currentIndexChanged(int index) { setCondition(3, index); }

QString value_edit::outputText() const
{
    return m_form->_outputStringLabel->text();
}

// Reads the caller's objects, so a slot must store its change before calling this. Conditions
// below 0 are left out: with -1, 3, -1, 0 the line ends in condition2="3" condition4="0".
void value_edit::update_output_string()
{
    QString text = QStringLiteral("chann=") + get_channel_name(int(*m_channel)) + QLatin1Char(' ');
    text += QStringLiteral(" action=") + get_action_keyword(int(*m_action));
    text += QStringLiteral(" value=\"") + get_string_value_by_value(*m_value) + QLatin1Char('"');
    for (int k = 0; k < 4; ++k)
        if (m_conditions[k] >= 0)
            text += QStringLiteral(" condition%1=\"%2\"").arg(k + 1).arg(m_conditions[k]);
    m_form->_outputStringLabel->setText(text);
}

} // namespace dj
