// The audio page's form: names and texts the page relies on, and the fixed row height of
// the sample-rate list.

#include "settings/settings_audio_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Runs setupUi on plain widgets and checks the result both through the form's own members and by
// object name, then asks the row-height delegate for a size directly, without a list around it.
TEST(AudioForm, BuildsTheNamedWidgetsWithTheirTexts)
{
    // Two hosts, because setupUi names only a widget that has no name yet: the first becomes
    // "settings_audio", the second keeps "mine".
    QWidget unnamed, named;
    named.setObjectName(QStringLiteral("mine"));
    Ui_settings_audio a, b;
    a.setupUi(&unnamed);
    b.setupUi(&named);
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("settings_audio"));
    EXPECT_EQ(named.objectName(), QStringLiteral("mine"));
    EXPECT_EQ(unnamed.minimumWidth(), 700);

    // The label ends in 18 spaces, 22 characters in all, so a trimmed text fails here.
    const QString mono = QStringLiteral("Mono") + QString(18, QLatin1Char(' '));
    EXPECT_EQ(a._monoOutputsCheckBox->text(), mono);
    EXPECT_EQ(a._monoInputsCheckBox->text(), mono);
    EXPECT_TRUE(a._addOutputsPushButton->text().isEmpty());
    EXPECT_TRUE(a._addInputsPushButton->text().isEmpty());
    EXPECT_EQ(a.groupBox->title(), QStringLiteral("Outputs"));
    EXPECT_EQ(a._inputsGroupBox->title(), QStringLiteral("Inputs"));
    EXPECT_EQ(a.applyButton->text(), QStringLiteral("Apply"));
    for (const char* name : {"_audioDeviceComboBox", "combobox_samplerate", "_latencyHorizontalSlider", "applyButton",
                             "_outputsScrollArea", "_inputsScrollArea"})
        EXPECT_NE(unnamed.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // The rows go into the scroll areas' own layouts.
    EXPECT_EQ(a.verticalLayout->parentWidget(), a._outputsScrollAreaWidgetContents);
    EXPECT_EQ(a.verticalLayout_2->parentWidget(), a._inputsScrollAreaWidgetContents);
}

TEST(AudioForm, RowHeightDelegateFixesEveryRow)
{
    dj::audio::RowHeightDelegate delegate(28);
    QStyleOptionViewItem option;
    // Text at 40 points would normally need a row taller than 28, so the fixed answer shows that
    // the font has no say in it.
    option.font.setPointSize(40);
    EXPECT_EQ(delegate.sizeHint(option, QModelIndex()), QSize(1, 28));
}

} // namespace
