// Mapping mode as the program hosts it: the full browser of the main window shows the editor
// in its own layout on the working set the mapping manager hands over, and its end is
// announced once.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "model/browser.h"
#include "settings/mapping_actions.h"
#include "settings/midi_mapping_widget.h"
#include "shell/browser_services.h"
#include "view/browser_view.h"

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace dj;

namespace {

void fillOneCommand(MappingData& data)
{
    data.device = mt::testDevice();
    ConsoleAction command;
    command.control.name = QStringLiteral("PLAY");
    data.actions << command;
}

TEST(MappingModeHosting, TheFullBrowserHostsTheEditor)
{
    mt::Rig rig;
    main::installBrowserServices();
    MappingData data;
    fillOneCommand(data);
    QList<bool> ends;
    QObject context;
    QObject::connect(&global_settings, &app_settings::mapping_mode_finished, &context, [&](bool ok) { ends << ok; });

    {
        QWidget window;
        window.resize(800, 600);
        model::browser model;
        QImage texture(8, 8, QImage::Format_ARGB32);
        auto* browser = new view::browser_view(&window, &model, &texture);
        browser->setGeometry(0, 300, 800, 300);
        window.show();

        emit global_settings.mapping_mode_changed(&data);
        auto* editor = qobject_cast<midi_mapping_widget*>(browser->mappingEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->parentWidget(), browser);
        EXPECT_EQ(editor->form()->_midiCommandListTableWidget->rowCount(), 1) << "started on the working set";
        EXPECT_FALSE(browser->splitter()->isVisible());

        editor->form()->_okPushButton->click();
        EXPECT_EQ(ends, QList<bool>{true});
        EXPECT_EQ(browser->mappingEditor(), nullptr);
        EXPECT_TRUE(browser->splitter()->isVisible());
    }
}

} // namespace
