#include "view/browser_view.h"

#include "dbase/ui/ExplorerTreeView.h"
#include "model/browser.h"
#include "view/skin_geometry.h"

#include <QLayout>
#include <QSplitter>

#include <algorithm>

namespace dj::view {

BrowserLook browser_view::lookOf(QWidget* parent, const dj::model::browser* element)
{
    BrowserLook look;
    if (element) {
        look.deckBrowser = element->deck_browser;
        look.channel = element->chann;
        look.mainFont = element->main_font;
        look.selectedOptionsColor = element->options_font_color_selected;
        look.thumbWidth = element->thumb_width;
        look.thumbHeight = element->thumb_height;
    }
    if (parent)
        look.parentName = parent->objectName();
    return look;
}

browser_view::browser_view(QWidget* parent, const dj::model::browser* element, QImage*)
    : LibraryBrowser(parent, lookOf(parent, element))
{
    if (element) {
        m_basePos = skin_relative_pos(parent, element->pos);
        m_baseSize = element->size;
    }
    setGeometry(QRect(m_basePos, m_baseSize));
}

void browser_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(m_basePos, m_baseSize, x_scale, y_scale));
}

QWidget* browser_view::foldersColumn() const
{
    // The child of the splitter's left pane that holds the folder tree.
    QWidget* w = treeView();
    while (w && w->parentWidget() && w->parentWidget()->parentWidget() != splitter())
        w = w->parentWidget();
    return w && w->parentWidget() ? w : nullptr;
}

void browser_view::setExtended(bool on)
{
    auto* panes = qobject_cast<QSplitter*>(splitter());
    if (channel() != 0 || on == m_extended || mappingEditor() || !panes)
        return;
    QWidget* folders = foldersColumn();
    if (!folders)
        return;
    m_extended = on;
    if (on)
        m_normalSizes = panes->sizes();
    folders->setVisible(!on);
    if (searchPanel())
        searchPanel()->setVisible(!on);
    if (layout())
        layout()->activate();
    if (!on) {
        panes->setSizes(m_normalSizes);
        return;
    }
    // The left pane keeps only its tool buttons; the track list takes the rest.
    QList<int> sizes = panes->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    const int left = panes->indexOf(folders->parentWidget());
    const int tracks = panes->indexOf(tracksPanel());
    if (left < 0 || tracks < 0)
        return;
    const int keep = folders->parentWidget()->minimumSizeHint().width();
    for (int& size : sizes)
        size = 0;
    sizes[left] = keep;
    sizes[tracks] = std::max(0, total - keep);
    panes->setSizes(sizes);
}

void browser_view::follow_extend(dj::AUDIOEnum property, int, QVariant)
{
    if (property == AUDIO_extend_browser)
        setExtended(!m_extended);
}

} // namespace dj::view
