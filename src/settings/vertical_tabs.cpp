/*
 * Paints each tab in two passes: the style draws the shape with its text blanked, then a plain
 * painter adds the title.
 */
#include "settings/vertical_tabs.h"

#include "app/app_settings.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace dj {

void VerticalTabBar::paintEvent(QPaintEvent*)
{
    // The count is read again after every tab.
    for (int i = 0; i < count(); ++i) {
        // Outlives the inner scope, whose end closes the style painter; a widget takes only one
        // active painter at a time.
        QFont font;
        {
            QStylePainter styled(this);
            QStyleOptionTab option;
            initStyleOption(&option, i);
            option.text.clear();
            styled.drawControl(QStyle::CE_TabBarTab, option);
            font = styled.font();
            if (global_settings.touch_input_used)
                font.setPointSize(10);
        }
        QPainter painter(this);
        painter.setPen(Qt::white);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(tabRect(i), Qt::AlignLeft, tabText(i).toUpper());
    }
}

} // namespace dj
