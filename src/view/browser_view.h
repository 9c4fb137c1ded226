#pragma once
// The widget of the skin's browser element: the library browser panel placed and scaled
// with the skin. A deck browser (the element's "deck-browser" flag) is the small track list
// beside one deck; otherwise it is the full browser of channel 0.

#include "dbase/ui/LibraryBrowser.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>

namespace dj::model {
class browser;
}

namespace dj::view {

class browser_view : public LibraryBrowser {
    Q_OBJECT
public:
    browser_view(QWidget* parent, const dj::model::browser* element, QImage* texture);

    // What the skin element says of the panel's kind and look.
    static BrowserLook lookOf(QWidget* parent, const dj::model::browser* element);

    // The extended browser: the folder column and the search column folded away, the
    // track table across the whole panel (the main browser only).
    bool extended() const { return m_extended; }
    void setExtended(bool on);

public slots:
    void resize_received(float x_scale, float y_scale);
    // "extend_browser" comes back from the engine as AUDIO_extend_browser: each report
    // switches the main browser between its extended and its normal form.
    void follow_extend(dj::AUDIOEnum property, int channel, QVariant value);

private:
    QWidget* foldersColumn() const;

    QSize m_baseSize;
    QPoint m_basePos;
    bool m_extended = false;
    QList<int> m_normalSizes; // the splitter's panes before the browser was extended
};

} // namespace dj::view
