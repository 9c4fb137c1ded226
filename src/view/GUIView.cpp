#include "view/GUIView.h"

#include "app/settings_manager.h"
#include "model/skin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace dj::view {

GUIView::GUIView(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("GUIView"));
    setWindowTitle(QStringLiteral("KELVRA 18"));
}

GUIView::~GUIView() = default;

void GUIView::received_audio_property_changed(AUDIOEnum, int, QVariant)
{
    ++m_properties;
}

void GUIView::received_error(DJErrorEnum, int, QVariant)
{
    ++m_errors;
}

void GUIView::updatePanels()
{
    control_value v;
    emit send_ui_action(UI_show_panel, 0, v);
}

void GUIView::app_settings_changed(SettingsCategory_enum)
{
}

void GUIView::receive_action(UIActionEnum action, int channel, control_value value)
{
    emit send_ui_action(action, channel, value);
}

void GUIView::closeEvent(QCloseEvent* event)
{
    // The window closes through the orderly exit that the "close" action starts.
    event->ignore();
    emit send_ui_action(UI_close, 0, control_value());
}

skin_view::skin_view(dj::model::skin* document, QWidget* parent)
    : GUIView(parent)
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("skin_view_central"));
    central->setStyleSheet(QStringLiteral(
        "QWidget#skin_view_central{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #26282E,stop:1 #101012);}"
        "QLabel{color:#5A5E66;font-weight:bold;}"));
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("KELVRA"), central);
    QFont f = title->font();
    f.setPixelSize(48);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(document && document->isLoaded() ? document->path()
                                                              : tr("No skin loaded"), central);
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch(1);
    setCentralWidget(central);
    resize(1024, 640);
    if (settings_manager::exists())
        settings_manager::instance()->set_main_window(this, this);
}

skin_view::~skin_view()
{
    if (settings_manager::exists())
        settings_manager::instance()->set_main_window(this, nullptr);
}

} // namespace dj::view
