#include "dbase/ui/TrackItemDelegate.h"

#include "app/Track.h"
#include "dbase/TrackItemPainter.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/ui/TrackItemEditor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dj {
namespace dbase {

TrackItemDelegate::TrackItemDelegate(QWidget* parent, int highlightRow, QColor highlightColor, int channel,
                                     bool changeableSkin)
    : QStyledItemDelegate(parent)
    , m_highlightRow(highlightRow)
    , m_highlightColor(highlightColor)
    , m_channel(channel)
    , m_changeableSkin(changeableSkin)
{
    TrackItemPainter::registerType();
}

void TrackItemDelegate::setupAlternateGradient(const QString& colorName, float factor)
{
    m_gradientColorName = colorName;
    m_gradientFactor = factor;
}

QColor TrackItemDelegate::gradientStart(const QString& colorName, float factor)
{
    const QColor base(colorName);
    auto up = [factor](int v) { return qMin(255, int(float(v) + float(v) * factor)); };
    return QColor(up(base.red()), up(base.green()), up(base.blue()));
}

QColor TrackItemDelegate::gradientEnd(const QColor& start)
{
    return QColor(int(float(start.red()) / 2.6f), int(float(start.green()) / 2.7f), int(float(start.blue()) / 1.4f));
}

int TrackItemDelegate::rightMostVisibleColumn()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QList<int> visible = db->GetVisibleColumnList();
    if (visible.isEmpty())
        return -1;
    return int(db->m_columnPositions.indexOf(visible.last()));
}

namespace {

bool holdsPainter(const QVariant& v)
{
    return v.isValid() && v.userType() == qMetaTypeId<TrackItemPainter>();
}

} // namespace

void TrackItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const int row = index.row();
    const int column = index.column();
    QStyleOptionViewItem opt(option);

    if (!m_changeableSkin) {
        const bool odd = row % 2 == 1;
        if (odd) {
            QLinearGradient g(0, 0.5, 1, 0.5);
            g.setCoordinateMode(QGradient::ObjectBoundingMode);
            if (m_useCustomGradient) {
                const QColor start = gradientStart(m_gradientColorName, m_gradientFactor);
                g.setColorAt(0, start);
                g.setColorAt(1, gradientEnd(start));
            } else {
                g.setColorAt(0, QColor(QStringLiteral("#28232A")));
                g.setColorAt(1, QColor(QStringLiteral("#0F0D1E")));
            }
            painter->fillRect(opt.rect, g);
        } else if (!m_useCustomGradient) {
            painter->fillRect(opt.rect, QColor(QStringLiteral("#000000")));
        }
    }
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(opt.rect, opt.palette.brush(opt.palette.currentColorGroup(), QPalette::Highlight));

    const QPen pen = painter->pen();
    painter->setPen(QPen(QColor(m_changeableSkin ? QStringLiteral("#515E67") : QStringLiteral("#698198")), 1));
    if (column != rightMostVisibleColumn()) {
        // The column lines run on below the last row; the rows above draw their own part.
        const bool lastRow = index.model() && row == index.model()->rowCount(index.parent()) - 1;
        painter->drawLine(QPoint(opt.rect.right(), opt.rect.top()),
                          QPoint(opt.rect.right(), opt.rect.bottom() + (lastRow ? 1000 : 0)));
    }
    painter->setPen(pen);

    opt.state &= ~QStyle::State_HasFocus;
    opt.rect.adjust(5, 0, -5, 0);

    int role = -1;
    TrackItemPainter::EditMode mode = TrackItemPainter::Stars;
    switch (column) {
    case Rating: role = Qt::DisplayRole; mode = TrackItemPainter::Stars; break;
    case Match: role = Qt::DisplayRole; mode = TrackItemPainter::MatchLevel; break;
    case Coverimage: role = Qt::DisplayRole; mode = TrackItemPainter::Image; break;
    case Genre: role = Qt::DecorationRole; mode = TrackItemPainter::ColorTag; break;
    default: break;
    }
    if (role >= 0) {
        const QVariant value = index.data(role);
        if (holdsPainter(value)) {
            value.value<TrackItemPainter>().paint(painter, opt.rect, opt.palette, mode);
            painter->restore();
            return;
        }
    }
    if (row == m_highlightRow)
        painter->fillRect(opt.rect, m_highlightColor);
    QStyleOptionViewItem item(opt);
    initStyleOption(&item, index);
    if (isPlainText(item))
        drawPlainText(painter, item);
    else
        QStyledItemDelegate::paint(painter, opt, index);
    painter->restore();
}

bool TrackItemDelegate::isPlainText(const QStyleOptionViewItem& item)
{
    const auto others = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
                        | QStyleOptionViewItem::HasDecoration;
    return !(item.features & others) && !(item.state & (QStyle::State_Editing | QStyle::State_HasFocus))
           && item.direction == Qt::LeftToRight && (item.displayAlignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft
           && item.icon.isNull();
}

void TrackItemDelegate::drawPlainText(QPainter* painter, const QStyleOptionViewItem& item)
{
    // As the style's item painting draws such a cell: its panel when it has one to show
    // (the selection), then the text in the text colour of its state, in the cell less
    // the style's text margin, elided when it is too wide, its line centred in the height.
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setClipRect(item.rect);
    if ((item.state & QStyle::State_Selected) || item.backgroundBrush.style() != Qt::NoBrush)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    if (!item.text.isEmpty()) {
        QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
        painter->setFont(item.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = item.showDecorationSelected ? item.rect
                                                      : style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const QRect textRect = box.adjusted(margin, 0, -margin, 0);
        const QFontMetricsF metrics(item.font);
        const int lineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
        const QRect line = QStyle::alignedRect(Qt::LeftToRight, item.displayAlignment, QSize(textRect.width(), lineHeight),
                                               textRect);
        painter->drawText(QPointF(textRect.x(), line.top() + metrics.ascent()),
                          metrics.elidedText(item.text, item.textElideMode, textRect.width()));
    }
    painter->restore();
}

void TrackItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->features & QStyleOptionViewItem::HasDisplay))
        return;
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
               || c == QChar::ParagraphSeparator;
    };
    QString& text = option->text;
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return; // the common case: the text stays shared, nothing is copied
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text)
        if (isBreak(c))
            c = QLatin1Char(' ');
}

QSize TrackItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (holdsPainter(value) && (index.column() == Match || index.column() == Rating))
        return value.value<TrackItemPainter>().sizeHint();
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* TrackItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (index.column() != Rating)
        return nullptr;
    if (!holdsPainter(index.data(Qt::DisplayRole)))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new TrackItemEditor(parent, index);
    connect(editor, &TrackItemEditor::editingFinished, this, &TrackItemDelegate::commitAndCloseEditor);
    return editor;
}

void TrackItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    auto* stars = qobject_cast<TrackItemEditor*>(editor);
    if (stars && holdsPainter(value)) {
        stars->setPainter(value.value<TrackItemPainter>());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TrackItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* stars = qobject_cast<TrackItemEditor*>(editor);
    if (!stars || !holdsPainter(index.data(Qt::DisplayRole))) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const TrackItemPainter painter = stars->painter();
    model->setData(index, QVariant::fromValue(painter), Qt::EditRole);
    // The edited row's own track gets the rating, also while the table shows search hits;
    // the table's commit slot stores it.
    const TrackPtr track = index.data(Qt::UserRole).value<TrackPtr>();
    if (track)
        setColumnOf(track, Rating, QString::number(painter.starCount()));
}

void TrackItemDelegate::commitAndCloseEditor()
{
    auto* editor = qobject_cast<TrackItemEditor*>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace dbase
} // namespace dj
