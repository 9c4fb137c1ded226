// Mapping mode as the start-up hosts it: the editor opens over the browser's area of the main
// window on the working set the mapping manager hands over, and its end is announced.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "model/browser.h"
#include "settings/mapping_actions.h"
#include "settings/midi_mapping_widget.h"
#include "shell/MappingModeHost.h"
#include "view/browser_view.h"

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace dj;

namespace {

TEST(MappingModeHost, OpensTheEditorOverTheBrowserAndAnnouncesItsEnd)
{
    mt::Rig rig;
    QWidget window;
    window.resize(800, 600);
    model::browser model;
    QImage texture(8, 8, QImage::Format_ARGB32);
    auto* browser = new view::browser_view(&window, &model, &texture);
    browser->setGeometry(0, 300, 800, 300);
    window.show();
    main::MappingModeHost host(&window);

    MappingData data;
    data.device = mt::testDevice();
    ConsoleAction command;
    command.control.name = QStringLiteral("PLAY");
    data.actions << command;
    QList<bool> ends;
    QObject context;
    QObject::connect(&global_settings, &app_settings::mapping_mode_finished, &context, [&](bool ok) { ends << ok; });

    emit global_settings.mapping_mode_changed(&data);
    midi_mapping_widget* editor = host.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), browser);
    EXPECT_EQ(editor->geometry(), browser->rect());
    EXPECT_EQ(editor->form()->_midiCommandListTableWidget->rowCount(), 1);
    emit global_settings.mapping_mode_changed(&data);
    EXPECT_EQ(host.editor(), editor) << "one editor at a time";

    browser->resize(640, 200);
    EXPECT_EQ(editor->geometry(), browser->rect()) << "the editor follows the browser's area";

    editor->form()->_okPushButton->click();
    EXPECT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(host.editor(), nullptr);

    // A window without a browser: the editor is a window of its own; Cancel ends it.
    main::MappingModeHost alone(nullptr);
    emit global_settings.mapping_mode_changed(&data);
    ASSERT_NE(alone.editor(), nullptr);
    EXPECT_TRUE(alone.editor()->isWindow());
    alone.editor()->form()->_cancelPushButton->click();
    EXPECT_EQ(ends.last(), false);
}

} // namespace
